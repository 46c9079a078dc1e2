// What the processor offers beyond the x86-64 baseline (SSE2), asked once.
#pragma once

// True when the processor runs AVX2 instructions. The fast paths of the
// raytracer and the effect banks choose their loops by it.
bool ProcessorHasAvx2();
