// sync_check: measures how well picture and sound of a captured video agree.
//
//   sync_check [--seconds S] [--verbose] VIDEO.mp4
//
// In the first two patterns of the show (the first 17.45 s) the glowing
// sphere appears at full size on every beat and the music has a kick on every
// beat. The tool finds the beats in the picture, as the frames that change
// most from the frame before, and the kicks in the sound, as the moments where
// the low-frequency energy rises most steeply, pairs each picture beat with
// the kick nearest to it and prints the mean offset. The exit status is 0
// when the offset is under one frame (1/60 s).
//
// First the capture itself is checked: a file cut short (fewer frames or
// sound packets than it declares), picture or sound missing for part of its
// length, fewer frames than the range capture_video made it from (its
// comment tag), or shorter than the length to analyse, fails with status 1
// and the reason; no offset is measured on what is left.
//
// The picture's beat lies between the last frame before the change and the
// first frame after it; the middle of the two is taken, so the frame grid
// adds no bias, only a spread of up to half a frame per beat.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lib/ChildProcess.h"

namespace {

constexpr int ExitInStep = 0;
constexpr int ExitOutOfStep = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitFailed = 3;

constexpr double FrameMs = 1000.0 / 60.0;
constexpr double BeatMs = 6000.0 / 11.0;  // 110 beats per minute
constexpr double DefaultSeconds = 2 * 16 * 6.0 / 11.0;  // two patterns of 16 beats
constexpr double MaxSeconds = 1800.0 / 11.0 + 2.0;       // the show (300 beats) and its last frames
// Picture and sound may end apart by this much: an AAC frame is 23 ms, and
// the sound is cut to the picture's length.
constexpr double CoverageToleranceSeconds = 0.1;
// capture_video's comment tag: "Quicksilver Hour frames FROM-TO".
constexpr const char* CaptureTagPrefix = "Quicksilver Hour frames ";

// The decoded picture: small grey frames are enough to see the change.
constexpr int ProbeWidth = 160;
constexpr int ProbeHeight = 80;
constexpr int SampleRate = 44100;

// A picture beat is the largest frame change within half a beat on either
// side, and several times the usual change from frame to frame (the grain).
constexpr double PictureChangeOverUsual = 3.0;
// The kick's band: its body and the music's bass, below its click, the pads
// and the bells.
constexpr double KickBandHz = 200.0;
// The kick starts where the energy of the following window most exceeds that
// of the preceding one.
constexpr double OnsetWindowMs = 15.0;
// Around each picture beat the kick is searched within half a beat.
constexpr double SearchMs = BeatMs / 2;

constexpr const char* Usage =
    "usage: sync_check [--seconds S] [--verbose] VIDEO.mp4\n"
    "  --seconds S  length analysed from the start of the video (default 17.45: the patterns with a beat on\n"
    "               every frame jump and a kick on every beat)\n"
    "  --verbose    one line per beat\n"
    "Exit status 0: picture and sound agree within one frame (16.7 ms); 1: they do not, or the capture is cut\n"
    "short or lacks picture or sound for part of its length; 2: bad arguments; 3: ffmpeg or ffprobe failed.\n";

struct TStreamInfo {
  double StartSeconds = 0.0;
  double FramesPerSecond = 0.0;
  double DurationSeconds = 0.0;  // as the file declares it
  long DeclaredPackets = -1;     // as the file declares them (-1: not declared)
  long ReadPackets = 0;          // that can be read
};

// What is present of a declared length, by the share of its packets that
// can be read.
double PresentSeconds(const TStreamInfo& stream) {
  if (stream.DeclaredPackets <= 0) return stream.DurationSeconds;
  return stream.DurationSeconds * static_cast<double>(stream.ReadPackets) / static_cast<double>(stream.DeclaredPackets);
}

bool Fail(const std::string& message) {
  std::fprintf(stderr, "sync_check: %s\n", message.c_str());
  return false;
}

// Runs an ffmpeg tool and collects its output; a missing tool or a failure is
// reported with its own messages.
bool RunTool(const std::vector<std::string>& command, std::string& output) {
  TChildExit exit;
  std::string error;
  if (!RunCommand(command, output, exit, error)) {
    return Fail("cannot run " + command[0] + ": " + error + " (Debian: apt-get install ffmpeg)");
  }
  if (!exit.Succeeded()) return Fail(command[0] + " " + DescribeExit(exit));
  return true;
}

double ParseRate(const std::string& text) {
  double num = 0, den = 1;
  const size_t slash = text.find('/');
  std::from_chars(text.data(), text.data() + (slash == std::string::npos ? text.size() : slash), num);
  if (slash != std::string::npos) std::from_chars(text.data() + slash + 1, text.data() + text.size(), den);
  return den != 0 ? num / den : 0.0;
}

// ffprobe's "key=value" lines.
std::map<std::string, std::string> ReadFields(const std::string& output) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = std::min(output.find('\n', start), output.size());
    const std::string line = output.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return fields;
}

long ReadCount(const std::string& text) {
  long value = -1;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() ? value : -1;
}

// The first stream of a kind ("v" or "a"): its start time, frame rate,
// declared length and the packets that can be read of it.
bool ProbeStream(const std::string& file, const std::string& kind, TStreamInfo& info) {
  std::string output;
  if (!RunTool({"ffprobe", "-v", "quiet", "-count_packets", "-select_streams", kind + ":0", "-show_entries",
                "stream=start_time,avg_frame_rate,duration,nb_frames,nb_read_packets", "-of",
                "default=noprint_wrappers=1", file},
               output))
    return false;
  std::map<std::string, std::string> fields = ReadFields(output);
  if (fields.find("start_time") == fields.end())
    return Fail(file + " has no " + (kind == "v" ? "video" : "audio") + " stream");
  info.StartSeconds = std::atof(fields["start_time"].c_str());
  info.FramesPerSecond = ParseRate(fields["avg_frame_rate"]);
  info.DurationSeconds = std::atof(fields["duration"].c_str());
  info.DeclaredPackets = ReadCount(fields["nb_frames"]);
  info.ReadPackets = std::max(0L, ReadCount(fields["nb_read_packets"]));
  return true;
}

// The frame range of capture_video's comment tag; false without one.
bool CapturedRange(const std::string& file, long& from, long& to) {
  std::string output;
  if (!RunTool({"ffprobe", "-v", "quiet", "-show_entries", "format_tags=comment", "-of", "default=noprint_wrappers=1",
                file},
               output))
    return false;
  const std::string comment = ReadFields(output)["TAG:comment"];
  if (comment.rfind(CaptureTagPrefix, 0) != 0) return false;
  return std::sscanf(comment.c_str() + std::strlen(CaptureTagPrefix), "%ld-%ld", &from, &to) == 2 && to >= from;
}

// A capture that lacks part of itself cannot be measured: the reason, or
// empty when it is whole.
std::string WhatIsMissing(const std::string& file, const TStreamInfo& video, const TStreamInfo& audio, double seconds) {
  char text[256];
  if (video.DeclaredPackets > 0 && video.ReadPackets < video.DeclaredPackets) {
    std::snprintf(text, sizeof text, "the picture holds %ld of the %ld frames the file declares: it is cut short",
                  video.ReadPackets, video.DeclaredPackets);
    return text;
  }
  if (audio.DeclaredPackets > 0 && audio.ReadPackets < audio.DeclaredPackets) {
    std::snprintf(text, sizeof text, "the sound holds %ld of the %ld packets the file declares: it is cut short",
                  audio.ReadPackets, audio.DeclaredPackets);
    return text;
  }
  const double picture = video.StartSeconds + PresentSeconds(video);
  const double sound = audio.StartSeconds + PresentSeconds(audio);
  if (std::fabs(picture - sound) > CoverageToleranceSeconds) {
    std::snprintf(text, sizeof text, "the picture ends at %.2f s and the sound at %.2f s: the %s is missing for part of it",
                  picture, sound, picture < sound ? "picture" : "sound");
    return text;
  }
  long from = 0, to = 0;
  if (CapturedRange(file, from, to) && video.ReadPackets < to - from + 1) {
    std::snprintf(text, sizeof text, "it was captured from frames %ld to %ld (%ld frames) but holds %ld", from, to,
                  to - from + 1, video.ReadPackets);
    return text;
  }
  if (std::min(picture, sound) < seconds - 1.0 / 60.0) {
    std::snprintf(text, sizeof text, "it is %.2f s long, shorter than the %.2f s to analyse (--seconds)",
                  std::min(picture, sound), seconds);
    return text;
  }
  return {};
}

// The mean absolute change of every frame from the one before (0 for the
// first), in grey levels, in the first seconds.
bool DecodeFrameChanges(const std::string& file, double seconds, std::vector<double>& changes) {
  std::string raw;
  const std::string size = std::to_string(ProbeWidth) + ":" + std::to_string(ProbeHeight);
  if (!RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-map", "0:v:0", "-t", std::to_string(seconds),
                "-vf", "scale=" + size + ":flags=area", "-pix_fmt", "gray", "-fps_mode", "passthrough", "-f",
                "rawvideo", "pipe:1"},
               raw))
    return false;
  const size_t frameBytes = static_cast<size_t>(ProbeWidth) * ProbeHeight;
  changes.clear();
  for (size_t pos = 0; pos + frameBytes <= raw.size(); pos += frameBytes) {
    double sum = 0;
    for (size_t i = 0; pos > 0 && i < frameBytes; ++i)
      sum += std::abs(static_cast<uint8_t>(raw[pos + i]) - static_cast<uint8_t>(raw[pos - frameBytes + i]));
    changes.push_back(sum / frameBytes);
  }
  return true;
}

// The sound of the first seconds as one channel at SampleRate.
bool DecodeSound(const std::string& file, double seconds, std::vector<float>& samples) {
  std::string raw;
  if (!RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-map", "0:a:0", "-t", std::to_string(seconds),
                "-ac", "1", "-ar", std::to_string(SampleRate), "-f", "f32le", "pipe:1"},
               raw))
    return false;
  samples.resize(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return true;
}

// The beats in the picture: frames whose change from the frame before is the
// largest within half a beat on either side and well above the usual change.
// The sphere appears at full size on the first frame at or after the beat, so
// the beat lies between that frame and the one before; the middle of the two
// is taken, in milliseconds of the video. The first half beat is left out:
// a beat on the very first frame shows no change.
std::vector<double> PictureBeats(const std::vector<double>& changes, const TStreamInfo& video) {
  std::vector<double> sorted = changes;
  std::sort(sorted.begin(), sorted.end());
  const double usual = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
  const auto half = static_cast<size_t>(SearchMs * video.FramesPerSecond / 1000.0);
  std::vector<double> beats;
  for (size_t i = half + 1; i < changes.size(); ++i) {
    const auto end = changes.begin() + static_cast<ptrdiff_t>(std::min(changes.size(), i + half + 1));
    const bool largest = *std::max_element(changes.begin() + static_cast<ptrdiff_t>(i - half), end) == changes[i];
    if (largest && changes[i] > PictureChangeOverUsual * usual)
      beats.push_back(video.StartSeconds * 1000.0 + (static_cast<double>(i) - 0.5) * 1000.0 / video.FramesPerSecond);
  }
  return beats;
}

// A second-order low-pass run forwards and then backwards: no delay.
std::vector<double> KickBand(const std::vector<float>& samples) {
  const double w = 2 * M_PI * KickBandHz / SampleRate;
  const double q = M_SQRT1_2;  // Butterworth
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha, cosw = std::cos(w);
  const double b0 = (1 - cosw) / 2 / a0, b1 = (1 - cosw) / a0, b2 = b0;
  const double a1 = -2 * cosw / a0, a2 = (1 - alpha) / a0;
  std::vector<double> y(samples.begin(), samples.end());
  const auto pass = [&](auto begin, auto end) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto it = begin; it != end; ++it) {
      const double x0 = *it;
      const double y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x0, y2 = y1, y1 = y0;
      *it = y0;
    }
  };
  pass(y.begin(), y.end());
  pass(y.rbegin(), y.rend());
  return y;
}

// Running sums of the squared samples: the energy of samples a..b-1 is
// sums[b] - sums[a].
std::vector<double> EnergySums(const std::vector<double>& band) {
  std::vector<double> sums(band.size() + 1, 0.0);
  for (size_t i = 0; i < band.size(); ++i) sums[i + 1] = sums[i] + band[i] * band[i];
  return sums;
}

// The start of the kick nearest a moment (both in milliseconds of the
// video): within half a beat of it, the sample where the energy of the window
// after it is the largest multiple of the energy of the window before it. A
// small floor keeps near-silence from making large ratios. Negative when the
// sound ends before the search does: a kick there could not be measured.
double KickOnsetNear(const std::vector<double>& sums, double ms, double startMs) {
  const auto window = static_cast<size_t>(OnsetWindowMs * SampleRate / 1000.0);
  const size_t samples = sums.size() - 1;
  if (samples < 2 * window) return -1.0;
  const double floor = 1e-3 * sums.back() / static_cast<double>(samples) * static_cast<double>(window);
  const auto sampleAt = [&](double t) { return static_cast<size_t>(std::max(0.0, (t - startMs) * SampleRate / 1000.0)); };
  const size_t from = std::max(sampleAt(ms - SearchMs), window);
  const size_t to = sampleAt(ms + SearchMs);
  if (to + window > samples || from >= to) return -1.0;
  size_t onset = from;
  double best = -1.0;
  for (size_t i = from; i < to; ++i) {
    const double ratio = (sums[i + window] - sums[i]) / (sums[i] - sums[i - window] + floor);
    if (ratio > best) best = ratio, onset = i;
  }
  return startMs + static_cast<double>(onset) * 1000.0 / SampleRate;
}

struct TOptions {
  double Seconds = DefaultSeconds;
  bool Verbose = false;
  std::string File;
};

// The command line; false with the reason in error.
bool ParseOptions(int argc, char** argv, TOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--verbose") {
      options.Verbose = true;
    } else if (arg == "--seconds") {
      if (i + 1 >= argc) {
        error = "--seconds needs a value";
        return false;
      }
      const std::string_view value = argv[++i];
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), options.Seconds);
      if (ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(options.Seconds) ||
          options.Seconds <= 0 || options.Seconds > MaxSeconds) {
        char text[160];
        std::snprintf(text, sizeof text, "bad value '%.*s' for --seconds: a number of seconds above 0 and at most %.2f",
                      static_cast<int>(value.size()), value.data(), MaxSeconds);
        error = text;
        return false;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    } else if (!options.File.empty()) {
      error = "one video only ('" + options.File + "' and '" + std::string(arg) + "' given)";
      return false;
    } else if (arg.empty()) {
      error = "the video's name is empty";
      return false;
    } else {
      options.File = std::string(arg);
    }
  }
  if (options.File.empty()) error = "no video given";
  return !options.File.empty();
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "sync_check: %s\n%s", error.c_str(), Usage);
    return ExitBadArguments;
  }
  TStreamInfo video, audio;
  std::vector<double> changes;
  std::vector<float> samples;
  if (!ProbeStream(options.File, "v", video) || !ProbeStream(options.File, "a", audio)) return ExitFailed;
  const std::string missing = WhatIsMissing(options.File, video, audio, options.Seconds);
  if (!missing.empty()) {
    Fail(options.File + ": " + missing);
    return ExitOutOfStep;
  }
  if (!DecodeFrameChanges(options.File, options.Seconds, changes) ||
      !DecodeSound(options.File, options.Seconds + (SearchMs + OnsetWindowMs) / 1000.0, samples))
    return ExitFailed;
  if (video.FramesPerSecond <= 0) {
    Fail("the video has no frame rate");
    return ExitFailed;
  }

  const std::vector<double> sums = EnergySums(KickBand(samples));
  const std::vector<double> beats = PictureBeats(changes, video);
  std::vector<double> offsets;
  for (const double beat : beats) {
    const double kick = KickOnsetNear(sums, beat, audio.StartSeconds * 1000.0);
    if (kick < 0) continue;
    offsets.push_back(beat - kick);
    if (options.Verbose) std::printf("picture beat %9.2f ms  kick %9.2f ms  offset %+6.2f ms\n", beat, kick, beat - kick);
  }
  std::printf("%zu frames, %zu picture beats, %zu kicks found (a beat within half a beat of the end has none)\n",
              changes.size(), beats.size(), offsets.size());
  if (offsets.size() < 3) {
    Fail("too few beats found to measure (is this the start of the show, patterns 0 and 1?)");
    return ExitFailed;
  }
  double sum = 0;
  for (const double o : offsets) sum += o;
  const double mean = sum / static_cast<double>(offsets.size());
  const auto [lowest, highest] = std::minmax_element(offsets.begin(), offsets.end());
  const bool inStep = std::fabs(mean) < FrameMs;
  std::printf("offset picture - sound: mean %+.2f ms (from %+.2f to %+.2f); one frame is %.2f ms: %s\n", mean, *lowest,
              *highest, FrameMs, inStep ? "in step" : "OUT OF STEP");
  return inStep ? ExitInStep : ExitOutOfStep;
}
