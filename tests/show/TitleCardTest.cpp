// The title card: its fade values, the flash, and the exact mapping of the
// stored picture (bottom-up, blue-green-red) into RenderBuffer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "assets/Assets.h"
#include "core/Clock.h"
#include "core/FrameImages.h"
#include "core/Random.h"
#include "effects/PostProcess.h"
#include "ShowTestSupport.h"

namespace {

struct TTitleCase {
  int32_t TimeMs;
  float Quarter, FadeIn, FadeOut, TextFade;
  int32_t Flash;
};

// 157086..157090 still sit at the end of the previous exact pattern (the
// tally fades from about -1, the picture is all flash); the exact pattern 18
// begins at 157090.9 ms; quarter 2 falls at about 161454.5 ms.
TEST(TitleCardValues, FollowTheExactPattern) {
  const TTitleCase cases[] = {
      {157086, 3.99775f, 1, 0, -0.99775f, 255},
      {157090, 3.99958f, 1, 0, -0.99958f, 251},
      {157091, 0.0000417f, 0.0000417f, 1, 0.0000417f, 250},
      {157341, 0.114625f, 0.114625f, 1, 0.114625f, 0},
      {159273, 1.000125f, 1, 0.999938f, 1, 0},
      {161454, 1.999750f, 1, 0.500125f, 1, 0},
      {161455, 2.000208f, 1, 0.499896f, 0.999792f, 0},
      {163636, 2.999833f, 1, 0.000083f, 0.000167f, 0},
      {163650, 3.006250f, 1, 0, -0.006250f, 0},
  };
  for (const TTitleCase& c : cases) {
    const TTitleValues v = TitleCardValues(c.TimeMs);
    EXPECT_NEAR(v.Quarter, c.Quarter, 2e-5f) << c.TimeMs;
    EXPECT_NEAR(v.FadeIn, c.FadeIn, 2e-5f) << c.TimeMs;
    EXPECT_NEAR(v.FadeOut, c.FadeOut, 2e-5f) << c.TimeMs;
    EXPECT_NEAR(v.TextFade, c.TextFade, 2e-5f) << c.TimeMs;
    EXPECT_EQ(v.Flash, c.Flash) << c.TimeMs;
  }
}

// The picture bytes the card shows for noise d, one at a time.
uint8_t CardByte(int32_t d, uint8_t stored, const TTitleValues& v) {
  const double value = (d + stored * static_cast<double>(v.FadeIn) * 0.95) * v.FadeOut + v.Flash;
  return static_cast<uint8_t>(std::clamp(static_cast<int64_t>(value), int64_t{0}, int64_t{255}));
}

TEST(TitleCardValues, GiveTheCardsBrightness) {
  // 157341: no flash, quarter 0.1146: a stored 200 becomes 21 plus noise.
  const TTitleValues early = TitleCardValues(157341);
  EXPECT_EQ(CardByte(0, 200, early), 21);
  EXPECT_EQ(CardByte(11, 200, early), 32);
  // Quarter 2: half faded out; a stored 255 without noise gives 121.
  EXPECT_EQ(CardByte(0, 255, TitleCardValues(161454)), 121);
  // Flash plus picture saturates.
  EXPECT_EQ(CardByte(11, 255, TitleCardValues(157086)), 255);
}

// Replays the card's noise with an independent generator: stored rows
// bottom-up, columns left to right, bytes blue, green, red, one draw each.
TEST(TitleCardScene, WritesThePictureUprightInTrueColours) {
  for (const int32_t t : {157341, 161454}) {
    ResetRandom();
    SetClock(t);
    TitleCardScene();
    EXPECT_EQ(RandomDrawCount(), 153600u);
    EXPECT_EQ(TitleTextFade, TitleCardValues(t).TextFade);
    std::mt19937 reference(0);
    const TTitleValues v = TitleCardValues(t);
    const uint8_t* stored = TitleCardPicture + TgaPixelOffset;
    for (int r = 0; r < 160; ++r)
      for (int c = 0; c < 320; ++c)
        for (int k = 0; k < 3; ++k) {
          const auto d = static_cast<int32_t>((static_cast<uint64_t>(reference()) * 12) >> 32);
          const uint8_t expected = CardByte(d, stored[(r * 320 + c) * 3 + k], v);
          ASSERT_EQ(RenderBuffer[PixelOffset(c, 159 - r) + 2 - k], expected)
              << "t " << t << " stored row " << r << " column " << c << " byte " << k;
        }
  }
}

TEST(TitleCardScene, StartsWithAWhiteFrame) {
  SetClock(157086);
  TitleCardScene();
  for (int i = 0; i < FrameBytes; ++i) ASSERT_EQ(RenderBuffer[i], 255) << "byte " << i;
  EXPECT_LT(TitleTextFade, -0.99f);
}

}  // namespace

namespace {

// The embedded picture is the frame's size; a picture of another size, kind
// or depth, or one cut short, is refused before it is read.
TEST(TitleCardPicture, IsCheckedAgainstTheFrameSizeWhereItIsRead) {
  ASSERT_TRUE(TitleCardPictureFits(TitleCardPicture, TitleCardPictureSize));
  const std::vector<uint8_t> real(TitleCardPicture, TitleCardPicture + TitleCardPictureSize);
  const std::pair<int, uint8_t> changes[] = {
      {12, (FrameWidth + 1) & 0xFF},  // one column more
      {14, FrameHeight - 1},        // one row less
      {2, 3},                       // greyscale
      {16, 32},                     // 32 bits a pixel
      {0, 4},                       // an image ID before the pixels
  };
  for (const auto& [at, value] : changes) {
    std::vector<uint8_t> changed = real;
    changed[at] = value;
    EXPECT_FALSE(TitleCardPictureFits(changed.data(), static_cast<uint32_t>(changed.size()))) << "byte " << at;
  }
  EXPECT_FALSE(TitleCardPictureFits(real.data(), TgaPixelOffset + FrameBytes - 1)) << "cut short";
  EXPECT_TRUE(TitleCardPictureFits(real.data(), TgaPixelOffset + FrameBytes)) << "without the footer";
}

}  // namespace
