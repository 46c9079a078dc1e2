// The plain intersection tests: a ray against a sphere, a ray against an
// oriented cube by its three slabs, and the cube face a hit point lies on.
#include "Intersect.h"

#include <cmath>

namespace {

float Dot(TVector3 a, TVector3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// Row k of m dotted with v, for k = 0, 1, 2.
TVector3 Transform(const TMatrix3& m, TVector3 v) {
  return TVector3{m.M[0][0] * v.X + m.M[0][1] * v.Y + m.M[0][2] * v.Z,
                  m.M[1][0] * v.X + m.M[1][1] * v.Y + m.M[1][2] * v.Z,
                  m.M[2][0] * v.X + m.M[2][1] * v.Y + m.M[2][2] * v.Z};
}

float Component(TVector3 v, int k) { return k == 0 ? v.X : (k == 1 ? v.Y : v.Z); }

// The local face normal at a surface point p: the axis whose coordinate has
// the largest magnitude, the first of x, y, z within the tolerance.
TVector3 LocalFaceNormal(TVector3 p) {
  const float ax = std::fabs(p.X), ay = std::fabs(p.Y), az = std::fabs(p.Z);
  float m = ax > ay ? ax : ay;
  if (az > m) m = az;
  if (std::fabs(m - ax) < FaceTolerance) return MakeVector(p.X > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
  if (std::fabs(m - ay) < FaceTolerance) return MakeVector(0.0f, p.Y > 0.0f ? 1.0f : -1.0f, 0.0f);
  return MakeVector(0.0f, 0.0f, p.Z > 0.0f ? 1.0f : -1.0f);
}

}  // namespace

bool IntersectSphere(const TRay& ray, const TSphere& sphere, float& T) {
  const TVector3 oc = VecSub(ray.Origin, sphere.Position);
  const float a = Dot(ray.Direction, ray.Direction);
  const float b = Dot(ray.Direction, oc);
  const float c = Dot(oc, oc) - sphere.Radius * sphere.Radius;
  const float disc = b * b - a * c;
  if (disc < 0.0f) return false;  // exactly 0 is a grazing hit
  const float s = std::sqrt(disc);
  const float nearT = (-b - s) / a;
  if (nearT > MinHitDistance) {
    T = nearT;
    return true;
  }
  // The near crossing is behind the origin or too close: the origin lies
  // inside the sphere, or the whole sphere is behind it.
  const float farT = (-b + s) / a;
  if (farT > MinHitDistance) {
    T = farT;
    return true;
  }
  return false;
}

bool IntersectCube(const TRay& ray, const TCube& cube, float& T, TVector3& Normal) {
  const float h = cube.Size * 0.5f;
  const TVector3 L = Transform(cube.InverseRotation, VecSub(ray.Origin, cube.Position));
  const TVector3 D = Transform(cube.InverseRotation, ray.Direction);

  float tNear = 0.0f, tFar = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float lk = Component(L, k), dk = Component(D, k);
    float t0, t1;
    if (std::fabs(dk) < ParallelLimit) {
      if (lk < -h || lk > h) return false;  // parallel and outside the slab
      t0 = -NoBound;
      t1 = NoBound;
    } else {
      const float inv = 1.0f / dk;
      if (inv >= 0.0f) {
        t0 = (-h - lk) * inv;
        t1 = (h - lk) * inv;
      } else {
        t0 = (h - lk) * inv;
        t1 = (-h - lk) * inv;
      }
    }
    if (k == 0) {
      tNear = t0;
      tFar = t1;
      continue;
    }
    if (tNear > t1 || t0 > tFar) return false;
    if (t0 > tNear) tNear = t0;
    if (t1 < tFar) tFar = t1;
  }

  // Unlike the sphere test, a distance of exactly MinHitDistance is accepted.
  float t;
  if (tNear >= MinHitDistance) {
    t = tNear;
  } else if (tFar < MinHitDistance) {
    return false;
  } else {
    t = tFar;  // the origin lies inside the cube: take the exit point
  }

  T = t;
  Normal = CubeNormalAt(ray, cube, t);
  return true;
}

TVector3 CubeNormalAt(const TRay& ray, const TCube& cube, float T) {
  const TVector3 L = Transform(cube.InverseRotation, VecSub(ray.Origin, cube.Position));
  const TVector3 D = Transform(cube.InverseRotation, ray.Direction);
  const TVector3 p = VecAdd(L, VecScale(D, T));
  return Transform(cube.Rotation, LocalFaceNormal(p));
}
