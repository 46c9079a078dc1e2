// The embedded assets, made at build time by the generators in assets/ and
// linked into the program as constant bytes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// The show's music, an MP3 stream.
extern const uint8_t MusicData[];
extern const uint32_t MusicDataSize;

// Complete TGA files; pixel data starts at TgaPixelOffset.
extern const uint8_t DigitFont[];         // 40x5, 8-bit greyscale, bottom row first
extern const uint8_t LogoBitmap[];        // 15x7, 8-bit greyscale, bottom row first
extern const uint8_t TitleCardPicture[];  // 320x160, 24-bit B,G,R, bottom row first
extern const uint32_t DigitFontSize;
extern const uint32_t LogoBitmapSize;
extern const uint32_t TitleCardPictureSize;
}

constexpr int TgaPixelOffset = 18;
