// bench_frame [FRAMES [SCENE]]: whole-frame timings of the show, scene by
// scene (only the scene whose name starts with SCENE, if given).
// bench_frame --compare STEP: checks the renderer against the reference.
//
// The show is replayed as the offline renderer does it (same start-up, same
// dump clock, same state: placement, particles, random draws, frame count);
// frames before a measured block run their scene logic only. In every scene a
// block of FRAMES consecutive frames (default 60) is then drawn in full:
// scene logic, raytracing, depth of field and the post-processing chain, each
// timed on its own. Printed per scene: the median milliseconds of each stage
// and of the whole frame, frames per second from that median, and million
// rays per second of the raytracing stage. Rays (camera rays and reflections,
// every ray tested against the scene) are counted by the renderer's workers.
// Then the figures over the whole show.
//
// With --compare, every STEP-th raytraced frame of the show is rendered by
// RenderScene and again by the reference tracer (TraceRay pixel by pixel,
// then ApplyDepthOfField), and the two pictures must agree byte for byte; the tool prints the frames that differ and exits
// with status 1 if any does.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/FrameImages.h"
#include "driver/Frame.h"
#include "driver/SceneBlocks.h"
#include "effects/Noise.h"
#include "MirrorRaytracer/ReferenceRenderer.h"
#include "MirrorRaytracer/Renderer.h"
#include "MirrorRaytracer/Shading.h"

namespace {

struct TFrameTimes {
  double SceneMs;  // scene logic: everything of the scene stage but RenderScene
  double TraceMs;
  double BlurMs;
  double PostMs;
  double TotalMs;
  double CpuMs;  // processor time of the whole frame, all threads together
  uint64_t Rays;
  int Objects;  // enabled spheres and cubes
};

int EnabledObjects() {
  int count = 0;
  for (const TSphere& s : Spheres) count += s.Enabled;
  for (const TCube& c : Cubes) count += c.Enabled;
  return count;
}

// One whole frame with every stage timed.
TFrameTimes DrawTimedFrame(int32_t timeMs) {
  TFrameTimes times{};
  const uint64_t rendersBefore = LastRenderTimes().Renders;
  const std::clock_t cpuStart = std::clock();
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  StepFrame(frame);
  times.CpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const TFrameStepTimes step = LastFrameStepTimes();
  const TRenderTimes render = LastRenderTimes();
  if (render.Renders != rendersBefore) {
    times.TraceMs = render.TraceMs;
    times.BlurMs = render.BlurMs;
    times.Rays = render.Rays;
  }
  times.SceneMs = step.SceneMs - times.TraceMs - times.BlurMs;
  times.PostMs = step.PostMs;
  times.TotalMs = step.SceneMs + step.PostMs;
  return times;
}

// One frame of scene logic, raytraced or not, without the post-processing.
void DrawUntimedFrame(int32_t timeMs, bool raytrace) {
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  frame.Raytrace = raytrace;
  frame.PostProcess = false;
  StepFrame(frame);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

template <typename Field>
double MedianOf(const std::vector<TFrameTimes>& frames, Field field) {
  std::vector<double> values;
  for (const TFrameTimes& f : frames) values.push_back(field(f));
  return Median(values);
}

int CompareWithReference(int32_t step) {
  static uint8_t reference[FrameBytes];
  StartShow();
  int compared = 0, differing = 0;
  for (int32_t n = 0;; ++n) {
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const bool check = n % step == 0;
    DrawUntimedFrame(timeMs, check);
    if (check && PatternIndex < TitleCardPattern) {
      RenderReferenceImage(reference, Spheres, Cubes, Camera);
      ++compared;
      if (std::memcmp(reference, RenderBuffer, FrameBytes) != 0) {
        ++differing;
        std::printf("frame %d differs from the reference\n", n);
      }
    }
    if (!ShowContinues(timeMs)) break;
  }
  std::printf("%d raytraced frames compared, %d differ\n", compared, differing);
  return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--compare") return CompareWithReference(std::max(1, std::atoi(argv[2])));
  const int32_t framesPerBlock = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const std::string_view only = argc > 2 ? argv[2] : "";
  std::printf("logical processors: %d; %d consecutive frames per scene; medians in ms\n", LogicalProcessorCount(),
              framesPerBlock);
  std::printf("%-15s %6s %7s %8s %7s %7s %7s %7s %8s %8s %8s %8s\n", "scene", "first", "objects", "rays/px", "logic", "trace", "blur", "post", "frame",
              "fps", "Mrays/s", "cpu ms");

  StartShow();
  SeedNoise(12345);  // the fixed seed of the offline renderer, not the clock

  std::vector<double> allTotals, sceneFps;
  double slowestRaytracedFps = 1e30, titleFps = 0.0;
  size_t block = 0;
  std::vector<TFrameTimes> blockTimes;
  std::vector<TSceneBlock> selected;
  for (const TSceneBlock& b : SceneBlocks)
    if (std::string_view(b.Name).starts_with(only)) selected.push_back(b);
  for (int32_t n = 0; block < selected.size(); ++n) {
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const TSceneBlock& b = selected[block];
    if (n >= b.FirstFrame) {
      TFrameTimes times = DrawTimedFrame(timeMs);
      if (PatternIndex < TitleCardPattern) times.Objects = EnabledObjects();  // untimed
      blockTimes.push_back(times);
      allTotals.push_back(times.TotalMs);
    } else {
      DrawUntimedFrame(timeMs, false);
    }

    const bool lastFrameOfShow = !ShowContinues(timeMs);
    if (static_cast<int32_t>(blockTimes.size()) == framesPerBlock || (lastFrameOfShow && !blockTimes.empty())) {
      const double total = MedianOf(blockTimes, [](const TFrameTimes& f) { return f.TotalMs; });
      double rays = 0.0, traceMs = 0.0;
      for (const TFrameTimes& f : blockTimes) {
        rays += static_cast<double>(f.Rays);
        traceMs += f.TraceMs;
      }
      const double fps = 1000.0 / total;
      std::printf("%-15s %6d %7d %8.2f %7.2f %7.2f %7.2f %7.2f %8.2f %8.1f %8.1f %8.2f\n", b.Name, b.FirstFrame,
                  blockTimes.back().Objects, rays / (blockTimes.size() * FrameWidth * FrameHeight),
                  MedianOf(blockTimes, [](const TFrameTimes& f) { return f.SceneMs; }),
                  MedianOf(blockTimes, [](const TFrameTimes& f) { return f.TraceMs; }),
                  MedianOf(blockTimes, [](const TFrameTimes& f) { return f.BlurMs; }),
                  MedianOf(blockTimes, [](const TFrameTimes& f) { return f.PostMs; }), total, fps,
                  traceMs > 0.0 ? rays / (traceMs * 1000.0) : 0.0,
                  MedianOf(blockTimes, [](const TFrameTimes& f) { return f.CpuMs; }));
      std::fflush(stdout);
      sceneFps.push_back(fps);
      if (PatternIndex < TitleCardPattern)
        slowestRaytracedFps = std::min(slowestRaytracedFps, fps);
      else
        titleFps = fps;
      blockTimes.clear();
      ++block;
    }
    if (lastFrameOfShow) break;
  }

  const double showMedian = Median(allTotals);
  std::printf("whole show: median frame %.2f ms (%.1f fps) over %zu frames\n", showMedian, 1000.0 / showMedian,
              allTotals.size());
  std::printf("median scene %.1f fps; slowest raytraced scene %.1f fps; title card %.1f fps\n", Median(sceneFps),
              slowestRaytracedFps, titleFps);
  return 0;
}
