// Value types of the raytracer and the small vector arithmetic shared with the
// show script. Every stored quantity is a 32-bit float.
#pragma once

#include <cmath>
#include <cstdint>

struct TVector3 {
  float X, Y, Z;
};

// One pixel or object colour, bytes in the order red, green, blue.
struct TRGB {
  uint8_t R, G, B;
};

// Row-major 3x3 matrix: M[row][column].
struct TMatrix3 {
  float M[3][3];
};

struct TCube;

inline TVector3 MakeVector(float x, float y, float z) { return TVector3{x, y, z}; }
inline TRGB MakeColour(uint8_t r, uint8_t g, uint8_t b) { return TRGB{r, g, b}; }

inline TVector3 VecAdd(TVector3 a, TVector3 b) { return TVector3{a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline TVector3 VecSub(TVector3 a, TVector3 b) { return TVector3{a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline TVector3 VecScale(TVector3 v, float s) { return TVector3{v.X * s, v.Y * s, v.Z * s}; }
inline TVector3 VecCross(TVector3 a, TVector3 b) {
  return TVector3{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// v scaled to unit length; v unchanged when its squared length is zero or NaN
// (never a division by zero).
inline TVector3 VecNormalize(TVector3 v) {
  const float l2 = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
  if (!(l2 > 0.0f)) return v;
  const float inv = 1.0f / std::sqrt(l2);
  return TVector3{v.X * inv, v.Y * inv, v.Z * inv};
}

// Fills the cube's Rotation = Rz(az)·Ry(ay)·Rx(ax) and InverseRotation (its
// transpose) from three angles in degrees; touches no other field.
void BuildCubeRotation(TCube& cube, float ax, float ay, float az);
