// Pattern 18 and after: the title card written straight into RenderBuffer,
// with a white flash, a fade-in, a slow fade-out and a fine colour noise. No
// raytracing.
#include <algorithm>
#include <cmath>

#include "../assets/Assets.h"
#include "../core/Clock.h"
#include "../core/FrameImages.h"
#include "../core/Random.h"
#include "Scenes.h"
#include "Show.h"

namespace {

// Meant: the fades follow the exact 16-beat pattern (60000/110·16 ms), while
// the flash, like PatternIndex, follows the integer 8727 ms; so the first
// frames of the card still sit at the end of the previous exact pattern.
constexpr long double ExactPatternMs = 8727.272727272728L;
constexpr long double RemainderTolerance = 1e-16L;
// The noise added to every byte: Random(12), 0 to 11.
constexpr int32_t TitleNoiseLevels = 12;

// t modulo the exact pattern in extended precision; a remainder within the
// relative tolerance of a whole pattern counts as 0.
long double ExactPatternRemainder(int32_t timeMs) {
  const long double t = timeMs;
  long double q = t - ExactPatternMs * std::trunc(t / ExactPatternMs);
  const long double smaller = std::min(std::fabs(q), ExactPatternMs);
  const long double tolerance = std::max(RemainderTolerance * smaller, RemainderTolerance);
  if (std::fabs(std::fabs(q) - ExactPatternMs) <= tolerance) q = 0;
  return q;
}

}  // namespace

TTitleValues TitleCardValues(int32_t timeMs) {
  TTitleValues v{};
  v.Quarter = static_cast<float>(4 * ExactPatternRemainder(timeMs) / ExactPatternMs);
  v.FadeIn = std::min(v.Quarter, 1.0f);
  v.FadeOut = v.Quarter <= 1.0f ? 1.0f : std::max(0.0f, static_cast<float>(1.0 - (v.Quarter - 1.0) * 0.5));
  // Meant: no lower bound. In the first milliseconds of the card the quarter
  // is still near 4, so the tally fades from about -1.
  if (v.Quarter < 1.0f)
    v.TextFade = v.Quarter;
  else if (v.Quarter <= 2.0f)
    v.TextFade = 1.0f;
  else
    v.TextFade = 3.0f - v.Quarter;
  v.Flash = std::max(0, 255 - timeMs % PatternMs);
  return v;
}

namespace {

// The card's byte for every stored byte p and noise d of this frame, from the
// frame's fade values: (d + p·FadeIn·0.95)·FadeOut + Flash in doubles, its
// integer part limited to 0..255.
struct TCardBytes {
  uint8_t Of[256][TitleNoiseLevels];
};

void MakeCardBytes(TCardBytes& bytes, const TTitleValues& v) {
  for (int p = 0; p < 256; ++p)
    for (int32_t d = 0; d < TitleNoiseLevels; ++d) {
      const double value = (d + p * static_cast<double>(v.FadeIn) * 0.95) * v.FadeOut + v.Flash;
      bytes.Of[p][d] = static_cast<uint8_t>(std::clamp(static_cast<int64_t>(value), int64_t{0}, int64_t{255}));
    }
}

TCardBytes CardBytes;
uint8_t Noise[FrameBytes];

}  // namespace

bool TitleCardPictureFits(const uint8_t* tga, uint32_t size) {
  if (size < static_cast<uint32_t>(TgaPixelOffset + FrameBytes)) return false;
  const auto word = [&](int at) { return tga[at] | tga[at + 1] << 8; };
  return tga[0] == 0 && tga[1] == 0 && tga[2] == 2 && word(12) == FrameWidth && word(14) == FrameHeight &&
         tga[16] == 8 * FrameBytesPerPixel;
}

// Stored rows run bottom-up with bytes blue, green, red; RenderBuffer runs
// top-down with red, green, blue. One noise draw per byte, in stored order:
// all FrameBytes of them are drawn first, as one batch.
void TitleCardScene() {
  const TTitleValues v = TitleCardValues(TimeMs);
  TitleTextFade = v.TextFade;
  MakeCardBytes(CardBytes, v);
  RandomBytes(TitleNoiseLevels, Noise, FrameBytes);
  if (!TitleCardPictureFits(TitleCardPicture, TitleCardPictureSize)) {
    std::fill(RenderBuffer, RenderBuffer + FrameBytes, uint8_t{0});
    return;
  }
  const uint8_t* stored = TitleCardPicture + TgaPixelOffset;
  const uint8_t* noise = Noise;
  for (int r = 0; r < FrameHeight; ++r) {
    uint8_t* row = RenderBuffer + PixelOffset(0, FrameHeight - 1 - r);
    for (int i = 0; i < FrameStride; i += 3, stored += 3, noise += 3) {
      row[i + 2] = CardBytes.Of[stored[0]][noise[0]];
      row[i + 1] = CardBytes.Of[stored[1]][noise[1]];
      row[i + 0] = CardBytes.Of[stored[2]][noise[2]];
    }
  }
}
