// What every live run shares, on the desktop as in the browser: the keys
// applied to the controls and the music, the clock of the music as it is
// heard, and one frame from the clock to the picture on screen. Main thread
// only; the platform must be started.
#pragma once

#include <cstdint>

// Drains the platform's events through the key table; false once the program
// is to end. Keys after a quit request are still applied.
bool PollEvents();

// The live clock for the music now loaded (or for none): the heard position
// lies behind the reported one by the platform's output latency plus the
// viewer's offset.
void StartLiveClock(int32_t viewerOffsetMs);

// TimeMs of the next live frame: the music as it is heard, moved on by the
// monotonic clock; the monotonic clock alone when no music plays.
int32_t TakeLiveTimeMs();

// One frame at timeMs (counted as shown unless the music is paused), then its
// frame file when asked for (dump runs write it before it is shown), the frame
// rate measured and the picture presented. False when the frame could not be
// completed.
bool RunShownFrame(int32_t timeMs, bool writeFrameFile);
