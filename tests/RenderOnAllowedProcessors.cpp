// Linked into every test program that renders: its frames use as many
// workers as the process may use, as the demo's do.
#include <gtest/gtest.h>

#include "driver/Platform.h"
#include "MirrorRaytracer/Renderer.h"

namespace {

struct TRenderWorkersEnvironment : ::testing::Environment {
  void SetUp() override { SetRenderWorkers(PlatformProcessorCount(), TWorkerLife::PerFrame); }
};

const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new TRenderWorkersEnvironment);

}  // namespace
