// The reader of the info overlay's text, on pictures drawn by the overlay
// code itself, and the same text drawn into a picture of one's own.
#include <optional>
#include <string>
#include <vector>

#include "effects/DigitText.h"
#include "effects/Overlays.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tools/lib/OverlayText.h"

namespace {

// The overlay is drawn by the effects, so every test starts from their clean slate.
class OverlayTimeText : public EffectsTest {};

constexpr TColour Yellow{255, 255, 0};

// Framebuffer enlarged scale times with hard pixel edges, as the window shows it.
TImage Enlarged(int32_t scale) {
  const int32_t width = FrameWidth * scale;
  TImage window(static_cast<size_t>(width) * FrameHeight * scale * 3);
  for (int32_t y = 0; y < FrameHeight * scale; ++y)
    for (int32_t x = 0; x < width; ++x)
      std::memcpy(&window[(static_cast<size_t>(y) * width + x) * 3], Framebuffer + PixelOffset(x / scale, y / scale), 3);
  return window;
}

std::optional<int64_t> ReadFramebufferTime(const TGlyphMasks& masks, int32_t scale = 1) {
  const TImage window = Enlarged(scale);
  return ReadOverlayTime({window.data(), FrameWidth * scale, FrameHeight * scale, scale}, masks);
}

std::string ReadFramebufferText(const TGlyphMasks& masks) {
  return ReadOverlayText({Framebuffer, FrameWidth, FrameHeight, 1}, masks);
}

// The whole info overlay (text with its shadow, bars, histogram) over a busy
// picture, read back at the window's scales.
TEST_F(OverlayTimeText, ReadsTheTimeTheInfoOverlayShows) {
  const TGlyphMasks masks = RenderGlyphMasks();
  Controls.InfoOverlay = true;
  for (const int32_t time : {0, 7, 90, 1234, 80808, 163636})
    for (const int32_t scale : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "time " << time << " scale " << scale);
      const TImage busy = PatternImage(static_cast<uint32_t>(time + 1));
      std::memcpy(Framebuffer, busy.data(), FrameBytes);
      SetClock(time);
      MeasuredFps = 168.4;
      ShowFrameCount = time / 7;
      DrawDeveloperOverlays();
      EXPECT_EQ(ReadFramebufferTime(masks, scale), std::optional<int64_t>(time));
    }
}

TEST_F(OverlayTimeText, ReadsTheCellsOfTheText) {
  const TGlyphMasks masks = RenderGlyphMasks();
  struct TCase {
    const char* Drawn;
    const char* Read;
    std::optional<int64_t> Time;
  };
  const TCase cases[] = {
      {"3 1 168 0 6 234 882", "3 1 168 0 6 234 882", 882},
      {"0123456789 876543210", "0123456789 876543210", 876543210},
      {"42", "42", 42},
      {"1 2  77", "1 2", 2},           // the text ends at two empty cells
      {" 5", "", std::nullopt},        // an empty first cell: no text
      {"", "", std::nullopt},
      {"12345678901", "12345678901", std::nullopt},  // too long for a time
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Drawn);
    std::memset(Framebuffer, 0, FrameBytes);
    DrawDigits(c.Drawn, OverlayTextX, OverlayTextY, 255, 255, 0);
    EXPECT_EQ(ReadFramebufferText(masks), c.Read);
    EXPECT_EQ(ReadFramebufferTime(masks), c.Time);
  }
}

// A cell is a digit only when exactly its glyph's pixels are yellow; any
// difference makes the time unreadable rather than wrong.
TEST_F(OverlayTimeText, RefusesCellsThatAreNotExactlyAGlyph) {
  const TGlyphMasks masks = RenderGlyphMasks();
  struct TCase {
    const char* What;
    int32_t X, Y;
    TColour Colour;
    std::optional<int64_t> Time;
  };
  // "5 17": the 1 owns columns 13..16, the 7 columns 17..20, rows 1..5.
  const TCase cases[] = {
      {"nothing changed", 0, 0, {0, 0, 0}, 17},
      {"a yellow pixel beside the 7's ink", 17, 3, Yellow, std::nullopt},
      {"a yellow pixel in the 7's empty fourth column", 20, 1, Yellow, std::nullopt},
      {"an ink pixel of the 7 one level off yellow", 19, 1, {255, 254, 0}, std::nullopt},
      {"an ink pixel of the 7 with some blue", 18, 3, {255, 255, 1}, std::nullopt},
      {"a yellow pixel in the space's cell", 10, 2, Yellow, std::nullopt},
      {"a yellow pixel just above the text", 18, 0, Yellow, 17},
      {"a yellow pixel after the text's end", 40, 3, Yellow, 17},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::memset(Framebuffer, 0, FrameBytes);
    DrawDigits("5 17", OverlayTextX, OverlayTextY, 255, 255, 0);
    if (c.X > 0) SetPixel(Framebuffer, c.X, c.Y, c.Colour);
    EXPECT_EQ(ReadFramebufferTime(masks), c.Time);
  }
}

TEST_F(OverlayTimeText, GlyphMasksLeaveTheFramebufferAsItWas) {
  const TImage busy = PatternImage(7);
  std::memcpy(Framebuffer, busy.data(), FrameBytes);
  const TGlyphMasks masks = RenderGlyphMasks();
  EXPECT_EQ(TImage(Framebuffer, Framebuffer + FrameBytes), busy);
  // The 1: top middle, the two left of it, then the stem and a full base.
  const bool one[5][4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}};
  for (int32_t j = 0; j < 5; ++j)
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(masks.Ink[1][j][k], one[j][k]) << j << ", " << k;
}

TEST(OverlayTimeWindow, WindowScaleAcceptsWholeEnlargementsOnly) {
  EXPECT_EQ(WindowScale(320, 160), 1);
  EXPECT_EQ(WindowScale(640, 320), 2);
  EXPECT_EQ(WindowScale(1280, 640), 4);
  EXPECT_EQ(WindowScale(640, 321), 0);
  EXPECT_EQ(WindowScale(480, 240), 0);
  EXPECT_EQ(WindowScale(0, 0), 0);
}

TEST(OverlayTimeNumbers, NumberFromEndCountsNumbersFromTheLast) {
  struct TCase {
    const char* Text;
    int32_t FromEnd;
    std::optional<int64_t> Number;
  };
  const TCase cases[] = {
      {"3 1 168 0 6 234 882", 0, 882}, {"3 1 168 0 6 234 882", 1, 234}, {"3 1 168 0 6 234 882", 6, 3},
      {"3 1 168 0 6 234 882", 7, std::nullopt}, {"17", 0, 17}, {"17", 1, std::nullopt},
      {"5 17", 1, 5}, {"", 0, std::nullopt}, {"5 1?", 1, std::nullopt},
      {"1234567890 5", 1, std::nullopt}, {"123456789 5", 1, 123456789},
  };
  for (const TCase& c : cases) EXPECT_EQ(NumberFromEnd(c.Text, c.FromEnd), c.Number) << c.Text << " " << c.FromEnd;
}

// Text drawn with the glyphs into a picture of one's own is exactly what
// DrawDigits draws into Framebuffer, and Framebuffer is not touched.
TEST_F(OverlayTimeText, DrawOverlayTextDrawsWhatDrawDigitsDraws) {
  const TGlyphMasks masks = RenderGlyphMasks();
  struct TCase {
    const char* Text;
    int32_t X, Y;
    TColour Colour;
  };
  const TCase cases[] = {
      {"0123456789", 0, 0, {255, 255, 255}},
      {"0 0 0 0 0 0 163636", OverlayTextX, OverlayTextY, Yellow},
      {"0 0 0 0 0 0 163636", OverlayTextX + 1, OverlayTextY + 1, {64, 64, 64}},  // the shadow
      {"-3 x9.", 100, 70, {1, 2, 3}},                                            // non-digits keep their cells
      {"42", FrameWidth - 3 * OverlayCellWidth, FrameHeight - OverlayCellHeight, {0, 0, 0}},  // the last pixels
      {"", 10, 10, Yellow},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TImage busy = PatternImage(static_cast<uint32_t>(c.X + 1));
    TImage own = busy;
    std::memcpy(Framebuffer, busy.data(), FrameBytes);
    DrawOverlayText(own.data(), masks, c.Text, c.X, c.Y, c.Colour.data());
    EXPECT_EQ(TImage(Framebuffer, Framebuffer + FrameBytes), busy);
    DrawDigits(c.Text, c.X, c.Y, c.Colour[0], c.Colour[1], c.Colour[2]);
    EXPECT_EQ(own, TImage(Framebuffer, Framebuffer + FrameBytes));
  }
}
}  // namespace
