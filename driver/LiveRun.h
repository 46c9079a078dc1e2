// A live run, the same on every platform: the show started in one order, then
// one frame after another from the clock to the picture on screen, with the
// keys applied to the controls and the music. Dump runs are live runs too:
// they show every frame, but step a fixed 1/60 s and write each frame as a
// file. Main thread only; the platform must be started.
#pragma once

#include <cstdint>

// What happens to the music at the start of a live run.
enum class TLiveMusic {
  None,         // no music: a dump run
  LoadAndPlay,  // MusicBytes are loaded here, then played
  Play,         // already loaded (a page decodes it before the viewer starts)
};

struct TLiveRunOptions {
  bool DumpMode = false;
  TLiveMusic Music = TLiveMusic::None;
  // The music that LoadAndPlay loads (the program's embedded MusicData): a
  // program that never loads it here does not carry it.
  const void* MusicBytes = nullptr;
  uint32_t MusicSize = 0;
  // Between building the show and starting the music: time for the window to
  // settle on a desktop; a page cannot wait.
  int32_t StartPauseMs = 0;
  // How much later than the platform reports the sound comes out (a sound
  // server, wireless speakers), set by the viewer.
  int32_t ViewerOffsetMs = 0;
};

// The render workers as the platform runs them (SetRenderWorkers).
void UsePlatformRenderWorkers();

// The show from program start, the render workers as the platform runs them,
// the pause, the music, the frame-rate counters, the live clock, and the
// first TimeMs.
void StartLiveRun(const TLiveRunOptions& options);

enum class TLiveStep {
  Running,       // one more frame is on screen
  Ended,         // the show reached its end or the viewer asked to quit
  WorkerFailed,  // a frame could not be completed: WorkerFailedMessage says why
  FrameFileFailed,  // a dump run's frame file could not be written (standard error says which and why)
};

// One live frame: the platform's events through the key table (all of them,
// even after a quit request), the end test, then the frame at the next TimeMs
// (counted as shown unless the music is paused), its frame file in a dump
// run (a frame whose file cannot be written is not presented), the picture
// presented and the frame rate measured. While the platform
// hides the picture, a step of a live run (not a dump run) only waits and
// takes the next TimeMs.
TLiveStep StepLiveRun();
