// The scene model's globals and the functions that fill them.
#include "Scene.h"

#include <cstdio>

#include "../core/Random.h"

// Holds the scene that the tracers read and the helpers that reset, fill and adjust it. The
// helpers change the arrays and camera passed to them, but the sky colours and random vectors are
// reached only as globals. An object is known by the index its add function returns, which stays
// valid until InitScene clears the arrays.
TSphereArray Spheres;
TCubeArray Cubes;
TCamera Camera;
TRGB SkyBottomColour{180, 210, 245};
TRGB SkyTopColour{255, 255, 255};
std::vector<TVector3> RandomVectors;

// Also resets the global sky, whichever arrays are passed; RandomVectors stays as it is.
void InitScene(TSphereArray& spheres, TCubeArray& cubes, TCamera& camera) {
  spheres.clear();
  cubes.clear();
  camera = TCamera{MakeVector(0, 0, -5), MakeVector(0, 0, 0), MakeVector(0, 1, 0), 60.0f, 5.0f, 0.0f};
  SkyBottomColour = MakeColour(180, 210, 245);
  SkyTopColour = MakeColour(255, 255, 255);
}

// A call takes 3,000,003 draws, so adding or moving one shifts every later Random result.
void FillRandomVectors() {
  RandomVectors.resize(RandomVectorCount);
  for (TVector3& v : RandomVectors) {
    // Three separate statements: the draw order X, Y, Z is part of the show.
    v.X = static_cast<float>(Random(2000) / 1000.0 - 1.0);
    // A draw of 500 gives 500 / 1000.0 - 1.0 = -0.5.
    v.Y = static_cast<float>(Random(2000) / 1000.0 - 1.0);
    v.Z = static_cast<float>(Random(2000) / 1000.0 - 1.0);
  }
}

void SetSkyColours(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2) {
  SkyBottomColour = MakeColour(r1, g1, b1);
  SkyTopColour = MakeColour(r2, g2, b2);
}

namespace {

// Whether an array of `count` objects may take one more; says why not.
bool RoomForOneMore(size_t count, const char* kind) {
  // The last object accepted gets index 16,777,215, the largest that fits in 24 bits.
  if (count < static_cast<size_t>(MaxSceneObjects)) return true;
  std::fprintf(stderr, "A scene holds at most %d %s; one more was refused\n", MaxSceneObjects, kind);
  return false;
}

}  // namespace

int AddSphere(TSphereArray& spheres, const TVector3& position, float radius, TRGB colour) {
  if (!RoomForOneMore(spheres.size(), "spheres")) return -1;
  spheres.push_back(TSphere{position, radius, colour, false, 0.0f, true});
  return static_cast<int>(spheres.size()) - 1;
}

int AddEmissiveSphere(TSphereArray& spheres, const TVector3& position, float radius, TRGB colour,
                      float emission) {
  if (!RoomForOneMore(spheres.size(), "spheres")) return -1;
  // The emissive flag makes TraceRay stop here and return the glow instead of following a
  // reflection.
  spheres.push_back(TSphere{position, radius, colour, true, emission, true});
  return static_cast<int>(spheres.size()) - 1;
}

int AddCube(TCubeArray& cubes, const TVector3& position, float size, TRGB colour, float angleX, float angleY,
            float angleZ) {
  if (!RoomForOneMore(cubes.size(), "cubes")) return -1;
  TCube cube{};
  cube.Position = position;
  cube.Size = size;
  cube.Colour = colour;
  cube.Emissive = false;
  cube.Emission = 0.0f;
  cube.Enabled = true;
  BuildCubeRotation(cube, angleX, angleY, angleZ);
  cubes.push_back(cube);
  return static_cast<int>(cubes.size()) - 1;
}

void SetCubeRotation(TCubeArray& cubes, int index, float angleX, float angleY, float angleZ) {
  // This also catches the -1 of a refused AddCube.
  if (index < 0 || index >= static_cast<int>(cubes.size())) return;
  BuildCubeRotation(cubes[index], angleX, angleY, angleZ);
}

// Focus and blur keep their values. The target must differ from the position, and up must not be
// parallel to the view direction, or CameraBasis has no right axis to normalise.
void InitCamera(TCamera& camera, const TVector3& position, const TVector3& target, const TVector3& up,
                float fieldOfView) {
  camera.Position = position;
  camera.Target = target;
  camera.Up = up;
  camera.FieldOfView = fieldOfView;
}

void SetCameraFocus(TCamera& camera, float focusDistance, float blurStrength) {
  camera.FocusDistance = focusDistance;
  camera.BlurStrength = blurStrength;
}
