// Which loops the effect banks run.
#pragma once

// The SSE2 loops exist wherever the compiler takes SSE2 intrinsics: every
// x86 build (the 32-bit one with -msse2), and the browser build, which turns
// them into WebAssembly SIMD. The AVX2 loops exist only where the compiler
// can emit x86 code, and share pieces with the SSE2 ones. Elsewhere the
// plain loops are all there is.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define QS_AVX2_LOOPS 1
#else
#define QS_AVX2_LOOPS 0
#endif
#if defined(__SSE2__)
#define QS_SSE2_LOOPS 1
#else
#define QS_SSE2_LOOPS 0
#endif

// The widest loops the effects may run: set at start-up from the processor
// (AVX2 where it has it, else SSE2). An effect without a loop of the chosen
// width, or whose amounts its lanes cannot hold, runs the next narrower one.
// Every form gives the bytes of the plain loops; tests and the benchmarks
// switch between them to compare the forms.
enum class TEffectLoops { Plain, Sse2, Avx2 };
extern TEffectLoops EffectLoops;

inline bool EffectsRunAvx2() { return QS_AVX2_LOOPS && EffectLoops == TEffectLoops::Avx2; }
inline bool EffectsRunSse2() { return QS_SSE2_LOOPS && EffectLoops != TEffectLoops::Plain; }

// The name of a level for the benchmarks' lines: "plain", "SSE2", "AVX2".
const char* EffectLoopsName(TEffectLoops loops);
