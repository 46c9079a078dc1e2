// The parallel frame renderer: one worker per logical processor on contiguous
// row bands, each with its own copy of the scene, then the depth-of-field pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Scene.h"
#include "Thread.h"

constexpr int ImageWidth = 320;
constexpr int ImageHeight = 160;
constexpr int ImageStride = ImageWidth * 3;
constexpr int ImageBytes = ImageStride * ImageHeight;

// Every render worker asks for a stack of 4 MiB.
constexpr size_t WorkerStackSize = 4u * 1024u * 1024u;

// Rows First..Last of the image, inclusive; Last < First means no rows.
struct TRowBand {
  int First;
  int Last;
};

// The band of worker i of n: 160 div n rows each, the remainder to the last.
// With more than 160 workers every band but the last is empty.
TRowBand RowBandOf(int worker, int workerCount);

// Renders its band of rows once, from its own deep copy of the scene.
class TRaytracerThread : public TThread {
 public:
  // Created suspended with a 4 MiB stack; only the caller starts it.
  TRaytracerThread(int firstRow, int lastRow, uint8_t* image, float* depths, const TSphereArray& spheres,
                   const TCubeArray& cubes, const TCamera& camera);

 protected:
  void Execute() override;

 private:
  int FirstRow;
  int LastRow;
  uint8_t* Image;  // 320x160 RGB, stride 960
  float* Depths;   // 320x160 first-hit distances, row-major
  TSphereArray OwnSpheres;
  TCubeArray OwnCubes;
  TCamera OwnCamera;
};

// Renders the scene into a 320x160 RGB image (stride 960) and returns when the
// picture and its depth-of-field pass are complete. If a worker thread cannot
// be created the program has no way to finish the frame: it prints one line on
// standard error and exits with status 3 (the driver's ExitWorkerFailed).
void RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                 const TCamera& camera);

// The same with an explicit worker count (n < 1 counts as 1).
void RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres,
                            const TCubeArray& cubes, const TCamera& camera);

// Blurs by distance from the camera's focus; Depths is 320x160 row-major.
void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera);

// The blur radius in pixels that ApplyDepthOfField uses for a first-hit
// distance: 0 (sharp) up to 5.
int BlurRadius(float distance, const TCamera& camera);

// Logical processors as the system reports them, at least 1.
int LogicalProcessorCount();
