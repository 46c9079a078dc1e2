// The reference picture of a frame, from the plain tracer and the plain
// depth-of-field pass.
#include "ReferenceRenderer.h"

#include <system_error>
#include <thread>
#include <vector>

#include "../core/FrameImages.h"
#include "DepthOfField.h"
#include "Shading.h"

namespace {

// Rows first .. last - 1 of the picture and their first-hit distances.
void TraceRows(uint8_t* image, float* depths, const TSphereArray& spheres, const TCubeArray& cubes,
               const TCamera& camera, int first, int last) {
  for (int y = first; y < last; ++y)
    for (int x = 0; x < FrameWidth; ++x) {
      TRGB colour;
      TraceRay(TRay{camera.Position, PrimaryRayDirection(camera, x, y)}, spheres, cubes, 0, 1.0f,
               depths[y * FrameWidth + x], colour);
      uint8_t* p = image + PixelOffset(x, y);
      p[0] = colour.R, p[1] = colour.G, p[2] = colour.B;
    }
}

}  // namespace

void RenderReferenceImage(uint8_t* image, const TSphereArray& spheres, const TCubeArray& cubes,
                          const TCamera& camera) {
  std::vector<float> depths(FrameWidth * FrameHeight);
  const int half = FrameHeight / 2;
  const auto rows = [&](int first, int last) {
    TraceRows(image, depths.data(), spheres, cubes, camera, first, last);
  };
  std::thread helper;
  try {
    helper = std::thread(rows, half, FrameHeight);
  } catch (const std::system_error&) {
    // No second thread: this one traces those rows too.
  }
  rows(0, half);
  if (helper.joinable())
    helper.join();
  else
    rows(half, FrameHeight);
  ApplyDepthOfField(image, depths.data(), camera);
}
