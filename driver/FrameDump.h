// Frame files of a dump run: uncompressed 24-bit TGA, 320x160, bottom row
// first, pixels as blue, green, red, named framedump_NNNNNN.tga.
#pragma once

#include <cstdint>
#include <string>

#include "../core/FrameImages.h"

constexpr int FrameFileHeaderSize = 18;
constexpr int FrameFileSize = FrameFileHeaderSize + FrameBytes;  // 153,618

extern int32_t DumpFrameNumber;

// Decimal, then zeros in front while shorter than 6 characters (at most five).
std::string FormatFrameNumber(int32_t n);

// The whole frame file of a frame image (RGB, top row first): the header,
// then the rows bottom first as blue, green, red. file holds FrameFileSize
// bytes.
void EncodeFrameFile(const uint8_t* image, uint8_t* file);

// Writes a frame image (RGB, top row first) as a TGA file, whole or not at
// all (WholeFile.h), replacing any file of that name. On failure returns
// false and sets error to the system's text.
bool WriteTgaFrame(const std::string& path, const uint8_t* image, std::string& error);

// Writes Framebuffer to the next frame file. A failure prints a line naming
// the file and the system's error on standard error and returns false: the
// run then ends at once, with ExitFrameFileFailed.
bool WriteFrameFile();
