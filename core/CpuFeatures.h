// What the processor offers beyond the x86-64 baseline (SSE2), asked once.
#pragma once

// True when the processor runs AVX2 instructions. The fast paths of the
// raytracer and the effect banks choose their loops by it.
bool ProcessorHasAvx2();

// True when the processor runs the AVX-512 instructions of the raytracer's
// sixteen-lane searches (the foundation, 256-bit forms, doubleword and byte
// operations) and the system saves their registers.
bool ProcessorHasAvx512();
