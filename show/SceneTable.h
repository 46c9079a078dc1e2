// The show's scenes in the order they play, each described once: its name,
// the music patterns it fills, the function that runs one frame of it, and
// the frame of a dump run where the benchmarks start measuring it. The
// timeline dispatches by this table, the benchmarks and the checks read it,
// and a test holds the music's arrangement to it. A new scene is a new row.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>

#include "../core/Clock.h"
#include "Show.h"

struct TScene {
  const char* Name;
  int32_t FirstPattern;
  int32_t LastPattern;  // the title card runs on to the end
  void (*Run)();
  int32_t BenchFrame;  // well inside the scene, so a block of frames after it stays in it
};

constexpr int32_t LastOfShow = std::numeric_limits<int32_t>::max();

constexpr TScene SceneTable[] = {
    {"orbiting cloud", 0, 3, OrbitingCloudScene, 1500},
    {"logo wall", 4, 5, LogoWallScene, 2500},
    {"ring room", 6, 7, RingRoomScene, 3500},
    {"sphere arms", 8, 9, SphereArmsScene, 4500},
    {"cube arms", 10, 11, CubeArmsScene, 5700},
    {"sphere wave", 12, 13, SphereWaveScene, 6600},
    {"mixed grid", 14, 15, MixedGridScene, 7800},
    {"fountain", 16, TitleCardPattern - 1, FountainScene, 9200},
    {"title card", TitleCardPattern, LastOfShow, TitleCardScene, 9600},
};

constexpr int32_t SceneCount = static_cast<int32_t>(std::size(SceneTable));
