// Which loops the effect banks run.
#pragma once

// The AVX2 loops exist only where the compiler can emit x86 code; elsewhere
// (a WebAssembly build) the plain loops are all there is.
#if defined(__x86_64__) || defined(__i386__)
#define QS_AVX2_LOOPS 1
#else
#define QS_AVX2_LOOPS 0
#endif

// Whether the effects of both banks run their AVX2 loops: set at start-up when
// the processor has AVX2. The plain loops beside them run on any processor and
// give the same bytes; tests switch this off to compare the two.
extern bool EffectsUseAvx2;
