// The construction shared by the two twisted arms scenes: arms of objects
// radiating from the origin in the directions of RandomVectors entries 1, 2, ...
#pragma once

#include "../MirrorRaytracer/Vector.h"

constexpr int ObjectsPerArm = 10;

// Object b (1 to 10) of arm a, at distance b from the origin: the arm's
// direction turned by the twist angle (degrees) as yaw and as pitch.
TVector3 ArmPosition(int arm, int b, float twist);

// The twist angle of object b in degrees: 14·b·sin(t/swingMs) + t/spinMs,
// a swinging twist that grows along the arm plus a steady spin.
float ArmTwist(int b, double swingMs, double spinMs);
