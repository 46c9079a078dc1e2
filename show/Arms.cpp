#include "Arms.h"

#include <cmath>

#include "../core/Clock.h"
#include "../MirrorRaytracer/Scene.h"
#include "Show.h"

float ArmTwist(int b, double swingMs, double spinMs) {
  return static_cast<float>(14.0 * b * std::sin(TimeMs / swingMs) + TimeMs / spinMs);
}

// Meant: the turned direction's Y and Z change places, so the arms tumble
// about other axes than TurnPoint's own.
TVector3 ArmPosition(int arm, int b, float twist) {
  const TVector3 direction = VecNormalize(RandomVectors[arm]);
  const TVector3 e = TurnPoint(direction, twist, twist);
  return MakeVector(b * e.X, b * e.Z, b * e.Y);
}
