/*
 * Turns a frame image into a TGA file in memory and saves it through WriteWholeFile.
 * WriteFrameFile takes the name from DumpFrameNumber, and WriteTgaFrame encodes into the single
 * buffer DumpFrameFile, so two of these calls must not run at the same time.
 */
#include "FrameDump.h"

#include <cstdio>
#include <cstring>

#include "../core/FrameImages.h"
#include "../core/WholeFile.h"

int32_t DumpFrameNumber = 0;

namespace {

// Uncompressed true-colour, FrameWidth x FrameHeight (16-bit little-endian
// each), 24 bits, origin at the lower left.
static_assert(FrameWidth < 65536 && FrameHeight < 65536, "a TGA header holds sizes of 16 bits");
// Sizes go low byte first: a width of 320 becomes 64, 1 and a height of 160 becomes 160, 0.
constexpr uint8_t FrameFileHeader[FrameFileHeaderSize] = {
    0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, FrameWidth & 0xFF, FrameWidth >> 8, FrameHeight & 0xFF, FrameHeight >> 8,
    8 * FrameBytesPerPixel, 0};

uint8_t DumpFrameFile[FrameFileSize];

}  // namespace

// File row k is image row FrameHeight - 1 - k; each pixel's bytes go as 2, 1, 0.
void EncodeFrameFile(const uint8_t* image, uint8_t* file) {
  std::memcpy(file, FrameFileHeader, FrameFileHeaderSize);
  uint8_t* pixels = file + FrameFileHeaderSize;
  for (int k = 0; k < FrameHeight; ++k) {
    const uint8_t* src = image + PixelOffset(0, FrameHeight - 1 - k);
    uint8_t* dst = pixels + k * FrameStride;
    for (int x = 0; x < FrameWidth; ++x) {
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
}

std::string FormatFrameNumber(int32_t n) {
  const std::string digits = std::to_string(n);  // at least one character
  // The test guards an unsigned subtraction: with 7 digits, 6 - 7 would wrap to a huge count. The
  // number 42 gets four zeros.
  const size_t zeros = digits.size() < 6 ? 6 - digits.size() : 0;
  return std::string(zeros, '0') + digits;
}

bool WriteTgaFrame(const std::string& path, const uint8_t* image, std::string& error) {
  EncodeFrameFile(image, DumpFrameFile);
  return WriteWholeFile(path, DumpFrameFile, FrameFileSize, error);
}

bool WriteFrameFile() {
  const std::string name = "framedump_" + FormatFrameNumber(DumpFrameNumber) + ".tga";
  std::string error;
  if (!WriteTgaFrame(name, Framebuffer, error)) {
    std::fprintf(stderr, "Could not write frame file %s: %s\n", name.c_str(), error.c_str());
    std::fflush(stderr);
    return false;
  }
  // Advanced only after a successful write, so the file numbers have no gaps.
  ++DumpFrameNumber;
  return true;
}
