// Where each scene is measured by the frame benchmarks: a block of
// consecutive frames from a frame well inside the scene's patterns (frame
// numbers of a dump run).
#pragma once

#include <cstdint>

struct TSceneBlock {
  const char* Name;
  int32_t FirstFrame;
};

constexpr TSceneBlock SceneBlocks[] = {
    {"orbiting cloud", 1500}, {"logo wall", 2500},   {"ring room", 3500},
    {"sphere arms", 4500},    {"cube arms", 5700},   {"sphere wave", 6600},
    {"mixed grid", 7800},     {"fountain", 9200},    {"title card", 9600},
};
