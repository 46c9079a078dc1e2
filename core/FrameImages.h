// The three frame images: 320x160 pixels, 3 bytes each (red, green, blue),
// rows top to bottom with a stride of 960 bytes. Statically allocated, black at
// start; nothing allocates an image per frame.
#pragma once

#include <cstdint>

constexpr int FrameWidth = 320;
constexpr int FrameHeight = 160;
constexpr int FrameStride = 960;
constexpr int FrameBytes = 153600;

extern uint8_t RenderBuffer[FrameBytes];  // the rendered picture
extern uint8_t Framebuffer[FrameBytes];   // the shown and dumped picture
extern uint8_t ScratchImage[FrameBytes];  // work copy of the effect banks

constexpr int PixelOffset(int x, int y) { return y * FrameStride + x * 3; }

// Fade of the end tally, written by the title card scene every frame it runs
// and read by the end tally stage of the post-processing chain. It may go
// below zero: meant, the tally then shows a minus sign and darkens.
extern float TitleTextFade;
