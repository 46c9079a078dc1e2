// Depth of field: every pixel whose first hit lies away from the camera's
// focus becomes the average of the traced pixels in a disc around it, the
// farther from the focus the wider (radius 0 to 5 pixels). Two passes give
// the same bytes: the plain one, pixel by pixel from a copy of the image,
// and the render workers' one, from running sums of the traced rows.
#pragma once

#include <cstdint>

#include "Scene.h"

// Whether the camera's picture gets the pass at all: its blur strength is
// at least 0.01.
bool HasDepthOfField(const TCamera& camera);

// The blur radius in pixels that ApplyDepthOfField uses for a first-hit
// distance: 0 (sharp) up to 5.
int BlurRadius(float distance, const TCamera& camera);

// Blurs by distance from the camera's focus; Depths is 320x160 row-major.
// The plain pass, pixel by pixel from a copy of the image.
void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera);

// The workers' pass, in two steps. First the running sums of row y of the
// traced image are stored, for every row (each row by one thread, any rows
// at once); then, once all of them are stored, row y of the image is blurred
// from them, for every row (again any rows at once). The image then holds
// the bytes ApplyDepthOfField gives.
void StoreRowSums(const uint8_t* image, int y);
void BlurRowFromSums(uint8_t* image, const float* depths, const TCamera& camera, int y);
