// The frame job: everything the render workers of one frame share, and how
// the picture is cut up among them. The picture is traced in bands of
// BandRows rows, each band in tiles of TileColumns columns (see
// TTileObjects); a worker takes the next band as soon as it is free, so
// bands that bounce ten times and bands of open sky even out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "../core/FrameImages.h"
#include "CameraTiles.h"
#include "FastScene.h"
#include "Shading.h"

constexpr int BandRows = 4;
constexpr int BandCount = FrameHeight / BandRows;
constexpr int TileColumns = 32;
static_assert(FrameHeight % BandRows == 0 && FrameWidth % TileColumns == 0);

// Written by the main thread before the workers start, then only read,
// apart from the pixels and depths (each worker writes those of the bands
// it takes) and the counters through which the workers hand out the bands
// and rows.
struct TFrameJob {
  uint8_t* Image;  // 320x160 RGB, stride 960
  TCamera Camera;
  TCameraBasis Basis;
  float ScreenXs[FrameWidth];
  float ScreenYs[FrameHeight];
  bool Blur;  // run the depth-of-field pass
  // The enabled objects, and those the frame's camera rays may meet.
  TFastScene Scene;
  TCameraObjects CameraObjects;
  // First-hit distance of every pixel, row-major.
  float Depths[FrameWidth * FrameHeight];
  // The next band to trace, the rows traced so far and the next row to blur;
  // on a cache line of their own, apart from what the workers read.
  alignas(64) std::atomic<int> NextBand;
  std::atomic<int> RowsDone;
  std::atomic<int> NextBlurRow;
  std::chrono::steady_clock::time_point AllRowsTraced;
};

// Prepares job for a frame of the enabled objects seen by camera, traced
// into image. The arrays must stay unchanged until the frame is done.
void PrepareFrameJob(TFrameJob& job, uint8_t* image, const TSphereArray& spheres, const TCubeArray& cubes,
                     const TCamera& camera);
