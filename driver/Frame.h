// The work of start-up and of one frame that needs no platform. The live loop,
// the offline renderer and the benchmark all call these, so they cannot drift
// apart.
#pragma once

#include <cstdint>

// Start-up steps that build the show: the empty scene with its defaults, the
// random vector table, the tuning defaults and the opening population. Their
// order fixes which random numbers each receives.
void PrepareShow();

// The scene stage of one frame: every object disabled, the clock set from
// timeMs, the scene for its pattern into RenderBuffer. Without raytracing the
// scene still does all its work (placement, particles, random draws) except
// RenderScene, so later frames see the same state.
void DrawFrameScene(int32_t timeMs, bool raytrace = true);

// One frame up to the finished Framebuffer: every object disabled, the clock
// set from timeMs, the scene for its pattern, the post-processing chain.
void DrawFrame(int32_t timeMs);
