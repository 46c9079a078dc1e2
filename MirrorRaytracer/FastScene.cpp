#include "FastScene.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float LongestAxisValue(TVector3 v, int axis) { return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z); }

// Reorders order[begin, end) so that every run of GroupLanes consecutive
// entries holds objects that lie close together: median cuts along the
// longest side of the centres' box, at multiples of GroupLanes.
void SortIntoGroups(std::vector<int32_t>& order, std::vector<float>& keys, const std::vector<TVector3>& centres,
                    int begin, int end) {
  const int count = end - begin;
  if (count <= GroupLanes) return;
  TVector3 lo = centres[order[begin]], hi = lo;
  for (int i = begin + 1; i < end; ++i) {
    const TVector3 c = centres[order[i]];
    lo = MakeVector(std::min(lo.X, c.X), std::min(lo.Y, c.Y), std::min(lo.Z, c.Z));
    hi = MakeVector(std::max(hi.X, c.X), std::max(hi.Y, c.Y), std::max(hi.Z, c.Z));
  }
  const TVector3 size = VecSub(hi, lo);
  const int axis = size.X >= size.Y && size.X >= size.Z ? 0 : (size.Y >= size.Z ? 1 : 2);
  for (int i = begin; i < end; ++i) keys[order[i]] = LongestAxisValue(centres[order[i]], axis);
  const int half = ((count / 2 + GroupLanes - 1) / GroupLanes) * GroupLanes;
  const int middle = begin + std::min(half, count - GroupLanes);
  std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                   [&keys](int32_t a, int32_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
  SortIntoGroups(order, keys, centres, begin, middle);
  SortIntoGroups(order, keys, centres, middle, end);
}

struct TBox {
  TVector3 Min, Max;
};

TBox EmptyBox() { return TBox{MakeVector(3e38f, 3e38f, 3e38f), MakeVector(-3e38f, -3e38f, -3e38f)}; }

void Include(TBox& box, TVector3 centre, TVector3 extent) {
  box.Min = MakeVector(std::min(box.Min.X, centre.X - extent.X), std::min(box.Min.Y, centre.Y - extent.Y),
                       std::min(box.Min.Z, centre.Z - extent.Z));
  box.Max = MakeVector(std::max(box.Max.X, centre.X + extent.X), std::max(box.Max.Y, centre.Y + extent.Y),
                       std::max(box.Max.Z, centre.Z + extent.Z));
}

// The cube's world extent: half its edge times the row sums of |Rotation|,
// a little more for the rounding of the stored matrices.
TVector3 CubeExtent(const TCube& cube) {
  const float h = std::fabs(cube.Size * 0.5f) * 1.0001f;
  const auto& m = cube.Rotation.M;
  return MakeVector(h * (std::fabs(m[0][0]) + std::fabs(m[0][1]) + std::fabs(m[0][2])),
                    h * (std::fabs(m[1][0]) + std::fabs(m[1][1]) + std::fabs(m[1][2])),
                    h * (std::fabs(m[2][0]) + std::fabs(m[2][1]) + std::fabs(m[2][2])));
}

float MaxComponent(TVector3 v) { return std::max(v.X, std::max(v.Y, v.Z)); }
float MaxAbs(TVector3 v) { return std::max(std::fabs(v.X), std::max(std::fabs(v.Y), std::fabs(v.Z))); }

// Build scratch: centres by object index of the kind being grouped.
std::vector<TVector3> Centres;

// The enabled indices of one kind, reordered into groups.
void GroupOrder(TFastScene& scene, int objectCount, const auto& objectAt) {
  scene.Order.clear();
  Centres.resize(static_cast<size_t>(objectCount));
  scene.Keys.resize(static_cast<size_t>(objectCount));
  for (int i = 0; i < objectCount; ++i) {
    const auto& object = objectAt(i);
    Centres[static_cast<size_t>(i)] = object.Position;
    if (object.Enabled) scene.Order.push_back(i);
  }
  SortIntoGroups(scene.Order, scene.Keys, Centres, 0, static_cast<int>(scene.Order.size()));
}

void AddBox(TFastScene& scene, const TBox& box) {
  const float lo[3] = {box.Min.X, box.Min.Y, box.Min.Z}, hi[3] = {box.Max.X, box.Max.Y, box.Max.Z};
  for (int k = 0; k < 3; ++k) {
    scene.BoxMin[k].push_back(lo[k]);
    scene.BoxMax[k].push_back(hi[k]);
  }
  ++scene.GroupCount;
}

}  // namespace

void BuildFastScene(TFastScene& scene, const TSphereArray& spheres, const TCubeArray& cubes) {
  scene.Spheres = &spheres;
  scene.Cubes = &cubes;
  scene.SphereGroups.clear();
  scene.CubeGroups.clear();
  scene.GroupCount = 0;
  for (int k = 0; k < 3; ++k) {
    scene.BoxMin[k].clear();
    scene.BoxMax[k].clear();
  }
  TBox all = EmptyBox();
  float largestExtent = 0.0f;

  GroupOrder(scene, static_cast<int>(spheres.size()), [&spheres](int i) -> const TSphere& { return spheres[i]; });
  for (size_t first = 0; first < scene.Order.size(); first += GroupLanes) {
    TSphereGroup group{};
    TBox box = EmptyBox();
    group.Count = static_cast<int32_t>(std::min<size_t>(GroupLanes, scene.Order.size() - first));
    for (int lane = 0; lane < group.Count; ++lane) {
      const TSphere& sphere = spheres[scene.Order[first + lane]];
      group.X[lane] = sphere.Position.X;
      group.Y[lane] = sphere.Position.Y;
      group.Z[lane] = sphere.Position.Z;
      group.RadiusSquared[lane] = sphere.Radius * sphere.Radius;
      group.Index[lane] = scene.Order[first + lane];
      const float r = std::fabs(sphere.Radius);
      Include(box, sphere.Position, MakeVector(r, r, r));
      largestExtent = std::max(largestExtent, r);
    }
    for (int lane = group.Count; lane < GroupLanes; ++lane) {
      group.X[lane] = group.X[0], group.Y[lane] = group.Y[0], group.Z[lane] = group.Z[0];
      group.RadiusSquared[lane] = group.RadiusSquared[0];
      group.Index[lane] = group.Index[0];
    }
    scene.SphereGroups.push_back(group);
    AddBox(scene, box);
    Include(all, box.Min, MakeVector(0, 0, 0));
    Include(all, box.Max, MakeVector(0, 0, 0));
  }

  GroupOrder(scene, static_cast<int>(cubes.size()), [&cubes](int i) -> const TCube& { return cubes[i]; });
  for (size_t first = 0; first < scene.Order.size(); first += GroupLanes) {
    TCubeGroup group{};
    TBox box = EmptyBox();
    group.Count = static_cast<int32_t>(std::min<size_t>(GroupLanes, scene.Order.size() - first));
    for (int lane = 0; lane < group.Count; ++lane) {
      const TCube& cube = cubes[scene.Order[first + lane]];
      group.X[lane] = cube.Position.X;
      group.Y[lane] = cube.Position.Y;
      group.Z[lane] = cube.Position.Z;
      group.Half[lane] = cube.Size * 0.5f;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) group.Inverse[i][j][lane] = cube.InverseRotation.M[i][j];
      group.Index[lane] = scene.Order[first + lane];
      const TVector3 extent = CubeExtent(cube);
      Include(box, cube.Position, extent);
      largestExtent = std::max(largestExtent, MaxComponent(extent) * 1.7321f);
    }
    for (int lane = group.Count; lane < GroupLanes; ++lane) {
      group.X[lane] = group.X[0], group.Y[lane] = group.Y[0], group.Z[lane] = group.Z[0];
      group.Half[lane] = group.Half[0];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) group.Inverse[i][j][lane] = group.Inverse[i][j][0];
      group.Index[lane] = group.Index[0];
    }
    scene.CubeGroups.push_back(group);
    AddBox(scene, box);
    Include(all, box.Min, MakeVector(0, 0, 0));
    Include(all, box.Max, MakeVector(0, 0, 0));
  }

  for (int k = 0; k < 3; ++k)
    while (scene.BoxMin[k].size() % GroupLanes != 0) {
      scene.BoxMin[k].push_back(0.0f);
      scene.BoxMax[k].push_back(0.0f);
    }
  scene.SceneMin = scene.GroupCount ? all.Min : MakeVector(0, 0, 0);
  scene.SceneMax = scene.GroupCount ? all.Max : MakeVector(0, 0, 0);
  // The rounding of the box corners themselves is covered by a millionth of
  // the largest coordinate.
  const float largestCoordinate = std::max(MaxAbs(scene.SceneMin), MaxAbs(scene.SceneMax));
  scene.PaddingBase = BoxPadding * largestExtent + 1e-6f * largestCoordinate + 1e-30f;
}

namespace {

// TintChannel of every (base, light) pair, made from TintChannel itself.
struct TTintTable {
  uint8_t Of[256][256];
  TTintTable() {
    for (int base = 0; base < 256; ++base)
      for (int light = 0; light < 256; ++light)
        Of[base][light] = TintChannel(static_cast<uint8_t>(light), static_cast<uint8_t>(base));
  }
};
const TTintTable TintTable;

}  // namespace

void TraceRayFast(const TFastScene& scene, const TRay& cameraRay, float& Distance, TRGB& Colour) {
  TRGB mirrors[MaxTraceDepth];  // colours of the mirrors met, outermost first
  int mirrorCount = 0;
  TRGB light;
  TRay ray = cameraRay;
  float weight = 1.0f;
  Distance = SkyDistance;
  for (int depth = 0;; ++depth) {
    if (depth >= MaxTraceDepth || weight < MinTraceWeight) {
      light = MakeColour(0, 0, 0);
      break;
    }
    THit hit;
    if (!FindNearestHitFast(scene, ray, hit)) {
      light = SkyColour(ray.Direction);
      break;
    }
    if (depth == 0) Distance = hit.T;
    TRGB colour;
    bool emissive;
    float emission;
    if (hit.Kind == THitKind::Sphere) {
      const TSphere& s = (*scene.Spheres)[hit.Index];
      colour = s.Colour, emissive = s.Emissive, emission = s.Emission;
    } else {
      const TCube& c = (*scene.Cubes)[hit.Index];
      colour = c.Colour, emissive = c.Emissive, emission = c.Emission;
    }
    if (emissive) {
      light = Glow(colour, emission);
      break;
    }
    mirrors[mirrorCount++] = colour;
    ray = ReflectedRay(ray, hit, *scene.Spheres);
    weight *= ReflectionWeight;
  }
  while (mirrorCount > 0) {
    const TRGB base = mirrors[--mirrorCount];
    light = MakeColour(TintTable.Of[base.R][light.R], TintTable.Of[base.G][light.G], TintTable.Of[base.B][light.B]);
  }
  Colour = light;
}

// ---- The search, once per instruction set ----

namespace Sse2 {
typedef float VF __attribute__((vector_size(16)));
typedef int VI __attribute__((vector_size(16)));
#define LANES 4
#define LANE_INDEX (VI{0, 1, 2, 3})
#define LOAD(p) reinterpret_cast<VF>(_mm_loadu_ps(p))
#define SPLAT(x) reinterpret_cast<VF>(_mm_set1_ps(x))
#define SPLAT_INT(x) reinterpret_cast<VI>(_mm_set1_epi32(x))
#define SQRT(v) reinterpret_cast<VF>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)))
#define SIGNS(m) static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)))
#include "FastKernels.inc"
#undef LANES
#undef LANE_INDEX
#undef LOAD
#undef SPLAT
#undef SPLAT_INT
#undef SQRT
#undef SIGNS
}  // namespace Sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace Avx2 {
typedef float VF __attribute__((vector_size(32)));
typedef int VI __attribute__((vector_size(32)));
#define LANES 8
#define LANE_INDEX (VI{0, 1, 2, 3, 4, 5, 6, 7})
#define LOAD(p) reinterpret_cast<VF>(_mm256_loadu_ps(p))
#define SPLAT(x) reinterpret_cast<VF>(_mm256_set1_ps(x))
#define SPLAT_INT(x) reinterpret_cast<VI>(_mm256_set1_epi32(x))
#define SQRT(v) reinterpret_cast<VF>(_mm256_sqrt_ps(reinterpret_cast<__m256>(v)))
#define SIGNS(m) static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)))
#include "FastKernels.inc"
#undef LANES
#undef LANE_INDEX
#undef LOAD
#undef SPLAT
#undef SPLAT_INT
#undef SQRT
#undef SIGNS
}  // namespace Avx2
#pragma GCC pop_options

namespace {

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

TSimdLevel Level = HasAvx2() ? TSimdLevel::Avx2 : TSimdLevel::Sse2;

}  // namespace

TSimdLevel CurrentSimdLevel() { return Level; }

bool SelectSimdLevel(TSimdLevel level) {
  if (level == TSimdLevel::Avx2 && !HasAvx2()) return false;
  Level = level;
  return true;
}

bool FindNearestHitFast(const TFastScene& scene, const TRay& ray, THit& hit) {
  return Level == TSimdLevel::Avx2 ? Avx2::FindNearestHit(scene, ray, hit) : Sse2::FindNearestHit(scene, ray, hit);
}
