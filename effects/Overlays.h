// The developer overlays, drawn over the finished picture in Framebuffer:
// the info overlay (clock text, beat bars, colour histogram) and the
// parameter overlay (the tuning values, the one under edit in white).
#pragma once

// Info text and bars, then the histogram, then the parameter overlay, each
// only while its switch is on.
void DrawDeveloperOverlays();
