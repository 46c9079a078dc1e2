// The candidates of the camera rays, tile by tile.
//
// All camera rays of a frame start at the camera, so which objects they can
// meet is known before any is traced. Once per frame every enabled object
// gets the rectangle of pixels whose camera ray may report a hit with it and
// a distance below which it reports none; a tile of the picture then tests
// only the objects whose rectangles cover it, in groups like those of the
// scene (FastScene.h), nearest first, and stops once the next one starts
// beyond the best hit of every ray of a packet (FindNearestHitsInTilePacket
// in FastSearch.h).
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
#pragma once

#include <cstdint>
#include <vector>

#include "FastScene.h"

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
  int32_t Count;  // lanes in use
};

struct alignas(32) TCameraCubeGroup {
  float Lower[3][GroupLanes], Upper[3][GroupLanes];
  int32_t Outside[3][GroupLanes];
  float Local[3][GroupLanes];
  float Inverse[3][3][GroupLanes];
  float Rotation[3][3][GroupLanes];
  int32_t Index[GroupLanes];
  int32_t Count;  // lanes in use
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

// The objects of `all` whose rectangles meet rows y0..y1, in their order:
// the shorter list a band's tiles gather from.
void SelectBandObjects(TCameraObjects& band, const TCameraObjects& all, int y0, int y1);
