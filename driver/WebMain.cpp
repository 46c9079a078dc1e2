// Quicksilver Hour in a web page: the live show with its music, started by
// the viewer and offered again at its end, or one of two check modes chosen
// by the page's query string:
//   ?frames=A:B:S&stage=render|final&seed=N  replays the show as render_frames
//     does and writes, per written frame, "framedump_NNNNNN.tga <sha256 of
//     the file's bytes>", then "done";
//   ?bench=N  times N consecutive whole frames of every scene as bench_frame
//     does and writes "<scene> <fps>" per scene, "median <fps>", then "done".
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "../assets/Assets.h"
#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "../core/Sha256.h"
#include "../effects/Noise.h"
#include "Frame.h"
#include "FrameDump.h"
#include "LiveRun.h"
#include "OfflineRender.h"
#include "PagePlatform.h"
#include "Platform.h"
#include "SceneBlocks.h"

namespace {

constexpr uint32_t BenchSeed = 12345;  // bench_frame's fixed seed
// The browser compiles the program twice: at once for a quick start, then
// again, optimised, in the background while it runs. So many frames before
// the first measured block are raytraced untimed, that the measured ones run
// the optimised code as a native program always does.
constexpr int32_t BenchWarmUpFrames = 60;

bool ReadInt(const std::string& text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && next == end;
}

// "A:B:S" with 0 <= A <= B and S >= 1.
bool ParseFrameRange(const std::string& text, TOfflineRequest& request) {
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  return ReadInt(text.substr(0, first), request.From) &&
         ReadInt(text.substr(first + 1, second - first - 1), request.To) &&
         ReadInt(text.substr(second + 1), request.Step) && request.From >= 0 && request.From <= request.To &&
         request.Step >= 1;
}

void RunFrameCheck(const std::string& frames) {
  TOfflineRequest request;
  const std::string stage = PageQueryValue("stage");
  const std::string seed = PageQueryValue("seed");
  int32_t seedValue = static_cast<int32_t>(request.Seed);
  if (!ParseFrameRange(frames, request) || (stage != "" && stage != "render" && stage != "final") ||
      (!seed.empty() && !ReadInt(seed, seedValue))) {
    WriteResultLine("error: frames=A:B:S (0 <= A <= B, S >= 1), stage=render|final, seed=N");
    WriteResultLine("done");
    return;
  }
  request.To = std::min(request.To, LastShowFrame());
  request.Stage = stage == "render" ? TRenderStage::Render : TRenderStage::Final;
  request.Seed = static_cast<uint32_t>(seedValue);
  static uint8_t file[FrameFileSize];
  const auto deliver = [](int32_t n, const uint8_t* image) {
    EncodeFrameFile(image, file);
    WriteResultLine("framedump_" + FormatFrameNumber(n) + ".tga " + Sha256Hex(file, FrameFileSize));
    return true;
  };
  if (RunShowOffline(request, deliver) == TReplayEnd::WorkerFailed) WriteResultLine(std::string("error: ") + WorkerFailedMessage);
  WriteResultLine("done");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Frames before a measured block run their scene logic only, as in bench_frame
// (the warm-up before the first block also raytraces: that changes no state
// later frames see).
void RunBenchCheck(const std::string& framesText) {
  int32_t framesPerBlock = 0;
  if (!ReadInt(framesText, framesPerBlock) || framesPerBlock < 1) {
    WriteResultLine("error: bench=N with N >= 1");
    WriteResultLine("done");
    return;
  }
  StartShow();
  SeedNoise(BenchSeed);
  std::vector<double> sceneFps, blockMs;
  size_t block = 0;
  for (int32_t n = 0; block < std::size(SceneBlocks); ++n) {
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const bool measured = n >= SceneBlocks[block].FirstFrame;
    const bool warmUp = block == 0 && n >= SceneBlocks[0].FirstFrame - BenchWarmUpFrames;
    TFrameRequest frame;
    frame.TimeMs = timeMs;
    frame.Raytrace = measured || warmUp;
    frame.PostProcess = measured;
    StepFrame(frame);
    if (measured) {
      const TFrameStepTimes times = LastFrameStepTimes();
      blockMs.push_back(times.SceneMs + times.PostMs);
    }
    const bool lastFrameOfShow = !ShowContinues(timeMs);
    if (static_cast<int32_t>(blockMs.size()) == framesPerBlock || (lastFrameOfShow && !blockMs.empty())) {
      const double fps = 1000.0 / Median(blockMs);
      sceneFps.push_back(fps);
      char line[64];
      std::snprintf(line, sizeof line, "%s %.1f", SceneBlocks[block].Name, fps);
      WriteResultLine(line);
      blockMs.clear();
      ++block;
    }
    if (lastFrameOfShow) break;
  }
  char line[64];
  std::snprintf(line, sizeof line, "median %.1f", Median(sceneFps));
  WriteResultLine(line);
  WriteResultLine("done");
}

void StartLiveShow();

// A page has no quit request, so the show runs to its end and offers itself
// again.
void LiveFrame() {
  switch (StepLiveRun()) {
    case TLiveStep::Running: PublishShowState(TimeMs, Controls.EditMode); break;
    case TLiveStep::Ended:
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
  InitPlatform(false, FrameWidth, FrameHeight);
  const std::string frames = PageQueryValue("frames");
  const std::string bench = PageQueryValue("bench");
  if (!frames.empty()) {
    RunFrameCheck(frames);
  } else if (!bench.empty()) {
    RunBenchCheck(bench);
  } else {
    HideMouseCursor();
    LoadMusicFromMemory(MusicData, MusicDataSize);
    WaitForViewer(StartLiveShow);
  }
  return 0;
}
