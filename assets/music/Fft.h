// The discrete Fourier transform, radix 2, in place: for the music's meters
// and for the tools that line pictures up with the sound.
#pragma once

#include <complex>
#include <vector>

// a.size() must be a power of two. The inverse is not scaled.
void Fft(std::vector<std::complex<double>>& a, bool inverse = false);
