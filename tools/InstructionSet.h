// The --simd option of the offline tools: runs the raytracer's searches and
// the effect loops on the instruction set asked for, so that the levels can
// be measured and checked against each other on one machine.
#pragma once

#include <string>
#include <string_view>

#include "../effects/EffectPaths.h"
#include "../MirrorRaytracer/FastSearch.h"

// True for the names the option takes.
inline bool IsInstructionSetName(std::string_view simd) {
  return simd == "sse2" || simd == "avx2" || simd == "avx512";
}

// Selects the level named simd (empty: keep the processor's best); false
// with the reason in error when the processor lacks it. The effect loops
// have no AVX-512 form and take AVX2 for it.
inline bool SelectInstructionSet(std::string_view simd, std::string& error) {
  if (simd.empty()) return true;
  const TSimdLevel level = simd == "avx512" ? TSimdLevel::Avx512 : simd == "avx2" ? TSimdLevel::Avx2 : TSimdLevel::Sse2;
  if (!SelectSimdLevel(level)) {
    error = "this processor has no " + std::string(simd);
    return false;
  }
  EffectLoops = level == TSimdLevel::Sse2 ? TEffectLoops::Sse2 : TEffectLoops::Avx2;
  return true;
}
