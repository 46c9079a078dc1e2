#include <string>

#include "EffectsTestSupport.h"
#include "effects/DigitText.h"

namespace {

TImage FramebufferCopy() { return TImage(Framebuffer, Framebuffer + FrameBytes); }

void FillRenderBuffer(const TImage& image) { std::memcpy(RenderBuffer, image.data(), FrameBytes); }

class EffectChainTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    Controls.EffectsEnabled = false;
    std::memset(Framebuffer, 0xA5, FrameBytes);  // leftovers of an earlier frame
  }
};

TEST_F(EffectChainTest, WithEverythingOffTheFrameIsACopy) {
  const TImage picture = PatternImage();
  FillRenderBuffer(picture);
  for (int32_t pattern : {0, 17, 19}) {
    PatternIndex = pattern;
    TitleTextFade = 0.5f;
    ShowFrameCount = 4001;
    PostProcessFrame();
    EXPECT_EQ(FramebufferCopy(), picture) << "pattern " << pattern;
  }
  std::memset(RenderBuffer, 0, FrameBytes);
  EXPECT_EQ(FramebufferCopy(), picture);
}

struct TTallyCase {
  float Fade;
  int32_t FrameCount;
  std::string Text;  // as placed: right-aligned, last cell at 164..167
  uint8_t Added;
};

// Over a grey card of 100, in pattern 18 only.
TEST_F(EffectChainTest, EndTallyAddsTheScaledFrameCount) {
  const TTallyCase cases[] = {
      {0.5f, 4001, "2000", 32},   // 2000.5 truncated; cells 152..167 from x = 148
      {1.0f, 7, "7", 64},
      {0.0f, 4001, "0", 0},       // brightness 0: nothing changes
      {-1.0f, 4001, "-4001", 192},  // -64 in the low 8 bits darkens by 64
      {-0.01f, 50, "0", 0},       // trunc(-0.5) and trunc(-0.64) are both 0
  };
  for (const TTallyCase& c : cases) {
    SCOPED_TRACE(c.Text);
    FillRenderBuffer(UniformImage({100, 100, 100}));
    std::memcpy(Framebuffer, RenderBuffer, FrameBytes);  // the reference: the digits added by hand
    AddDigits(c.Text, 164 - 4 * static_cast<int32_t>(c.Text.size()), 148, c.Added, c.Added, c.Added);
    const TImage reference = FramebufferCopy();

    PatternIndex = 18;
    TitleTextFade = c.Fade;
    ShowFrameCount = c.FrameCount;
    PostProcessFrame();
    EXPECT_EQ(FramebufferCopy(), reference);
  }
}

TEST_F(EffectChainTest, EndTallyTwoThousandCoversCellsFrom152) {
  FillRenderBuffer(UniformImage({100, 100, 100}));
  PatternIndex = 18;
  TitleTextFade = 0.5f;
  ShowFrameCount = 4001;
  PostProcessFrame();
  int32_t changed = 0;
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x)
      if (PixelAt(Framebuffer, x, y) != TColour{100, 100, 100}) {
        ++changed;
        EXPECT_EQ(PixelAt(Framebuffer, x, y), TColour({132, 132, 132}));
        EXPECT_TRUE(x >= 152 && x <= 167 && y >= 148 && y <= 152) << x << "," << y;
      }
  EXPECT_EQ(changed, 8 + 3 * 8);  // the ink of "2" and three times "0"
  EXPECT_EQ(PixelAt(Framebuffer, 152, 148), TColour({132, 132, 132}));  // top row of the 2: ##.
  EXPECT_EQ(PixelAt(Framebuffer, 165, 148), TColour({132, 132, 132}));  // top row of the last 0: .#.
}

// One tuning parameter at a time (the lifts at their neutral 50): each reaches
// its effect with the chain's mapping.
TEST_F(EffectChainTest, TuningParametersDriveTheEffectBanks) {
  struct TCase {
    std::string Name;
    int32_t Index, Value;
    TColour Fill;
    int32_t X, Y;
    TColour Expected;
  };
  const std::vector<TCase> cases = {
      {"gain", 4, 100, {100, 200, 255}, 50, 50, {200, 255, 255}},
      {"highlights at 45 are -10", 5, 45, {255, 255, 255}, 50, 50, {230, 230, 230}},
      {"shadows at 55 are +10", 6, 55, {0, 0, 0}, 50, 50, {25, 25, 25}},
      {"vignette", 7, 100, {200, 200, 200}, 0, 0, {0, 0, 0}},
      {"smear", 10, 50, {100, 100, 100}, 1, 50, {125, 125, 125}},
      {"scanlines", 11, 4, {3, 3, 3}, 9, 1, {0, 0, 0}},
      {"saturation", 1, 100, {200, 100, 100}, 50, 50, {255, 67, 67}},
  };
  Controls.EffectsEnabled = true;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int32_t& p : Controls.TuningParams) p = 0;
    Controls.TuningParams[5] = Controls.TuningParams[6] = 50;
    Controls.TuningParams[c.Index] = c.Value;
    FillRenderBuffer(UniformImage(c.Fill));
    PostProcessFrame();
    EXPECT_EQ(PixelAt(Framebuffer, c.X, c.Y), c.Expected);
  }
}

// The overlays come last: the selected parameter's white digits sit on an
// odd row that the scanlines would otherwise have darkened.
TEST_F(EffectChainTest, OverlaysAreDrawnOverTheEffects) {
  Controls.EffectsEnabled = true;
  for (int32_t& p : Controls.TuningParams) p = 0;
  Controls.TuningParams[5] = Controls.TuningParams[6] = 50;
  Controls.TuningParams[11] = 100;
  Controls.ParamOverlay = true;
  Controls.SelectedParam = 0;
  FillRenderBuffer(UniformImage({200, 200, 200}));
  PostProcessFrame();
  EXPECT_EQ(PixelAt(Framebuffer, 6, 21), TColour({255, 255, 255}));  // top of the glyph 0
  EXPECT_EQ(PixelAt(Framebuffer, 300, 21), TColour({72, 72, 72}));
}

}  // namespace
