// The developer overlays, drawn over the finished picture in Framebuffer:
// the info overlay (clock text, beat bars, colour histogram) and the
// parameter overlay (the tuning values, the one under edit in white).
#pragma once

#include <cstdint>

// Info text and bars, then the histogram, then the parameter overlay, each
// only while its switch is on.
void DrawDeveloperOverlays();

// Height of a histogram bar above its base row for a bin holding count
// pixels: the count compressed with gamma 2.2 against 204,800, div 1600
// (0 for an empty bin, 68 for a bin holding all 51,200 pixels).
int32_t HistogramBarHeight(int32_t count);
