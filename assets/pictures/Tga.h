// Writing complete uncompressed TGA files: 18-byte header, pixel data bottom
// row first, and the 26-byte TGA 2.0 footer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TTgaImage {
  int Width = 0;
  int Height = 0;
  int BytesPerPixel = 1;     // 1: 8-bit greyscale, 3: 24-bit B, G, R
  std::vector<uint8_t> Pixels;  // stored rows, bottom row first
};

// Image type 3 with descriptor 8 for greyscale, type 2 with descriptor 0 for
// true colour. Returns false (with a message on standard error) on failure.
bool WriteTgaFile(const std::string& path, const TTgaImage& image);
