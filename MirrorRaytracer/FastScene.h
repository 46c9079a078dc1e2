// The fast nearest-hit search of the renderer. Once per frame, on the main
// thread, the enabled objects are copied into groups of up to eight spheres
// or eight cubes that lie close together, each group with a bounding box;
// while the workers render, they all read this one structure and nobody
// writes it.
//
// A ray first tests the boxes of all groups (eight at a time with AVX2, four
// with SSE2), then visits the groups it enters from the nearest entry on,
// testing the objects of a group side by side in SIMD lanes, and stops at the
// first group whose entry lies beyond the best hit so far. The lane
// arithmetic is that of IntersectSphere and IntersectCube operation for
// operation (the same IEEE single-precision steps in the same order, true
// square roots and divisions), so every distance equals the reference one
// bit for bit, and the best hit is kept by (distance, spheres before cubes,
// lower index), which is the order FindNearestHit settles ties in. So
// FindNearestHitFast always agrees with FindNearestHit.
//
// Skipping a group is safe only if none of its objects could report a
// distance at or below the best one. Rounding can move a reported hit off the
// exact surface: a grazing ray's sphere discriminant may lose up to about
// sqrt(2^-24) of its scale, which puts the hit point up to about 0.0015·M
// off the sphere (M the larger of the origin's distance to the centre and the
// radius); the cube test's error is far smaller. Every box is therefore
// widened, per ray, by BoxPadding·(the origin's largest distance to the
// scene + the largest object extent), well above that bound; a hit point
// inside the widened box cannot lie before its entry distance.
#pragma once

#include <cstdint>
#include <vector>

#include "Shading.h"

constexpr int GroupLanes = 8;

struct alignas(32) TSphereGroup {
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];
  float RadiusSquared[GroupLanes];  // Radius·Radius, as the sphere test forms it
  int32_t Index[GroupLanes];        // into the scene's sphere array
  int32_t Count;                    // lanes past it repeat lane 0
};

struct alignas(32) TCubeGroup {
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];
  float Half[GroupLanes];                // Size·0.5
  float Inverse[3][3][GroupLanes];       // InverseRotation, element by element
  float Rotation[3][3][GroupLanes];      // Rotation, for the normals
  float BoundSquared[GroupLanes];        // 3·Half² (half the diagonal, squared), widened by 5 %
  int32_t AxisAligned[GroupLanes];       // InverseRotation is the identity and Half is not 0
  int32_t Index[GroupLanes];             // into the scene's cube array
  int32_t Count;                         // lanes past it repeat lane 0
};

// Relative widening of the group boxes (see above).
constexpr float BoxPadding = 4e-3f;

// What a ray that meets an object brings back from it: a mirror's colour,
// or a glowing object's glow (Glow of its colour and emission).
struct TSurfaceLook {
  TRGB Colour;
  bool Emissive;
  TRGB Glow;
};

struct TFastScene {
  const TSphereArray* Spheres = nullptr;
  const TCubeArray* Cubes = nullptr;
  // By object index, for the enabled objects.
  std::vector<TSurfaceLook> SphereLooks, CubeLooks;
  // The sky's bottom colour and its rise to the top colour, channel by
  // channel, as SkyColour forms them.
  double SkyBottom[3], SkyRise[3];
  std::vector<TSphereGroup> SphereGroups;
  std::vector<TCubeGroup> CubeGroups;
  // Boxes of the sphere groups, then of the cube groups; each array is
  // padded to a multiple of GroupLanes.
  int GroupCount = 0;
  std::vector<float> BoxMin[3];
  std::vector<float> BoxMax[3];
  // The box around every enabled object, and the fixed part of the padding.
  TVector3 SceneMin{}, SceneMax{};
  float PaddingBase = 0.0f;
  // Build scratch, kept so that a frame allocates nothing once warm.
  std::vector<int32_t> Order;
  std::vector<float> Keys;
};

// Fills scene from the enabled objects; the arrays must stay unchanged while
// the scene is in use.
void BuildFastScene(TFastScene& scene, const TSphereArray& spheres, const TCubeArray& cubes);

// ---- Camera rays, tile by tile ----
//
// All camera rays of a frame start at the camera, so which objects they can
// meet is known before any is traced. Once per frame every enabled object
// gets the rectangle of pixels whose camera ray may report a hit with it and
// a distance below which it reports none; a tile of the picture then tests
// only the objects whose rectangles cover it, in lanes as above, nearest
// first, and stops once the next one starts beyond the best hit.
//
// The rectangle is that of a sphere around the object (the sphere itself, or
// the cube's corners) widened, like the group boxes, by BoxPadding times the
// larger of its distance from the camera and its radius, which covers where
// the rounded tests can put a hit, and by 1e-5 of the distance for the
// rounding of the camera axes and ray directions (each far below 1e-5
// radians). Camera rays go through (sx, sy, 1) in the camera's axes, so a ray
// can meet that sphere only if the plane of its screen column (x = sx·z) and
// that of its row (y = sy·z) both cut the sphere: two intervals of sx and sy,
// widened by a further pixel on each side. An object whose sphere reaches
// back to the camera's plane covers the whole picture, and a camera whose
// axes are not orthonormal (or any coordinate that is not finite) makes every
// object cover it.

// Inclusive pixel bounds; an object no camera ray can meet has X0 > X1.
struct TScreenRect {
  int16_t X0, X1, Y0, Y1;
};

struct TCameraCull {
  int32_t Index;  // into the sphere or cube array
  float Near;     // no camera ray reports a hit with the object nearer than this
  TScreenRect Rect;
  // The parts of the tests that depend on the ray's origin only, formed as
  // the tests form them. A sphere: oc = camera − centre and
  // Dot(oc, oc) − Radius·Radius. A cube: per local axis, with l the camera in
  // the cube's axes and h half its edge, −h − l, h − l, and whether l lies
  // outside −h..h.
  float Oc[3], C;
  float Lower[3], Upper[3];
  int32_t Outside[3];  // all ones or zero
  float Local[3];      // the cube's l
};

// Lanes of camera-ray candidates, with the constants above.
struct alignas(32) TCameraSphereGroup {
  float Ocx[GroupLanes], Ocy[GroupLanes], Ocz[GroupLanes];
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];  // the centre, for the normals
  float C[GroupLanes];
  int32_t Index[GroupLanes];
  int32_t Count;  // lanes past it repeat lane 0
};

struct alignas(32) TCameraCubeGroup {
  float Lower[3][GroupLanes], Upper[3][GroupLanes];
  int32_t Outside[3][GroupLanes];
  float Local[3][GroupLanes];
  float Inverse[3][3][GroupLanes];
  float Rotation[3][3][GroupLanes];
  int32_t Index[GroupLanes];
  int32_t Count;  // lanes past it repeat lane 0
};

// The camera's ray screen coordinates per column and row, as the renderer
// forms them (ScreenX and ScreenY of the basis).
struct TCameraScreen {
  TVector3 Position;
  TCameraBasis Basis;
  const float* ScreenXs;  // FrameWidth of them, increasing
  const float* ScreenYs;  // FrameHeight of them, decreasing
  int Width, Height;
};

struct TCameraObjects {
  // The objects some camera ray may meet, by increasing Near.
  std::vector<TCameraCull> Spheres;
  std::vector<TCameraCull> Cubes;
};

// Fills objects for the camera from the scene's enabled objects.
void CullForCamera(TCameraObjects& objects, const TFastScene& scene, const TCameraScreen& screen);

// The candidates of one tile: groups of the objects whose rectangles cover
// it, by increasing Near, with the smallest Near of each group.
struct TTileObjects {
  std::vector<TCameraSphereGroup> SphereGroups;
  std::vector<TCameraCubeGroup> CubeGroups;
  std::vector<float> SphereNear, CubeNear;
  int Count = 0;  // objects in all groups
};

// Fills tile with the objects of `from` whose rectangles meet columns
// x0..x1 and rows y0..y1.
void GatherTileObjects(TTileObjects& tile, const TFastScene& scene, const TCameraObjects& from, int x0, int x1,
                       int y0, int y1);

// FindNearestHitFast for a camera ray through a pixel of the tile: the same
// result, from the tile's candidates only.
bool FindNearestHitInTile(const TFastScene& scene, const TTileObjects& tile, const TRay& ray, THit& hit);

// The same result as FindNearestHit over the arrays the scene was built from.
bool FindNearestHitFast(const TFastScene& scene, const TRay& ray, THit& hit);

// ---- Packets of rays ----
//
// Rays are searched several at a time, one per SIMD lane: reflected rays
// against the objects of every group that some ray of the packet may meet,
// camera rays against their tile's candidates. The arithmetic of each lane
// is again that of the reference tests, so every ray gets the hit
// FindNearestHit gives it, and the winner's normal and reflected ray are
// those of CubeNormalAt and ReflectedRay. Objects are skipped only where no
// rounding can let them report a hit: spheres whose centre lies behind an
// origin outside them, cubes whose widened bounding sphere a ray passes by.
// Rays of neighbouring pixels take similar paths, so the groups one of them
// needs are mostly the ones the others need too.

constexpr int PacketRays = 8;

struct TRayPacket {
  float Ox[PacketRays], Oy[PacketRays], Oz[PacketRays];
  float Dx[PacketRays], Dy[PacketRays], Dz[PacketRays];
  int Count;  // rays 0 .. Count - 1 are searched
};

// Ray i of the packet becomes ray.
void StoreRay(TRayPacket& packet, int i, const TRay& ray);

// The lanes of a packet hold object indices below this; with larger arrays
// the rays of a packet are searched one by one.
constexpr size_t PacketIndexLimit = size_t{1} << 24;

// FindNearestHit for each ray of the packet: hits[i] is what it gives for
// ray i (with Kind None when nothing is met). Given `reflected`, ray i of it
// becomes ReflectedRay of ray i and its hit, for every ray that hits
// something; its other rays (up to PacketRays) may be overwritten with
// anything, and its Count is not touched. Given `skies`, skies[i] becomes
// the SkyColour (of the scene's sky) of ray i's direction for every ray that
// meets nothing.
void FindNearestHitsInPacket(const TFastScene& scene, const TRayPacket& packet, THit* hits,
                             TRayPacket* reflected = nullptr, TRGB* skies = nullptr);

// The camera rays (from position, CameraRayDirection of the basis) through
// the PacketRays columns with screen coordinates screenXs[0 ..] in the row
// with screenY: a full packet.
void CameraRayPacket(const TCameraBasis& basis, TVector3 position, const float* screenXs, float screenY,
                     TRayPacket& packet);

// FindNearestHitsInPacket for camera rays (every ray starting at the camera)
// through pixels of a tile: the same hits, from the tile's candidates only.
void FindNearestHitsInTilePacket(const TFastScene& scene, const TTileObjects& tile, const TRayPacket& packet,
                                 THit* hits, TRayPacket* reflected = nullptr, TRGB* skies = nullptr);

// The instruction set the search uses: AVX2 where the processor has it,
// SSE2 otherwise. Tests switch between the two.
enum class TSimdLevel { Sse2, Avx2 };
TSimdLevel CurrentSimdLevel();
// False (and no change) when the processor lacks the level.
bool SelectSimdLevel(TSimdLevel level);

// ---- Paths ----
//
// TraceRay without recursion: a path remembers the colours of the mirrors
// its ray meets, outermost first, and once it ends the light it brings back;
// the tints are then applied from the deepest mirror outwards, as the
// recursion applies them. The renderer advances the paths of a whole tile
// one bounce at a time, so that the reflected rays can be searched in
// packets.

struct TPath {
  TRGB Mirrors[MaxTraceDepth];
  int MirrorCount;
  TRGB Light;  // set when the path ends
};

// True when a ray at this depth, with this weight, is not traced: its path
// ends in black.
constexpr bool PathCutOff(int depth, float weight) { return depth >= MaxTraceDepth || weight < MinTraceWeight; }

// The path's step at the nearest hit of its ray (found false for none, and
// then sky is the ray's SkyColour): false when the path ends there (sky or
// a glowing object), true when the ray met a mirror, whose colour the path
// now remembers.
bool PathMeetsMirror(const TFastScene& scene, TPath& path, bool found, const THit& hit, TRGB sky);

// SkyColour from the scene's sky terms: the same sums of the same doubles.
TRGB SceneSkyColour(const TFastScene& scene, TVector3 direction);

// PathMeetsMirror, and when the path goes on, ray becomes the reflected ray.
bool ContinuePath(const TFastScene& scene, TPath& path, TRay& ray, bool found, const THit& hit);

// The colour an ended path brings to its pixel.
TRGB PathColour(const TPath& path);

// PathColour written to the three bytes of a pixel.
void WritePathColour(const TPath& path, uint8_t* pixel);

// TraceRay from Depth 0 with Weight 1 over the scene's arrays: the same
// colour and distance, found with FindNearestHitFast.
void TraceRayFast(const TFastScene& scene, const TRay& ray, float& Distance, TRGB& Colour);
