/*
 * Replays the show once from its start and gathers frame timings scene by scene on the way. Frame
 * numbers and the scene index only move forward, so the scenes must come in show order. Block
 * sizes are settled first by walking the dump clock without drawing; then each frame goes through
 * StepFrame, timed or untimed. Finished blocks go to the caller's callback, which can reduce them
 * to medians.
 */
#include "SceneBench.h"

#include <algorithm>
#include <ctime>

#include "../core/Clock.h"
#include "../effects/Noise.h"
#include "../MirrorRaytracer/Renderer.h"
#include "../MirrorRaytracer/Scene.h"
#include "Frame.h"

namespace {

int EnabledObjects() {
  int count = 0;
  for (const TSphere& s : Spheres) count += s.Enabled;
  for (const TCube& c : Cubes) count += c.Enabled;
  return count;
}

// One whole frame with every stage timed; false when it could not be completed.
bool DrawTimedFrame(int32_t timeMs, TBenchFrame& times) {
  times = {};
  const uint64_t rendersBefore = LastRenderTimes().Renders;
  const std::clock_t cpuStart = std::clock();
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  if (!StepFrame(frame)) return false;
  times.CpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const TFrameStepTimes step = LastFrameStepTimes();
  const TRenderTimes render = LastRenderTimes();
  // An unchanged count means this frame was not raytraced and the figures belong to an earlier
  // render, so trace, blur and rays stay 0.
  if (render.Renders != rendersBefore) {
    times.TraceMs = render.TraceMs;
    times.BlurMs = render.BlurMs;
    times.Rays = render.Rays;
  }
  // The render lies inside the scene stage, so the rest is never less than
  // 0; the subtraction's rounding can still leave a negative hair of it.
  times.SceneMs = std::max(0.0, step.SceneMs - times.TraceMs - times.BlurMs);
  times.PostMs = step.PostMs;
  times.TotalMs = step.SceneMs + step.PostMs;
  // The title card reports 0 objects, whatever is still enabled in Spheres and Cubes.
  times.Objects = PatternIndex < TitleCardPattern ? EnabledObjects() : 0;
  return true;
}

}  // namespace

bool DrawUntimedFrame(int32_t timeMs, bool raytrace) {
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  frame.Raytrace = raytrace;
  frame.PostProcess = false;
  return StepFrame(frame);
}

int32_t BenchFramesAvailable(const TScene& scene) {
  // The frames' times as the dump clock makes them, one step after another.
  double dumpTime = 0.0;
  int32_t available = 0;
  for (int32_t n = 0;; ++n, dumpTime += DumpStepMs) {
    const int32_t timeMs = DumpTimeMs(dumpTime);
    if (n >= scene.BenchFrame) {
      if (DeriveClockValues(timeMs).PatternIndex > scene.LastPattern) break;
      ++available;
    }
    // Tested after counting, because the show's last frame is drawn and timed too.
    if (!ShowContinues(timeMs)) break;
  }
  return available;
}

std::vector<const TScene*> BenchScenesNamed(std::string_view prefix) {
  std::vector<const TScene*> scenes;
  for (const TScene& scene : SceneTable)
    if (std::string_view(scene.Name).starts_with(prefix)) scenes.push_back(&scene);
  return scenes;
}

TBenchEnd RunSceneBench(int32_t framesPerBlock, const std::vector<const TScene*>& scenes,
                        const std::function<void(const TBenchBlock&)>& blockDone) {
  StartShow();
  SeedNoise(BenchNoiseSeed);
  size_t next = 0;
  TBenchBlock block{nullptr, {}};
  std::vector<int32_t> blockFrames;
  for (const TScene* scene : scenes) blockFrames.push_back(std::min(framesPerBlock, BenchFramesAvailable(*scene)));
  for (int32_t n = 0; next < scenes.size(); ++n) {
    while (next < scenes.size() && blockFrames[next] == 0) ++next;  // its benchmark frame lies past the show's end
    if (next == scenes.size()) break;
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const TScene& scene = *scenes[next];
    bool complete = true;
    if (n >= scene.BenchFrame) {
      TBenchFrame times;
      complete = DrawTimedFrame(timeMs, times);
      block.Frames.push_back(times);
    } else {
      // With a first BenchFrame of 1500, frames 1440 to 1499 are raytraced untimed.
      const bool warmUp = next == 0 && n >= scene.BenchFrame - BenchWarmUpFrames;
      complete = DrawUntimedFrame(timeMs, warmUp);
    }
    // A failed frame's zeroed times may already be in the block; returning here drops that block
    // unreported.
    if (!complete) return TBenchEnd::WorkerFailed;
    const bool lastFrameOfShow = !ShowContinues(timeMs);
    const bool blockFull = static_cast<int32_t>(block.Frames.size()) == blockFrames[next];
    // The show's end also closes a part-filled block. The block is cleared and reused after the
    // call, so blockDone must copy what it keeps.
    if (blockFull || (lastFrameOfShow && !block.Frames.empty())) {
      block.Scene = &scene;
      blockDone(block);
      block.Frames.clear();
      ++next;
    }
    if (lastFrameOfShow) break;
  }
  return TBenchEnd::Finished;
}

// Sorts its own copy, so the caller's order stays. 4, 1, 3, 2 gives 0.5 * (2 + 3) = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each figure is ranked on its own, so the stages' medians need not add up to the median of
// TotalMs.
double BlockMedian(const TBenchBlock& block, double TBenchFrame::*figure) {
  std::vector<double> values;
  for (const TBenchFrame& f : block.Frames) values.push_back(f.*figure);
  return Median(values);
}
