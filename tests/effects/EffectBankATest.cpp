#include <functional>
#include <string>

#include "EffectsTestSupport.h"

namespace {

using TEffect = std::function<void(uint8_t*)>;

struct TPixelCase {
  std::string Name;
  TEffect Effect;
  TColour Input;
  TColour Expected;
};

// Per-pixel effects on a uniform image: every pixel must come out the same.
TEST_F(EffectsTest, PerPixelEffectsFollowTheirIntegerFormulas) {
  const std::vector<TPixelCase> cases = {
      {"gain 100 doubles and caps", [](uint8_t* i) { FxGain(i, 100); }, {100, 200, 255}, {200, 255, 255}},
      {"gain 10 truncates", [](uint8_t* i) { FxGain(i, 10); }, {100, 200, 255}, {109, 219, 255}},
      {"shadow lift 10 on black", [](uint8_t* i) { FxShadowLift(i, 10); }, {0, 0, 0}, {25, 25, 25}},
      {"shadow lift 10 on dark grey", [](uint8_t* i) { FxShadowLift(i, 10); }, {100, 100, 100}, {105, 105, 105}},
      {"shadow lift leaves Y 128", [](uint8_t* i) { FxShadowLift(i, 100); }, {128, 128, 128}, {128, 128, 128}},
      // Y = 34: t = 188, d = 188, and the blue channel clamps.
      {"shadow lift 100 clamps", [](uint8_t* i) { FxShadowLift(i, 100); }, {0, 10, 250}, {188, 198, 255}},
      {"highlight lift -10 on white", [](uint8_t* i) { FxHighlightLift(i, -10); }, {255, 255, 255}, {230, 230, 230}},
      // t = 145, d = -3625 div 256 = -14 (truncated toward zero, not -15).
      {"highlight lift -10 on light grey", [](uint8_t* i) { FxHighlightLift(i, -10); }, {200, 200, 200},
       {186, 186, 186}},
      {"highlight lift leaves Y 128", [](uint8_t* i) { FxHighlightLift(i, -100); }, {128, 128, 128}, {128, 128, 128}},
      // s = 127, w = 64, f = 576; green: 133 + (-19008 div 256 = -74).
      {"saturation on a reddish pixel", [](uint8_t* i) { FxSaturation(i, 100, 100); }, {200, 100, 100},
       {255, 59, 59}},
      {"saturation on a dark blue pixel", [](uint8_t* i) { FxSaturation(i, 100, 100); }, {10, 20, 30}, {0, 20, 41}},
      {"saturation keeps grey", [](uint8_t* i) { FxSaturation(i, 100, 100); }, {100, 100, 100}, {100, 100, 100}},
      {"saturation keeps black", [](uint8_t* i) { FxSaturation(i, 100, 100); }, {0, 0, 0}, {0, 0, 0}},
      // Vibrance alone: s = 127, w = 64, f = 256 + 64.
      {"vibrance alone", [](uint8_t* i) { FxSaturation(i, 100, 0); }, {200, 100, 100}, {216, 92, 92}},
  };
  for (const TPixelCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage image = UniformImage(c.Input);
    c.Effect(image.data());
    EXPECT_EQ(image, UniformImage(c.Expected));
  }
}

TEST_F(EffectsTest, VignetteDarkensWithDistanceFromTheCentre) {
  struct TCase {
    int32_t Amount, X, Y, Expected;
  };
  // At 70 the corner factor is round(0.3 * 256) = 77: 200 * 77 div 256 = 60.
  const TCase cases[] = {{100, 0, 0, 0},   {100, 160, 80, 200}, {70, 0, 0, 60},
                         {70, 160, 80, 200}, {100, 0, 80, 21},   {1, 160, 80, 200}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "amount " << c.Amount << " at " << c.X << "," << c.Y);
    TImage image = UniformImage({200, 200, 200});
    FxVignette(image.data(), c.Amount);
    EXPECT_EQ(PixelAt(image, c.X, c.Y), TColour({uint8_t(c.Expected), uint8_t(c.Expected), uint8_t(c.Expected)}));
  }
}

// One bright pixel (200) on a field of 100.
TImage SpikeImage() {
  TImage image = UniformImage({100, 100, 100});
  SetPixel(image, 50, 50, {200, 200, 200});
  return image;
}

TEST_F(EffectsTest, Sharpen3x3WeighsTheCentreAgainstItsEightNeighbours) {
  TImage image = SpikeImage();
  FxSharpen3x3(image.data(), 100);  // L = 4
  EXPECT_EQ(PixelAt(image, 50, 50)[0], 215);  // 200 + (4 * (1800 - 800)) div 256
  EXPECT_EQ(PixelAt(image, 51, 50)[0], 100);  // s = 900 - (700 + 200) = 0
  EXPECT_EQ(PixelAt(image, 10, 10)[0], 101);  // s = 9 * 100 - 800 = 100: flat areas brighten
  EXPECT_EQ(PixelAt(image, 0, 0)[0], 100);    // border

  TImage unchanged = PatternImage();
  const TImage original = unchanged;
  FxSharpen3x3(unchanged.data(), 24);  // L = 0
  EXPECT_EQ(unchanged, original);
}

TEST_F(EffectsTest, UnsharpMaskReadsTheUntouchedCopy) {
  struct TCase {
    int32_t Amount, X, Y, Expected;
  };
  // Box mean around the spike: (24 * 100 + 200) div 25 = 104.
  const TCase cases[] = {
      {100, 50, 50, 255},  // 200 + 96, clamped
      {100, 51, 50, 96},   // 100 - 4
      {100, 52, 52, 96},   // the box reaches two pixels in each direction
      {100, 53, 50, 100},  // outside the box
      {30, 50, 50, 228},   // K = 76: 96 * 76 div 256 = 28
      {30, 51, 50, 99},    // -304 div 256 = -1, truncated toward zero
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "amount " << c.Amount << " at " << c.X << "," << c.Y);
    TImage image = SpikeImage();
    FxUnsharpMask(image.data(), c.Amount);
    EXPECT_EQ(PixelAt(image, c.X, c.Y)[2], c.Expected);
  }
}

// A vertical step from 100 to 200 at column 160. Reading pixels that the pass
// has already written would pull the means of later rows down (82 instead
// of 80 at column 158).
TEST_F(EffectsTest, UnsharpMaskSharpensAStepFromTheCopy) {
  TImage image = UniformImage({100, 100, 100});
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 160; x < FrameWidth; ++x) SetPixel(image, x, y, {200, 200, 200});
  FxUnsharpMask(image.data(), 100);
  for (int32_t y : {2, 80, 157}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(PixelAt(image, 157, y)[1], 100);
    EXPECT_EQ(PixelAt(image, 158, y)[1], 80);   // mean 120
    EXPECT_EQ(PixelAt(image, 159, y)[1], 60);   // mean 140
    EXPECT_EQ(PixelAt(image, 160, y)[1], 240);  // mean 160
    EXPECT_EQ(PixelAt(image, 161, y)[1], 220);  // mean 180
    EXPECT_EQ(PixelAt(image, 162, y)[1], 200);
  }
}

TEST_F(EffectsTest, FiltersLeaveTheirBordersAlone) {
  struct TCase {
    std::string Name;
    TEffect Effect;
    int32_t Border;
  };
  const TCase cases[] = {{"unsharp", [](uint8_t* i) { FxUnsharpMask(i, 100); }, 2},
                         {"sharpen", [](uint8_t* i) { FxSharpen3x3(i, 100); }, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImage original = PatternImage();
    TImage image = original;
    c.Effect(image.data());
    int32_t changedInside = 0;
    for (int32_t y = 0; y < FrameHeight; ++y)
      for (int32_t x = 0; x < FrameWidth; ++x) {
        const bool border = x < c.Border || y < c.Border || x >= FrameWidth - c.Border || y >= FrameHeight - c.Border;
        if (border)
          ASSERT_EQ(PixelAt(image, x, y), PixelAt(original, x, y)) << x << "," << y;
        else if (PixelAt(image, x, y) != PixelAt(original, x, y))
          ++changedInside;
      }
    EXPECT_GT(changedInside, FrameWidth * FrameHeight / 2);
    // The first rows and columns inside the border are filtered too.
    EXPECT_NE(PixelAt(image, c.Border, c.Border + 1), PixelAt(original, c.Border, c.Border + 1));
  }
}

TEST_F(EffectsTest, BankAWithAllAmountsZeroTouchesNothing) {
  ResetEffectState();  // seeding still armed: a saturation pass would reseed
  const TImage original = PatternImage();
  TImage image = original;
  std::memset(ScratchImage, 0x5A, FrameBytes);
  ApplyEffectBankA(image.data(), 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(image, original);
  EXPECT_EQ(TImage(ScratchImage, ScratchImage + FrameBytes), TImage(FrameBytes, 0x5A));
  EXPECT_EQ(NoiseState, 12345u);
  EXPECT_FALSE(NoiseSeeded);
}

TEST_F(EffectsTest, FirstSaturationPassSeedsTheNoiseOnce) {
  ResetEffectState();
  TImage image = PatternImage();
  FxSaturation(image.data(), 0, 0);  // the seeding does not depend on the amounts
  EXPECT_TRUE(NoiseSeeded);
  NoiseState = 777;
  FxSaturation(image.data(), 100, 100);
  EXPECT_EQ(NoiseState, 777u);
}

// Each bank argument reaches its own effect: the bank with one amount set
// equals that effect alone.
TEST_F(EffectsTest, BankAPassesEachAmountToItsEffect) {
  struct TCase {
    std::string Name;
    std::function<void(uint8_t*)> Bank;
    TEffect Effect;
  };
  const std::vector<TCase> cases = {
      {"vibrance", [](uint8_t* i) { ApplyEffectBankA(i, 60, 0, 0, 0, 0, 0, 0, 0); },
       [](uint8_t* i) { FxSaturation(i, 60, 0); }},
      {"saturation", [](uint8_t* i) { ApplyEffectBankA(i, 0, 60, 0, 0, 0, 0, 0, 0); },
       [](uint8_t* i) { FxSaturation(i, 0, 60); }},
      {"unsharp", [](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 60, 0, 0, 0, 0, 0); },
       [](uint8_t* i) { FxUnsharpMask(i, 60); }},
      {"sharpen", [](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 0, 60, 0, 0, 0, 0); },
       [](uint8_t* i) { FxSharpen3x3(i, 60); }},
      {"gain", [](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 0, 0, 60, 0, 0, 0); }, [](uint8_t* i) { FxGain(i, 60); }},
      {"highlights", [](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 0, 0, 0, 60, 0, 0); },
       [](uint8_t* i) { FxHighlightLift(i, 60); }},
      {"shadows", [](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 0, 0, 0, 0, 60, 0); },
       [](uint8_t* i) { FxShadowLift(i, 60); }},
      {"vignette", [](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 0, 0, 0, 0, 0, 60); },
       [](uint8_t* i) { FxVignette(i, 60); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage viaBank = PatternImage();
    TImage direct = viaBank;
    c.Bank(viaBank.data());
    c.Effect(direct.data());
    EXPECT_EQ(viaBank, direct);
    EXPECT_NE(viaBank, PatternImage());
  }
}

TEST_F(EffectsTest, BankARunsGainThenShadowsThenHighlights) {
  // Gain first: 100 becomes 200 (Y 200), which the shadow lift leaves alone;
  // the other way round it would be 105 and then 210.
  TImage image = UniformImage({100, 100, 100});
  ApplyEffectBankA(image.data(), 0, 0, 0, 0, 100, 0, 10, 0);
  EXPECT_EQ(PixelAt(image, 7, 7), TColour({200, 200, 200}));
  // Shadows first: Y 120 is lifted to 136, which the highlight lift then
  // raises to 152; the other way round it would stay at 136.
  image = UniformImage({120, 120, 120});
  ApplyEffectBankA(image.data(), 0, 0, 0, 0, 0, 100, 100, 0);
  EXPECT_EQ(PixelAt(image, 7, 7), TColour({152, 152, 152}));
}

}  // namespace
