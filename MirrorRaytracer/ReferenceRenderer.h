// The reference picture: what the plain tracer makes of a frame, TraceRay
// pixel by pixel and then the plain depth-of-field pass. RenderScene must
// give the same bytes; the tests and the benchmark's comparison check it
// against this.
#pragma once

#include <cstdint>

#include "Scene.h"

// Renders the scene into a 320x160 RGB image (stride 960) with TraceRay for
// every pixel, then ApplyDepthOfField. The rows are shared between the
// calling thread and one more (or traced on the calling thread alone if no
// thread can be started).
void RenderReferenceImage(uint8_t* image, const TSphereArray& spheres, const TCubeArray& cubes,
                          const TCamera& camera);
