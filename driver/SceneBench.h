// The scene benchmark of bench_frame and of the page's ?bench=N: the show is
// replayed as the offline renderer does it (same start-up, same dump clock,
// same state: placement, particles, random draws, frame count), and in every
// chosen scene a block of consecutive whole frames is drawn and timed from
// the scene's benchmark frame on. Frames before a block run their scene logic
// only, except the warm-up before the first block: those are raytraced
// untimed too (which changes no state later frames see), so the first block
// meets caches, branch predictors and, in a browser, the optimised code, as
// every later one does.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "../show/SceneTable.h"

constexpr int32_t BenchWarmUpFrames = 60;
constexpr uint32_t BenchNoiseSeed = 12345;  // the offline renderer's, not the clock

// One whole frame, each stage timed.
struct TBenchFrame {
  double SceneMs = 0.0;  // scene logic: everything of the scene stage but RenderScene
  double TraceMs = 0.0;
  double BlurMs = 0.0;
  double PostMs = 0.0;
  double TotalMs = 0.0;
  double CpuMs = 0.0;  // processor time of the whole frame, all threads together
  uint64_t Rays = 0;
  int Objects = 0;  // enabled spheres and cubes
};

struct TBenchBlock {
  const TScene* Scene;
  std::vector<TBenchFrame> Frames;
};

// The scenes whose names start with prefix, in show order (every scene for
// an empty prefix); empty when none does.
std::vector<const TScene*> BenchScenesNamed(std::string_view prefix);

enum class TBenchEnd { Finished, WorkerFailed };

// How many frames of a dump run lie in the scene's part of the show from its
// benchmark frame on (to the show's last frame for the title card): the most
// a block of that scene can hold.
int32_t BenchFramesAvailable(const TScene& scene);

// Runs the benchmark over scenes (in show order) with framesPerBlock (>= 1)
// frames in each block, or fewer where the scene's part of the show ends
// first (BenchFramesAvailable), so a block holds only frames of its own
// scene; blockDone is called with each block as it is complete. A frame the
// renderer could not complete stops the run at once: it is not timed.
TBenchEnd RunSceneBench(int32_t framesPerBlock, const std::vector<const TScene*>& scenes,
                        const std::function<void(const TBenchBlock&)>& blockDone);

// One frame of scene logic, raytraced when asked, without the
// post-processing; false when it could not be completed.
bool DrawUntimedFrame(int32_t timeMs, bool raytrace);

double Median(std::vector<double> values);

// The median of one figure over a block's frames.
double BlockMedian(const TBenchBlock& block, double TBenchFrame::*figure);
