// The scene model: spheres, oriented cubes, the camera, the two sky colours and
// the table of random vectors, all as module-level globals written by the main
// thread between frames.
#pragma once

#include <cstdint>
#include <vector>

#include "Vector.h"

struct TSphere {
  TVector3 Position;
  float Radius;
  TRGB Colour;
  bool Emissive;
  float Emission;
  bool Enabled;
};

struct TCube {
  TVector3 Position;
  float Size;  // full edge length
  TRGB Colour;
  bool Emissive;
  float Emission;
  TMatrix3 Rotation;         // local to world
  TMatrix3 InverseRotation;  // world to local, always the transpose of Rotation
  bool Enabled;
};

struct TCamera {
  TVector3 Position;
  TVector3 Target;
  TVector3 Up;
  float FieldOfView;    // vertical, degrees
  float FocusDistance;  // stays sharp in the depth-of-field pass
  float BlurStrength;   // blur radius in pixels per world unit; below 0.01 no blur
};

using TSphereArray = std::vector<TSphere>;
using TCubeArray = std::vector<TCube>;

extern TSphereArray Spheres;
extern TCubeArray Cubes;
extern TCamera Camera;
extern TRGB SkyBottomColour;  // seen by a ray pointing straight down
extern TRGB SkyTopColour;     // seen by a ray pointing straight up

// 1,000,001 entries (not 1,000,000): stable per-object random directions.
constexpr int RandomVectorCount = 1000001;
extern std::vector<TVector3> RandomVectors;

void InitScene(TSphereArray& spheres, TCubeArray& cubes, TCamera& camera);
// Draws three Random(2000) per entry, in entry order, X then Y then Z.
void FillRandomVectors();
void SetSkyColours(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2);

// A scene holds at most this many spheres and as many cubes: the fast search
// names an object by its kind and an index of 24 bits. Adding one more is
// refused: one line on standard error, the array unchanged, and -1 for the
// index.
constexpr int MaxSceneObjects = 1 << 24;

int AddSphere(TSphereArray& spheres, const TVector3& position, float radius, TRGB colour);
int AddEmissiveSphere(TSphereArray& spheres, const TVector3& position, float radius, TRGB colour,
                      float emission);
int AddCube(TCubeArray& cubes, const TVector3& position, float size, TRGB colour, float angleX,
            float angleY, float angleZ);
// Out-of-range indices are ignored silently.
void SetCubeRotation(TCubeArray& cubes, int index, float angleX, float angleY, float angleZ);

void InitCamera(TCamera& camera, const TVector3& position, const TVector3& target, const TVector3& up,
                float fieldOfView);
void SetCameraFocus(TCamera& camera, float focusDistance, float blurStrength);
