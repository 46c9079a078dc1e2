// The live half of av_offset: the recorder, which watches a window and the
// sink's monitor on one monotonic clock, and the reference source, whose
// picture and sound coincide by construction.
//
// Both talk to the PulseAudio server named by PULSE_SERVER (or the default
// one) and to the X server named by DISPLAY.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AvAnalysis.h"

// Microseconds of CLOCK_MONOTONIC, the clock PulseAudio stamps its timing
// information with.
int64_t NowUs();

struct TRecorderOptions {
  unsigned long Window = 0;
  double Seconds = 20.0;
  double PollMs = 2.0;
  // The monitor's data arrive in blocks of this length, so the arrival of
  // each block the sink renders is seen within it. The recorder asks the
  // sink for no latency of its own: that is left to the playing streams.
  double FragmentMs = 2.0;
  std::string Device = "@DEFAULT_MONITOR@";
};

struct TSinkLatency {
  int64_t TimeUs;
  int64_t LatencyUs;
  int64_t ConfiguredUs;
};

struct TRecording {
  std::vector<int16_t> Sound;  // the monitor, interleaved stereo at SongRate
  std::vector<TSoundStamp> SoundStamps;
  std::vector<TSoundStamp> Arrivals;  // the first frame of each block and when the recorder received it
  std::vector<TPicturePoll> Polls;
  std::vector<TSinkLatency> SinkLatency;
  int64_t Overflows = 0;   // times the server dropped sound the recorder was too slow for
  int64_t HoleFrames = 0;  // frames the server had no data for (recorded as silence)
  int32_t StripWidth = 0;  // the window strip of the first look, rgb24
  int32_t StripHeight = 0;
  std::vector<uint8_t> FirstStrip;
};

// Records for options.Seconds. False with the reason in error when the
// window or the server cannot be reached.
bool Record(const TRecorderOptions& options, TRecording& recording, std::string& error);

struct TReferenceOptions {
  double Seconds = 20.0;
  // A long buffer keeps the stream from running dry on a busy machine (after
  // which the stream's position would no longer be the song's).
  double BufferMs = 200.0;
  int32_t MinStepMs = 17;
  int32_t MaxStepMs = 37;
  int32_t FirstMs = 300;  // the first picture, after the stream has settled
};

struct TReferenceResult {
  std::vector<TReferenceDraw> Draws;
  std::vector<TSoundStamp> Stamps;  // the server's word on the reference's stream
  int64_t Underflows = 0;
};

// Opens the reference window (640x320, like the demo's). False with the
// reason in error.
bool OpenReferenceWindow(unsigned long& window, std::string& error);

// Plays the song from its start into the default sink and, each time the
// sink begins to play song time T (T a whole millisecond, 17..37 ms after
// the last), prints T where the demo's info overlay prints TimeMs. Every
// picture is logged with the audible position just before and just after it
// was drawn.
bool PlayReference(unsigned long window, const TReferenceOptions& options, const std::vector<int16_t>& song,
                   TReferenceResult& result, std::string& error);

void CloseReferenceWindow();
