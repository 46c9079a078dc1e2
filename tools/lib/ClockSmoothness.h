// How smoothly a clock shown in a sequence of captured pictures advanced:
// repeats, backward steps and large steps of the times read, allowing for
// captures the machine delayed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One captured frame: the time its overlay shows (none when unreadable), the
// frame count it shows (the number before the time), when it was captured,
// and whether it is the very same picture as the capture before (the demo drew
// no new frame in between).
struct TCapture {
  std::optional<int64_t> TimeMs;
  double CapturedMs = 0.0;
  bool SameAsBefore = false;
  std::optional<int64_t> FrameCount;
};

// The figures of a recording. A capture of the same picture as the one before
// says nothing about the clock, so only new pictures are judged: each readable
// one is compared with the last readable picture for repeats and backward
// steps. Steps are measured between readable pictures with no unreadable one
// between them.
//
// A busy machine delays captures and frames. The lateness of a picture is the
// time by which it was captured more than one capture interval after the
// picture before it. A late picture lets the clock advance by its lateness
// more. And the picture before it stayed on screen that much longer, so the
// late picture may have been drawn with a time read that much before it
// appeared; the step after it may then be larger by that lateness too. The
// step less the lateness of its own picture and of the picture before is what
// the step limit applies to. A step between two consecutive frames of the demo
// (frame counts one apart) is not judged at all: it is the time the demo took
// for one frame, and no clock can show a time between two frames. On an idle
// machine no picture is late, the demo draws several frames per capture, and
// every step is judged as it is.
struct TClockFigures {
  int64_t Frames = 0;
  int64_t SamePictures = 0;   // captures of the same picture as the one before
  int64_t Readable = 0;       // of all captures
  int64_t Compared = 0;       // readable new pictures after the first readable one
  int64_t Repeats = 0;        // new pictures showing the time of the one before
  int64_t BackwardSteps = 0;  // new pictures showing an earlier time
  int64_t Steps = 0;
  int64_t LargestStep = 0;          // ms
  double LargestJudgedStep = 0.0;   // the largest judged step less the latenesses, ms
  int64_t OneFrameSteps = 0;        // steps between consecutive frames, not judged
  int64_t LargeSteps = 0;           // judged steps over the limit
  double MedianStep = 0.0;          // ms, repeats included
  double SpanMs = 0.0;              // from the first capture to the last
};

struct TClockLimits {
  double MaxRepeatPercent = 10.0;
  int64_t MaxStepMs = 40;
  double MinReadablePercent = 90.0;
  double MaxLargeStepPercent = 0.0;  // of all steps, how many may exceed MaxStepMs
};

// intervalMs: the time between captures asked of the recorder (1000 / rate);
// maxStepMs: the step limit, for counting the large steps.
TClockFigures MeasureClock(const std::vector<TCapture>& captures, double intervalMs, int64_t maxStepMs);

// The reasons the figures fail the limits; empty when the clock passes. No
// step measured at all is a failure too: nothing was judged.
std::vector<std::string> ClockFailures(const TClockFigures& f, const TClockLimits& limits);

// part of whole in per cent; 0 when whole is 0.
double Percent(int64_t part, int64_t whole);
