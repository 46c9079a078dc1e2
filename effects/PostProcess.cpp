#include "PostProcess.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "../core/Clock.h"
#include "../core/Controls.h"
#include "../core/FrameImages.h"
#include "DigitText.h"
#include "EffectBankA.h"
#include "EffectBankB.h"
#include "Overlays.h"

namespace {

// The lift amounts are stored as 0..100 around a neutral 50.
int32_t CentredAmount(int32_t value) { return (value - 50) * 2; }

// The frames drawn before the card, right-aligned so the last cell covers
// columns 164..167 at row 148, added with a brightness that follows the fade.
// A negative fade gives a minus sign and darker digits (the brightness wraps
// around modulo 256): meant.
void DrawEndTallyOf(float fade, int32_t shownFrames) {
  const float v = fade;
  // Exact in double, as the count and v both fit in 24-bit mantissas.
  const auto tally = static_cast<int64_t>(std::trunc(static_cast<double>(shownFrames) * v));
  const auto brightness = static_cast<uint8_t>(static_cast<int32_t>(std::trunc(v * 64.0f)));
  const std::string text = std::to_string(tally);
  AddDigits(text, 164 - 4 * static_cast<int32_t>(text.size()), 148, brightness, brightness, brightness);
}

}  // namespace

void PostProcessFrame() { PostProcessKeptFrame({RenderBuffer, PatternIndex, TitleTextFade, ShowFrameCount}); }

void PostProcessKeptFrame(const TKeptFrame& frame) {
  std::memcpy(Framebuffer, frame.Rendered, FrameBytes);
  if (frame.Pattern == TitleCardPattern) DrawEndTallyOf(frame.TitleFade, frame.ShownFrames);
  if (Controls.EffectsEnabled) {
    const int32_t* p = Controls.TuningParams;
    ApplyEffectBankA(Framebuffer, p[0], p[1], p[2], p[3], p[4], CentredAmount(p[5]), CentredAmount(p[6]), p[7]);
    ApplyEffectBankB(Framebuffer, p[8], p[9], p[10], p[11], p[12]);
  }
  DrawDeveloperOverlays();
}
