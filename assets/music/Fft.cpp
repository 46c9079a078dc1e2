/*
 * Sorts the input into bit-reversed order, then combines transforms of length 2, 4 and so on up to
 * n in place, with roots from a per-thread table.
 */
#include "Fft.h"

#include <cmath>
#include <utility>

namespace {

using TComplex = std::complex<double>;

// exp(-2 pi i k / n) for k < n / 2, kept per thread for the last size asked
// for.
const std::vector<TComplex>& ForwardRoots(size_t n) {
  thread_local std::vector<TComplex> roots;
  if (roots.size() != n / 2) {
    roots.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k) roots[k] = std::polar(1.0, -2.0 * M_PI * static_cast<double>(k) / n);
  }
  return roots;
}

}  // namespace

void Fft(std::vector<TComplex>& a, bool inverse) {
  const size_t n = a.size();
  // j is i with its bits reversed, counted up from the top bit: for n = 8 it runs 4, 2, 6, 1, 5,
  // 3, 7. Testing i < j swaps a pair once, not back again.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  const std::vector<TComplex>& roots = ForwardRoots(n);
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t stride = n / len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k) {
        const TComplex root = inverse ? std::conj(roots[k * stride]) : roots[k * stride];
        const TComplex u = a[i + k];
        const TComplex v = a[i + k + len / 2] * root;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}
