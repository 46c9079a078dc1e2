// The parallel frame renderer: one worker per logical processor on contiguous
// row bands, each with its own copy of the scene, then the depth-of-field pass.
#pragma once

#include <cstdint>

#include "Scene.h"

constexpr int ImageWidth = 320;
constexpr int ImageHeight = 160;

// Renders the scene into a 320x160 RGB image (stride 960) and returns when the
// picture and its depth-of-field pass are complete.
void RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                 const TCamera& camera);

// The same with an explicit worker count (n < 1 counts as 1).
void RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres,
                            const TCubeArray& cubes, const TCamera& camera);

// Blurs by distance from the camera's focus; Depths is 320x160 row-major.
void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera);

// Logical processors as the system reports them, at least 1.
int LogicalProcessorCount();
