// Culls the objects for the frame's camera (a screen rectangle and a near
// distance each) and gathers the candidates of a tile or a band from them.
#include "CameraTiles.h"

#include <algorithm>
#include <cmath>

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
  const double coordinates = std::max(LargestMagnitude(centre), LargestMagnitude(o));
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
                    std::isfinite(LargestMagnitude(screen.Position));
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

namespace {

// Lane `lane` of a tile's group holds the object c.
inline void FillLane(TCameraSphereGroup& g, int lane, const TCameraCull& c, const TFastScene& scene) {
  g.Ocx[lane] = c.Oc[0];
  g.Ocy[lane] = c.Oc[1];
  g.Ocz[lane] = c.Oc[2];
  g.C[lane] = c.C;
  const TVector3 centre = (*scene.Spheres)[c.Index].Position;
  g.X[lane] = centre.X, g.Y[lane] = centre.Y, g.Z[lane] = centre.Z;
  g.Index[lane] = c.Index;
}

inline void FillLane(TCameraCubeGroup& g, int lane, const TCameraCull& c, const TFastScene& scene) {
  const TCube& cube = (*scene.Cubes)[c.Index];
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
}

// The objects of `from` that cover the tile, in groups of GroupLanes in
// their order, each group's first Near beside it. Returns the number of
// objects.
template <typename TGroup>
int GatherGroups(std::vector<TGroup>& groups, std::vector<float>& nears, const std::vector<TCameraCull>& from,
                 const TFastScene& scene, int x0, int x1, int y0, int y1) {
  groups.clear();
  nears.clear();
  int count = 0;
  int lane = GroupLanes;
  for (const TCameraCull& c : from) {
    if (!Covers(c.Rect, x0, x1, y0, y1)) continue;
    if (lane == GroupLanes) {
      groups.emplace_back();
      nears.push_back(c.Near);
      lane = 0;
    }
    FillLane(groups.back(), lane, c, scene);
    groups.back().Count = ++lane;
    ++count;
  }
  return count;
}

}  // namespace

void GatherTileObjects(TTileObjects& tile, const TFastScene& scene, const TCameraObjects& from, int x0, int x1,
                       int y0, int y1) {
  tile.Count = GatherGroups(tile.SphereGroups, tile.SphereNear, from.Spheres, scene, x0, x1, y0, y1) +
               GatherGroups(tile.CubeGroups, tile.CubeNear, from.Cubes, scene, x0, x1, y0, y1);
}

void SelectBandObjects(TCameraObjects& band, const TCameraObjects& all, int y0, int y1) {
  band.Spheres.clear();
  band.Cubes.clear();
  for (const TCameraCull& c : all.Spheres)
    if (c.Rect.Y0 <= y1 && c.Rect.Y1 >= y0) band.Spheres.push_back(c);
  for (const TCameraCull& c : all.Cubes)
    if (c.Rect.Y0 <= y1 && c.Rect.Y1 >= y0) band.Cubes.push_back(c);
}
