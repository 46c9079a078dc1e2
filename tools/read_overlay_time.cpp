// read_overlay_time: reads the song time off recorded frames of a live run.
//
//   read_overlay_time --size WxH [--check [--grab-log FILE] [--rate FPS]
//                     [--max-repeat-percent P] [--max-step MS] [--max-large-step-percent P]
//                     [--min-readable-percent P]]
//                     < frames.rgb
//
// Standard input holds raw rgb24 frames of the demo's window (as ffmpeg's
// "-f rawvideo -pix_fmt rgb24" writes them), each the 320x160 picture
// enlarged by a whole factor with hard pixel edges, with the info overlay
// switched on (keys e, i). For every frame the tool prints the TimeMs the
// overlay shows, or "?" when the overlay cannot be read. The glyphs are those
// the program itself draws (DrawDigits).
//
// With --check it prints the figures of the whole recording instead and exits
// with 0 when the live clock advanced smoothly: few new pictures repeat the
// time of the picture before, none goes back, no step between neighbouring
// pictures is large, and most frames were readable. When ffmpeg's showinfo
// log of the recording is given, a picture captured late is allowed a larger
// step (see MeasureClock); without it every frame counts as captured on time,
// 1/rate after the one before.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "tools/lib/ClockSmoothness.h"
#include "tools/lib/OverlayText.h"
#include "tools/lib/ShowinfoLog.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitCheckFailed = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitReadFailed = 3;

constexpr const char* Usage =
    "usage: read_overlay_time --size WxH [--check [options]] < frames.rgb\n"
    "  --size WxH                  size of the raw rgb24 frames on standard input: the 320x160 picture\n"
    "                              enlarged by a whole factor (640x320 for the demo's window)\n"
    "  --check                     print the figures of the recording instead of one time per frame;\n"
    "                              exit status 0 when the clock advanced smoothly, 1 when not\n"
    "  --grab-log FILE             ffmpeg's log of the recording with -vf showinfo: the capture time of\n"
    "                              every frame, so that late pictures are allowed larger steps\n"
    "  --rate FPS                  the rate the frames were recorded at (default 60)\n"
    "  --max-repeat-percent P      at most P % of the new pictures show the time of the picture before\n"
    "                              (default 10; a capture of the same picture as the one before is skipped)\n"
    "  --max-step MS               no step between neighbouring pictures exceeds MS ms, less the lateness of\n"
    "                              the picture and of the one before; steps between consecutive frames of\n"
    "                              the demo are not judged (default 40)\n"
    "  --max-large-step-percent P  at most P % of the steps may exceed that (default 0: none)\n"
    "  --min-readable-percent P    at least P % of the frames are readable (default 90)\n"
    "Every frame needs the info overlay (edit mode e, then i). Without --check, one line per frame:\n"
    "the TimeMs shown, or ? when the overlay cannot be read.\n"
    "Exit status: 0 done (with --check: the clock is smooth), 1 the clock is not smooth, 2 bad arguments,\n"
    "3 standard input or the grab log cannot be read.\n";

struct TOptions {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Check = false;
  double Rate = 60.0;
  std::string GrabLog;
  TClockLimits Limits;
};

bool ParseSize(std::string_view text, TOptions& options) {
  const size_t x = text.find('x');
  return x != std::string_view::npos && ParseNumber(text.substr(0, x), options.Width) &&
         ParseNumber(text.substr(x + 1), options.Height);
}

bool ParsePercent(std::string_view text, double& value) { return ParseNumber(text, value) && value >= 0 && value <= 100; }

bool ParseOptions(int argc, char** argv, TOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--check") {
      options.Check = true;
      continue;
    }
    if (arg != "--size" && arg != "--grab-log" && arg != "--rate" && arg != "--max-repeat-percent" && arg != "--max-step" &&
        arg != "--max-large-step-percent" && arg != "--min-readable-percent") {
      error = "unknown argument '" + std::string(arg) + "'";
      return false;
    }
    if (!TakeOptionValue(argc, argv, i, value, error)) return false;
    bool good = false;
    if (arg == "--size") good = ParseSize(value, options);
    if (arg == "--grab-log") {
      options.GrabLog = std::string(value);
      good = !value.empty();
    }
    if (arg == "--rate") good = ParseNumber(value, options.Rate) && options.Rate > 0;
    if (arg == "--max-repeat-percent") good = ParsePercent(value, options.Limits.MaxRepeatPercent);
    if (arg == "--max-large-step-percent") good = ParsePercent(value, options.Limits.MaxLargeStepPercent);
    if (arg == "--min-readable-percent") good = ParsePercent(value, options.Limits.MinReadablePercent);
    if (arg == "--max-step") good = ParseNumber(value, options.Limits.MaxStepMs) && options.Limits.MaxStepMs >= 0;
    if (!good) {
      error = BadValueMessage(arg, value);
      return false;
    }
  }
  if (options.Width == 0) {
    error = "--size WxH is required";
    return false;
  }
  if (WindowScale(options.Width, options.Height) == 0) {
    error = "the size " + std::to_string(options.Width) + "x" + std::to_string(options.Height) +
            " is not the 320x160 picture enlarged by a whole factor";
    return false;
  }
  return true;
}

void PrintFigures(const TClockFigures& f, const TClockLimits& limits) {
  const double seconds = f.SpanMs / 1000.0;
  const int64_t pictures = f.Frames - f.SamePictures;
  std::printf("frames: %lld captured in %.1f s, %lld new pictures (%.1f a second), %lld the same picture as "
              "the capture before\n",
              static_cast<long long>(f.Frames), seconds, static_cast<long long>(pictures),
              seconds > 0 ? static_cast<double>(pictures) / seconds : 0.0, static_cast<long long>(f.SamePictures));
  std::printf("readable: %lld (%.1f %%; at least %.1f %% required)\n", static_cast<long long>(f.Readable),
              Percent(f.Readable, f.Frames), limits.MinReadablePercent);
  std::printf("repeats: %lld of %lld new pictures show the time of the picture before (%.1f %%; at most %.1f %% "
              "allowed)\n",
              static_cast<long long>(f.Repeats), static_cast<long long>(f.Compared), Percent(f.Repeats, f.Compared),
              limits.MaxRepeatPercent);
  std::printf("backward steps: %lld (none allowed)\n", static_cast<long long>(f.BackwardSteps));
  std::printf("largest step: %lld ms; judged: %.1f ms, less the latenesses, %lld steps between consecutive "
              "frames not judged\n",
              static_cast<long long>(f.LargestStep), f.LargestJudgedStep, static_cast<long long>(f.OneFrameSteps));
  std::printf("large steps: %lld judged over %lld ms (%.2f %% of the steps; at most %.2f %% allowed)\n",
              static_cast<long long>(f.LargeSteps), static_cast<long long>(limits.MaxStepMs),
              Percent(f.LargeSteps, f.Steps), limits.MaxLargeStepPercent);
  std::printf("median step: %.1f ms over %lld steps\n", f.MedianStep, static_cast<long long>(f.Steps));
}

// The capture times from the grab log, one per frame; false with a message
// when the file cannot be read or names fewer frames than were read.
bool SetCaptureTimes(const std::string& path, std::vector<TCapture>& captures) {
  std::ifstream file(path);
  std::stringstream log;
  log << file.rdbuf();
  if (!file) {
    std::fprintf(stderr, "read_overlay_time: cannot read the grab log %s\n", path.c_str());
    return false;
  }
  const std::vector<double> times = ShowinfoTimesMs(log.str());
  if (times.size() < captures.size()) {
    std::fprintf(stderr, "read_overlay_time: the grab log %s has %zu frame times for %zu frames (recorded with -vf showinfo?)\n",
                 path.c_str(), times.size(), captures.size());
    return false;
  }
  for (size_t i = 0; i < captures.size(); ++i) captures[i].CapturedMs = times[i];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  std::string error;
  if (AsksForHelp(argc, argv)) {
    std::fputs(Usage, stdout);
    return ExitOk;
  }
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "read_overlay_time: %s\n%s", error.c_str(), Usage);
    return ExitBadArguments;
  }

  const TGlyphMasks masks = RenderGlyphMasks();
  const size_t frameBytes = static_cast<size_t>(options.Width) * options.Height * 3;
  std::vector<uint8_t> frame(frameBytes), previous(frameBytes);
  const int32_t scale = WindowScale(options.Width, options.Height);
  std::vector<TCapture> captures;
  size_t got = 0;
  while ((got = std::fread(frame.data(), 1, frameBytes, stdin)) == frameBytes) {
    TCapture capture;
    capture.CapturedMs = 1000.0 / options.Rate * static_cast<double>(captures.size());
    capture.SameAsBefore = !captures.empty() && frame == previous;
    const std::string text = ReadOverlayText({frame.data(), options.Width, options.Height, scale}, masks);
    capture.TimeMs = LastNumber(text);
    capture.FrameCount = NumberFromEnd(text, 1);
    captures.push_back(capture);
    if (!options.Check) {
      if (capture.TimeMs)
        std::printf("%lld\n", static_cast<long long>(*capture.TimeMs));
      else
        std::puts("?");
    }
    frame.swap(previous);
  }
  if (std::ferror(stdin)) {
    std::perror("read_overlay_time: reading standard input");
    return ExitReadFailed;
  }
  if (got > 0)
    std::fprintf(stderr, "read_overlay_time: the last %zu bytes are less than a whole %dx%d frame; ignored\n", got,
                 options.Width, options.Height);
  if (!options.Check) return ExitOk;
  if (!options.GrabLog.empty() && !SetCaptureTimes(options.GrabLog, captures)) return ExitReadFailed;

  const TClockFigures figures = MeasureClock(captures, 1000.0 / options.Rate, options.Limits.MaxStepMs);
  PrintFigures(figures, options.Limits);
  const std::vector<std::string> failures = ClockFailures(figures, options.Limits);
  if (failures.empty()) {
    std::puts("result: PASS, the clock advanced smoothly");
    return ExitOk;
  }
  std::string reasons;
  for (const std::string& reason : failures) reasons += (reasons.empty() ? "" : "; ") + reason;
  std::printf("result: FAIL (%s)\n", reasons.c_str());
  return ExitCheckFailed;
}
