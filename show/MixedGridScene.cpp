// Patterns 14 and 15: a turning 5 by 5 grid whose cells are spheres or
// turning cubes, chosen anew from RandomVectors every 8 steps.
#include <cmath>
#include <cstdlib>

#include "../core/Clock.h"
#include "Scenes.h"
#include "Show.h"

namespace {

constexpr int GridHalfWidth = 2;  // u, v = -2 to 2
constexpr float GridSpacing = 2.0f;
// Meant: the last four beats of pattern 15 keep the layout of steps 40 to 47.
constexpr int32_t FrozenSelector = 125;

// A bright colour from a RandomVectors entry: each channel 127 to 254.
uint8_t ColourChannel(float component) { return static_cast<uint8_t>(std::fabs(component) * 127.0 + 127.0); }

void PlaceGridSphere(int i, TVector3 position) {
  TSphere& sphere = Spheres[i];
  sphere.Position = position;
  sphere.Enabled = true;
  sphere.Radius = 1.25f;
  // Coloured by the sphere's own index: colours move between cells when the
  // layout changes.
  const TVector3& rv = RandomVectors[i];
  sphere.Colour = MakeColour(ColourChannel(rv.X), ColourChannel(rv.Y), ColourChannel(rv.Z));
  sphere.Emissive = false;
}

// The cube's three angles grow with the turn angle at the rates of its cell's
// RandomVectors entry.
void PlaceGridCube(int j, int cell, TVector3 position, float angle) {
  TCube& cube = Cubes[j];
  cube.Position = position;
  cube.Enabled = true;
  cube.Size = 1.5f;
  cube.Colour = MakeColour(255, 255, 255);
  cube.Emissive = false;
  const TVector3& rates = RandomVectors[cell];
  SetCubeRotation(Cubes, j, angle * rates.X, angle * rates.Y, angle * rates.Z);
}

void PlaceMixedGrid() {
  SetSceneView(MakeColour(255, 255, 255), MakeColour(0, 0, 0), MakeVector(2, 2, -8), MakeVector(0, 0, 0), 45.0f);
  const int32_t selector = MixedGridSelector();
  const auto angle = static_cast<float>(TimeMs / 20.0);
  int cell = 0, i = 0, j = 0;
  for (int u = -GridHalfWidth; u <= GridHalfWidth; ++u)
    for (int v = -GridHalfWidth; v <= GridHalfWidth; ++v) {
      const auto h = static_cast<float>(0.5 * std::sin(TimeMs / 300.0 + u + v));
      const TVector3 position = GridPosition(GridSpacing * u, GridSpacing * v, h, angle);
      if (RandomVectors[cell + selector].X > 0.2)
        PlaceGridSphere(i++, position);
      else
        PlaceGridCube(j++, cell, position, angle);
      ++cell;
    }
  SetCameraFocus(Camera, 8.5f, 1.0f);
}

}  // namespace

// A new layout every 8 steps, 112 to 125 in this scene.
int32_t MixedGridSelector() {
  if (PatternIndex == 15 && StepInPattern > 47) return FrozenSelector;
  return 8 * PatternIndex + StepInPattern / 8;
}

void MixedGridScene() {
  PlaceMixedGrid();
  RenderSceneFrame();
}
