// The SSE2 and the AVX2 loops of both banks against the plain loops, byte for
// byte, on
// pictures that reach every corner of their arithmetic: random bytes of all
// values, dark and bright ones, every (largest, smallest) channel pair and
// every grey level.
#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "core/CpuFeatures.h"
#include "EffectsTestSupport.h"
#include "effects/Sse2Lanes.h"

namespace {

using TEffect = std::function<void(uint8_t*)>;

TImage RandomImage(uint32_t seed, int32_t low, int32_t high) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(low, high);
  TImage image(FrameBytes);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(value(random));
  return image;
}

// Every pair hi ≥ lo as the largest and smallest channel of a pixel (the
// third channel between them, the channels in all six orders), then every
// grey level, then near-grey pixels, which the saturation treats most gently.
TImage CoverageImage() {
  std::mt19937 random(7);
  TImage image(FrameBytes);
  int32_t pixel = 0;
  const auto put = [&](int32_t a, int32_t b, int32_t c) {
    image[3 * pixel] = uint8_t(a), image[3 * pixel + 1] = uint8_t(b), image[3 * pixel + 2] = uint8_t(c);
    ++pixel;
  };
  for (int32_t hi = 0; hi < 256; ++hi)
    for (int32_t lo = 0; lo <= hi; ++lo) {
      const int32_t mid = std::uniform_int_distribution<int32_t>(lo, hi)(random);
      switch (pixel % 6) {
        case 0: put(hi, mid, lo); break;
        case 1: put(hi, lo, mid); break;
        case 2: put(mid, hi, lo); break;
        case 3: put(lo, hi, mid); break;
        case 4: put(mid, lo, hi); break;
        default: put(lo, mid, hi); break;
      }
    }
  for (int32_t grey = 0; grey < 256; ++grey) put(grey, grey, grey);
  std::uniform_int_distribution<int32_t> base(0, 255), step(-3, 3);
  while (pixel < FrameWidth * FrameHeight) {
    const int32_t b = base(random);
    put(std::clamp(b + step(random), 0, 255), b, std::clamp(b + step(random), 0, 255));
  }
  return image;
}

const std::vector<TImage>& TestImages() {
  static const std::vector<TImage> images = {RandomImage(1, 0, 255), RandomImage(2, 0, 40), RandomImage(3, 215, 255),
                                             CoverageImage(), PatternImage(5)};
  return images;
}

// The picture and generator state that an effect leaves behind.
struct TOutcome {
  TImage Image;
  uint32_t State;
  bool operator==(const TOutcome&) const = default;
};

// Each test runs once per fast form: the SSE2 loops, then the AVX2 ones.
class FastPathTest : public EffectsTest, public testing::WithParamInterface<TEffectLoops> {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    if (GetParam() == TEffectLoops::Avx2 && !(QS_AVX2_LOOPS && ProcessorHasAvx2()))
      GTEST_SKIP() << "no AVX2 on this processor";
    if (GetParam() == TEffectLoops::Sse2 && !QS_SSE2_LOOPS) GTEST_SKIP() << "no SSE2 loops in this build";
  }
  void TearDown() override {
    EffectLoops = SavedChoice;
    EffectsTest::TearDown();
  }

  TOutcome Run(TEffectLoops loops, const TEffect& effect, const TImage& input, uint32_t state) {
    EffectLoops = loops;
    NoiseState = state;
    TOutcome outcome{input, 0};
    effect(outcome.Image.data());
    outcome.State = NoiseState;
    return outcome;
  }

  // The effect on every test picture, from each start state, both ways.
  void ExpectSameBytes(const TEffect& effect, std::vector<uint32_t> states = {12345}) {
    for (size_t i = 0; i < TestImages().size(); ++i)
      for (uint32_t state : states) {
        SCOPED_TRACE(testing::Message() << "picture " << i << ", state " << state);
        const TOutcome plain = Run(TEffectLoops::Plain, effect, TestImages()[i], state);
        const TOutcome fast = Run(GetParam(), effect, TestImages()[i], state);
        ASSERT_EQ(fast.State, plain.State);
        ASSERT_TRUE(fast.Image == plain.Image) << "first difference at byte " << FirstDifference(fast.Image, plain.Image);
      }
  }

  static size_t FirstDifference(const TImage& a, const TImage& b) {
    return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  }

 private:
  TEffectLoops SavedChoice = EffectLoops;
};

TEST_P(FastPathTest, ToneEffectsMatchThePlainLoops) {
  // The gain's K goes negative below -100 and reaches ±65533 at the ends;
  // the lifts' K reaches ±2045 at ±799.
  for (int32_t amount : {1, -1, 10, 100, -100, -101, -150, -25600, 25499}) {
    SCOPED_TRACE(testing::Message() << "gain " << amount);
    ExpectSameBytes([=](uint8_t* i) { FxGain(i, amount); });
  }
  for (int32_t amount : {1, -1, 10, -10, 100, -100, 500, 799, -799}) {
    SCOPED_TRACE(testing::Message() << "lifts " << amount);
    ExpectSameBytes([=](uint8_t* i) { FxShadowLift(i, amount); });
    ExpectSameBytes([=](uint8_t* i) { FxHighlightLift(i, amount); });
  }
  struct TTone {
    int32_t Gain, Shadows, Highlights;
  };
  for (const TTone& t : {TTone{10, 10, -10}, TTone{100, 100, 100}, TTone{-100, -100, -100}, TTone{1, -1, 1},
                         TTone{0, 100, -100}, TTone{-200, 50, 0}}) {
    SCOPED_TRACE(testing::Message() << "tone " << t.Gain << " " << t.Shadows << " " << t.Highlights);
    ExpectSameBytes([=](uint8_t* i) { ApplyEffectBankA(i, 0, 0, 0, 0, t.Gain, t.Highlights, t.Shadows, 0); });
  }
}

TEST_P(FastPathTest, SaturationAndVignetteMatchThePlainLoops) {
  // Saturation ±12699 gives factors of ±32765, the end of the 16-bit lanes;
  // 12700 is past it.
  struct TAmounts {
    int32_t Vibrance, Saturation;
  };
  for (const TAmounts& a : {TAmounts{100, 100}, TAmounts{0, 0}, TAmounts{1, 0}, TAmounts{0, 1}, TAmounts{-100, -100},
                            TAmounts{100, -100}, TAmounts{-100, 100}, TAmounts{0, -100}, TAmounts{250, 300},
                            TAmounts{0, 12699}, TAmounts{-100, -12699}, TAmounts{1, 12700}}) {
    SCOPED_TRACE(testing::Message() << "vibrance " << a.Vibrance << " saturation " << a.Saturation);
    ExpectSameBytes([=](uint8_t* i) { FxSaturation(i, a.Vibrance, a.Saturation); });
    // The bank does saturation and vignette in one visit of each pixel.
    for (int32_t vignette : {70, 1, 100, -100})
      ExpectSameBytes([=](uint8_t* i) { ApplyEffectBankA(i, a.Vibrance, a.Saturation, 0, 0, 0, 0, 0, vignette); });
  }
  for (int32_t amount : {1, 70, 100, -100}) ExpectSameBytes([=](uint8_t* i) { FxVignette(i, amount); });
}

TEST_P(FastPathTest, FiltersMatchThePlainLoops) {
  // 12799 gives the unsharp mask's largest K in 16-bit lanes (32765), 51199
  // the sharpen's largest L (2047).
  for (int32_t amount : {1, 30, 100, -100, 12799, -12799, 51199}) {
    SCOPED_TRACE(amount);
    ExpectSameBytes([=](uint8_t* i) { FxUnsharpMask(i, amount); });
    ExpectSameBytes([=](uint8_t* i) { FxSharpen3x3(i, amount); });
  }
}

TEST_P(FastPathTest, SmearMatchesThePlainLoop) {
  // 199 and -199 are the ends of the fast loops' range; 200 is past it.
  for (int32_t amount : {1, 50, 100, -1, -50, -100, 199, -199, 200}) {
    SCOPED_TRACE(amount);
    ExpectSameBytes([=](uint8_t* i) { FxSmear(i, amount); });
  }
}

TEST_P(FastPathTest, NoiseMatchesThePlainLoopAndLeavesTheSameState) {
  // Offsets beyond ±255 saturate the byte adds; a negative amount gives a
  // negative span.
  for (int32_t amount : {1, 8, 100, -1, -8, -100, 255, 256, 10000}) {
    SCOPED_TRACE(amount);
    ExpectSameBytes([=](uint8_t* i) { FxNoise(i, amount); }, {12345, 0, 0xFFFFFFFFu, 2463534242u});
  }
}

TEST_P(FastPathTest, ScanlinesMatchThePlainLoop) {
  // 199 lowers by 254, 200 by 256 (past the byte subtract), -4 raises.
  for (int32_t amount : {1, 4, 100, 199, 200, -4}) {
    SCOPED_TRACE(amount);
    ExpectSameBytes([=](uint8_t* i) { FxScanlines(i, amount); });
  }
}

TEST_P(FastPathTest, WholeChainMatchesThePlainLoops) {
  ExpectSameBytes(
      [](uint8_t* i) {
        const int32_t* p = Controls.TuningParams;
        ApplyEffectBankA(i, p[0], p[1], p[2], p[3], p[4], (p[5] - 50) * 2, (p[6] - 50) * 2, p[7]);
        ApplyEffectBankB(i, p[8], p[9], p[10], p[11], p[12]);
      },
      {12345, 99});
  ExpectSameBytes([](uint8_t* i) {
    ApplyEffectBankA(i, 100, 100, 100, 100, 100, 100, 100, 100);
    ApplyEffectBankB(i, 100, 100, 100, 100, 100);
  });
}

#if QS_SSE2_LOOPS
// The whole quotient of the SSE2 loops against integer division over every
// pair the effects give it: the saturation's (mx − mn)·255 (0..65025) by
// mx (1..255), and the grain's draws (0..32767) by every odd span size up
// to 20001 (|2·amount + 1| for the amounts its lanes take). The remainder
// is checked too, as the grain uses it.
TEST(WholeQuotient, IsTheIntegerQuotientOverEveryPairTheLoopsGiveIt) {
  const auto check = [](int32_t nFirst, int32_t nLast, int32_t d) {
    const __m128 divisor = _mm_set1_ps(static_cast<float>(d));
    for (int32_t n = nFirst; n <= nLast; n += 4) {
      const __m128 numerators = _mm_cvtepi32_ps(_mm_setr_epi32(n, n + 1, n + 2, n + 3));
      const __m128 q = WholeQuotient(numerators, divisor);
      alignas(16) int32_t got[4], rest[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(got), WholeFloatsToInt32(q));
      _mm_store_si128(reinterpret_cast<__m128i*>(rest),
                      WholeFloatsToInt32(_mm_sub_ps(numerators, _mm_mul_ps(q, divisor))));
      for (int32_t k = 0; k < 4; ++k)
        if (got[k] != (n + k) / d || rest[k] != (n + k) % d)
          return testing::AssertionFailure() << (n + k) << " div " << d << ": " << got[k] << " rest " << rest[k];
    }
    return testing::AssertionSuccess();
  };
  for (int32_t d = 1; d <= 255; ++d) ASSERT_TRUE(check(0, 65027, d));  // 65025 rounded up to whole vectors
  for (int32_t d = 1; d <= 20001; d += 2) ASSERT_TRUE(check(0, 32767, d));
}
#endif

INSTANTIATE_TEST_SUITE_P(Loops, FastPathTest, testing::Values(TEffectLoops::Sse2, TEffectLoops::Avx2),
                         [](const testing::TestParamInfo<TEffectLoops>& info) {
                           return std::string(EffectLoopsName(info.param));
                         });

}  // namespace
