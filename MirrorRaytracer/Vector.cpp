// The rotation of a cube from its three angles.
#include "Vector.h"

#include <cmath>
#include <numbers>

#include "Scene.h"

namespace {

float Radians(float degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

// Sine and cosine are taken in double precision and rounded once when stored,
// so each stored value is the float nearest to the true sine or cosine.
float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }

}  // namespace

void BuildCubeRotation(TCube& cube, float ax, float ay, float az) {
  const float rx = Radians(ax), ry = Radians(ay), rz = Radians(az);
  const float ca = Cos(rx), sa = Sin(rx);
  const float cb = Cos(ry), sb = Sin(ry);
  const float cc = Cos(rz), sc = Sin(rz);
  float(&r)[3][3] = cube.Rotation.M;
  r[0][0] = cc * cb;
  r[0][1] = sb * sa * cc - sc * ca;
  r[0][2] = sb * ca * cc + sc * sa;
  r[1][0] = sc * cb;
  r[1][1] = sb * sa * sc + cc * ca;
  r[1][2] = sb * ca * sc - cc * sa;
  r[2][0] = -sb;
  r[2][1] = cb * sa;
  r[2][2] = cb * ca;
  // A pure rotation: its transpose is its inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cube.InverseRotation.M[i][j] = r[j][i];
}
