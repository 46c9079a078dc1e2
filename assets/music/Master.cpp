#include "Master.h"

#include <cmath>

#include "DspMath.h"
#include "Loudness.h"
#include "Timing.h"

namespace {

// The title card's fade: full level until FadeStartFrame, a raised-cosine
// fall to silence at FadeEndFrame, silence after.
void FadeOut(TStereoBuffer& mix) {
  const int64_t frames = static_cast<int64_t>(mix.Left.size());
  for (int64_t i = FadeStartFrame; i < frames; ++i) {
    double g = 0;
    if (i < FadeEndFrame)
      g = 0.5 + 0.5 * CosTurns(0.5 * static_cast<double>(i - FadeStartFrame) / (FadeEndFrame - FadeStartFrame));
    mix.Left[static_cast<size_t>(i)] *= static_cast<float>(g);
    mix.Right[static_cast<size_t>(i)] *= static_cast<float>(g);
  }
}

void Scale(const TStereoBuffer& mix, double gain, TStereoBuffer& out) {
  const float g = static_cast<float>(gain);
  for (size_t i = 0; i < mix.Left.size(); ++i) {
    out.Left[i] = g * mix.Left[i];
    out.Right[i] = g * mix.Right[i];
  }
}

}  // namespace

TMastering MasterTrack(TStereoBuffer& mix) {
  FadeOut(mix);
  // The limiter takes a little loudness away, so the gain is found by a few
  // rounds of measuring and correcting.
  TMastering result{TargetLufs - IntegratedLoudness(mix.Left, mix.Right), 0};
  double& gainDb = result.GainDb;
  TStereoBuffer limited = MakeStereoBuffer(static_cast<int64_t>(mix.Left.size()));
  for (int round = 0; round < 4; ++round) {
    Scale(mix, DbToGain(gainDb), limited);
    result.LimiterReductionDb = LimitPeaks(limited, static_cast<float>(DbToGain(CeilingDbTp)));
    const double miss = TargetLufs - IntegratedLoudness(limited.Left, limited.Right);
    if (miss < 0.02 && miss > -0.02) break;
    gainDb += miss;
  }
  mix = std::move(limited);
  return result;
}

std::vector<int16_t> ToPcm16(const TStereoBuffer& mix) {
  std::vector<int16_t> pcm(2 * mix.Left.size());
  auto convert = [](float v) {
    double s = std::floor(static_cast<double>(v) * 32767 + 0.5);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    return static_cast<int16_t>(s);
  };
  for (size_t i = 0; i < mix.Left.size(); ++i) {
    pcm[2 * i] = convert(mix.Left[i]);
    pcm[2 * i + 1] = convert(mix.Right[i]);
  }
  return pcm;
}
