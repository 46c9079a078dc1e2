#include <string>

#include "EffectsTestSupport.h"
#include "effects/DigitText.h"
#include "effects/Overlays.h"

namespace {

constexpr TColour White{255, 255, 255};

TImage FramebufferCopy() { return TImage(Framebuffer, Framebuffer + FrameBytes); }

// The bars: n = pulse * 10 rounded (halves to even) solid 3x5 cells from
// column 5, the beat bar on rows 7..11 and the beat-pair bar on rows 13..17.
TEST_F(EffectsTest, PulseBarsAreThreePixelsPerTenth) {
  struct TCase {
    float Pulse;
    int32_t Cells;
  };
  // 0.35f is just below 0.35: the exact product 3.4999999 rounds to 3.
  const TCase cases[] = {{0.0f, 0}, {0.04f, 0}, {0.15f, 2}, {0.25f, 2}, {0.35f, 3}, {1.0f, 10}};
  Controls.InfoOverlay = true;
  for (const TCase& c : cases)
    for (int32_t top : {7, 13}) {
      SCOPED_TRACE(testing::Message() << "pulse " << c.Pulse << " bar at row " << top);
      std::memset(Framebuffer, 0, FrameBytes);
      BeatPulse = top == 7 ? c.Pulse : 0.0f;
      BeatPairPulse = top == 13 ? c.Pulse : 0.0f;
      DrawDeveloperOverlays();
      for (int32_t y = 7; y <= 17; ++y)
        for (int32_t x = 0; x < 64; ++x) {
          const bool inBar = y >= top && y <= top + 4 && x >= 5 && x <= 3 * c.Cells + 4;
          ASSERT_EQ(PixelAt(Framebuffer, x, y) == White, inBar) << x << "," << y;
        }
    }
}

TEST_F(EffectsTest, InfoTextListsTheClockWithAShadow) {
  Controls.InfoOverlay = true;
  BeatIndex = 12;
  BeatPairIndex = 6;
  MeasuredFps = 60.5;  // rounds to the even 60
  PatternIndex = 3;
  StepInPattern = 45;
  ShowFrameCount = 1234;
  TimeMs = 26181;
  DrawDeveloperOverlays();
  const TImage drawn = FramebufferCopy();

  std::memset(Framebuffer, 0, FrameBytes);
  DrawDigits("12 6 60 3 45 1234 26181", 2, 2, 64, 64, 64);
  DrawDigits("12 6 60 3 45 1234 26181", 1, 1, 255, 255, 0);
  const TImage reference = FramebufferCopy();
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.begin() + 7 * FrameStride, reference.begin()));
}

TEST_F(EffectsTest, HistogramBarHeightsFollowTheGammaCurve) {
  struct TCase {
    int32_t Count, Height;
  };
  const TCase cases[] = {{0, 0}, {4, 0}, {5, 1}, {100, 4}, {51200, 68}};
  for (const TCase& c : cases) EXPECT_EQ(HistogramBarHeight(c.Count), c.Height) << c.Count;
}

// Counts of 4, 5 and 100 in red bins 10, 20, 30 and 100 in green bin 40:
// bars of 1, 2, 5 and 5 pixels on row 158 upwards, each setting one channel.
TEST_F(EffectsTest, HistogramDrawsOneChannelBarPerBin) {
  Controls.InfoOverlay = true;
  struct TPlant {
    int32_t Channel, Value, Count, Column, Height;
  };
  const TPlant plants[] = {{0, 41, 4, 10, 0}, {0, 81, 5, 20, 1}, {0, 121, 100, 30, 4}, {1, 161, 100, 40, 4}};
  int32_t next = 0;
  for (const TPlant& p : plants)
    for (int32_t i = 0; i < p.Count; ++i, ++next) Framebuffer[PixelOffset(100 + next % 200, 30 + next / 200) + p.Channel] = uint8_t(p.Value);
  DrawDeveloperOverlays();

  for (const TPlant& p : plants) {
    SCOPED_TRACE(p.Column);
    for (int32_t y = 158 - p.Height; y <= 158; ++y) EXPECT_EQ(Framebuffer[PixelOffset(p.Column, y) + p.Channel], 128);
    EXPECT_EQ(Framebuffer[PixelOffset(p.Column, 157 - p.Height) + p.Channel], 0);
    // The other channels' bins are empty: they mark row 158 only.
    EXPECT_EQ(PixelAt(Framebuffer, p.Column, 158), TColour({128, 128, 128}));
    EXPECT_EQ(Framebuffer[PixelOffset(p.Column, 157) + (p.Channel + 1) % 3], 0);
  }
  // The info text's grey shadow (64, 64, 64) is counted too, in bin 16.
  EXPECT_EQ(Framebuffer[PixelOffset(16, 157) + 2], 128);
}

TEST_F(EffectsTest, ParameterOverlayMarksTheSelectedRowInWhite) {
  Controls.ParamOverlay = true;
  // Rows of white pixels expected for each selection; 12 has no row of its own.
  struct TCase {
    int32_t Selected, FirstWhiteRow, LastWhiteRow;
  };
  const TCase cases[] = {{0, 21, 25}, {11, 87, 91}, {12, -1, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected);
    std::memset(Framebuffer, 0, FrameBytes);
    Controls.SelectedParam = c.Selected;
    DrawDeveloperOverlays();
    int32_t whiteRows = 0;
    for (int32_t y = 0; y < FrameHeight; ++y) {
      bool white = false;
      for (int32_t x = 0; x < FrameWidth; ++x) white = white || PixelAt(Framebuffer, x, y) == White;
      EXPECT_EQ(white, y >= c.FirstWhiteRow && y <= c.LastWhiteRow) << "row " << y;
      whiteRows += white;
    }
    EXPECT_EQ(whiteRows, c.FirstWhiteRow < 0 ? 0 : 5);
    // Row 1 shows TuningParams[1] = 100 in teal; nothing lies below row 92.
    EXPECT_EQ(PixelAt(Framebuffer, 5, 27), TColour({0, 128, 128}));
    EXPECT_EQ(PixelAt(Framebuffer, 7, 28), TColour({64, 64, 64}));  // shadow of the 1, one pixel down-right
    for (int32_t i = 93 * FrameStride; i < FrameBytes; ++i) ASSERT_EQ(Framebuffer[i], 0);
  }
}

}  // namespace
