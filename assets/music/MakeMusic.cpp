// make_music --mp3 PATH [--page-mp3 PATH] [--wav PATH] [--report]: renders
// the show's track, writes it as MP3 (the page's smaller encoding too, and a
// WAV for listening) and prints its loudness;
// --report adds the loudness of every pattern and the figures of the
// track's shape against their targets.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Loudness.h"
#include "Timing.h"
#include "Track.h"
#include "TrackFigures.h"

namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, size, f) == size;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_music: cannot write %s\n", path.c_str());
  return ok;
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A canonical 44-byte header: PCM, 2 channels, 44.1 kHz, 16 bits.
bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm) {
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> file;
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  PutLe(file, 36 + dataBytes, 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(file, 16, 4);
  PutLe(file, 1, 2);
  PutLe(file, 2, 2);
  PutLe(file, SampleRate, 4);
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
  for (const TTargetCheck& c : CheckTargets(f))
    std::printf("    %-52s %7.2f %-4s (%s %.0f) %s\n", c.What.c_str(), c.Value, c.Unit,
                c.AtMost ? "at most" : "at least", c.Limit, Holds(c) ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  std::string mp3Path, pageMp3Path, wavPath;
  bool report = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mp3") == 0 && i + 1 < argc) {
      mp3Path = argv[++i];
    } else if (std::strcmp(argv[i], "--page-mp3") == 0 && i + 1 < argc) {
      pageMp3Path = argv[++i];
    } else if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
      wavPath = argv[++i];
    } else if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else {
      mp3Path.clear();
      pageMp3Path.clear();
      wavPath.clear();
      break;
    }
  }
  if (mp3Path.empty() && pageMp3Path.empty() && wavPath.empty()) {
    std::fprintf(stderr, "usage: make_music [--mp3 PATH] [--page-mp3 PATH] [--wav PATH] [--report]\n");
    return 2;
  }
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
  if (!wavPath.empty() && !WriteWav(wavPath, track.Pcm)) return 1;
  if (!pageMp3Path.empty()) {
    std::vector<uint8_t> pageMp3;
    if (!EncodePageTrack(track.Pcm, pageMp3) || !WriteFile(pageMp3Path, pageMp3.data(), pageMp3.size())) return 1;
  }
  if (mp3Path.empty()) return 0;
  std::vector<uint8_t> mp3;
  const auto encoding = std::chrono::steady_clock::now();
  if (!EncodeShowTrack(track.Pcm, mp3)) return 1;
  if (report)
    std::printf("  synthesis and mastering %.2f s, encoding %.2f s\n",
                std::chrono::duration<double>(rendered - started).count(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - encoding).count());
  return WriteFile(mp3Path, mp3.data(), mp3.size()) ? 0 : 1;
}
