// Shared helpers of the effects tests: a clean slate of all module state,
// frame images to fill and compare, and a search for generator states.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Clock.h"
#include "core/Controls.h"
#include "core/FrameImages.h"
#include "effects/EffectBankA.h"
#include "effects/EffectBankB.h"
#include "effects/EffectPaths.h"
#include "effects/Noise.h"
#include "effects/PostProcess.h"

using TImage = std::vector<uint8_t>;  // a heap copy, so overruns show up under ASan
using TColour = std::array<uint8_t, 3>;

inline TImage UniformImage(TColour colour) {
  TImage image(FrameBytes);
  for (int32_t i = 0; i < FrameBytes; i += 3) std::memcpy(&image[i], colour.data(), 3);
  return image;
}

// A busy picture whose every byte differs from its neighbours.
inline TImage PatternImage(uint32_t seed = 1) {
  TImage image(FrameBytes);
  uint32_t state = seed;
  for (uint8_t& byte : image) {
    state = state * 747796405u + 2891336453u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

inline TColour PixelAt(const uint8_t* image, int32_t x, int32_t y) {
  const uint8_t* p = image + PixelOffset(x, y);
  return {p[0], p[1], p[2]};
}
inline TColour PixelAt(const TImage& image, int32_t x, int32_t y) { return PixelAt(image.data(), x, y); }

inline void SetPixel(uint8_t* image, int32_t x, int32_t y, TColour colour) {
  std::memcpy(image + PixelOffset(x, y), colour.data(), 3);
}
inline void SetPixel(TImage& image, int32_t x, int32_t y, TColour colour) { SetPixel(image.data(), x, y, colour); }

// The generator written out again, independently of the code under test.
struct TTestNoise {
  uint32_t State;
  uint32_t Next() {
    State = State * 1103515245u + 12345u;
    return State >> 16;
  }
  int32_t Next15() { return static_cast<int32_t>(Next() & 32767); }
};

// The first generator state from 0 upwards whose draws satisfy the predicate,
// which receives a TTestNoise starting from that state.
template <typename Predicate>
uint32_t FindNoiseState(Predicate predicate) {
  for (uint32_t seed = 0;; ++seed) {
    TTestNoise noise{seed};
    if (predicate(noise)) return seed;
  }
}

// Every piece of module state the effects read or write, back to a known
// start: black images, the clock at zero, default controls, the generator at
// 12345 with its clock seeding already done (so results do not depend on the
// time), no title fade.
class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(RenderBuffer, 0, FrameBytes);
    std::memset(Framebuffer, 0, FrameBytes);
    std::memset(ScratchImage, 0, FrameBytes);
    ResetClock();
    Controls = TControls{};
    SetDefaultTuningParams(Controls);
    ResetEffectState();
    NoiseSeeded = true;
    TitleTextFade = 0;
  }
  void TearDown() override { SetUp(); }
};
