// The key table: what each key does to the developer controls and to the
// music. The driver applies it to the keys the platform reports.
#pragma once

#include <cstdint>

#include "../core/Controls.h"
#include "Platform.h"


// What the platform must do with the music (or the program) after a key.
enum class TKeyAction { None, Quit, ToggleMusicPause, SeekMusicBack, SeekMusicForward };

struct TKeyResult {
  TControls Controls;
  TKeyAction Action;
};

// The key table: the new controls and the action for one key-down event. Pure.
TKeyResult HandleKey(const TControls& controls, TKey key);
