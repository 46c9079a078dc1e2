#include "FastScene.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "../core/CpuFeatures.h"
#include "../core/Numeric.h"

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

bool IsIdentity(const TMatrix3& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (m.M[i][j] != (i == j ? 1.0f : 0.0f)) return false;
  return true;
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

template <typename TObject>
void FillLooks(std::vector<TSurfaceLook>& looks, const std::vector<TObject>& objects) {
  looks.resize(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const TObject& o = objects[i];
    if (!o.Enabled) continue;
    looks[i] = TSurfaceLook{o.Colour, o.Emissive, o.Emissive ? Glow(o.Colour, o.Emission) : o.Colour};
  }
}

void FillSky(TFastScene& scene) {
  const uint8_t bottom[3] = {SkyBottomColour.R, SkyBottomColour.G, SkyBottomColour.B};
  const uint8_t top[3] = {SkyTopColour.R, SkyTopColour.G, SkyTopColour.B};
  for (int c = 0; c < 3; ++c) {
    scene.SkyBottom[c] = bottom[c];
    scene.SkyRise[c] = static_cast<int>(top[c]) - static_cast<int>(bottom[c]);
  }
}

// How far an object reaches from its position along each axis, and the
// largest distance from its position to any of its points.
struct TReach {
  TVector3 Extent;
  float Largest;
};

// Fills one lane of a group with the object; returns its reach.
TReach FillLane(TSphereGroup& group, int lane, const TSphere& sphere) {
  group.X[lane] = sphere.Position.X;
  group.Y[lane] = sphere.Position.Y;
  group.Z[lane] = sphere.Position.Z;
  group.RadiusSquared[lane] = sphere.Radius * sphere.Radius;
  const float r = std::fabs(sphere.Radius);
  return TReach{MakeVector(r, r, r), r};
}

TReach FillLane(TCubeGroup& group, int lane, const TCube& cube) {
  group.X[lane] = cube.Position.X;
  group.Y[lane] = cube.Position.Y;
  group.Z[lane] = cube.Position.Z;
  group.Half[lane] = cube.Size * 0.5f;
  group.BoundSquared[lane] = 3.15f * group.Half[lane] * group.Half[lane];
  group.AxisAligned[lane] = IsIdentity(cube.InverseRotation) && group.Half[lane] != 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      group.Inverse[i][j][lane] = cube.InverseRotation.M[i][j];
      group.Rotation[i][j][lane] = cube.Rotation.M[i][j];
    }
  const TVector3 extent = CubeExtent(cube);
  return TReach{extent, MaxComponent(extent) * 1.7321f};
}

// The enabled objects of one kind in groups, each group's box added to the
// scene's boxes and to `all`. Lanes past a group's Count repeat its first
// object.
template <typename TGroup, typename TObject>
void AddGroups(TFastScene& scene, const std::vector<TObject>& objects, std::vector<TGroup>& groups, TBox& all,
               float& largestExtent) {
  GroupOrder(scene, static_cast<int>(objects.size()), [&objects](int i) -> const TObject& { return objects[i]; });
  for (size_t first = 0; first < scene.Order.size(); first += GroupLanes) {
    TGroup group{};
    TBox box = EmptyBox();
    group.Count = static_cast<int32_t>(std::min<size_t>(GroupLanes, scene.Order.size() - first));
    for (int lane = 0; lane < GroupLanes; ++lane) {
      const int32_t index = scene.Order[first + static_cast<size_t>(lane < group.Count ? lane : 0)];
      const TObject& object = objects[static_cast<size_t>(index)];
      const TReach reach = FillLane(group, lane, object);
      group.Index[lane] = index;
      Include(box, object.Position, reach.Extent);
      largestExtent = std::max(largestExtent, reach.Largest);
    }
    groups.push_back(group);
    AddBox(scene, box);
    Include(all, box.Min, MakeVector(0, 0, 0));
    Include(all, box.Max, MakeVector(0, 0, 0));
  }
}

}  // namespace

void BuildFastScene(TFastScene& scene, const TSphereArray& spheres, const TCubeArray& cubes) {
  scene.Spheres = &spheres;
  scene.Cubes = &cubes;
  FillLooks(scene.SphereLooks, spheres);
  FillLooks(scene.CubeLooks, cubes);
  FillSky(scene);
  scene.SphereGroups.clear();
  scene.CubeGroups.clear();
  scene.GroupCount = 0;
  for (int k = 0; k < 3; ++k) {
    scene.BoxMin[k].clear();
    scene.BoxMax[k].clear();
  }
  TBox all = EmptyBox();
  float largestExtent = 0.0f;

  AddGroups(scene, spheres, scene.SphereGroups, all, largestExtent);
  AddGroups(scene, cubes, scene.CubeGroups, all, largestExtent);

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

// ---- Camera rays ----

namespace {

double Dot(TVector3 a, TVector3 b) {
  return static_cast<double>(a.X) * b.X + static_cast<double>(a.Y) * b.Y + static_cast<double>(a.Z) * b.Z;
}

// Far looser than the rounding of the normalised camera axes.
constexpr double AxisTolerance = 1e-5;
// Angular slack for the rounding of camera axes and ray directions.
constexpr double DirectionSlack = 1e-5;

bool IsOrthonormal(const TCameraBasis& b) {
  const TVector3 axes[3] = {b.Forward, b.Right, b.Upward};
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      const double d = Dot(axes[i], axes[j]);
      if (!(std::fabs(d - (i == j ? 1.0 : 0.0)) < AxisTolerance)) return false;
    }
  return true;
}

// The s for which the plane u = s·z of camera coordinates cuts the sphere of
// radius r around (u, z); z > r.
void PlaneInterval(double u, double z, double r, double& lo, double& hi) {
  const double a = z * z - r * r;
  const double root = r * std::sqrt(u * u + a);
  lo = (u * z - root) / a;
  hi = (u * z + root) / a;
}

// Columns with ScreenXs in [lo, hi] and a column either side, inside the picture.
void ColumnRange(const TCameraScreen& screen, double lo, double hi, int16_t& first, int16_t& last) {
  const float* xs = screen.ScreenXs;
  const int w = screen.Width;
  const int begin = static_cast<int>(std::lower_bound(xs, xs + w, lo, [](float x, double v) { return x < v; }) - xs);
  const int end = static_cast<int>(std::upper_bound(xs, xs + w, hi, [](double v, float x) { return v < x; }) - xs);
  first = static_cast<int16_t>(std::max(begin - 1, 0));
  last = static_cast<int16_t>(std::min(end, w - 1));
}

// Rows with ScreenYs (decreasing) in [lo, hi] and a row either side.
void RowRange(const TCameraScreen& screen, double lo, double hi, int16_t& first, int16_t& last) {
  const float* ys = screen.ScreenYs;
  const int h = screen.Height;
  const int begin = static_cast<int>(std::lower_bound(ys, ys + h, hi, [](float y, double v) { return y > v; }) - ys);
  const int end = static_cast<int>(std::upper_bound(ys, ys + h, lo, [](double v, float y) { return v > y; }) - ys);
  first = static_cast<int16_t>(std::max(begin - 1, 0));
  last = static_cast<int16_t>(std::min(end, h - 1));
}

// The rectangle and near distance of an object inside the sphere (centre,
// radius); false when no camera ray can meet it.
bool CullSphere(const TCameraScreen& screen, bool cull, TVector3 centre, double radius, TCameraCull& out) {
  const TVector3 o = screen.Position;
  const double vx = static_cast<double>(centre.X) - o.X, vy = static_cast<double>(centre.Y) - o.Y,
               vz = static_cast<double>(centre.Z) - o.Z;
  const double distance = std::sqrt(vx * vx + vy * vy + vz * vz);
  const double coordinates = std::max(MaxAbs(centre), MaxAbs(o));
  const double r = radius + BoxPadding * std::max(distance, radius) + DirectionSlack * (distance + radius) +
                   1e-6 * coordinates + 1e-30;
  const double near = (distance - r) * (1.0 - DirectionSlack);
  out.Near = near > 0.0 ? static_cast<float>(near) : 0.0f;
  out.Rect = TScreenRect{0, static_cast<int16_t>(screen.Width - 1), 0, static_cast<int16_t>(screen.Height - 1)};
  if (!std::isfinite(r) || !std::isfinite(distance)) {
    out.Near = 0.0f;
    return true;
  }
  if (!cull) return true;
  const TCameraBasis& b = screen.Basis;
  const double z = vx * b.Forward.X + vy * b.Forward.Y + vz * b.Forward.Z;
  const double x = vx * b.Right.X + vy * b.Right.Y + vz * b.Right.Z;
  const double y = vx * b.Upward.X + vy * b.Upward.Y + vz * b.Upward.Z;
  if (z < -r) return false;  // wholly behind the camera
  if (z <= r) return true;   // reaches the camera's plane
  double lo, hi;
  PlaneInterval(x, z, r, lo, hi);
  ColumnRange(screen, lo, hi, out.Rect.X0, out.Rect.X1);
  PlaneInterval(y, z, r, lo, hi);
  RowRange(screen, lo, hi, out.Rect.Y0, out.Rect.Y1);
  return out.Rect.X0 <= out.Rect.X1 && out.Rect.Y0 <= out.Rect.Y1;
}

bool ByNear(const TCameraCull& a, const TCameraCull& b) { return a.Near < b.Near || (a.Near == b.Near && a.Index < b.Index); }

bool Covers(const TScreenRect& r, int x0, int x1, int y0, int y1) {
  return r.X0 <= x1 && r.X1 >= x0 && r.Y0 <= y1 && r.Y1 >= y0;
}

}  // namespace

void CullForCamera(TCameraObjects& objects, const TFastScene& scene, const TCameraScreen& screen) {
  objects.Spheres.clear();
  objects.Cubes.clear();
  const TCameraBasis& b = screen.Basis;
  const bool cull = IsOrthonormal(b) && b.HalfAngleTangent > 0.0f && std::isfinite(b.HalfAngleTangent) &&
                    std::isfinite(MaxAbs(screen.Position));
  const TSphereArray& spheres = *scene.Spheres;
  const TCubeArray& cubes = *scene.Cubes;
  for (size_t i = 0; i < spheres.size(); ++i) {
    if (!spheres[i].Enabled) continue;
    TCameraCull c;
    c.Index = static_cast<int32_t>(i);
    const TSphere& sphere = spheres[i];
    if (!CullSphere(screen, cull, sphere.Position, std::fabs(static_cast<double>(sphere.Radius)), c)) continue;
    const TVector3 oc = VecSub(screen.Position, sphere.Position);
    c.Oc[0] = oc.X, c.Oc[1] = oc.Y, c.Oc[2] = oc.Z;
    c.C = ((oc.X * oc.X + oc.Y * oc.Y) + oc.Z * oc.Z) - sphere.Radius * sphere.Radius;
    objects.Spheres.push_back(c);
  }
  for (size_t i = 0; i < cubes.size(); ++i) {
    if (!cubes[i].Enabled) continue;
    TCameraCull c;
    c.Index = static_cast<int32_t>(i);
    // Half the diagonal, a little more for the rounding of the stored matrices.
    const double radius = std::fabs(static_cast<double>(cubes[i].Size) * 0.5) * 1.7320509 * 1.0001;
    const TCube& cube = cubes[i];
    if (!CullSphere(screen, cull, cube.Position, radius, c)) continue;
    const float h = cube.Size * 0.5f;
    const TVector3 p = VecSub(screen.Position, cube.Position);
    const auto& m = cube.InverseRotation.M;
    for (int k = 0; k < 3; ++k) {
      const float l = (m[k][0] * p.X + m[k][1] * p.Y) + m[k][2] * p.Z;
      c.Lower[k] = -h - l;
      c.Upper[k] = h - l;
      c.Outside[k] = l < -h || l > h ? -1 : 0;
      c.Local[k] = l;
    }
    objects.Cubes.push_back(c);
  }
  std::sort(objects.Spheres.begin(), objects.Spheres.end(), ByNear);
  std::sort(objects.Cubes.begin(), objects.Cubes.end(), ByNear);
}

void GatherTileObjects(TTileObjects& tile, const TFastScene& scene, const TCameraObjects& from, int x0, int x1,
                       int y0, int y1) {
  tile.SphereGroups.clear();
  tile.CubeGroups.clear();
  tile.SphereNear.clear();
  tile.CubeNear.clear();
  tile.Count = 0;
  int lane = GroupLanes;
  for (const TCameraCull& c : from.Spheres) {
    if (!Covers(c.Rect, x0, x1, y0, y1)) continue;
    if (lane == GroupLanes) {
      tile.SphereGroups.emplace_back();
      tile.SphereNear.push_back(c.Near);
      lane = 0;
    }
    TCameraSphereGroup& g = tile.SphereGroups.back();
    g.Ocx[lane] = c.Oc[0];
    g.Ocy[lane] = c.Oc[1];
    g.Ocz[lane] = c.Oc[2];
    g.C[lane] = c.C;
    const TVector3 centre = (*scene.Spheres)[c.Index].Position;
    g.X[lane] = centre.X, g.Y[lane] = centre.Y, g.Z[lane] = centre.Z;
    g.Index[lane] = c.Index;
    g.Count = ++lane;
    ++tile.Count;
  }
  if (!tile.SphereGroups.empty()) {
    TCameraSphereGroup& g = tile.SphereGroups.back();
    for (int k = g.Count; k < GroupLanes; ++k) {
      g.Ocx[k] = g.Ocx[0], g.Ocy[k] = g.Ocy[0], g.Ocz[k] = g.Ocz[0];
      g.C[k] = g.C[0];
      g.X[k] = g.X[0], g.Y[k] = g.Y[0], g.Z[k] = g.Z[0];
      g.Index[k] = g.Index[0];
    }
  }
  const TCubeArray& cubes = *scene.Cubes;
  lane = GroupLanes;
  for (const TCameraCull& c : from.Cubes) {
    if (!Covers(c.Rect, x0, x1, y0, y1)) continue;
    if (lane == GroupLanes) {
      tile.CubeGroups.emplace_back();
      tile.CubeNear.push_back(c.Near);
      lane = 0;
    }
    TCameraCubeGroup& g = tile.CubeGroups.back();
    const TCube& cube = cubes[c.Index];
    for (int i = 0; i < 3; ++i) {
      g.Lower[i][lane] = c.Lower[i];
      g.Upper[i][lane] = c.Upper[i];
      g.Outside[i][lane] = c.Outside[i];
      g.Local[i][lane] = c.Local[i];
      for (int j = 0; j < 3; ++j) {
        g.Inverse[i][j][lane] = cube.InverseRotation.M[i][j];
        g.Rotation[i][j][lane] = cube.Rotation.M[i][j];
      }
    }
    g.Index[lane] = c.Index;
    g.Count = ++lane;
    ++tile.Count;
  }
  if (!tile.CubeGroups.empty()) {
    TCameraCubeGroup& g = tile.CubeGroups.back();
    for (int k = g.Count; k < GroupLanes; ++k) {
      for (int i = 0; i < 3; ++i) {
        g.Lower[i][k] = g.Lower[i][0];
        g.Upper[i][k] = g.Upper[i][0];
        g.Outside[i][k] = g.Outside[i][0];
        g.Local[i][k] = g.Local[i][0];
        for (int j = 0; j < 3; ++j) {
          g.Inverse[i][j][k] = g.Inverse[i][j][0];
          g.Rotation[i][j][k] = g.Rotation[i][j][0];
        }
      }
      g.Index[k] = g.Index[0];
    }
  }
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

TRGB SceneSkyColour(const TFastScene& scene, TVector3 direction) {
  const double f = 0.5f * direction.Y + 0.5f;
  const auto channel = [&scene, f](int c) {
    return static_cast<uint8_t>(RoundHalfEven(scene.SkyBottom[c] + scene.SkyRise[c] * f));
  };
  return MakeColour(channel(0), channel(1), channel(2));
}

bool PathMeetsMirror(const TFastScene& scene, TPath& path, bool found, const THit& hit, TRGB sky) {
  if (!found) {
    path.Light = sky;
    return false;
  }
  const TSurfaceLook& look =
      hit.Kind == THitKind::Sphere ? scene.SphereLooks[static_cast<size_t>(hit.Index)] : scene.CubeLooks[static_cast<size_t>(hit.Index)];
  if (look.Emissive) {
    path.Light = look.Glow;
    return false;
  }
  path.Mirrors[path.MirrorCount++] = look.Colour;
  return true;
}

bool ContinuePath(const TFastScene& scene, TPath& path, TRay& ray, bool found, const THit& hit) {
  if (!PathMeetsMirror(scene, path, found, hit, found ? TRGB{} : SceneSkyColour(scene, ray.Direction))) return false;
  ray = ReflectedRay(ray, hit, *scene.Spheres);
  return true;
}

void WritePathColour(const TPath& path, uint8_t* pixel) {
  // The three channels as separate bytes: packing them into a TRGB between
  // the steps would only cost stores and reloads.
  uint8_t r = path.Light.R, g = path.Light.G, b = path.Light.B;
  for (int i = path.MirrorCount - 1; i >= 0; --i) {
    const TRGB base = path.Mirrors[i];
    r = TintTable.Of[base.R][r];
    g = TintTable.Of[base.G][g];
    b = TintTable.Of[base.B][b];
  }
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
}

TRGB PathColour(const TPath& path) {
  uint8_t pixel[3];
  WritePathColour(path, pixel);
  return MakeColour(pixel[0], pixel[1], pixel[2]);
}

void TraceRayFast(const TFastScene& scene, const TRay& cameraRay, float& Distance, TRGB& Colour) {
  TPath path{};
  TRay ray = cameraRay;
  float weight = 1.0f;
  Distance = SkyDistance;
  for (int depth = 0;; ++depth) {
    if (PathCutOff(depth, weight)) {
      path.Light = MakeColour(0, 0, 0);
      break;
    }
    THit hit;
    const bool found = FindNearestHitFast(scene, ray, hit);
    if (depth == 0 && found) Distance = hit.T;
    if (!ContinuePath(scene, path, ray, found, hit)) break;
    weight *= ReflectionWeight;
  }
  Colour = PathColour(path);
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

TSimdLevel Level = ProcessorHasAvx2() ? TSimdLevel::Avx2 : TSimdLevel::Sse2;

}  // namespace

TSimdLevel CurrentSimdLevel() { return Level; }

bool SelectSimdLevel(TSimdLevel level) {
  if (level == TSimdLevel::Avx2 && !ProcessorHasAvx2()) return false;
  Level = level;
  return true;
}

bool FindNearestHitFast(const TFastScene& scene, const TRay& ray, THit& hit) {
  return Level == TSimdLevel::Avx2 ? Avx2::FindNearestHit(scene, ray, hit) : Sse2::FindNearestHit(scene, ray, hit);
}

bool FindNearestHitInTile(const TFastScene& scene, const TTileObjects& tile, const TRay& ray, THit& hit) {
  return Level == TSimdLevel::Avx2 ? Avx2::FindNearestHitInTile(scene, tile, ray, hit)
                                   : Sse2::FindNearestHitInTile(scene, tile, ray, hit);
}

void StoreRay(TRayPacket& packet, int i, const TRay& ray) {
  packet.Ox[i] = ray.Origin.X, packet.Oy[i] = ray.Origin.Y, packet.Oz[i] = ray.Origin.Z;
  packet.Dx[i] = ray.Direction.X, packet.Dy[i] = ray.Direction.Y, packet.Dz[i] = ray.Direction.Z;
}

namespace {

// Whether the objects' indices fit the packet lanes, beside their kind.
bool PacketsFit(const TFastScene& scene) {
  return scene.Spheres->size() < PacketIndexLimit && scene.Cubes->size() < PacketIndexLimit;
}

// The packet's rays searched one by one with `search` (hit found or not),
// for arrays too large for the lanes.
template <typename TSearch>
void SearchRayByRay(const TFastScene& scene, const TRayPacket& packet, THit* hits, TRayPacket* reflected,
                    TRGB* skies, TSearch search) {
  for (int i = 0; i < packet.Count; ++i) {
    const TRay ray{MakeVector(packet.Ox[i], packet.Oy[i], packet.Oz[i]),
                   MakeVector(packet.Dx[i], packet.Dy[i], packet.Dz[i])};
    const bool found = search(ray, hits[i]);
    if (skies) skies[i] = SceneSkyColour(scene, ray.Direction);
    if (found && reflected) StoreRay(*reflected, i, ReflectedRay(ray, hits[i], *scene.Spheres));
  }
}

}  // namespace

void FindNearestHitsInPacket(const TFastScene& scene, const TRayPacket& packet, THit* hits, TRayPacket* reflected,
                             TRGB* skies) {
  if (!PacketsFit(scene)) {
    SearchRayByRay(scene, packet, hits, reflected, skies,
                   [&scene](const TRay& ray, THit& hit) { return FindNearestHitFast(scene, ray, hit); });
  } else if (Level == TSimdLevel::Avx2) {
    Avx2::FindNearestHits(scene, packet, hits, reflected, skies);
  } else {
    Sse2::FindNearestHits(scene, packet, hits, reflected, skies);
  }
}

void FindNearestHitsInTilePacket(const TFastScene& scene, const TTileObjects& tile, const TRayPacket& packet,
                                 THit* hits, TRayPacket* reflected, TRGB* skies) {
  if (!PacketsFit(scene)) {
    SearchRayByRay(scene, packet, hits, reflected, skies, [&scene, &tile](const TRay& ray, THit& hit) {
      return FindNearestHitInTile(scene, tile, ray, hit);
    });
  } else if (Level == TSimdLevel::Avx2) {
    Avx2::FindNearestHitsInTile(scene, tile, packet, hits, reflected, skies);
  } else {
    Sse2::FindNearestHitsInTile(scene, tile, packet, hits, reflected, skies);
  }
}

void CameraRayPacket(const TCameraBasis& basis, TVector3 position, const float* screenXs, float screenY,
                     TRayPacket& packet) {
  if (Level == TSimdLevel::Avx2)
    Avx2::CameraRays(basis, position, screenXs, screenY, packet);
  else
    Sse2::CameraRays(basis, position, screenXs, screenY, packet);
}
