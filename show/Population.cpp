// The opening population: every object the show will use, created once. The
// number and order of the random draws here fix every later random value.
#include "../core/Random.h"
#include "../MirrorRaytracer/Scene.h"
#include "Show.h"

namespace {

constexpr int RandomSphereCount = 250;
constexpr int RandomCubeCount = 251;

// A pastel colour: the first draw is blue, then green, then red.
TRGB RandomPastel() {
  const int b = Random(128) + 128;
  const int g = Random(128) + 128;
  const int r = Random(128) + 128;
  return MakeColour(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// -5.0 to 4.999 in steps of 0.001.
float RandomCoordinate() { return static_cast<float>(Random(10000) / 1000.0 - 5.0); }

TVector3 RandomPosition() {
  const float x = RandomCoordinate();
  const float y = RandomCoordinate();
  const float z = RandomCoordinate();
  return MakeVector(x, y, z);
}

}  // namespace

void PopulateScene() {
  AddEmissiveSphere(Spheres, MakeVector(0, 3, 0), 0.1f, MakeColour(255, 255, 255), 1.0f);

  for (int i = 0; i < RandomSphereCount; ++i) {
    const TRGB colour = RandomPastel();
    const TVector3 position = RandomPosition();
    AddSphere(Spheres, position, 0.8f, colour);
  }

  for (int i = 0; i < RandomCubeCount; ++i) {
    const TRGB colour = RandomPastel();
    const float angleX = static_cast<float>(Random(360));
    const float angleY = static_cast<float>(Random(360));
    const float angleZ = static_cast<float>(Random(360));
    const TVector3 position = RandomPosition();
    AddCube(Cubes, position, 0.9f, colour, angleX, angleY, angleZ);
  }
}
