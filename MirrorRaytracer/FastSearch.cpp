// The searches of FastSearch.h: the SIMD kernels (FastKernels.inc) compiled
// once each for SSE2, AVX2 and AVX-512, and each search handed to the
// kernels of the instruction set in use. The kernels and these entry points
// share one translation unit, so that the compiler sees them together.
#include "FastSearch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "../core/CpuFeatures.h"
#include "RayPaths.h"

// The kernels, once per instruction set.

namespace Sse2 {
typedef float VF __attribute__((vector_size(16)));
typedef int VI __attribute__((vector_size(16)));
#define LANES 4
#define LOAD(p) reinterpret_cast<VF>(_mm_loadu_ps(p))
#define SPLAT(x) reinterpret_cast<VF>(_mm_set1_ps(x))
#define SPLAT_INT(x) reinterpret_cast<VI>(_mm_set1_epi32(x))
#define SQRT(v) reinterpret_cast<VF>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)))
#define SIGNS(m) static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)))
#include "FastKernels.inc"
}  // namespace Sse2

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace Avx2 {
typedef float VF __attribute__((vector_size(32)));
typedef int VI __attribute__((vector_size(32)));
#define LANES 8
#define LOAD(p) reinterpret_cast<VF>(_mm256_loadu_ps(p))
#define SPLAT(x) reinterpret_cast<VF>(_mm256_set1_ps(x))
#define SPLAT_INT(x) reinterpret_cast<VI>(_mm256_set1_epi32(x))
#define SQRT(v) reinterpret_cast<VF>(_mm256_sqrt_ps(reinterpret_cast<__m256>(v)))
#define SIGNS(m) static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)))
#include "FastKernels.inc"
}  // namespace Avx2
#pragma GCC pop_options

// Sixteen lanes, one ray of a packet in each.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl,avx512dq,avx512bw")
namespace Avx512 {
typedef float VF __attribute__((vector_size(64)));
typedef int VI __attribute__((vector_size(64)));
#define LANES 16
#define LOAD(p) reinterpret_cast<VF>(_mm512_loadu_ps(p))
#define SPLAT(x) reinterpret_cast<VF>(_mm512_set1_ps(x))
#define SPLAT_INT(x) reinterpret_cast<VI>(_mm512_set1_epi32(x))
// The masked form with every lane set: the plain one leaves its unused
// source undefined, which GCC 12 warns of.
#define SQRT(v) \
  reinterpret_cast<VF>(_mm512_mask_sqrt_ps(reinterpret_cast<__m512>(v), 0xFFFF, reinterpret_cast<__m512>(v)))
#define SIGNS(m) static_cast<uint32_t>(_mm512_movepi32_mask(reinterpret_cast<__m512i>(m)))
#include "FastKernels.inc"
}  // namespace Avx512
#pragma GCC pop_options
#else
// Only x86 compilers emit AVX2 and AVX-512; elsewhere (WebAssembly, where
// the SSE2 kernels become 128-bit SIMD) those levels are never selected,
// since the processor checks say no.
namespace Avx2 = Sse2;
namespace Avx512 = Sse2;
#endif

// The kernels of the level in use.
#define PACKET_KERNEL(call) \
  (Level == TSimdLevel::Avx512 ? Avx512::call : Level == TSimdLevel::Avx2 ? Avx2::call : Sse2::call)

namespace {

TSimdLevel Level = ProcessorHasAvx512() ? TSimdLevel::Avx512
                   : ProcessorHasAvx2() ? TSimdLevel::Avx2
                                        : TSimdLevel::Sse2;

}  // namespace

TSimdLevel CurrentSimdLevel() { return Level; }

bool SelectSimdLevel(TSimdLevel level) {
  if (level == TSimdLevel::Avx2 && !ProcessorHasAvx2()) return false;
  if (level == TSimdLevel::Avx512 && !ProcessorHasAvx512()) return false;
  Level = level;
  return true;
}

void FindNearestHitsInPacket(const TFastScene& scene, const TRayPacket& packet, THit* hits, TRayPacket* reflected,
                             TRGB* skies) {
  PACKET_KERNEL(FindNearestHits(scene, packet, hits, nullptr, reflected, skies));
}

void FindNearestObjectsInPacket(const TFastScene& scene, const TRayPacket& packet, int32_t* keys,
                                TRayPacket& reflected, TRGB* skies) {
  PACKET_KERNEL(FindNearestHits(scene, packet, nullptr, keys, &reflected, skies));
}

void FindNearestHitsInTilePacket(const TFastScene& scene, const TTileObjects& tile, const TRayPacket& packet,
                                 THit* hits, TRayPacket* reflected, TRGB* skies) {
  PACKET_KERNEL(FindNearestHitsInTile(scene, tile, packet, hits, reflected, skies));
}

void CameraRayPacket(const TCameraBasis& basis, TVector3 position, const float* screenXs, float screenY,
                     TRayPacket& packet) {
  PACKET_KERNEL(CameraRays(basis, position, screenXs, screenY, packet));
}
