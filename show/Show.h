// The show script: the opening population and, once per frame, the one scene
// that the music pattern selects.
#pragma once

#include "../MirrorRaytracer/Vector.h"

// Creates every sphere and cube the show will use (251 of each); start-up only.
void PopulateScene();

// Runs the scene for PatternIndex; on return RenderBuffer holds the frame.
// False when the renderer could not create its worker threads.
bool ShowFrame();

// p turned about Y by yaw, then about X by pitch (degrees).
TVector3 TurnPoint(TVector3 p, float yaw, float pitch);

void OrbitingCloudScene();
void LogoWallScene();
void RingRoomScene();
void SphereArmsScene();
void CubeArmsScene();
void SphereWaveScene();
void MixedGridScene();
void FountainScene();
void TitleCardScene();
