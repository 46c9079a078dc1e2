/*
 * Builds a complete TGA file in memory, header, pixels and footer in that order, and writes it in
 * one call. The pixels are copied as stored, so their count must agree with the image's size and
 * depth.
 */
#include "Tga.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::vector<uint8_t> TgaHeader(const TTgaImage& image) {
  const bool grey = image.BytesPerPixel == 1;
  std::vector<uint8_t> h(18, 0);
  h[2] = grey ? 3 : 2;
  // Sizes are stored low byte first: 320 becomes 64, 1. They must fit 16 bits, as higher bits are
  // dropped.
  h[12] = static_cast<uint8_t>(image.Width & 255);
  h[13] = static_cast<uint8_t>(image.Width >> 8);
  h[14] = static_cast<uint8_t>(image.Height & 255);
  h[15] = static_cast<uint8_t>(image.Height >> 8);
  h[16] = static_cast<uint8_t>(image.BytesPerPixel * 8);
  h[17] = grey ? 8 : 0;
  return h;
}

// Extension-area offset 0, developer-directory offset 0, the signature.
std::vector<uint8_t> TgaFooter() {
  std::vector<uint8_t> f(8, 0);
  const char signature[] = "TRUEVISION-XFILE.";
  f.insert(f.end(), signature, signature + sizeof signature);  // with its zero byte
  return f;
}

}  // namespace

bool WriteTgaFile(const std::string& path, const TTgaImage& image) {
  std::vector<uint8_t> bytes = TgaHeader(image);
  bytes.insert(bytes.end(), image.Pixels.begin(), image.Pixels.end());
  const std::vector<uint8_t> footer = TgaFooter();
  bytes.insert(bytes.end(), footer.begin(), footer.end());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_pictures: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  return ok;
}
