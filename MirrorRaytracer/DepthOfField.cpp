// The depth-of-field passes: the plain one pixel by pixel, and the render
// workers' one from running sums of the traced rows.
#include "DepthOfField.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "../core/FrameImages.h"
#include "../core/Numeric.h"

namespace {

// Below this blur strength the depth-of-field pass is off.
constexpr float MinBlurStrength = 0.01f;
constexpr int MaxBlurRadius = 5;

// The depth-of-field pass reads from this copy and writes the image, so a
// blurred pixel never feeds another.
uint8_t BlurSource[FrameBytes];

// DiscHalfWidth[r][|dy|]: the largest dx with dx² + dy² ≤ r², so that row dy
// of the disc of radius r spans dx = −w .. w.
struct TDiscTable {
  int HalfWidth[MaxBlurRadius + 1][MaxBlurRadius + 1];
};

constexpr TDiscTable MakeDiscTable() {
  TDiscTable table{};
  for (int r = 0; r <= MaxBlurRadius; ++r)
    for (int dy = 0; dy <= r; ++dy) {
      int w = 0;
      while ((w + 1) * (w + 1) + dy * dy <= r * r) ++w;
      table.HalfWidth[r][dy] = w;
    }
  return table;
}

constexpr TDiscTable DiscTable = MakeDiscTable();

// Averages the source pixels inside the disc of radius r around (x, y) that
// lie inside the image, and writes the average to the image.
void BlurPixel(uint8_t* image, const uint8_t* source, int x, int y, int r) {
  int sumR = 0, sumG = 0, sumB = 0, count = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const int row = y + dy;
    if (row < 0 || row >= FrameHeight) continue;
    const int w = DiscTable.HalfWidth[r][std::abs(dy)];
    const int left = std::max(0, x - w), right = std::min(FrameWidth - 1, x + w);
    for (int column = left; column <= right; ++column) {
      const uint8_t* p = source + PixelOffset(column, row);
      sumR += p[0];
      sumG += p[1];
      sumB += p[2];
      ++count;
    }
  }
  // The centre always counts, so count > 0.
  const float inv = 1.0f / static_cast<float>(count);
  uint8_t* out = image + PixelOffset(x, y);
  out[0] = static_cast<uint8_t>(RoundHalfEven(sumR * static_cast<double>(inv)));
  out[1] = static_cast<uint8_t>(RoundHalfEven(sumG * static_cast<double>(inv)));
  out[2] = static_cast<uint8_t>(RoundHalfEven(sumB * static_cast<double>(inv)));
}

// Per row of the traced image, the running sums of each byte column from
// the left: RowSums[y·SumsStride + 4x + c] is the sum of channel c over
// pixels 0..x-1 (the fourth of each four stays 0), so that one vector holds
// a pixel's three.
constexpr int SumsStride = (FrameWidth + 1) * 4;
alignas(16) uint32_t RowSums[FrameHeight * SumsStride];

// Where the disc of radius r lies wholly inside the image, row k of it adds
// RowSums[p + To[k]] − RowSums[p + From[k]] (four at a time) for the pixel's
// own position p = y·SumsStride + 4x, and it holds Pixels pixels.
struct TDiscOffsets {
  int Rows;
  int Pixels;
  int To[2 * MaxBlurRadius + 1], From[2 * MaxBlurRadius + 1];
};

constexpr std::array<TDiscOffsets, MaxBlurRadius + 1> MakeDiscOffsets() {
  std::array<TDiscOffsets, MaxBlurRadius + 1> discs{};
  for (int r = 0; r <= MaxBlurRadius; ++r) {
    TDiscOffsets& disc = discs[static_cast<size_t>(r)];
    for (int dy = -r; dy <= r; ++dy) {
      const int w = DiscTable.HalfWidth[r][dy < 0 ? -dy : dy];
      disc.To[disc.Rows] = dy * SumsStride + (w + 1) * 4;
      disc.From[disc.Rows] = dy * SumsStride - w * 4;
      disc.Pixels += 2 * w + 1;
      ++disc.Rows;
    }
  }
  return discs;
}

constexpr std::array<TDiscOffsets, MaxBlurRadius + 1> DiscOffsets = MakeDiscOffsets();

// 1 / count as the plain pass forms it, for every count a disc can have.
constexpr int MaxDiscPixels = (2 * MaxBlurRadius + 1) * (2 * MaxBlurRadius + 1);
struct TInverseCounts {
  float Of[MaxDiscPixels + 1];
  TInverseCounts() {
    Of[0] = 0.0f;
    for (int n = 1; n <= MaxDiscPixels; ++n) Of[n] = 1.0f / static_cast<float>(n);
  }
};
const TInverseCounts InverseCounts;

// Four running sums from RowSums.
__m128i Sums(int offset) { return _mm_load_si128(reinterpret_cast<const __m128i*>(RowSums + offset)); }

// The sums over a disc of radius R wholly inside the image around position p
// of RowSums, its rows unrolled.
template <int R>
__m128i DiscSumInside(int p) {
  constexpr TDiscOffsets disc = DiscOffsets[R];
  __m128i sum = _mm_setzero_si128();
  [&]<size_t... K>(std::index_sequence<K...>) {
    ((sum = _mm_add_epi32(sum, _mm_sub_epi32(Sums(p + disc.To[K]), Sums(p + disc.From[K])))), ...);
  }(std::make_index_sequence<2 * R + 1>{});
  return sum;
}

// The channel sums over the disc of radius r around (x, y) and its pixel
// count, rows and columns outside the image left out.
__m128i DiscSum(int x, int y, int r, int& count) {
  __m128i sum = _mm_setzero_si128();
  const bool inside = x >= r && x < FrameWidth - r && y >= r && y < FrameHeight - r;
  if (inside) {
    const int p = y * SumsStride + x * 4;
    count = DiscOffsets[static_cast<size_t>(r)].Pixels;
    switch (r) {
      case 1: return DiscSumInside<1>(p);
      case 2: return DiscSumInside<2>(p);
      case 3: return DiscSumInside<3>(p);
      case 4: return DiscSumInside<4>(p);
      default: return DiscSumInside<5>(p);
    }
  }
  count = 0;
  const int first = std::max(0, y - r), last = std::min(FrameHeight - 1, y + r);
  for (int sourceRow = first; sourceRow <= last; ++sourceRow) {
    const int w = DiscTable.HalfWidth[r][std::abs(sourceRow - y)];
    const int left = std::max(0, x - w), right = std::min(FrameWidth - 1, x + w);
    const int row = sourceRow * SumsStride;
    sum = _mm_add_epi32(sum, _mm_sub_epi32(Sums(row + (right + 1) * 4), Sums(row + left * 4)));
    count += right - left + 1;
  }
  return sum;
}

}  // namespace

bool HasDepthOfField(const TCamera& camera) { return !(camera.BlurStrength < MinBlurStrength); }

int BlurRadius(float distance, const TCamera& camera) {
  const float d = std::fabs(distance - camera.FocusDistance);
  const float r = d * camera.BlurStrength;
  // Radii above 5 are cut to 5; testing before rounding keeps far distances
  // in integer range and gives the same radius.
  if (r > MaxBlurRadius) return MaxBlurRadius;
  const int rounded = RoundHalfEvenF(r);
  return rounded < 1 ? 0 : rounded;
}

void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera) {
  if (!HasDepthOfField(camera)) return;
  std::memcpy(BlurSource, Image, FrameBytes);
  for (int y = 0; y < FrameHeight; ++y) {
    for (int x = 0; x < FrameWidth; ++x) {
      const int r = BlurRadius(Depths[y * FrameWidth + x], camera);
      if (r >= 1) BlurPixel(Image, BlurSource, x, y, r);
    }
  }
}

void StoreRowSums(const uint8_t* image, int y) {
  const uint8_t* row = image + PixelOffset(0, y);
  uint32_t* sums = RowSums + y * SumsStride;
  uint32_t running[4] = {0, 0, 0, 0};
  std::memcpy(sums, running, sizeof running);
  for (int x = 0; x < FrameWidth; ++x) {
    for (int c = 0; c < 3; ++c) running[c] += row[x * 3 + c];
    std::memcpy(sums + (x + 1) * 4, running, sizeof running);
  }
}

// Every pixel whose blur radius is at least 1 becomes the average of the
// traced pixels of its disc inside the image. The sums are exact integers,
// so adding row by row gives what BlurPixel's pixel-by-pixel loop gives.
void BlurRowFromSums(uint8_t* image, const float* depths, const TCamera& camera, int y) {
  uint8_t* row = image + PixelOffset(0, y);
  const float* rowDepths = depths + y * FrameWidth;
  for (int x = 0; x < FrameWidth; ++x) {
    const int r = BlurRadius(rowDepths[x], camera);
    if (r < 1) continue;
    int count;
    alignas(16) int32_t channel[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(channel), DiscSum(x, y, r, count));
    const double inv = InverseCounts.Of[count];
    for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>(RoundHalfEven(channel[c] * inv));
  }
}
