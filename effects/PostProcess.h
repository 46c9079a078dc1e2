// The post-processing chain from RenderBuffer to Framebuffer: copy, end tally
// (title card only), effect banks A and B, developer overlays.
#pragma once

#include <cstdint>

// The chain for the frame just drawn: RenderBuffer, with PatternIndex,
// TitleTextFade and ShowFrameCount for the end tally.
void PostProcessFrame();

// What the chain takes of a frame besides the controls, kept so that the
// chain can run on it while the next frame is drawn (the offline replay
// does): the rendered picture, its pattern, and the fade and frame count of
// the end tally. The developer overlays read the live clock values, so a
// kept frame is one drawn with the overlays off.
struct TKeptFrame {
  const uint8_t* Rendered = nullptr;
  int32_t Pattern = 0;
  float TitleFade = 0.0f;
  int32_t ShownFrames = 0;
};

// The chain for a kept frame: the same steps as PostProcessFrame.
void PostProcessKeptFrame(const TKeptFrame& frame);
