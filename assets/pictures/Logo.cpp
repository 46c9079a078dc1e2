// The logo that the logo wall scene builds of mirror balls: the monogram
// "QH" of Quicksilver Hour, one ball per set pixel.
#include "Pictures.h"

namespace {

// Seven rows from top to bottom; '#' marks a ball. The Q's tail hangs below
// its bowl; the H stands as tall as the bowl. Exactly 30 are set.
constexpr const char* LogoRows[7] = {
    "..###....#...#.",
    ".#...#...#...#.",
    ".#...#...#...#.",
    ".#...#...#####.",
    ".#...#...#...#.",
    "..###....#...#.",
    ".....#.........",
};

}  // namespace

TTgaImage MakeLogoBitmap() {
  TTgaImage logo{15, 7, 1, std::vector<uint8_t>(105, 0)};
  for (int row = 0; row < 7; ++row)
    for (int c = 0; c < 15; ++c)
      if (LogoRows[row][c] == '#') logo.Pixels[(6 - row) * 15 + c] = 255;  // bottom row stored first
  return logo;
}
