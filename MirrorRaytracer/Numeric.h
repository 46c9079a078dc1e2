// Rounding shared by the raytracer, the show and the effects.
#pragma once

#include <cmath>
#include <cstdint>

// Nearest integer, halves to the even neighbour (the default IEEE rounding
// mode, which the program never changes).
inline int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
inline int32_t RoundHalfEvenF(float v) { return static_cast<int32_t>(std::nearbyintf(v)); }
