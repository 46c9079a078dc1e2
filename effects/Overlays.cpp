#include "Overlays.h"

#include <cstdint>
#include <string>

#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "../core/Numeric.h"
#include "DigitText.h"

namespace {

constexpr int32_t HistogramBins = 64;     // 4 levels per bin
constexpr int32_t HistogramFullScale = 204800;
constexpr double HistogramGamma = 2.2;
constexpr int32_t HistogramBaseRow = 158;
constexpr int32_t ParamRows = 12;  // meant: TuningParams[12] has no row, though it can be selected

// n = pulse * 10 rounded: a bar of n solid 3x5 cells, columns 5 .. 3n + 4.
// The glyphs 1, 4 and 6 drawn on one spot fill the whole cell.
void DrawPulseBar(float pulse, int32_t y) {
  const int32_t n = RoundHalfEven(static_cast<double>(pulse) * 10.0);
  for (int32_t i = 1; i <= n; ++i)
    for (const char* glyph : {"1", "4", "6"}) DrawDigits(glyph, 3 * i - 2, y, 255, 255, 255);
}

void DrawInfoTextAndBars() {
  const std::string text = std::to_string(BeatIndex) + " " + std::to_string(BeatPairIndex) + " " +
                           std::to_string(RoundHalfEven(MeasuredFps)) + " " + std::to_string(PatternIndex) +
                           " " + std::to_string(StepInPattern) + " " + std::to_string(ShowFrameCount) + " " +
                           std::to_string(TimeMs);
  DrawDigits(text, 2, 2, 64, 64, 64);  // shadow
  DrawDigits(text, 1, 1, 255, 255, 0);
  DrawPulseBar(BeatPulse, 7);
  DrawPulseBar(BeatPairPulse, 13);
}

// Per channel, bars over columns 0..63 standing on row 158: bin i counts the
// values 4i .. 4i + 3, and its bar (one pixel even when empty) sets only its
// own channel byte to 128, so overlapping bars turn grey.
void DrawHistogram() {
  int32_t counts[3][HistogramBins] = {};
  for (int32_t i = 0; i < FrameBytes; i += 3)
    for (int32_t c = 0; c < 3; ++c) ++counts[c][Framebuffer[i + c] / 4];
  for (int32_t bin = 0; bin < HistogramBins; ++bin)
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t h = HistogramBarHeight(counts[c][bin]);
      for (int32_t y = HistogramBaseRow; y >= HistogramBaseRow - h; --y) Framebuffer[PixelOffset(bin, y) + c] = 128;
    }
}

void DrawParamOverlay() {
  for (int32_t i = 0; i < ParamRows; ++i) {
    const std::string text = std::to_string(Controls.TuningParams[i]);
    DrawDigits(text, 2, 6 * i + 22, 64, 64, 64);  // shadow
    if (i == Controls.SelectedParam)
      DrawDigits(text, 1, 6 * i + 21, 255, 255, 255);
    else
      DrawDigits(text, 1, 6 * i + 21, 0, 128, 128);
  }
}

}  // namespace

int32_t HistogramBarHeight(int32_t count) { return GammaScale(count, HistogramFullScale, HistogramGamma) / 1600; }

void DrawDeveloperOverlays() {
  if (Controls.InfoOverlay) {
    DrawInfoTextAndBars();
    DrawHistogram();
  }
  if (Controls.ParamOverlay) DrawParamOverlay();
}
