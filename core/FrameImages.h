// The three frame images: FrameWidth x FrameHeight pixels (320x160), 3 bytes
// each (red, green, blue), rows top to bottom with no gap between them.
// Statically allocated, black at start; nothing allocates an image per frame.
// Everything else follows from the two sizes here; the loops that assume
// more of them (a multiple of a vector's width) say so in static_asserts, so
// a size they cannot take fails to compile.
#pragma once

#include <cstdint>

constexpr int FrameWidth = 320;
constexpr int FrameHeight = 160;
constexpr int FrameBytesPerPixel = 3;
constexpr int FrameStride = FrameWidth * FrameBytesPerPixel;  // 960
constexpr int FrameBytes = FrameStride * FrameHeight;         // 153,600

extern uint8_t RenderBuffer[FrameBytes];  // the rendered picture
extern uint8_t Framebuffer[FrameBytes];   // the shown and dumped picture
extern uint8_t ScratchImage[FrameBytes];  // work copy of the effect banks

constexpr int PixelOffset(int x, int y) { return y * FrameStride + x * FrameBytesPerPixel; }

// Fade of the end tally, written by the title card scene every frame it runs
// and read by the end tally stage of the post-processing chain. It may go
// below zero: meant, the tally then shows a minus sign and darkens.
extern float TitleTextFade;
