// bench_frame [FRAMES [SCENE]]: whole-frame timings of the show, scene by
// scene (only the scenes whose names start with SCENE, if given).
// bench_frame --compare STEP: checks the renderer against the reference.
// bench_frame --simd S ...: the same on the instruction set S.
// bench_frame --scenes: the show's scenes, one per line: name, first and
// last pattern, first benchmark frame, separated by tabs.
//
// The timings come from the scene benchmark (driver/SceneBench.h): in every
// scene a block of FRAMES consecutive frames (default 60) is drawn in full:
// scene logic, raytracing, depth of field and the post-processing chain, each
// timed on its own. Printed per scene: the median milliseconds of each stage
// and of the whole frame, frames per second from that median, and million
// rays per second of the raytracing stage. Rays (camera rays and reflections,
// every ray tested against the scene) are counted by the renderer's workers.
// Then the figures over the whole show.
//
// With --compare, every STEP-th raytraced frame of the show is rendered by
// RenderScene and again by the reference tracer (TraceRay pixel by pixel,
// then ApplyDepthOfField), and the two pictures must agree byte for byte; the
// tool prints the frames that differ and exits with status 1 if any does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"

#include "core/FrameImages.h"
#include "driver/Frame.h"
#include "driver/Platform.h"
#include "driver/SceneBench.h"
#include "MirrorRaytracer/ReferenceRenderer.h"
#include "MirrorRaytracer/Renderer.h"
#include "MirrorRaytracer/Shading.h"
#include "tools/InstructionSet.h"

namespace {

constexpr const char* Usage =
    "usage: bench_frame [--simd sse2|avx2|avx512] [FRAMES [SCENE]] | --compare STEP | --scenes\n";

// A whole number from 1 up, nothing else.
bool ReadCount(const char* text, int32_t& value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1 || n > 1000000) return false;
  value = static_cast<int32_t>(n);
  return true;
}

int UsageError(const char* why) {
  std::fprintf(stderr, "bench_frame: %s\n%s", why, Usage);
  return 2;
}

void ListScenes() {
  for (const TScene& scene : SceneTable)
    std::printf("%s\t%d\t%d\t%d\n", scene.Name, scene.FirstPattern,
                scene.LastPattern == LastOfShow ? scene.FirstPattern : scene.LastPattern, scene.BenchFrame);
}

int CompareWithReference(int32_t step) {
  static uint8_t reference[FrameBytes];
  StartShow();
  int compared = 0, differing = 0;
  for (int32_t n = 0;; ++n) {
    const int32_t timeMs = DumpTimeMs(DumpTime);
    const bool check = n % step == 0;
    if (!DrawUntimedFrame(timeMs, check)) {
      std::fprintf(stderr, "bench_frame: %s\n", WorkerFailedMessage);
      return 3;
    }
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

struct TShowFigures {
  std::vector<double> FrameMs;  // every timed frame
  std::vector<double> SceneFps;
  double SlowestRaytracedFps = 1e30;
  double TitleFps = 0.0;
};

void PrintBlock(const TBenchBlock& block, TShowFigures& show) {
  double rays = 0.0, traceMs = 0.0;
  for (const TBenchFrame& f : block.Frames) {
    rays += static_cast<double>(f.Rays);
    traceMs += f.TraceMs;
    show.FrameMs.push_back(f.TotalMs);
  }
  const double total = BlockMedian(block, &TBenchFrame::TotalMs);
  const double fps = 1000.0 / total;
  std::printf("%-15s %6d %7d %8.2f %7.2f %7.2f %7.2f %7.2f %8.2f %8.1f %8.1f %8.2f\n", block.Scene->Name,
              block.Scene->BenchFrame, block.Frames.back().Objects,
              rays / (block.Frames.size() * FrameWidth * FrameHeight), BlockMedian(block, &TBenchFrame::SceneMs),
              BlockMedian(block, &TBenchFrame::TraceMs), BlockMedian(block, &TBenchFrame::BlurMs),
              BlockMedian(block, &TBenchFrame::PostMs), total, fps, traceMs > 0.0 ? rays / (traceMs * 1000.0) : 0.0,
              BlockMedian(block, &TBenchFrame::CpuMs));
  std::fflush(stdout);
  show.SceneFps.push_back(fps);
  if (block.Scene->FirstPattern < TitleCardPattern)
    show.SlowestRaytracedFps = std::min(show.SlowestRaytracedFps, fps);
  else
    show.TitleFps = fps;
}

int RunBenchmark(int32_t framesPerBlock, const std::vector<const TScene*>& scenes) {
  std::printf("logical processors: %d; %d consecutive frames per scene; medians in ms\n", PlatformProcessorCount(),
              framesPerBlock);
  std::printf("%-15s %6s %7s %8s %7s %7s %7s %7s %8s %8s %8s %8s\n", "scene", "first", "objects", "rays/px", "logic",
              "trace", "blur", "post", "frame", "fps", "Mrays/s", "cpu ms");
  TShowFigures show;
  if (RunSceneBench(framesPerBlock, scenes, [&](const TBenchBlock& block) { PrintBlock(block, show); }) ==
      TBenchEnd::WorkerFailed) {
    std::fprintf(stderr, "bench_frame: %s\n", WorkerFailedMessage);
    return 3;
  }
  const double showMedian = Median(show.FrameMs);
  std::printf("whole show: median frame %.2f ms (%.1f fps) over %zu frames\n", showMedian, 1000.0 / showMedian,
              show.FrameMs.size());
  std::printf("median scene %.1f fps", Median(show.SceneFps));
  if (show.SlowestRaytracedFps < 1e30) std::printf("; slowest raytraced scene %.1f fps", show.SlowestRaytracedFps);
  if (show.TitleFps > 0.0) std::printf("; title card %.1f fps", show.TitleFps);
  std::printf("\n");
  return 0;
}

// A block runs from a scene's benchmark frame to the end of its part of the
// show at most, so that the figures under its name are its own: more frames
// than that is a usage error that gives the frames each chosen scene has.
bool FitsEveryScene(int32_t count, const std::vector<const TScene*>& scenes) {
  std::string available;
  bool fits = true;
  for (const TScene* scene : scenes) {
    const int32_t frames = BenchFramesAvailable(*scene);
    fits = fits && count <= frames;
    available += std::string(available.empty() ? "" : ", ") + scene->Name + " " + std::to_string(frames);
  }
  if (!fits)
    std::fprintf(stderr,
                 "bench_frame: %d frames run past the end of a scene's part of the show; the frames each scene has "
                 "from its first benchmark frame: %s\n%s",
                 count, available.c_str(), Usage);
  return fits;
}

}  // namespace

int main(int argc, char** argv) {
  SetRenderWorkers(PlatformProcessorCount(), TWorkerLife::PerFrame);
  // A leading --simd S picks the instruction set; the rest reads as without it.
  if (argc > 1 && std::string_view(argv[1]) == "--simd") {
    std::string error;
    if (argc < 3 || !IsInstructionSetName(argv[2])) return UsageError("--simd takes sse2, avx2 or avx512");
    if (!SelectInstructionSet(argv[2], error)) {
      std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
      return 2;
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--scenes") {
    ListScenes();
    return 0;
  }
  int32_t count = 60;
  if (first == "--compare") {
    if (argc != 3 || !ReadCount(argv[2], count)) return UsageError("--compare takes a step of 1 or more");
    return CompareWithReference(count);
  }
  if (argc > 3) return UsageError("too many arguments");
  if (argc > 1 && !ReadCount(argv[1], count)) return UsageError("FRAMES must be a whole number from 1");
  const std::string_view prefix = argc > 2 ? argv[2] : "";
  const std::vector<const TScene*> scenes = BenchScenesNamed(prefix);
  if (scenes.empty()) {
    std::string names;
    for (const TScene& scene : SceneTable) names += std::string(names.empty() ? "" : ", ") + scene.Name;
    std::fprintf(stderr, "bench_frame: no scene is named \"%.*s\"; the scenes: %s\n%s", static_cast<int>(prefix.size()),
                 prefix.data(), names.c_str(), Usage);
    return 2;
  }
  if (!FitsEveryScene(count, scenes)) return 2;
  return RunBenchmark(count, scenes);
}
