// make_music --mp3 PATH [--page-mp3 PATH] [--wav PATH] [--report]: renders
// the show's track, writes it as MP3 (the page's smaller encoding too, and a
// WAV for listening) and prints its loudness;
// --report adds the loudness of every pattern and the figures of the
// track's shape against their targets.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Loudness.h"
#include "Timing.h"
#include "Track.h"
#include "TrackFigures.h"

namespace {

constexpr int ExitCannotWrite = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitEncoderFailed = 3;

// Every output is written under its name with ".part" after it and renamed
// into place once whole, so no file under an output's name is ever part of
// one; a failed write, SIGINT or SIGTERM removes the partial file.
std::string PartialName(const std::string& path) { return path + ".part"; }

constexpr size_t MaxPartialPath = 4096;
char PartialPath[MaxPartialPath] = {};
std::atomic<bool> Writing{false};

extern "C" void RemovePartialAndEnd(int signal) {
  if (Writing.load()) std::remove(PartialPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool CannotWrite(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "make_music: cannot write %s: %s\n", path.c_str(), reason.c_str());
  return false;
}

// Before the synthesis (seconds of work): each output's partial file can be
// made in its folder.
bool CanWrite(const std::string& path) {
  if (path.empty()) return true;
  const std::string partial = PartialName(path);
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return CannotWrite(path, std::strerror(errno));
  std::fclose(f);
  std::remove(partial.c_str());
  return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  const std::string partial = PartialName(path);
  if (partial.size() < MaxPartialPath) {
    std::memcpy(PartialPath, partial.c_str(), partial.size() + 1);
    Writing = true;
  }
  std::string reason;
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0;
  if (!ok) reason = std::strerror(errno);
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
      ok = false;
      reason = ec.message();
    }
  }
  if (!ok) std::remove(partial.c_str());
  Writing = false;
  return ok || CannotWrite(path, reason);
}

// Appends the lowest bytes of value, least significant first: 44100 in 4 bytes becomes 44 AC 00 00
// in hexadecimal.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A canonical 44-byte header: PCM, 2 channels, 44.1 kHz, 16 bits.
bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm) {
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> file;
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 leading bytes, hence 36 of the 44 header bytes plus the
  // samples.
  PutLe(file, 36 + dataBytes, 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The format chunk holds 16 bytes, which are the six fields that follow; their order and widths
  // are fixed by the format.
  PutLe(file, 16, 4);
  PutLe(file, 1, 2);
  PutLe(file, 2, 2);
  PutLe(file, SampleRate, 4);
  // Bytes per second: each frame is two samples of two bytes, so 44100 frames make 176400. The
  // next field is the frame size of 4.
  PutLe(file, SampleRate * 4, 4);
  PutLe(file, 4, 2);
  PutLe(file, 16, 2);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  PutLe(file, dataBytes, 4);
  for (int16_t s : pcm) PutLe(file, static_cast<uint16_t>(s), 2);
  return WriteFile(path, file.data(), file.size());
}

// The loudness of every pattern, the colour change at every scene change and
// the targets of the track's shape, measured on the delivered samples.
void PrintFigures(const std::vector<int16_t>& pcm) {
  std::vector<float> left(pcm.size() / 2), right(pcm.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) {
    // Dividing by 32768 maps the lowest sample to exactly -1 and keeps the highest just under 1.
    left[i] = static_cast<float>(pcm[2 * i]) / 32768.0f;
    right[i] = static_cast<float>(pcm[2 * i + 1]) / 32768.0f;
  }
  const TTrackFigures f = MeasureTrackFigures(left, right);
  for (int p = 0; p < PatternCount; ++p)
    std::printf("  pattern %2d at %6.2f s: %6.1f LUFS\n", p, static_cast<double>(PatternSample(p)) / SampleRate,
                f.PatternLufs[p]);
  std::printf("  statement (8-11) %.1f LUFS, breakdown (12-13) %.1f LUFS, finale (16-17) %.1f LUFS\n",
              f.StatementLufs, f.BreakdownLufs, f.FinaleLufs);
  std::printf("  loudest moments (400 ms): final hit %.1f LUFS, pattern 17 %.1f LUFS\n", f.FinalHitLufs,
              f.GrooveBeforeHitLufs);
  std::printf("  colour change at an ordinary bar line (median) %.2f dB\n", f.OrdinaryBarLineDb);
  std::printf("  targets:\n");
  // A missed target is only printed; it does not change the exit status.
  for (const TTargetCheck& c : CheckTargets(f))
    std::printf("    %-52s %7.2f %-4s (%s %.0f) %s\n", c.What.c_str(), c.Value, c.Unit,
                c.AtMost ? "at most" : "at least", c.Limit, Holds(c) ? "ok" : "MISSED");
}

int EncoderFailed(const std::string& path) {
  std::fprintf(stderr, "make_music: the MP3 encoder failed on %s\n", path.c_str());
  return ExitEncoderFailed;
}

// The command line; false with the reason in error.
bool ReadArguments(int argc, char** argv, std::string& mp3Path, std::string& pageMp3Path, std::string& wavPath,
                   bool& report, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--report") {
      report = true;
      continue;
    }
    std::string* path = name == "--mp3" ? &mp3Path : name == "--page-mp3" ? &pageMp3Path : name == "--wav" ? &wavPath
                                                                                                           : nullptr;
    if (!path) {
      error = "unknown option '" + name + "'";
      return false;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      error = name + " needs a file name";
      return false;
    }
    *path = argv[++i];
  }
  if (mp3Path.empty() && pageMp3Path.empty() && wavPath.empty()) {
    error = "no output: give --mp3, --page-mp3 or --wav";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mp3Path, pageMp3Path, wavPath, error;
  bool report = false;
  if (!ReadArguments(argc, argv, mp3Path, pageMp3Path, wavPath, report, error)) {
    std::fprintf(stderr, "make_music: %s\nusage: make_music [--mp3 PATH] [--page-mp3 PATH] [--wav PATH] [--report]\n",
                 error.c_str());
    return ExitBadArguments;
  }
  if (!CanWrite(wavPath) || !CanWrite(pageMp3Path) || !CanWrite(mp3Path)) return ExitCannotWrite;
  std::signal(SIGINT, RemovePartialAndEnd);
  std::signal(SIGTERM, RemovePartialAndEnd);
  const auto started = std::chrono::steady_clock::now();
  const TRenderedTrack track = RenderShowTrack();
  const auto rendered = std::chrono::steady_clock::now();
  std::printf("make_music: %.2f s, %.1f LUFS integrated, %.2f dBTP true peak, %.2f dBFS sample peak\n",
              static_cast<double>(track.Pcm.size() / 2) / SampleRate, track.Loudness.IntegratedLufs,
              track.Loudness.TruePeakDb, track.Loudness.SamplePeakDb);
  if (report) {
    std::printf("  master gain %.2f dB, limiter at most %.2f dB\n", track.Mastering.GainDb,
                track.Mastering.LimiterReductionDb);
    PrintFigures(track.Pcm);
  }
  if (!wavPath.empty() && !WriteWav(wavPath, track.Pcm)) return ExitCannotWrite;
  if (!pageMp3Path.empty()) {
    std::vector<uint8_t> pageMp3;
    if (!EncodePageTrack(track.Pcm, pageMp3)) return EncoderFailed(pageMp3Path);
    if (!WriteFile(pageMp3Path, pageMp3.data(), pageMp3.size())) return ExitCannotWrite;
  }
  if (mp3Path.empty()) return 0;
  std::vector<uint8_t> mp3;
  const auto encoding = std::chrono::steady_clock::now();
  if (!EncodeShowTrack(track.Pcm, mp3)) return EncoderFailed(mp3Path);
  if (report)
    std::printf("  synthesis and mastering %.2f s, encoding %.2f s\n",
                std::chrono::duration<double>(rendered - started).count(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - encoding).count());
  return WriteFile(mp3Path, mp3.data(), mp3.size()) ? 0 : ExitCannotWrite;
}
