/*
 * Chooses the effect loops once, during static initialisation: AVX2 only when compiled in and
 * reported by the processor, else SSE2, else plain.
 */
#include "EffectPaths.h"

#include "../core/CpuFeatures.h"

namespace {

TEffectLoops WidestLoops() {
  if (QS_AVX2_LOOPS && ProcessorHasAvx2()) return TEffectLoops::Avx2;
  return QS_SSE2_LOOPS ? TEffectLoops::Sse2 : TEffectLoops::Plain;
}

}  // namespace

TEffectLoops EffectLoops = WidestLoops();

const char* EffectLoopsName(TEffectLoops loops) {
  switch (loops) {
    case TEffectLoops::Avx2: return "AVX2";
    case TEffectLoops::Sse2: return "SSE2";
    default: return "plain";
  }
}
