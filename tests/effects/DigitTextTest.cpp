#include <set>
#include <utility>

#include "EffectsTestSupport.h"
#include "effects/DigitText.h"

namespace {

using TPixelSet = std::set<std::pair<int32_t, int32_t>>;

// The pixels of Framebuffer that are not black.
TPixelSet LitPixels() {
  TPixelSet lit;
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x)
      if (PixelAt(Framebuffer, x, y) != TColour{0, 0, 0}) lit.insert({x, y});
  return lit;
}

TEST_F(EffectsTest, DrawDigitsPlacesGlyphsInCellsAfterX) {
  struct TCase {
    const char* Text;
    int32_t X, Y;
    TPixelSet Expected;
  };
  const TCase cases[] = {
      // The first cell starts at x + 4.
      {"7", 0, 0, {{4, 0}, {5, 0}, {6, 0}, {6, 1}, {5, 2}, {5, 3}, {5, 4}}},
      // The minus sign keeps the cell 14..17 empty; the 5 is in 18..21.
      {"-5", 10, 20, {{18, 20}, {19, 20}, {20, 20}, {18, 21}, {18, 22}, {19, 22}, {20, 23}, {18, 24}, {19, 24}}},
      // Adjacent cells are 4 pixels apart: 1 in 5..7, 0 in 9..11.
      {"10", 1, 1, {{5, 1}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {5, 5}, {6, 5}, {7, 5},
                   {10, 1}, {9, 2}, {11, 2}, {9, 3}, {11, 3}, {9, 4}, {11, 4}, {10, 5}}},
      {"", 100, 100, {}},
      {" - ", 100, 100, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::memset(Framebuffer, 0, FrameBytes);
    DrawDigits(c.Text, c.X, c.Y, 255, 128, 1);
    EXPECT_EQ(LitPixels(), c.Expected);
    for (const auto& [x, y] : c.Expected) EXPECT_EQ(PixelAt(Framebuffer, x, y), TColour({255, 128, 1}));
  }
}

TEST_F(EffectsTest, AddDigitsWrapsEachChannelAround) {
  std::memset(Framebuffer, 230, FrameBytes);
  AddDigits("7", 0, 0, 64, 0, 26);
  EXPECT_EQ(PixelAt(Framebuffer, 5, 0), TColour({38, 230, 0}));  // 294 and 256 wrap
  EXPECT_EQ(PixelAt(Framebuffer, 5, 1), TColour({230, 230, 230}));  // not ink
  EXPECT_EQ(PixelAt(Framebuffer, 7, 0), TColour({230, 230, 230}));  // the empty fourth column

  const TImage before(Framebuffer, Framebuffer + FrameBytes);
  AddDigits("0123456789", 0, 50, 0, 0, 0);
  EXPECT_EQ(TImage(Framebuffer, Framebuffer + FrameBytes), before);
}

TEST_F(EffectsTest, GammaScaleCompressesTowardsFullScale) {
  struct TCase {
    int32_t A, B;
    double G;
    int32_t Expected;
  };
  const TCase cases[] = {
      {100, 204800, 2.2, 6400},     // 204800 * 2^(-11 / 2.2) = 204800 / 32
      {0, 204800, 2.2, 0},          // a zero power
      {5, 0, 2.2, 0},               // no scale
      {204800, 204800, 2.2, 204800},
      {51200, 204800, 1.0, 51200},  // gamma 1 is the identity
      {3, 4, 0.5, 2},               // 4 * (3/4)^2 = 2.25
      {1, 2, 0.5, 0},               // 0.5: halves go to the even neighbour
      {3, 2, 0.5, 4},               // 4.5
      {1, 8, 1.0 / 3.0, 0},         // 8 * (1/8)^3 = 0.015625
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GammaScale(c.A, c.B, c.G), c.Expected) << c.A << ", " << c.B << ", " << c.G;
}

}  // namespace
