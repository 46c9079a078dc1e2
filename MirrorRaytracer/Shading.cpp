// The reference tracer: camera rays, the nearest hit over every object,
// mirror reflections, glow, tint and the sky gradient.
#include "Shading.h"

#include <algorithm>
#include <cmath>

#include "../core/Numeric.h"

namespace {

// tan(FieldOfView · π/360) is the tangent of half the vertical field of view.
constexpr double HalfAngleRadiansPerDegree = 0.00872664625997;
// Horizontal screen coordinate: (X · 0.00625 − 0.996875) = (2X + 1)/320 − 1,
// times the aspect ratio 320/160.
constexpr double ColumnStep = 0.00625;
constexpr double ColumnStart = 0.996875;
constexpr double AspectRatio = 2.0;
// Vertical screen coordinate, meant to be that of a frame 180 rows high whose
// top 160 rows are rendered: row 0 at +0.99722·t, one row step t/90, so the
// optical axis lies below the middle of the picture and pixels are not square.
// The two constants are used as written; (1 − (2Y + 1)/180) would put every
// row a quarter row lower.
constexpr double RowStart = 0.997222222222222;
constexpr double RowStep = 0.0111111111111111;

float Dot(TVector3 a, TVector3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

uint8_t RoundToByte(double v) { return static_cast<uint8_t>(RoundHalfEven(v)); }

// The outward unit normal at a point p on the sphere.
TVector3 SphereNormal(const TSphere& sphere, TVector3 p) {
  const TVector3 out = VecSub(p, sphere.Position);
  const float inv = 1.0f / std::sqrt(Dot(out, out));
  return VecScale(out, inv);
}

// The surface fields shared by spheres and cubes.
struct TSurface {
  TRGB Colour;
  bool Emissive;
  float Emission;
};

TSurface SurfaceOf(const THit& hit, const TSphereArray& spheres, const TCubeArray& cubes) {
  if (hit.Kind == THitKind::Sphere) {
    const TSphere& s = spheres[hit.Index];
    return TSurface{s.Colour, s.Emissive, s.Emission};
  }
  const TCube& c = cubes[hit.Index];
  return TSurface{c.Colour, c.Emissive, c.Emission};
}

}  // namespace

// Clamping before rounding gives the same byte and keeps huge values in range.
TRGB Glow(TRGB colour, float emission) {
  const auto channel = [emission](uint8_t c) {
    return RoundToByte(std::min(255.0, static_cast<double>(c) * emission));
  };
  return MakeColour(channel(colour.R), channel(colour.G), channel(colour.B));
}

uint8_t TintChannel(uint8_t light, uint8_t base) {
  const float b = static_cast<float>(base * (1.0 / 255.0));
  const float factor = static_cast<float>(0.05 + 0.95 * b);
  return RoundToByte(static_cast<double>(light) * factor);
}

TRGB Tint(TRGB reflected, TRGB colour) {
  return MakeColour(TintChannel(reflected.R, colour.R), TintChannel(reflected.G, colour.G),
                    TintChannel(reflected.B, colour.B));
}

TCameraBasis CameraBasis(const TCamera& camera) {
  TCameraBasis basis;
  basis.Forward = VecNormalize(VecSub(camera.Target, camera.Position));
  basis.Right = VecNormalize(VecCross(basis.Forward, camera.Up));
  basis.Upward = VecCross(basis.Right, basis.Forward);
  basis.HalfAngleTangent = static_cast<float>(std::tan(camera.FieldOfView * HalfAngleRadiansPerDegree));
  return basis;
}

float ScreenX(const TCameraBasis& basis, int X) {
  return static_cast<float>((X * ColumnStep - ColumnStart) * AspectRatio * basis.HalfAngleTangent);
}

float ScreenY(const TCameraBasis& basis, int Y) {
  return static_cast<float>((RowStart - Y * RowStep) * basis.HalfAngleTangent);
}

TVector3 CameraRayDirection(const TCameraBasis& basis, float sx, float sy) {
  return VecNormalize(VecAdd(VecAdd(basis.Forward, VecScale(basis.Right, sx)), VecScale(basis.Upward, sy)));
}

TVector3 PrimaryRayDirection(const TCamera& camera, int X, int Y) {
  const TCameraBasis basis = CameraBasis(camera);
  return CameraRayDirection(basis, ScreenX(basis, X), ScreenY(basis, Y));
}

bool FindNearestHit(const TRay& ray, const TSphereArray& spheres, const TCubeArray& cubes, THit& hit) {
  hit.Kind = THitKind::None;
  hit.T = NoHitDistance;
  float t;
  for (size_t i = 0; i < spheres.size(); ++i) {
    if (!spheres[i].Enabled) continue;
    if (IntersectSphere(ray, spheres[i], t) && t < hit.T) {
      hit.Kind = THitKind::Sphere;
      hit.Index = static_cast<int>(i);
      hit.T = t;
    }
  }
  TVector3 normal;
  for (size_t i = 0; i < cubes.size(); ++i) {
    if (!cubes[i].Enabled) continue;
    if (IntersectCube(ray, cubes[i], t, normal) && t < hit.T) {
      hit.Kind = THitKind::Cube;
      hit.Index = static_cast<int>(i);
      hit.T = t;
      hit.Normal = normal;
    }
  }
  return hit.Kind != THitKind::None;
}

TRay ReflectedRay(const TRay& ray, const THit& hit, const TSphereArray& spheres) {
  const TVector3 p = VecAdd(ray.Origin, VecScale(ray.Direction, hit.T));
  const TVector3 n = hit.Kind == THitKind::Sphere ? SphereNormal(spheres[hit.Index], p) : hit.Normal;
  const float k = 2.0f * Dot(n, ray.Direction);
  return TRay{VecAdd(p, VecScale(n, SurfaceOffset)), VecSub(ray.Direction, VecScale(n, k))};
}

TRGB SkyColour(TVector3 direction) {
  const float f = 0.5f * direction.Y + 0.5f;  // 0 straight down, 1 straight up
  const auto channel = [f](uint8_t bottom, uint8_t top) {
    return RoundToByte(bottom + (static_cast<int>(top) - static_cast<int>(bottom)) * static_cast<double>(f));
  };
  return MakeColour(channel(SkyBottomColour.R, SkyTopColour.R), channel(SkyBottomColour.G, SkyTopColour.G),
                    channel(SkyBottomColour.B, SkyTopColour.B));
}

void TraceRay(const TRay& ray, const TSphereArray& spheres, const TCubeArray& cubes, int Depth,
              float Weight, float& Distance, TRGB& Colour) {
  if (Depth >= MaxTraceDepth || Weight < MinTraceWeight) {
    Colour = MakeColour(0, 0, 0);
    Distance = SkyDistance;
    return;
  }

  THit hit;
  if (!FindNearestHit(ray, spheres, cubes, hit)) {
    Colour = SkyColour(ray.Direction);
    Distance = SkyDistance;
    return;
  }
  Distance = hit.T;

  const TSurface surface = SurfaceOf(hit, spheres, cubes);
  if (surface.Emissive) {
    Colour = Glow(surface.Colour, surface.Emission);
    return;
  }

  float reflectedDistance;  // only the first hit's distance is reported
  TRGB reflected;
  TraceRay(ReflectedRay(ray, hit, spheres), spheres, cubes, Depth + 1, Weight * ReflectionWeight,
           reflectedDistance, reflected);
  Colour = Tint(reflected, surface.Colour);
}
