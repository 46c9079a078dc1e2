// The fast searches against the reference: random scenes and rays chosen to
// hit the hard cases (exact ties between copies of one object and between a
// sphere and a cube, grazing rays, rays starting inside objects or exactly on
// their surfaces, rays along the axes, huge and tiny objects), searched as
// the renderer searches them (reflected rays in packets, camera rays in
// packets against their tile's candidates), with every instruction set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "MirrorRaytracer/FastSearch.h"
#include "MirrorRaytracer/FrameJob.h"
#include "MirrorRaytracer/RayPaths.h"

namespace {

// Whether ray i of both packets is the same, bit for bit.
bool SameRay(const TRayPacket& a, const TRayPacket& b, int i) {
  const float got[6] = {a.Ox[i], a.Oy[i], a.Oz[i], a.Dx[i], a.Dy[i], a.Dz[i]};
  const float want[6] = {b.Ox[i], b.Oy[i], b.Oz[i], b.Dx[i], b.Dy[i], b.Dz[i]};
  return std::memcmp(got, want, sizeof want) == 0;
}

class FastSceneTest : public testing::TestWithParam<TSimdLevel> {
 protected:
  void SetUp() override {
    Saved = CurrentSimdLevel();
    if (!SelectSimdLevel(GetParam())) GTEST_SKIP() << "the processor lacks this instruction set";
    SetSkyColours(40, 60, 200, 250, 240, 230);
  }
  void TearDown() override {
    SelectSimdLevel(Saved);
    SetSkyColours(180, 210, 245, 255, 255, 255);
  }

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(Engine); }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Engine); }
  TRGB AnyColour() {
    return MakeColour(static_cast<uint8_t>(Pick(256)), static_cast<uint8_t>(Pick(256)), static_cast<uint8_t>(Pick(256)));
  }
  TVector3 Point(float extent) { return MakeVector(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)); }
  TVector3 Direction() {
    // Now and then exactly along an axis or in an axis plane.
    TVector3 d = Point(1.0f);
    if (Pick(8) == 0) d = MakeVector(0, 0, 0), (Pick(3) == 0 ? d.X : Pick(2) ? d.Y : d.Z) = Pick(2) ? 1.0f : -1.0f;
    if (Pick(8) == 0) d.Y = 0.0f;
    return Pick(10) == 0 ? VecScale(d, 3.0f) : VecNormalize(d);  // a few directions not of unit length
  }

  // Spheres and cubes of every size, some glowing, some disabled, copies of
  // earlier objects at the same place, and spheres exactly inscribed in cubes
  // (so that a sphere and a cube meet an axis ray at the same distance).
  void BuildRandomScene(int objects) {
    Spheres.clear();
    Cubes.clear();
    for (int i = 0; i < objects; ++i) {
      const float size = std::pow(10.0f, Uniform(-2.5f, 1.5f)) * (Pick(40) == 0 ? 100.0f : 1.0f);
      const TVector3 p = Point(12.0f);
      switch (Pick(6)) {
        case 0:
          if (!Spheres.empty()) {
            Spheres.push_back(Spheres[Pick(static_cast<int>(Spheres.size()))]);
            Spheres.back().Colour = AnyColour();
            break;
          }
          [[fallthrough]];
        case 1:
        case 2:
          AddSphere(Spheres, p, size, AnyColour());
          break;
        case 3:
          if (!Cubes.empty()) {
            Cubes.push_back(Cubes[Pick(static_cast<int>(Cubes.size()))]);
            break;
          }
          [[fallthrough]];
        case 4:
          AddCube(Cubes, p, size, AnyColour(), Uniform(0, 360), Uniform(0, 360), Uniform(0, 360));
          break;
        default:
          AddSphere(Spheres, p, size, AnyColour());
          AddCube(Cubes, p, 2.0f * size, AnyColour(), 0, 0, 0);
          break;
      }
    }
    for (TSphere& s : Spheres) {
      s.Enabled = Pick(10) != 0;
      if (Pick(5) == 0) s.Emissive = true, s.Emission = Uniform(0.2f, 3.0f);
    }
    for (TCube& c : Cubes) {
      c.Enabled = Pick(10) != 0;
      if (Pick(5) == 0) c.Emissive = true, c.Emission = Uniform(0.2f, 3.0f);
    }
  }

  // A ray of one of the hard kinds.
  TRay HardRay() {
    const int kind = Pick(7);
    if (kind == 0 && !Spheres.empty()) {  // grazing a sphere: aimed at its rim
      const TSphere& s = Spheres[Pick(static_cast<int>(Spheres.size()))];
      const TVector3 o = VecAdd(s.Position, Point(30.0f));
      const TVector3 toCentre = VecSub(s.Position, o);
      const TVector3 side = VecNormalize(VecCross(toCentre, Point(1.0f)));
      const TVector3 rim = VecAdd(s.Position, VecScale(side, s.Radius * Uniform(0.999f, 1.001f)));
      return TRay{o, VecNormalize(VecSub(rim, o))};
    }
    if (kind == 1 && !Spheres.empty()) {  // from inside a sphere
      const TSphere& s = Spheres[Pick(static_cast<int>(Spheres.size()))];
      return TRay{VecAdd(s.Position, VecScale(Point(1.0f), s.Radius * 0.5f)), Direction()};
    }
    if (kind == 2 && !Cubes.empty()) {  // from inside a cube, or from its centre along an axis
      const TCube& c = Cubes[Pick(static_cast<int>(Cubes.size()))];
      return TRay{Pick(2) ? c.Position : VecAdd(c.Position, VecScale(Point(1.0f), c.Size * 0.4f)), Direction()};
    }
    if (kind == 3) {  // starting exactly on a surface: the hit point of another ray
      const TRay probe{Point(25.0f), Direction()};
      THit hit;
      if (FindNearestHit(probe, Spheres, Cubes, hit))
        return TRay{VecAdd(probe.Origin, VecScale(probe.Direction, hit.T)), Direction()};
    }
    if (kind == 4 && !Cubes.empty()) {  // along an axis through a cube's centre, from outside
      const TCube& c = Cubes[Pick(static_cast<int>(Cubes.size()))];
      const TVector3 d = Pick(2) ? MakeVector(0, 0, 1) : MakeVector(1, 0, 0);
      return TRay{VecSub(c.Position, VecScale(d, 40.0f)), d};
    }
    if (kind == 5 && !Cubes.empty()) {  // at or just beside a corner of a turned cube
      const TCube& c = Cubes[Pick(static_cast<int>(Cubes.size()))];
      const float h = c.Size * 0.5f * Uniform(0.999f, 1.001f);
      const TVector3 local = MakeVector(Pick(2) ? h : -h, Pick(2) ? h : -h, Pick(2) ? h : -h);
      const auto& m = c.Rotation.M;
      const TVector3 corner = VecAdd(c.Position, MakeVector(m[0][0] * local.X + m[0][1] * local.Y + m[0][2] * local.Z,
                                                            m[1][0] * local.X + m[1][1] * local.Y + m[1][2] * local.Z,
                                                            m[2][0] * local.X + m[2][1] * local.Y + m[2][2] * local.Z));
      const TVector3 o = VecAdd(corner, Point(Pick(2) ? 30.0f : c.Size));
      return TRay{o, VecNormalize(VecSub(corner, o))};
    }
    return TRay{Point(30.0f), Direction()};
  }

  // Searches rays [0, count) as one packet, with FindNearestHitsInPacket and
  // FindNearestObjectsInPacket, and checks each ray against the reference:
  // its hit (kind, index, the distance and a cube's normal bit for bit), its
  // object key, the ray its mirror sends on, and the sky of a ray that meets
  // nothing. Returns the number of rays that hit something.
  int CheckPacket(const TFastScene& scene, const TRay* rays, int count) {
    TRayPacket packet{};
    packet.Count = count;
    for (int i = 0; i < count; ++i) StoreRay(packet, i, rays[i]);
    THit actual[PacketRays];
    TRayPacket reflected{};
    TRGB skies[PacketRays];
    FindNearestHitsInPacket(scene, packet, actual, &reflected, skies);
    int32_t keys[PacketRays];
    TRayPacket keyReflected{};
    TRGB keySkies[PacketRays];
    FindNearestObjectsInPacket(scene, packet, keys, keyReflected, keySkies);
    int hits = 0;
    for (int i = 0; i < count; ++i) {
      THit expected;
      const bool hit = FindNearestHit(rays[i], Spheres, Cubes, expected);
      EXPECT_EQ(actual[i].Kind, expected.Kind) << "ray " << i << " of " << count;
      const int32_t key = !hit ? NoObjectKey
                               : ObjectKey(expected.Kind == THitKind::Sphere ? SphereKind : CubeKind, expected.Index);
      EXPECT_EQ(keys[i], key) << "ray " << i << " of " << count;
      if (HasFailure()) return hits;
      if (!hit) {
        const TRGB sky = SkyColour(rays[i].Direction);
        EXPECT_EQ(std::memcmp(&skies[i], &sky, sizeof sky), 0) << "sky of ray " << i;
        EXPECT_EQ(std::memcmp(&keySkies[i], &sky, sizeof sky), 0) << "sky of ray " << i;
        if (HasFailure()) return hits;
        continue;
      }
      ++hits;
      EXPECT_EQ(actual[i].Index, expected.Index) << "ray " << i << " of " << count;
      EXPECT_EQ(std::memcmp(&actual[i].T, &expected.T, sizeof(float)), 0) << actual[i].T << " vs " << expected.T;
      if (expected.Kind == THitKind::Cube) {
        EXPECT_EQ(std::memcmp(&actual[i].Normal, &expected.Normal, sizeof(TVector3)), 0) << "ray " << i;
      }
      TRayPacket want{};
      StoreRay(want, i, ReflectedRay(rays[i], expected, Spheres));
      EXPECT_TRUE(SameRay(reflected, want, i)) << "reflection of ray " << i << " of " << count;
      EXPECT_TRUE(SameRay(keyReflected, want, i)) << "reflection of ray " << i << " of " << count;
      if (HasFailure()) return hits;
    }
    return hits;
  }

  // Checks n hard rays against the reference in the current scene, searched
  // in packets of every size from 1 to PacketRays in turn; returns the number
  // of rays that hit something.
  int CheckRays(int n) {
    TFastScene scene;
    BuildFastScene(scene, Spheres, Cubes);
    int hits = 0;
    for (int first = 0, size = 1; first < n; first += size, size = size % PacketRays + 1) {
      const int count = std::min(size, n - first);
      TRay rays[PacketRays];
      for (int i = 0; i < count; ++i) rays[i] = HardRay();
      hits += CheckPacket(scene, rays, count);
      if (HasFailure()) {
        ADD_FAILURE() << "rays " << first << " to " << first + count - 1;
        return hits;
      }
    }
    return hits;
  }

  std::mt19937 Engine{20261215};
  TSphereArray Spheres;
  TCubeArray Cubes;
  TSimdLevel Saved = TSimdLevel::Sse2;
};

TEST_P(FastSceneTest, AgreesWithTheReferenceInRandomScenes) {
  int hits = 0;
  for (int objects : {0, 1, 3, 9, 17, 40, 120, 300}) {
    for (int round = 0; round < 3; ++round) {
      BuildRandomScene(objects);
      hits += CheckRays(250);
      if (HasFailure()) FAIL() << objects << " objects, round " << round;
    }
  }
  EXPECT_GT(hits, 2000);  // most rays meet something, so the comparison has teeth
}

// More groups than one pass over the boxes takes.
TEST_P(FastSceneTest, AgreesWithTheReferenceInALargeScene) {
  BuildRandomScene(2500);
  EXPECT_GT(CheckRays(300), 150);
}

// Rays that start just inside a face plane of a small axis-aligned cube and
// run almost along it, inside a large cube that holds them all. Below
// ParallelLimit a direction counts as parallel to the slab, which the ray
// then never leaves, so it meets the small cube; just above it the ray
// leaves the slab at once and goes on to the large cube's far wall. Each ray
// alone, and in packets where the other lanes run plainly across the slabs.
TEST_P(FastSceneTest, NearlyParallelRaysMeetAlignedCubesAsInTheReference) {
  AddCube(Cubes, MakeVector(0, 0, 0), 0.02f, MakeColour(1, 2, 3), 0, 0, 0);
  AddCube(Cubes, MakeVector(0, 0, 0), 100.0f, MakeColour(4, 5, 6), 0, 0, 0);
  TFastScene scene;
  BuildFastScene(scene, Spheres, Cubes);
  const float inside = std::nextafter(0.01f, 0.0f);
  struct TCase {
    float Dx;
    int Index;  // the cube the ray meets first
  };
  for (const TCase& c : {TCase{9e-9f, 0}, TCase{-9e-9f, 0}, TCase{2e-8f, 1}, TCase{-2e-8f, 0}, TCase{0.0f, 0}}) {
    const TRay ray{MakeVector(inside, 0, -1), MakeVector(c.Dx, 0, 1)};
    THit expected;
    ASSERT_TRUE(FindNearestHit(ray, Spheres, Cubes, expected)) << c.Dx;
    ASSERT_EQ(expected.Index, c.Index) << c.Dx;
    TRay rays[PacketRays];
    for (int i = 0; i < PacketRays; ++i)
      rays[i] = i % 3 == 0 ? ray : TRay{MakeVector(0.003f * i, 0.004f, -2), VecNormalize(MakeVector(0.01f, 0.02f, 1))};
    for (int count : {1, 5, PacketRays}) EXPECT_EQ(CheckPacket(scene, rays, count), count) << c.Dx << ", " << count;
  }
}

// The same for a turned cube: a ray whose direction, turned into the cube's
// frame as the cube test turns it, lies just below ParallelLimit across one
// slab, starting just inside that slab, far from the cube. The slab then
// bounds nothing, and the ray meets the cube; had the slab been crossed,
// the ray would have left it long before reaching the cube.
TEST_P(FastSceneTest, NearlyParallelRaysMeetTurnedCubesAsInTheReference) {
  AddCube(Cubes, MakeVector(0, 0, 0), 2.0f, MakeColour(1, 2, 3), 0.0f, 30.0f, 0.0f);
  TFastScene scene;
  BuildFastScene(scene, Spheres, Cubes);
  const TMatrix3& in = Cubes[0].InverseRotation;
  const TMatrix3& out = Cubes[0].Rotation;
  const auto turn = [](const TMatrix3& m, TVector3 v) {
    return MakeVector(m.M[0][0] * v.X + m.M[0][1] * v.Y + m.M[0][2] * v.Z,
                      m.M[1][0] * v.X + m.M[1][1] * v.Y + m.M[1][2] * v.Z,
                      m.M[2][0] * v.X + m.M[2][1] * v.Y + m.M[2][2] * v.Z);
  };
  // Short directions (whose turned parts round finely enough) turned from
  // (e, 0, 0.01) until one comes back, in the cube's frame, with an x
  // between 0 and ParallelLimit.
  TRay ray{};
  bool found = false;
  for (int i = 1; i < 2000 && !found; ++i) {
    const TVector3 d = turn(out, MakeVector(1e-11f * static_cast<float>(i), 0, 0.01f));
    const float localX = turn(in, d).X;
    if (!(localX > 0.0f && localX < ParallelLimit)) continue;
    for (float inside = 0.99999f; inside < 1.0f && !found; inside = std::nextafter(inside, 1.0f)) {
      const TVector3 o = turn(out, MakeVector(inside, 0, -100));
      const float l = turn(in, o).X;
      if (l < 1.0f && l > 1.0f - 1000.0f * localX) ray = TRay{o, d}, found = true;
    }
  }
  ASSERT_TRUE(found);
  THit expected;
  ASSERT_TRUE(FindNearestHit(ray, Spheres, Cubes, expected));
  ASSERT_GT(expected.T, 90.0f);
  TRay rays[PacketRays];
  for (int i = 0; i < PacketRays; ++i)
    rays[i] = i % 3 == 0 ? ray : TRay{MakeVector(0.02f * i, 0.01f, -5), VecNormalize(MakeVector(0.01f, 0.02f, 1))};
  for (int count : {1, 5, PacketRays}) EXPECT_EQ(CheckPacket(scene, rays, count), count) << count;
}

// The camera's candidates for the whole picture, gathered as one tile.
TTileObjects WholePictureTile(const TFastScene& scene, const TCamera& camera, const TCameraBasis& basis) {
  float xs[FrameWidth], ys[FrameHeight];
  for (int x = 0; x < FrameWidth; ++x) xs[x] = ScreenX(basis, x);
  for (int y = 0; y < FrameHeight; ++y) ys[y] = ScreenY(basis, y);
  TCameraObjects all;
  CullForCamera(all, scene, TCameraScreen{camera.Position, basis, xs, ys, FrameWidth, FrameHeight});
  TTileObjects tile;
  GatherTileObjects(tile, scene, all, 0, FrameWidth - 1, 0, FrameHeight - 1);
  return tile;
}

// Camera rays from just inside a face plane of a small cube, some of them
// nearly parallel to it: the lanes below ParallelLimit meet the small cube,
// those above it leave its slab at once and meet the large cube around it.
TEST_P(FastSceneTest, NearlyParallelCameraRaysMeetCubesAsInTheReference) {
  AddCube(Cubes, MakeVector(0, 0, 0), 0.02f, MakeColour(1, 2, 3), 0, 0, 0);
  AddCube(Cubes, MakeVector(0, 0, 0), 100.0f, MakeColour(4, 5, 6), 0, 0, 0);
  const float inside = std::nextafter(0.01f, 0.0f);
  const TCamera camera{MakeVector(inside, 0, -1), MakeVector(inside, 0, 0), MakeVector(0, 1, 0), 60.0f, 5.0f, 0.0f};
  const TCameraBasis basis = CameraBasis(camera);
  TFastScene scene;
  BuildFastScene(scene, Spheres, Cubes);
  const TTileObjects tile = WholePictureTile(scene, camera, basis);
  const float across[] = {9e-9f, -9e-9f, 2e-8f, -2e-8f, 0.0f, 1e-3f, -1e-3f, 0.3f};
  float screenXs[PacketRays];
  for (int i = 0; i < PacketRays; ++i) screenXs[i] = across[i % 8] * (i < 8 ? 1.0f : -1.0f);
  TRayPacket packet{};
  CameraRayPacket(basis, camera.Position, screenXs, 0.0f, packet);
  THit hits[PacketRays];
  TRayPacket reflected{};
  FindNearestHitsInTilePacket(scene, tile, packet, hits, &reflected);
  int small = 0, large = 0;
  for (int i = 0; i < PacketRays; ++i) {
    const TRay ray{MakeVector(packet.Ox[i], packet.Oy[i], packet.Oz[i]),
                   MakeVector(packet.Dx[i], packet.Dy[i], packet.Dz[i])};
    THit expected;
    ASSERT_TRUE(FindNearestHit(ray, Spheres, Cubes, expected)) << "lane " << i;
    (expected.Index == 0 ? small : large) += 1;
    EXPECT_EQ(hits[i].Kind, expected.Kind) << "lane " << i;
    EXPECT_EQ(hits[i].Index, expected.Index) << "lane " << i;
    EXPECT_EQ(std::memcmp(&hits[i].T, &expected.T, sizeof(float)), 0) << "lane " << i;
    EXPECT_EQ(std::memcmp(&hits[i].Normal, &expected.Normal, sizeof(TVector3)), 0) << "lane " << i;
    TRayPacket want{};
    StoreRay(want, i, ReflectedRay(ray, expected, Spheres));
    EXPECT_TRUE(SameRay(reflected, want, i)) << "lane " << i;
  }
  EXPECT_GT(small, 0);
  EXPECT_GT(large, 0);
}

// A sphere inscribed in a cube, and two copies of each: the ray along the
// axis meets all four at exactly T = 4. The enabled sphere with the lower
// index wins; with every sphere disabled, the cube with the lower index. The
// same in every lane of packets of several sizes, in the search for object
// keys, and as a camera ray against the candidates of the picture.
TEST_P(FastSceneTest, TiesGoToTheSphereAndTheLowerIndex) {
  for (int i = 0; i < 2; ++i) AddCube(Cubes, MakeVector(0, 0, 0), 2, MakeColour(1, 2, 3), 0, 0, 0);
  for (int i = 0; i < 3; ++i) AddSphere(Spheres, MakeVector(0, 0, 0), 1, MakeColour(4, 5, 6));
  Spheres[0].Enabled = false;
  const TRay ray{MakeVector(0, 0, -5), MakeVector(0, 0, 1)};
  const TCamera camera{ray.Origin, MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60.0f, 5.0f, 0.0f};
  const TCameraBasis basis = CameraBasis(camera);
  struct TCase {
    bool SpheresOn;
    THitKind Kind;
    int Index;
  };
  for (const TCase& c : {TCase{true, THitKind::Sphere, 1}, TCase{false, THitKind::Cube, 0}}) {
    if (!c.SpheresOn)
      for (TSphere& s : Spheres) s.Enabled = false;
    THit expected;
    ASSERT_TRUE(FindNearestHit(ray, Spheres, Cubes, expected));
    ASSERT_EQ(expected.Kind, c.Kind);
    ASSERT_EQ(expected.Index, c.Index);
    ASSERT_EQ(expected.T, 4.0f);
    TFastScene scene;
    BuildFastScene(scene, Spheres, Cubes);
    const TRay rays[PacketRays] = {ray, ray, ray, ray, ray, ray, ray, ray, ray, ray, ray, ray, ray, ray, ray, ray};
    for (int count : {1, 5, PacketRays}) {
      EXPECT_EQ(CheckPacket(scene, rays, count), count) << count << " rays";
    }

    // The whole picture as one tile, and a packet of axis rays through the
    // screen's centre.
    const TTileObjects tile = WholePictureTile(scene, camera, basis);
    const float centre[PacketRays] = {};
    TRayPacket packet{};
    CameraRayPacket(basis, camera.Position, centre, 0.0f, packet);
    TRayPacket axis{};
    for (int i = 0; i < PacketRays; ++i) {
      StoreRay(axis, i, ray);
      ASSERT_TRUE(SameRay(packet, axis, i)) << "camera ray " << i << " runs along the axis";
    }
    THit hits[PacketRays];
    TRayPacket reflected{};
    FindNearestHitsInTilePacket(scene, tile, packet, hits, &reflected);
    TRayPacket want{};
    for (int i = 0; i < PacketRays; ++i) {
      EXPECT_EQ(hits[i].Kind, c.Kind) << "lane " << i;
      EXPECT_EQ(hits[i].Index, c.Index) << "lane " << i;
      EXPECT_EQ(hits[i].T, 4.0f) << "lane " << i;
      if (c.Kind == THitKind::Cube) {
        EXPECT_EQ(std::memcmp(&hits[i].Normal, &expected.Normal, sizeof(TVector3)), 0) << "lane " << i;
      }
      StoreRay(want, i, ReflectedRay(ray, expected, Spheres));
      EXPECT_TRUE(SameRay(reflected, want, i)) << "lane " << i;
    }
  }
}

// Packets of every size, of unrelated hard rays and of rays fanning out from
// one point (as the reflections of neighbouring pixels do), against the
// reference ray by ray: the hits, the rays their mirrors send on and the
// sky each ray sees; and the same packets searched for object keys only.
TEST_P(FastSceneTest, PacketsAgreeWithTheReference) {
  int hits = 0;
  for (int objects : {0, 1, 9, 40, 300, 2500}) {
    for (int round = 0; round < 3; ++round) {
      BuildRandomScene(objects);
      TFastScene scene;
      BuildFastScene(scene, Spheres, Cubes);
      for (int p = 0; p < (objects > 300 ? 20 : 60); ++p) {
        const int count = 1 + Pick(PacketRays);
        const TRay centre = HardRay();
        const bool fan = Pick(2) == 0;
        TRay rays[PacketRays];
        for (int i = 0; i < count; ++i)
          rays[i] = fan ? TRay{centre.Origin, VecNormalize(VecAdd(centre.Direction, VecScale(Point(1.0f), 0.05f)))}
                        : HardRay();
        hits += CheckPacket(scene, rays, count);
        if (HasFailure()) FAIL() << objects << " objects, round " << round << ", packet " << p;
      }
    }
  }
  EXPECT_GT(hits, 2000);
}

// Camera rays searched tile by tile against the reference, from random
// cameras: also inside objects, looking along an axis, with wide and narrow
// fields of view. Each tile's rows are searched as the renderer searches
// them, PacketRays neighbours at a time, and every pixel of the small scenes
// (a scattering of them in the large ones) is held to the reference: its
// ray, its hit, its reflected ray or its sky. One packet of each tile also
// holds fewer rays, from a column that need not start a packet.
TEST_P(FastSceneTest, CameraTilesAgreeWithTheReference) {
  int hits = 0, skipped = 0;
  for (int objects : {1, 9, 40, 300}) {
    for (int round = 0; round < 3; ++round) {
      BuildRandomScene(objects);
      TFastScene scene;
      BuildFastScene(scene, Spheres, Cubes);
      TCamera camera{Point(20.0f), Point(5.0f), MakeVector(0, 1, 0), Uniform(5.0f, 150.0f), 5.0f, 0.0f};
      if (round == 1 && !Spheres.empty()) camera.Position = Spheres[Pick(static_cast<int>(Spheres.size()))].Position;
      if (round == 2) camera.Target = VecAdd(camera.Position, MakeVector(0, 0, 1));
      const TCameraBasis basis = CameraBasis(camera);
      float xs[FrameWidth], ys[FrameHeight];
      for (int x = 0; x < FrameWidth; ++x) xs[x] = ScreenX(basis, x);
      for (int y = 0; y < FrameHeight; ++y) ys[y] = ScreenY(basis, y);
      TCameraObjects all;
      CullForCamera(all, scene, TCameraScreen{camera.Position, basis, xs, ys, FrameWidth, FrameHeight});
      TTileObjects tile;
      const int every = objects > 40 ? 7 : 1;
      // Searches the camera rays of row y from column x (a full packet, of
      // which the first count rays are searched) and checks those of the
      // columns `check` picks against the reference; counts the checked rays
      // that hit something in hitCount.
      auto checkPacket = [&](int x, int y, int count, auto check, int& hitCount) {
        TRayPacket packet{};
        CameraRayPacket(basis, camera.Position, xs + x, ys[y], packet);
        packet.Count = count;
        THit found[PacketRays];
        TRayPacket reflected{};
        TRGB skies[PacketRays];
        FindNearestHitsInTilePacket(scene, tile, packet, found, &reflected, skies);
        for (int i = 0; i < count; ++i) {
          if (!check(x + i)) continue;
          const TRay ray{camera.Position, CameraRayDirection(basis, xs[x + i], ys[y])};
          TRayPacket want{};
          StoreRay(want, i, ray);
          ASSERT_TRUE(SameRay(packet, want, i)) << "camera ray " << x + i << ", " << y;
          THit expected;
          const bool hit = FindNearestHit(ray, Spheres, Cubes, expected);
          ASSERT_EQ(found[i].Kind, expected.Kind) << x + i << ", " << y;
          if (!hit) {
            const TRGB sky = SkyColour(ray.Direction);
            ASSERT_EQ(std::memcmp(&skies[i], &sky, sizeof sky), 0) << "sky at " << x + i << ", " << y;
            continue;
          }
          ++hitCount;
          ASSERT_EQ(found[i].Index, expected.Index) << x + i << ", " << y;
          ASSERT_EQ(std::memcmp(&found[i].T, &expected.T, sizeof(float)), 0) << x + i << ", " << y;
          if (expected.Kind == THitKind::Cube) {
            ASSERT_EQ(std::memcmp(&found[i].Normal, &expected.Normal, sizeof(TVector3)), 0) << x + i << ", " << y;
          }
          StoreRay(want, i, ReflectedRay(ray, expected, Spheres));
          ASSERT_TRUE(SameRay(reflected, want, i)) << "reflection at " << x + i << ", " << y;
        }
      };
      for (int y0 = 0; y0 < FrameHeight; y0 += BandRows)
        for (int x0 = 0; x0 < FrameWidth; x0 += TileColumns) {
          GatherTileObjects(tile, scene, all, x0, x0 + TileColumns - 1, y0, y0 + BandRows - 1);
          skipped += tile.Count < static_cast<int>(all.Spheres.size() + all.Cubes.size());
          const int y = y0 + Pick(BandRows), x = x0 + Pick(TileColumns - PacketRays + 1);
          int shortPacketHits = 0;  // the figure below counts the pixels only
          checkPacket(x, y, 1 + Pick(PacketRays), [](int) { return true; }, shortPacketHits);
          if (HasFatalFailure()) FAIL() << objects << " objects, round " << round;
          for (int y = y0; y < y0 + BandRows; ++y)
            for (int x = x0; x < x0 + TileColumns; x += PacketRays) {
              checkPacket(x, y, PacketRays, [&](int column) { return (column - x0) % every == (y * 3) % every; }, hits);
              if (HasFatalFailure()) FAIL() << objects << " objects, round " << round;
            }
        }
    }
  }
  EXPECT_GT(hits, 20000);
  EXPECT_GT(skipped, 500);  // the tiles do leave objects out
}

INSTANTIATE_TEST_SUITE_P(SimdLevels, FastSceneTest,
                         testing::Values(TSimdLevel::Sse2, TSimdLevel::Avx2, TSimdLevel::Avx512),
                         [](const testing::TestParamInfo<TSimdLevel>& info) {
                           return info.param == TSimdLevel::Sse2   ? "Sse2"
                                  : info.param == TSimdLevel::Avx2 ? "Avx2"
                                                                   : "Avx512";
                         });

}  // namespace
