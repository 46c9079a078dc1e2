/*
 * Checks the effects of bank B by predicting their random draws. The effects take their randomness
 * from the shared NoiseState, and TTestNoise replays the same sequence on a private copy. Where a
 * test needs a particular outcome, FindNoiseState supplies a start state whose draws satisfy a
 * predicate; the test stores it in NoiseState, runs the effect once and compares the image with
 * one worked out from those draws. A predicate must therefore draw in the same order and number as
 * the effect does. Other tests compare the final NoiseState, which shows how many draws were made.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "EffectsTestSupport.h"

namespace {

// Pixel x of every row is (x mod 256, x div 256, row): each pixel can be traced.
TImage TraceableImage() {
  // The column needs two channels because 320 columns do not fit in a byte: column 300 is stored
  // as (44, 1, row). The row, at most 159, fits in one.
  TImage image(FrameBytes);
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x) SetPixel(image, x, y, {uint8_t(x & 255), uint8_t(x >> 8), uint8_t(y)});
  return image;
}

// Row y of `image` equals row y of `original` rotated right by s pixels.
void ExpectRowRotated(const TImage& image, const TImage& original, int32_t y, int32_t s) {
  // In C++ the remainder of a negative number is negative, so FrameWidth is added and the
  // remainder taken again. With x = 0 and s = -3 this gives -3, then 317.
  for (int32_t x = 0; x < FrameWidth; ++x)
    ASSERT_EQ(PixelAt(image, ((x + s) % FrameWidth + FrameWidth) % FrameWidth, y), PixelAt(original, x, y))
        << "row " << y << " column " << x << " shift " << s;
}

// The state after `draws` steps from `state`, used to check how many draws an effect has made.
uint32_t AdvancedState(uint32_t state, int32_t draws) {
  TTestNoise noise{state};
  for (int32_t i = 0; i < draws; ++i) noise.Next();
  return noise.State;
}

TEST_F(EffectsTest, NoiseGeneratorIsTheSampleRand) {
  // The step is state * 1103515245 + 12345 modulo 2^32, which takes 12345 to 3554416254. NextNoise
  // returns the upper 16 bits, 54236; NextNoise15 keeps the low 15 bits of that, 54236 - 32768 =
  // 21468.
  EXPECT_EQ(NextNoise(), 54236);
  EXPECT_EQ(NoiseState, 3554416254u);
  ResetEffectState();
  EXPECT_EQ(NextNoise15(), 21468);
  EXPECT_EQ(NextNoise15(), 9988);
  EXPECT_EQ(NextNoise15(), 22117);
}

TEST_F(EffectsTest, BankBWithAllAmountsZeroTouchesNothing) {
  const TImage original = PatternImage();
  TImage image = original;
  // The fill pattern makes a stray write to the scratch image visible. The unchanged NoiseState at
  // the end shows that an effect with amount zero does not draw either.
  std::memset(ScratchImage, 0x5A, FrameBytes);
  ApplyEffectBankB(image.data(), 0, 0, 0, 0, 0);
  EXPECT_EQ(image, original);
  EXPECT_EQ(TImage(ScratchImage, ScratchImage + FrameBytes), TImage(FrameBytes, 0x5A));
  EXPECT_EQ(NoiseState, 12345u);
}

// From 12345 the draws 21468, 9988, 22117 give the offsets +6, +1, -8 (mod 17
// minus 8), one per pixel and the same for its three channels, clamped.
TEST_F(EffectsTest, GrainOffsetsEachPixelByOneDraw) {
  struct TCase {
    uint8_t Fill;
    uint8_t First, Second, Third;
  };
  // Amount 8 gives 2 * 8 + 1 = 17 possible offsets. 21468 mod 17 = 14, less 8 is +6. The fills 3
  // and 252 reach the clamps: 3 - 8 becomes 0 and 252 + 6 becomes 255.
  const TCase cases[] = {{100, 106, 101, 92}, {3, 9, 4, 0}, {252, 255, 253, 244}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Fill));
    ResetEffectState();
    TImage image = UniformImage({c.Fill, c.Fill, c.Fill});
    FxNoise(image.data(), 8);
    EXPECT_EQ(PixelAt(image, 0, 0), TColour({c.First, c.First, c.First}));
    EXPECT_EQ(PixelAt(image, 1, 0), TColour({c.Second, c.Second, c.Second}));
    EXPECT_EQ(PixelAt(image, 2, 0), TColour({c.Third, c.Third, c.Third}));
    // One draw for each of the 320 * 160 pixels; a draw per channel would leave another state.
    EXPECT_EQ(NoiseState, AdvancedState(12345, FrameWidth * FrameHeight));
  }
}

TEST_F(EffectsTest, SmearBleedsLightAlongEachRow) {
  TImage image = UniformImage({100, 100, 100});
  FxSmear(image.data(), 50);
  // At amount 50 each pixel gains a quarter, rounded down, of its left neighbour as already
  // smeared: 100 + 25 = 125, then 100 + 31 = 131, then 100 + 32 = 132. It settles at 133, since
  // 133 div 4 = 33. Column 0 has no left neighbour and stays at 100.
  const uint8_t expected[] = {100, 125, 131, 132, 133, 133};
  for (int32_t y : {0, 159})
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(image, x, y), TColour({expected[x], expected[x], expected[x]}));
  EXPECT_EQ(PixelAt(image, 319, 80)[0], 133);
}

TEST_F(EffectsTest, ScanlinesDarkenOnlyOddRows) {
  struct TCase {
    uint8_t Fill;
    int32_t Amount;
    uint8_t OddRow;
  };
  // The darkening is a subtraction, not a scaling: amount 4 takes 5 off, so 200 becomes 195 and 3
  // clamps to 0. Amount 100 takes 128 off.
  const TCase cases[] = {{3, 4, 0}, {200, 4, 195}, {200, 100, 72}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Fill) << " with " << c.Amount);
    TImage image = UniformImage({c.Fill, c.Fill, c.Fill});
    FxScanlines(image.data(), c.Amount);
    for (int32_t y : {0, 1, 2, 158, 159})
      EXPECT_EQ(PixelAt(image, 5, y)[1], y % 2 ? c.OddRow : c.Fill) << "row " << y;
  }
}

// With 100 every row is picked; states are chosen so that row 0 gets the shift.
TEST_F(EffectsTest, RowJitterRotatesRowsWithWrapAround) {
  for (int32_t shift : {3, -3, 10}) {
    SCOPED_TRACE(shift);
    // The first comparison always holds, but its draw must stay: the effect spends one draw on
    // picking the row before it draws the shift. The shift lies in -10..10.
    NoiseState = FindNoiseState([&](TTestNoise& n) { return n.Next15() % 100 < 100 && n.Next15() % 21 - 10 == shift; });
    const TImage original = TraceableImage();
    TImage image = original;
    FxRowJitter(image.data(), 100);
    ExpectRowRotated(image, original, 0, shift);
    if (shift == 3) {
      // A shift of 3 to the right brings the last three columns, 317 to 319, round to the front.
      EXPECT_EQ(PixelAt(image, 0, 0), PixelAt(original, 317, 0));
      EXPECT_EQ(PixelAt(image, 1, 0), PixelAt(original, 318, 0));
      EXPECT_EQ(PixelAt(image, 2, 0), PixelAt(original, 319, 0));
    }
  }
}

TEST_F(EffectsTest, RowJitterLeavesRowsThatAreNotPicked) {
  // Row 0 draws 50 or more and stays; its single draw leaves the next one to row 1.
  NoiseState = FindNoiseState([](TTestNoise& n) {
    // The three draws are row 0's pick, which fails, then row 1's pick and row 1's shift. If an
    // unpicked row also drew a shift, row 1 would not get 7.
    return n.Next15() % 100 >= 50 && n.Next15() % 100 < 50 && n.Next15() % 21 - 10 == 7;
  });
  const TImage original = TraceableImage();
  TImage image = original;
  FxRowJitter(image.data(), 50);
  ExpectRowRotated(image, original, 0, 0);
  ExpectRowRotated(image, original, 1, 7);
}

// Solid blocks that start near the bottom-right corner are cut to the image.
TEST_F(EffectsTest, GlitchBlockIsCutAtTheImageEdges) {
  int32_t y0 = 0, h = 0;
  TColour colour{};
  // The draws are kind, top row, left column, height (2..11), width (5..34) and three colour
  // channels. The captured variables are overwritten on every try, so after the search they
  // describe the accepted state.
  NoiseState = FindNoiseState([&](TTestNoise& n) {
    if ((n.Next() & 3) != 0) return false;
    y0 = n.Next15() % 160;
    const int32_t x0 = n.Next15() % 320;
    h = n.Next15() % 10 + 2;
    const int32_t w = n.Next15() % 30 + 5;
    // 310 + 30 = 340 runs past the right edge, and y0 + h past 160 runs over the bottom, so both
    // cuts are tested at once.
    if (x0 != 310 || w != 30 || y0 + h <= FrameHeight) return false;
    for (uint8_t& c : colour) c = static_cast<uint8_t>(n.Next() & 255);
    return true;
  });
  const TImage original = PatternImage();
  TImage image = original;
  // Amount 1 makes a single attempt, so nothing else is drawn over the predicted block.
  FxGlitch(image.data(), 1);

  TImage expected = original;
  for (int32_t y = y0; y < FrameHeight; ++y)
    for (int32_t x = 310; x < FrameWidth; ++x) SetPixel(expected, x, y, colour);
  EXPECT_EQ(image, expected);
}

// Advances the test generator over one glitch attempt: the kind, then the
// draws of that kind (a block 7, a band shift 3, a channel drag 2, a noise
// band 2 plus three per pixel of its rows).
void SkipGlitchAttempt(TTestNoise& n) {
  // The number of draws must match the effect exactly, because the next attempt reads its kind
  // from wherever this one stopped.
  switch (n.Next() & 3) {
    case 0: for (int32_t i = 0; i < 7; ++i) n.Next(); break;
    case 1: for (int32_t i = 0; i < 3; ++i) n.Next(); break;
    case 2: for (int32_t i = 0; i < 2; ++i) n.Next(); break;
    default: {
      const int32_t y0 = n.Next15() % 160;
      const int32_t h = n.Next15() % 5 + 1;
      // Rows below the image are cut and draw nothing: y0 = 158 with h = 5 fills two rows, which
      // is 2 * 960 draws.
      const int32_t rows = std::min(y0 + h, FrameHeight) - y0;
      for (int32_t i = 0; i < rows * FrameStride; ++i) n.Next();
    }
  }
}

// Amounts 1..9 make one attempt, 10..19 two, 100 eleven.
TEST_F(EffectsTest, GlitchAttemptsGrowWithTheAmount) {
  // The number of attempts is amount div 10 plus 1. The pairs 9 and 10 sit on either side of a
  // step.
  for (auto [amount, attempts] : {std::pair{1, 1}, {9, 1}, {10, 2}, {19, 2}, {100, 11}})
    for (uint32_t start : {12345u, 4242u, 99u}) {
      SCOPED_TRACE(testing::Message() << "amount " << amount << " from " << start);
      TTestNoise expected{start};
      for (int32_t i = 0; i < attempts; ++i) SkipGlitchAttempt(expected);
      NoiseState = start;
      TImage image = PatternImage();
      FxGlitch(image.data(), amount);
      EXPECT_EQ(NoiseState, expected.State);
    }
}

TEST_F(EffectsTest, GlitchBandShiftRotatesWholeRows) {
  int32_t y0 = 0, h = 0, s = 0;
  NoiseState = FindNoiseState([&](TTestNoise& n) {
    if ((n.Next() & 3) != 1) return false;
    y0 = n.Next15() % 160;
    h = n.Next15() % 3 + 1;
    s = n.Next15() % 41 - 20;
    // A negative shift of the tallest band, well above the bottom edge, tests the wrap to the left
    // on three full rows. The remaining rows are checked with shift 0, so the band cannot spill
    // over.
    return h == 3 && s < 0 && y0 < 100;
  });
  const TImage original = TraceableImage();
  TImage image = original;
  FxGlitch(image.data(), 1);
  for (int32_t y = 0; y < FrameHeight; ++y) ExpectRowRotated(image, original, y, y >= y0 && y < y0 + h ? s : 0);
}

// Channel 0 is dragged from pixel 0 over columns 0..318, channel 2 moves one
// pixel to the left, channel 1 and pixel 319 stay; rows past 159 are cut.
TEST_F(EffectsTest, GlitchChannelDragSmearsRedAndShiftsBlue) {
  int32_t y0 = 0;
  NoiseState = FindNoiseState([&](TTestNoise& n) {
    if ((n.Next() & 3) != 2) return false;
    y0 = n.Next15() % 160;
    const int32_t h = static_cast<int32_t>(n.Next() & 7) + 2;
    // The start row is 154..159 and the height 2..9, and their sum must exceed 160 so that the
    // band really is cut.
    return y0 >= 154 && y0 + h > FrameHeight;
  });
  // The periods 7, 11 and 13 make neighbouring columns differ in each channel, so a move by one
  // pixel shows.
  TImage original(FrameBytes);
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x)
      SetPixel(original, x, y, {uint8_t(10 + x % 7), uint8_t(20 + x % 11), uint8_t(30 + x % 13)});
  TImage image = original;
  FxGlitch(image.data(), 1);

  // Red is column 0's value, 10, across the band. Blue at column x comes from column x + 1, except
  // that column 0 keeps its own 30 instead of taking 31.
  TImage expected = original;
  for (int32_t y = y0; y < FrameHeight; ++y)
    for (int32_t x = 0; x <= 318; ++x)
      SetPixel(expected, x, y, {10, uint8_t(20 + x % 11), uint8_t(x == 0 ? 30 : 30 + (x + 1) % 13)});
  EXPECT_EQ(image, expected);
}

TEST_F(EffectsTest, GlitchNoiseBandFillsRowsWithDarkColours) {
  int32_t y0 = 0, h = 0;
  NoiseState = FindNoiseState([&](TTestNoise& n) {
    if ((n.Next() & 3) != 3) return false;
    y0 = n.Next15() % 160;
    h = n.Next15() % 5 + 1;
    // A band of five rows that starts above row 150 fits completely, so no cut is involved here.
    return h == 5 && y0 < 150;
  });
  TImage image = UniformImage({200, 200, 200});
  FxGlitch(image.data(), 1);
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const bool inBand = y >= y0 && y < y0 + h;
    // The fill of 200 lies outside the noise range 0..127, so a byte the band missed fails, and so
    // does a byte written outside it.
    for (int32_t i = y * FrameStride; i < (y + 1) * FrameStride; ++i)
      ASSERT_TRUE(inBand ? image[i] < 128 : image[i] == 200) << "row " << y;
  }
}

// Each bank argument reaches its own effect, and the smear comes before the
// scanlines.
TEST_F(EffectsTest, BankBPassesEachAmountToItsEffect) {
  using TEffect = std::function<void(uint8_t*)>;
  struct TCase {
    std::string Name;
    TEffect Bank, Effect;
  };
  const std::vector<TCase> cases = {
      {"noise", [](uint8_t* i) { ApplyEffectBankB(i, 30, 0, 0, 0, 0); }, [](uint8_t* i) { FxNoise(i, 30); }},
      {"jitter", [](uint8_t* i) { ApplyEffectBankB(i, 0, 30, 0, 0, 0); }, [](uint8_t* i) { FxRowJitter(i, 30); }},
      {"smear", [](uint8_t* i) { ApplyEffectBankB(i, 0, 0, 30, 0, 0); }, [](uint8_t* i) { FxSmear(i, 30); }},
      {"scanlines", [](uint8_t* i) { ApplyEffectBankB(i, 0, 0, 0, 30, 0); },
       [](uint8_t* i) { FxScanlines(i, 30); }},
      {"glitch", [](uint8_t* i) { ApplyEffectBankB(i, 0, 0, 0, 0, 30); }, [](uint8_t* i) { FxGlitch(i, 30); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage viaBank = PatternImage();
    TImage direct = viaBank;
    // Both runs start from the same generator state; without the second reset the direct effect
    // would continue the bank's sequence and give another image.
    ResetEffectState();
    c.Bank(viaBank.data());
    const uint32_t stateAfterBank = NoiseState;
    ResetEffectState();
    c.Effect(direct.data());
    EXPECT_EQ(viaBank, direct);
    EXPECT_EQ(stateAfterBank, NoiseState);
  }

  // Smear then scanlines: 125 - 5 in row 1; the other way round 95 + 23.
  TImage image = UniformImage({100, 100, 100});
  // Row 1 is odd, so the scanlines reach it, and column 1 is the first with a left neighbour to
  // smear from. The wrong order would give 118 instead of 120.
  ApplyEffectBankB(image.data(), 0, 0, 50, 4, 0);
  EXPECT_EQ(PixelAt(image, 1, 1)[0], 120);
}

}  // namespace
