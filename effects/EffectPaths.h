// Which loops the effect banks run.
#pragma once

// Whether the effects of both banks run their AVX2 loops: set at start-up when
// the processor has AVX2. The plain loops beside them run on any x86-64 and
// give the same bytes; tests switch this off to compare the two.
extern bool EffectsUseAvx2;
