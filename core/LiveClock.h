// The clock of live runs: TimeMs is the position of the music that is being
// *heard*, advancing every frame.
//
// The mixer reports its position only once per mixing chunk (4096 sample
// frames at 44.1 kHz, 92.9 ms, on the desktop; each platform reports its own
// period), and what it reports is where the decoder is, ahead of the speaker
// by the chunk and the audio device's buffer. So the live clock takes the
// last reported position, carries it forward on a monotonic clock from the
// moment that report was first seen, and subtracts the output latency. Reports that come
// a little early or late are absorbed by slewing the clock's rate gently;
// the clock never runs backwards while playing, stands still within one chunk
// when the reports stop, jumps at once when the music is sought (or loops),
// and is frozen while the music is paused. When no music plays at all it runs
// on the monotonic clock alone.
//
// Pure: the caller passes every input; nothing here reads a clock or a device.
#pragma once

#include <cstdint>

// What the platform says about the music at one frame.
struct TMusicReport {
  bool Playing;       // music loaded and started (a paused piece still counts)
  bool Paused;        // paused by the user (also honoured without music)
  double PositionMs;  // the mixer's position; meaningful only while Playing
};

struct TLiveClockSettings {
  double LatencyMs;  // reported position minus heard position: chunk + device buffer + user offset
  double ChunkMs;    // the mixer's report period: how far the clock may run past the last report
};

struct TLiveClock {
  TLiveClockSettings Settings{};
  bool Started = false;     // has taken its first value
  bool Anchored = false;    // ReportMs / ReportSeenMs hold a report seen while playing
  double ReportMs = 0.0;    // the last distinct reported position
  double ReportSeenMs = 0.0;  // monotonic time at which it was first seen
  double ClockMs = 0.0;     // the heard position, before rounding (may be below 0 at the start)
  double LastNowMs = 0.0;   // monotonic time of the previous step
};

// How far a new report may lie from where the clock expects it before it is
// taken as a seek (or a loop) and the clock jumps there instead of slewing.
constexpr double LiveClockJumpMs = 250.0;
// The clock closes a gap to its target over about this time...
constexpr double LiveClockSlewTimeMs = 1000.0;
// ...and never runs more than this fraction faster or slower than real time
// while doing so, so the picture's motion stays even.
constexpr double LiveClockMaxSlew = 0.1;

// The viewer's audio offset: how much later than the audio path reports the
// sound comes out (a sound server, wireless speakers). Accepts the text of a
// whole number of milliseconds within +-MaxAudioOffsetMs, nothing else.
constexpr int32_t MaxAudioOffsetMs = 1000;
bool ParseAudioOffsetMs(const char* text, int32_t& offsetMs);

// A clock that has not started; its first step takes the reported position.
TLiveClock MakeLiveClock(TLiveClockSettings settings);

// One frame: the inputs at monotonic time nowMs (milliseconds, any origin,
// never decreasing) give the frame's TimeMs, never negative.
int32_t StepLiveClock(TLiveClock& clock, const TMusicReport& report, double nowMs);
