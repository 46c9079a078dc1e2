// Shared helpers of the show tests: the show started afresh and single frames
// of scene logic without the raytracer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/Clock.h"
#include "driver/Frame.h"
#include "MirrorRaytracer/Scene.h"
#include "show/Scenes.h"
#include "show/Show.h"

// One frame step of scene logic only: no RenderScene, no post-processing.
inline void StageFrame(int32_t timeMs) {
  TFrameRequest frame;
  frame.TimeMs = timeMs;
  frame.Raytrace = frame.PostProcess = false;
  StepFrame(frame);
}

inline int EnabledSphereCount() {
  int n = 0;
  for (const TSphere& s : Spheres) n += s.Enabled ? 1 : 0;
  return n;
}

inline int EnabledCubeCount() {
  int n = 0;
  for (const TCube& c : Cubes) n += c.Enabled ? 1 : 0;
  return n;
}

inline bool SameColour(TRGB a, TRGB b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

inline void ExpectVectorNear(TVector3 actual, TVector3 expected, float tolerance) {
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// TimeMs of step s of pattern p.
constexpr int32_t StepTime(int32_t pattern, int32_t step) { return pattern * 8727 + step * 136; }

// A fixture whose every test starts from a freshly prepared show.
class FreshShow : public ::testing::Test {
 protected:
  void SetUp() override { StartShow(); }
};
