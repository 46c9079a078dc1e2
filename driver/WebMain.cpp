// Quicksilver Hour in a web page: the live show with its music, started by
// the viewer and offered again at its end, or one of two check modes chosen
// by the page's query string:
//   ?frames=A:B:S&stage=render|final&seed=N  replays the show as render_frames
//     does and writes, per written frame, "framedump_NNNNNN.tga <sha256 of
//     the file's bytes>", then "done", and shows each of these frames on
//     the canvas (the last stays there); like render_frames it refuses a range
//     that goes past the show's last frame (an "error: ..." line, then
//     "done");
//   ?bench=N  times N consecutive whole frames of every scene as bench_frame
//     does and writes per scene "<scene> <fps> | render <ms> effects <ms>
//     logic <ms> upload <ms>", then "median <fps>" and "done". The split is
//     that of the block's median frame: the raytrace with its depth of field
//     (the render workers), the effect chain and the scene logic (the page's
//     thread), which add up to the frame's time, and the upload of the
//     block's last picture to the canvas, timed after the block.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "../core/Sha256.h"
#include "Frame.h"
#include "FrameDump.h"
#include "LiveRun.h"
#include "OfflineRender.h"
#include "PagePlatform.h"
#include "Platform.h"
#include "SceneBench.h"

namespace {

bool ReadInt(const std::string& text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && next == end;
}

// "A:B:S" with 0 <= A <= B <= the show's last frame and S >= 1.
bool ParseFrameRange(const std::string& text, TOfflineRequest& request) {
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  return ReadInt(text.substr(0, first), request.From) &&
         ReadInt(text.substr(first + 1, second - first - 1), request.To) &&
         ReadInt(text.substr(second + 1), request.Step) && request.From >= 0 && request.From <= request.To &&
         request.To <= LastShowFrame() && request.Step >= 1;
}

void RunFrameCheck(const std::string& frames) {
  TOfflineRequest request;
  const std::string stage = PageQueryValue("stage");
  const std::string seed = PageQueryValue("seed");
  int32_t seedValue = static_cast<int32_t>(request.Seed);
  if (!ParseFrameRange(frames, request) || (stage != "" && stage != "render" && stage != "final") ||
      (!seed.empty() && !ReadInt(seed, seedValue))) {
    WriteResultLine("error: frames=A:B:S (0 <= A <= B <= " + std::to_string(LastShowFrame()) +
                    ", the show's last frame; S >= 1), stage=render|final, seed=N");
    WriteResultLine("done");
    return;
  }
  request.Stage = stage == "render" ? TRenderStage::Render : TRenderStage::Final;
  request.Seed = static_cast<uint32_t>(seedValue);
  static uint8_t file[FrameFileSize];
  const auto deliver = [](int32_t n, const uint8_t* image) {
    EncodeFrameFile(image, file);
    WriteResultLine("framedump_" + FormatFrameNumber(n) + ".tga " + Sha256Hex(file, FrameFileSize));
    // The canvas shows each frame checked, so that a check can read the
    // last one back from the page.
    PresentFrame(image);
    return true;
  };
  if (RunShowOffline(request, deliver) == TReplayEnd::WorkerFailed) WriteResultLine(std::string("error: ") + WorkerFailedMessage);
  WriteResultLine("done");
}

// The parts of the block's median frame, the one whose whole time is the
// median (the mean of the two middle frames for an even count, as the median
// is): they add up to the time the frames per second are taken from.
TBenchFrame MedianFrameSplit(const TBenchBlock& block) {
  std::vector<TBenchFrame> frames = block.Frames;
  std::sort(frames.begin(), frames.end(),
            [](const TBenchFrame& a, const TBenchFrame& b) { return a.TotalMs < b.TotalMs; });
  const size_t n = frames.size();
  if (n == 0) return {};
  const TBenchFrame& high = frames[n / 2];
  const TBenchFrame& low = n % 2 ? high : frames[n / 2 - 1];
  TBenchFrame split;
  split.TraceMs = 0.5 * (low.TraceMs + high.TraceMs);
  split.BlurMs = 0.5 * (low.BlurMs + high.BlurMs);
  split.PostMs = 0.5 * (low.PostMs + high.PostMs);
  split.SceneMs = 0.5 * (low.SceneMs + high.SceneMs);
  return split;
}

// The upload of the block's last picture to the canvas, the median of five:
// timed after the block, so that no timed frame meets the browser's work on
// a picture handed to it.
double UploadMs() {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    PresentFrame(Framebuffer);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return Median(times);
}

// The scene benchmark with bench_frame's blocks and warm-up; a line per scene.
void RunBenchCheck(const std::string& framesText) {
  int32_t framesPerBlock = 0;
  if (!ReadInt(framesText, framesPerBlock) || framesPerBlock < 1) {
    WriteResultLine("error: bench=N with N >= 1");
    WriteResultLine("done");
    return;
  }
  std::vector<double> sceneFps;
  const auto reportBlock = [&](const TBenchBlock& block) {
    const double fps = 1000.0 / BlockMedian(block, &TBenchFrame::TotalMs);
    sceneFps.push_back(fps);
    const TBenchFrame split = MedianFrameSplit(block);
    char line[160];
    std::snprintf(line, sizeof line, "%s %.1f | render %.3f effects %.3f logic %.3f upload %.3f", block.Scene->Name,
                  fps, split.TraceMs + split.BlurMs, split.PostMs, split.SceneMs, UploadMs());
    WriteResultLine(line);
  };
  if (RunSceneBench(framesPerBlock, BenchScenesNamed(""), reportBlock) == TBenchEnd::WorkerFailed) {
    WriteResultLine(std::string("error: ") + WorkerFailedMessage);
  } else {
    char line[64];
    std::snprintf(line, sizeof line, "median %.1f", Median(sceneFps));
    WriteResultLine(line);
  }
  WriteResultLine("done");
}

void StartLiveShow();

// A page has no quit request, so the show runs to its end and offers itself
// again.
void LiveFrame() {
  switch (StepLiveRun()) {
    case TLiveStep::Running: PublishShowState(TimeMs, Controls.EditMode); break;
    case TLiveStep::Ended:
    case TLiveStep::FrameFileFailed:  // a page makes no dump runs
      StopFrameLoop();
      ShowEndScreen(StartLiveShow);
      break;
    case TLiveStep::WorkerFailed:
      StopFrameLoop();
      ShowPageMessage(WorkerFailedMessage);
      break;
  }
}

void StartLiveShow() {
  TLiveRunOptions options;
  options.Music = TLiveMusic::Play;
  StartLiveRun(options);
  RunFrameLoop(LiveFrame);
}

}  // namespace

int main() {
  // The failure's line is on the console; the page says it too.
  if (!InitPlatform(false, FrameWidth, FrameHeight)) {
    ShowPageMessage("The page could not start its picture.");
    return 1;
  }
  UsePlatformRenderWorkers();
  const std::string frames = PageQueryValue("frames");
  const std::string bench = PageQueryValue("bench");
  if (!frames.empty()) {
    RunFrameCheck(frames);
  } else if (!bench.empty()) {
    RunBenchCheck(bench);
  } else {
    // The page fetches and decodes the music beside the program.
    HideMouseCursor();
    WaitForViewer(StartLiveShow);
  }
  return 0;
}
