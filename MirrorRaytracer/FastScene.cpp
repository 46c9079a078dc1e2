// Builds the frame's object groups: median cuts into runs of eight nearby
// objects, the lanes of each group, its box, and the padding of the boxes.
#include "FastScene.h"

#include <algorithm>
#include <cmath>

namespace {

float LongestAxisValue(TVector3 v, int axis) { return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z); }

// Reorders order[begin, end) so that every run of GroupLanes consecutive
// entries holds objects that lie close together: median cuts along the
// longest side of the centres' box, at multiples of GroupLanes.
void SortIntoGroups(std::vector<int32_t>& order, std::vector<float>& keys, const std::vector<TVector3>& centres,
                    int begin, int end) {
  const int count = end - begin;
  // Ranges that fit one group end the recursion. An empty range stops here too, before
  // centres[order[begin]] is read.
  if (count <= GroupLanes) return;
  TVector3 lo = centres[order[begin]], hi = lo;
  for (int i = begin + 1; i < end; ++i) {
    const TVector3 c = centres[order[i]];
    lo = MakeVector(std::min(lo.X, c.X), std::min(lo.Y, c.Y), std::min(lo.Z, c.Z));
    hi = MakeVector(std::max(hi.X, c.X), std::max(hi.Y, c.Y), std::max(hi.Z, c.Z));
  }
  const TVector3 size = VecSub(hi, lo);
  // Ties favour X, then Y: sizes (4, 4, 2) cut along X, and (1, 3, 3) along Y.
  const int axis = size.X >= size.Y && size.X >= size.Z ? 0 : (size.Y >= size.Z ? 1 : 2);
  // Keys are filed by object index, not by place in the order, so they stay right while
  // nth_element moves the entries. A recursive call rewrites only the keys of its own objects.
  for (int i = begin; i < end; ++i) keys[order[i]] = LongestAxisValue(centres[order[i]], axis);
  const int half = ((count / 2 + GroupLanes - 1) / GroupLanes) * GroupLanes;
  const int middle = begin + std::min(half, count - GroupLanes);
  // A full sort isn't needed: it is enough that nothing before middle has a larger key than
  // anything after it. The index breaks ties, so equal keys still have a strict order and the same
  // objects land on each side.
  std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                   [&keys](int32_t a, int32_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
  SortIntoGroups(order, keys, centres, begin, middle);
  SortIntoGroups(order, keys, centres, middle, end);
}

struct TBox {
  TVector3 Min, Max;
};

// The box starts inside out, so the first Include replaces both corners.
TBox EmptyBox() { return TBox{MakeVector(3e38f, 3e38f, 3e38f), MakeVector(-3e38f, -3e38f, -3e38f)}; }

// The extent is a half-size to either side of the centre. A zero extent adds a single point, which
// is how AddGroups merges a group's corners into the whole scene's box.
void Include(TBox& box, TVector3 centre, TVector3 extent) {
  box.Min = MakeVector(std::min(box.Min.X, centre.X - extent.X), std::min(box.Min.Y, centre.Y - extent.Y),
                       std::min(box.Min.Z, centre.Z - extent.Z));
  box.Max = MakeVector(std::max(box.Max.X, centre.X + extent.X), std::max(box.Max.Y, centre.Y + extent.Y),
                       std::max(box.Max.Z, centre.Z + extent.Z));
}

// The cube's world extent: half its edge times the row sums of |Rotation|,
// a little more for the rounding of the stored matrices.
TVector3 CubeExtent(const TCube& cube) {
  // The absolute value keeps the extent positive for a negative Size. For Size 2 turned 45° about
  // Z, the X row sums to 0.7071 + 0.7071 + 0, so the cube reaches about 1.414 along X instead of
  // 1.
  const float h = std::fabs(cube.Size * 0.5f) * 1.0001f;
  const auto& m = cube.Rotation.M;
  return MakeVector(h * (std::fabs(m[0][0]) + std::fabs(m[0][1]) + std::fabs(m[0][2])),
                    h * (std::fabs(m[1][0]) + std::fabs(m[1][1]) + std::fabs(m[1][2])),
                    h * (std::fabs(m[2][0]) + std::fabs(m[2][1]) + std::fabs(m[2][2])));
}

// The comparison is exact, so a matrix that is off by one rounding step counts as rotated.
bool IsIdentity(const TMatrix3& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (m.M[i][j] != (i == j ? 1.0f : 0.0f)) return false;
  return true;
}

float MaxComponent(TVector3 v) { return std::max(v.X, std::max(v.Y, v.Z)); }

// Build scratch: centres by object index of the kind being grouped.
std::vector<TVector3> Centres;

// The enabled indices of one kind, reordered into groups.
void GroupOrder(TFastScene& scene, int objectCount, const auto& objectAt) {
  // Order, Keys and Centres are shared scratch that the next kind overwrites, so AddGroups has to
  // use up the order of the spheres before the cubes are grouped.
  scene.Order.clear();
  Centres.resize(static_cast<size_t>(objectCount));
  scene.Keys.resize(static_cast<size_t>(objectCount));
  for (int i = 0; i < objectCount; ++i) {
    const auto& object = objectAt(i);
    // Disabled objects get a centre as well, because Centres is looked up by object index; they
    // are merely left out of Order and so never enter a group.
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
  // GroupCount runs over both kinds and matches the length of the box lists: box g belongs to
  // sphere group g, or past the sphere groups to cube group g − SphereGroups.size().
  ++scene.GroupCount;
}

template <typename TObject>
void FillLooks(std::vector<TPathLook>& looks, const std::vector<TObject>& objects) {
  looks.resize(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const TObject& o = objects[i];
    // A disabled object's entry is not written and may still hold an earlier look, since resize
    // keeps old elements. The groups refer to enabled objects only.
    if (!o.Enabled) continue;
    looks[i] = TPathLook{PackColour(o.Colour), o.Emissive ? PackColour(Glow(o.Colour, o.Emission)) : 0u,
                         o.Emissive ? 0 : 1};
  }
}

void FillSky(TFastScene& scene) {
  const uint8_t bottom[3] = {SkyBottomColour.R, SkyBottomColour.G, SkyBottomColour.B};
  const uint8_t top[3] = {SkyTopColour.R, SkyTopColour.G, SkyTopColour.B};
  for (int c = 0; c < 3; ++c) {
    scene.SkyBottom[c] = bottom[c];
    // The rise is signed, as a channel may be darker at the top than at the bottom.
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
  // The sphere through the corners has the squared radius 3·Half²; 3.15 leaves five percent of
  // slack. Half = 2 gives 12.6 where the exact value is 12.
  group.BoundSquared[lane] = 3.15f * group.Half[lane] * group.Half[lane];
  // Both matrices must be exactly the identity, and a cube without size is not marked.
  group.AxisAligned[lane] = IsIdentity(cube.InverseRotation) && IsIdentity(cube.Rotation) && group.Half[lane] != 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      group.Inverse[i][j][lane] = cube.InverseRotation.M[i][j];
      group.Rotation[i][j][lane] = cube.Rotation.M[i][j];
    }
  const TVector3 extent = CubeExtent(cube);
  // No corner lies farther away than √3 times the largest extent. This is tight for an unrotated
  // cube and too large for a rotated one, which only makes the padding wider.
  return TReach{extent, MaxComponent(extent) * 1.7321f};
}

// The enabled objects of one kind in groups, each group's box added to the
// scene's boxes and to `all`.
template <typename TGroup, typename TObject>
void AddGroups(TFastScene& scene, const std::vector<TObject>& objects, std::vector<TGroup>& groups, TBox& all,
               float& largestExtent) {
  GroupOrder(scene, static_cast<int>(objects.size()), [&objects](int i) -> const TObject& { return objects[i]; });
  for (size_t first = 0; first < scene.Order.size(); first += GroupLanes) {
    // The braces give the lanes beyond Count defined values; the splat passes copy every lane of a
    // short last group too.
    TGroup group{};
    TBox box = EmptyBox();
    // Only the last group can be short: 20 enabled objects give groups of 8, 8 and 4.
    group.Count = static_cast<int32_t>(std::min<size_t>(GroupLanes, scene.Order.size() - first));
    for (int lane = 0; lane < group.Count; ++lane) {
      const int32_t index = scene.Order[first + static_cast<size_t>(lane)];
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


// The runs of groups [first, last), GroupLanes groups to a run.
void AddRuns(TFastScene& scene, int first, int last) {
  for (int begin = first; begin < last; begin += GroupLanes) {
    const int end = std::min(last, begin + GroupLanes);
    for (int k = 0; k < 3; ++k) {
      float lo = scene.BoxMin[k][static_cast<size_t>(begin)], hi = scene.BoxMax[k][static_cast<size_t>(begin)];
      for (int g = begin + 1; g < end; ++g) {
        lo = std::min(lo, scene.BoxMin[k][static_cast<size_t>(g)]);
        hi = std::max(hi, scene.BoxMax[k][static_cast<size_t>(g)]);
      }
      scene.RunMin[k].push_back(lo);
      scene.RunMax[k].push_back(hi);
    }
    scene.RunFirst.push_back(begin);
    ++scene.RunCount;
  }
}

void BuildRuns(TFastScene& scene) {
  scene.RunCount = 0;
  scene.RunFirst.clear();
  for (int k = 0; k < 3; ++k) {
    scene.RunMin[k].clear();
    scene.RunMax[k].clear();
  }
  // With few groups there are no runs at all: RunCount stays 0 and RunFirst empty, without even
  // the closing entry.
  if (scene.GroupCount <= RunsFrom) return;
  const int sphereGroups = static_cast<int>(scene.SphereGroups.size());
  // Spheres and cubes are split separately so that no run mixes the two kinds.
  AddRuns(scene, 0, sphereGroups);
  AddRuns(scene, sphereGroups, scene.GroupCount);
  // The closing entry lets run r end at RunFirst[r + 1]. With 10 sphere and 9 cube groups, when
  // that is enough for runs, RunFirst is 0, 8, 10, 18, 19 and RunCount is 4.
  scene.RunFirst.push_back(scene.GroupCount);
}

void FillSphereSplats(TFastScene& scene) {
  scene.SphereSplats.resize(scene.SphereGroups.size());
  for (size_t g = 0; g < scene.SphereGroups.size(); ++g) {
    const TSphereGroup& group = scene.SphereGroups[g];
    TSphereSplats& splats = scene.SphereSplats[g];
    for (int lane = 0; lane < GroupLanes; ++lane) {
      const float values[4] = {group.X[lane], group.Y[lane], group.Z[lane], group.RadiusSquared[lane]};
      // Each value is repeated four times in a row, so one four-wide load yields it in every lane.
      for (int k = 0; k < 4; ++k)
        for (int copy = 0; copy < 4; ++copy) splats.V[lane][k][copy] = values[k];
    }
  }
}

void FillCubeSplats(TFastScene& scene) {
  scene.CubeSplats.resize(scene.CubeGroups.size());
  for (size_t g = 0; g < scene.CubeGroups.size(); ++g) {
    const TCubeGroup& group = scene.CubeGroups[g];
    TCubeSplats& splats = scene.CubeSplats[g];
    for (int lane = 0; lane < GroupLanes; ++lane) {
      // Five scalars come first, then the inverse rotation row by row: Inverse[1][2] lands at 5 +
      // 3 + 2 = 10.
      float values[14] = {group.X[lane], group.Y[lane], group.Z[lane], group.Half[lane], group.BoundSquared[lane]};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) values[5 + 3 * i + j] = group.Inverse[i][j][lane];
      for (int k = 0; k < 14; ++k)
        for (int copy = 0; copy < 4; ++copy) splats.V[lane][k][copy] = values[k];
    }
  }
}

// A cube counts as large when its bounding sphere's radius is at least an
// eighth of the scene box's diagonal.
void MarkLargeCubes(TFastScene& scene) {
  const TVector3 size = VecSub(scene.SceneMax, scene.SceneMin);
  const float diagonalSquared = size.X * size.X + size.Y * size.Y + size.Z * size.Z;
  scene.AlignedCubes = false;
  for (TCubeGroup& group : scene.CubeGroups)
    for (int lane = 0; lane < group.Count; ++lane) {
      // Comparing squares turns the eighth into 64. With a diagonal of 16, a Half of 2 gives 64 ·
      // 12.6 = 806 ≥ 256, which is large. Only a large, axis-aligned cube goes without the bound
      // test; the negated comparison keeps the test when a value is NaN.
      group.BoundTested[lane] = !group.AxisAligned[lane] || !(64.0f * group.BoundSquared[lane] >= diagonalSquared);
      scene.AlignedCubes = scene.AlignedCubes || group.AxisAligned[lane];
    }
}

}  // namespace

void BuildFastScene(TFastScene& scene, const TSphereArray& spheres, const TCubeArray& cubes) {
  // Only the addresses are kept, so both arrays must outlive the scene's use and stay where they
  // are.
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

  // Spheres must go first: BuildRuns takes the first SphereGroups.size() boxes to be theirs.
  AddGroups(scene, spheres, scene.SphereGroups, all, largestExtent);
  AddGroups(scene, cubes, scene.CubeGroups, all, largestExtent);
  BuildRuns(scene);

  // Without groups the box is still inside out at ±3e38, so zeros stand in for it.
  scene.SceneMin = scene.GroupCount ? all.Min : MakeVector(0, 0, 0);
  scene.SceneMax = scene.GroupCount ? all.Max : MakeVector(0, 0, 0);
  // The rounding of the box corners themselves is covered by a millionth of
  // the largest coordinate.
  const float largestCoordinate = std::max(LargestMagnitude(scene.SceneMin), LargestMagnitude(scene.SceneMax));
  // The last term keeps the padding above zero even for an empty scene, where the other two
  // vanish.
  scene.PaddingBase = BoxPadding * largestExtent + 1e-6f * largestCoordinate + 1e-30f;
  // This needs SceneMin and SceneMax from above, and the BoundSquared and AxisAligned values that
  // FillLane stored.
  MarkLargeCubes(scene);
  FillSphereSplats(scene);
  FillCubeSplats(scene);
  scene.BoxSplats.resize(static_cast<size_t>(scene.GroupCount));
  for (size_t g = 0; g < scene.BoxSplats.size(); ++g)
    for (int k = 0; k < 3; ++k)
      for (int copy = 0; copy < 4; ++copy) {
        // Slots 0 to 2 hold the lower corner and 3 to 5 the upper one.
        scene.BoxSplats[g].V[k][copy] = scene.BoxMin[k][g];
        scene.BoxSplats[g].V[3 + k][copy] = scene.BoxMax[k][g];
      }
  scene.CoversScene.assign(static_cast<size_t>(scene.GroupCount), 0);
  scene.SomeCoverScene = false;
  const float lo[3] = {scene.SceneMin.X, scene.SceneMin.Y, scene.SceneMin.Z};
  const float hi[3] = {scene.SceneMax.X, scene.SceneMax.Y, scene.SceneMax.Z};
  for (size_t g = 0; g < scene.CoversScene.size(); ++g) {
    bool covers = true;
    // The scene's box is the union of the group boxes, built from the same floats by min and max,
    // so a group covers it only by reaching all six sides exactly. A lone group always does.
    for (int k = 0; k < 3; ++k) covers = covers && scene.BoxMin[k][g] <= lo[k] && scene.BoxMax[k][g] >= hi[k];
    scene.CoversScene[g] = covers;
    scene.SomeCoverScene = scene.SomeCoverScene || covers;
  }
}
