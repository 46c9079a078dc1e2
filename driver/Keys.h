// The key table: what each key does to the developer controls and to the
// music. The driver applies it to the key codes the platform reports.
#pragma once

#include <cstdint>

#include "../core/Controls.h"

// Key codes as SDL reports them; the arrow and page keys are 2^30 + scan code.
namespace KeyCode {
constexpr int32_t Escape = 27;
constexpr int32_t Space = 32;
constexpr int32_t Digit0 = 48;
constexpr int32_t E = 101;
constexpr int32_t F = 102;
constexpr int32_t I = 105;
constexpr int32_t R = 114;
constexpr int32_t PageUp = 1073741899;
constexpr int32_t PageDown = 1073741902;
constexpr int32_t Right = 1073741903;
constexpr int32_t Left = 1073741904;
constexpr int32_t Down = 1073741905;
constexpr int32_t Up = 1073741906;
}  // namespace KeyCode

// What the platform must do with the music (or the program) after a key.
enum class TKeyAction { None, Quit, ToggleMusicPause, SeekMusicBack, SeekMusicForward };

struct TKeyResult {
  TControls Controls;
  TKeyAction Action;
};

// The key table: the new controls and the action for one key-down event. Pure.
TKeyResult HandleKey(const TControls& controls, int32_t keyCode);
