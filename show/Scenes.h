// The inside of the show script: the common frame of the raytraced scenes and
// each scene split into placing its objects and rendering, so that tools and
// tests can run the scene logic without the raytracer.
#pragma once

#include <cstdint>

#include "../MirrorRaytracer/Scene.h"

// Steps 1 and 2 of every raytraced frame: the two sky colours (bottom, top)
// and the camera, always with the up vector (0, 1, 0).
void SetSceneView(TRGB skyBottom, TRGB skyTop, TVector3 cameraPosition, TVector3 cameraTarget,
                  float fieldOfView);

// The last step of every raytraced frame: RenderScene into RenderBuffer, unless
// raytracing is switched off (see ShowFrameWithoutRaytracing).
void RenderSceneFrame();

// ShowFrame with every scene's logic (placement, colours, camera, particles,
// random draws, the title card) but without RenderScene: RenderBuffer keeps
// its old picture in raytraced patterns.
void ShowFrameWithoutRaytracing();

// Grid point (x0, y0) turned about the z axis by angle (degrees) and lifted to
// z = h: the placement shared by the two wave grid scenes.
TVector3 GridPosition(float x0, float y0, float h, float angle);

// Wave shape of SphereWaveScene, 0 to 3, for the current clock.
int32_t SphereWaveVariant();

// Layout selector of MixedGridScene for the current clock.
int32_t MixedGridSelector();

// The per-frame values of the title card for a song time.
struct TTitleValues {
  float Quarter;   // position within the current exact 16-beat pattern, 0 to 4
  float FadeIn;    // 0 to 1
  float FadeOut;   // 1 down to 0
  float TextFade;  // envelope of the end tally; may go below zero
  int32_t Flash;   // 255 down to 0 over the first 255 ms of each integer pattern
};
TTitleValues TitleCardValues(int32_t timeMs);

// Whether an embedded TGA file of size bytes is a picture of the frame's size
// as the title card scene reads it: uncompressed true colour, FrameWidth x
// FrameHeight at 24 bits, no image ID or colour map, and all its pixels there.
// A picture that is not is not read: the card then stays black.
bool TitleCardPictureFits(const uint8_t* tga, uint32_t size);
