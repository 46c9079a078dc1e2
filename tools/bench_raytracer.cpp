// bench_raytracer [FRAMES]: milliseconds per frame and million rays per second
// of the raytracer on all logical processors, for three fixed scenes built from
// the program's own random generator:
//   open    200 mirror spheres in the open, under the sky
//   room    a closed mirror room: the camera and 20 spheres inside one large
//           mirror cube (its walls send every ray back in), with three more
//           large turned cubes; most rays bounce until the depth cut-off
//   cubes   100 turned cubes, some of them glowing, with depth-of-field blur
// Rays are counted in a separate untimed pass: every ray that is tested
// against the scene, camera rays and reflections alike.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "CommandLine.h"
#include "core/Random.h"
#include "driver/Platform.h"
#include "MirrorRaytracer/Renderer.h"
#include "MirrorRaytracer/Scene.h"
#include "MirrorRaytracer/Shading.h"

namespace {

struct TBenchScene {
  const char* Name;
  TSphereArray Spheres;
  TCubeArray Cubes;
  TCamera Camera;
};

// lo .. hi in steps of (hi − lo)/1000, from one draw.
float RandomRange(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Random(1000)) / 1000.0f; }

TVector3 RandomPoint(TVector3 lo, TVector3 hi) {
  const float x = RandomRange(lo.X, hi.X);
  const float y = RandomRange(lo.Y, hi.Y);
  const float z = RandomRange(lo.Z, hi.Z);
  return MakeVector(x, y, z);
}

TRGB RandomTint() {
  const uint8_t r = static_cast<uint8_t>(128 + Random(128));
  const uint8_t g = static_cast<uint8_t>(128 + Random(128));
  const uint8_t b = static_cast<uint8_t>(128 + Random(128));
  return MakeColour(r, g, b);
}

TCamera MakeCamera(TVector3 position, TVector3 target, float focus, float blur) {
  TCamera camera{};
  InitCamera(camera, position, target, MakeVector(0, 1, 0), 60);
  SetCameraFocus(camera, focus, blur);
  return camera;
}

TBenchScene OpenSpheres() {
  TBenchScene scene{"open", {}, {}, MakeCamera(MakeVector(0, 1, -10), MakeVector(0, 0, 10), 5, 0)};
  for (int i = 0; i < 200; ++i) {
    const TVector3 p = RandomPoint(MakeVector(-14, -6, 0), MakeVector(14, 6, 30));
    const float radius = RandomRange(0.3f, 1.3f);
    AddSphere(scene.Spheres, p, radius, RandomTint());
  }
  return scene;
}

TBenchScene MirrorRoom() {
  TBenchScene scene{"room", {}, {}, MakeCamera(MakeVector(0, 1, -7), MakeVector(0, 0, 0), 5, 0)};
  AddCube(scene.Cubes, MakeVector(0, 0, 0), 20, MakeColour(235, 235, 245), 0, 10, 0);
  for (int i = 0; i < 3; ++i) {
    const TVector3 p = RandomPoint(MakeVector(-5, -5, -2), MakeVector(5, 5, 6));
    const float size = RandomRange(2.5f, 4.0f);
    const float ax = RandomRange(0, 90), ay = RandomRange(0, 90), az = RandomRange(0, 90);
    AddCube(scene.Cubes, p, size, RandomTint(), ax, ay, az);
  }
  for (int i = 0; i < 20; ++i) {
    const TVector3 p = RandomPoint(MakeVector(-7, -7, -3), MakeVector(7, 7, 8));
    const float radius = RandomRange(0.4f, 1.5f);
    if (i % 5 == 0)
      AddEmissiveSphere(scene.Spheres, p, radius, RandomTint(), 1.5f);
    else
      AddSphere(scene.Spheres, p, radius, RandomTint());
  }
  return scene;
}

TBenchScene TurnedCubes() {
  TBenchScene scene{"cubes", {}, {}, MakeCamera(MakeVector(0, 2, -12), MakeVector(0, 0, 8), 12, 0.4f)};
  for (int i = 0; i < 100; ++i) {
    const TVector3 p = RandomPoint(MakeVector(-12, -6, 0), MakeVector(12, 6, 25));
    const float size = RandomRange(0.6f, 2.2f);
    const float ax = RandomRange(0, 360), ay = RandomRange(0, 360), az = RandomRange(0, 360);
    const int index = AddCube(scene.Cubes, p, size, RandomTint(), ax, ay, az);
    if (i % 10 == 0) {
      scene.Cubes[index].Emissive = true;
      scene.Cubes[index].Emission = 1.2f;
    }
  }
  return scene;
}

// The rays TraceRay tests against the scene for this ray and its reflections.
uint64_t CountRays(const TRay& ray, const TBenchScene& scene, int depth, float weight) {
  if (depth >= MaxTraceDepth || weight < MinTraceWeight) return 0;
  THit hit;
  if (!FindNearestHit(ray, scene.Spheres, scene.Cubes, hit)) return 1;
  const bool emissive = hit.Kind == THitKind::Sphere ? scene.Spheres[hit.Index].Emissive
                                                     : scene.Cubes[hit.Index].Emissive;
  if (emissive) return 1;
  return 1 + CountRays(ReflectedRay(ray, hit, scene.Spheres), scene, depth + 1, weight * ReflectionWeight);
}

uint64_t RaysPerFrame(const TBenchScene& scene) {
  uint64_t rays = 0;
  for (int y = 0; y < FrameHeight; ++y)
    for (int x = 0; x < FrameWidth; ++x)
      rays += CountRays(TRay{scene.Camera.Position, PrimaryRayDirection(scene.Camera, x, y)}, scene, 0, 1.0f);
  return rays;
}

uint8_t Image[FrameBytes];

struct TTiming {
  double WallMs;  // elapsed milliseconds per frame
  double CpuMs;   // processor milliseconds per frame, all threads together
};

// A frame the renderer cannot complete ends the benchmark: its times would
// mean nothing.
void Render(const TBenchScene& scene) {
  if (RenderScene(Image, scene.Spheres, scene.Cubes, scene.Camera)) return;
  std::fprintf(stderr, "bench_raytracer: could not create a render worker thread\n");
  std::exit(3);  // as bench_frame and render_frames when the system refuses a thread
}

TTiming TimeFrames(const TBenchScene& scene, int frames) {
  Render(scene);  // warm-up
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  for (int i = 0; i < frames; ++i) Render(scene);
  const std::clock_t cpuEnd = std::clock();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return TTiming{elapsed.count() / frames, 1000.0 * static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC / frames};
}

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 10;
  if (!ReadFramesArgument(argc, argv, "bench_raytracer", frames)) return 2;
  ResetRandom();
  SetRenderWorkers(PlatformProcessorCount(), TWorkerLife::PerFrame);
  const TBenchScene scenes[] = {OpenSpheres(), MirrorRoom(), TurnedCubes()};

  std::printf("logical processors: %d, %d frames per scene, %dx%d pixels\n", PlatformProcessorCount(), frames,
              FrameWidth, FrameHeight);
  // Mrays/s from the elapsed time; cpu ms counts every thread's processor
  // time, which stays meaningful when other programs share the processors.
  std::printf("%-6s %8s %11s %8s %9s %8s %9s\n", "scene", "objects", "rays/frame", "rays/px", "ms/frame", "Mrays/s",
              "cpu ms");
  for (const TBenchScene& scene : scenes) {
    const uint64_t rays = RaysPerFrame(scene);
    const TTiming timing = TimeFrames(scene, frames);
    std::printf("%-6s %8zu %11llu %8.2f %9.2f %8.2f %9.2f\n", scene.Name, scene.Spheres.size() + scene.Cubes.size(),
                static_cast<unsigned long long>(rays), static_cast<double>(rays) / (FrameWidth * FrameHeight),
                timing.WallMs, static_cast<double>(rays) / (timing.WallMs * 1000.0), timing.CpuMs);
  }
  return 0;
}
