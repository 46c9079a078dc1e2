/*
 * Reduces a series of captures to counts and step sizes in one pass, then holds those figures
 * against limits. MeasureClock needs the captures in the order they were taken and keeps two
 * pointers into the caller's vector: the last readable picture, for repeats and backward steps,
 * and the picture a step starts from, which an unreadable picture clears. ClockFailures works from
 * the finished figures alone.
 */
#include "ClockSmoothness.h"

#include <algorithm>

namespace {

// Takes its own copy because it sorts. An even count gives the mean of the middle two, halved as a
// double: 16 and 17 give 16.5.
double MedianOf(std::vector<int64_t> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? static_cast<double>(values[n / 2]) : static_cast<double>(values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The time by which picture `to` was captured more than one capture interval
// after picture `from`.
double Lateness(const TCapture& from, const TCapture& to, double intervalMs) {
  return std::max(0.0, to.CapturedMs - from.CapturedMs - intervalMs);
}

// True when the two pictures are consecutive frames of the demo.
bool ConsecutiveFrames(const TCapture& from, const TCapture& to) {
  // A missing frame count on either side gives false, so such a step is judged.
  return from.FrameCount && to.FrameCount && *to.FrameCount - *from.FrameCount == 1;
}

// Adds the step from picture `from` to picture `to` to the figures; judged is
// the step less the latenesses.
void CountStep(TClockFigures& f, const TCapture& from, const TCapture& to, double judged, int64_t maxStepMs) {
  // Taken before the early return, so steps between consecutive frames count here too.
  f.LargestStep = std::max(f.LargestStep, *to.TimeMs - *from.TimeMs);
  if (ConsecutiveFrames(from, to)) {
    ++f.OneFrameSteps;
    return;
  }
  f.LargestJudgedStep = std::max(f.LargestJudgedStep, judged);
  f.LargeSteps += judged > static_cast<double>(maxStepMs) ? 1 : 0;
}

}  // namespace

TClockFigures MeasureClock(const std::vector<TCapture>& captures, double intervalMs, int64_t maxStepMs) {
  TClockFigures f;
  f.Frames = static_cast<int64_t>(captures.size());
  if (!captures.empty()) f.SpanMs = captures.back().CapturedMs - captures.front().CapturedMs;
  std::vector<int64_t> steps;
  const TCapture* lastReadable = nullptr;
  const TCapture* stepFrom = nullptr;  // the last new picture, when readable
  double stepFromLateness = 0.0;
  for (const TCapture& c : captures) {
    f.Readable += c.TimeMs ? 1 : 0;
    f.SamePictures += c.SameAsBefore ? 1 : 0;
    // Skipping leaves stepFrom at the first capture of the picture. With a 10 ms interval and
    // captures at 0, 10 (same) and 20, the picture at 20 is 10 ms late.
    if (c.SameAsBefore) continue;
    if (!c.TimeMs) {
      stepFrom = nullptr;
      continue;
    }
    if (lastReadable) {
      ++f.Compared;
      f.Repeats += *c.TimeMs == *lastReadable->TimeMs ? 1 : 0;
      f.BackwardSteps += *c.TimeMs < *lastReadable->TimeMs ? 1 : 0;
    }
    const double lateness = stepFrom ? Lateness(*stepFrom, c, intervalMs) : 0.0;
    if (stepFrom) {
      const int64_t step = *c.TimeMs - *stepFrom->TimeMs;
      steps.push_back(step);
      // With a 20 ms interval, captures at 0, 50 and 70 showing 0, 50 and 100: the second is 30 ms
      // late, so both steps of 50 are judged as 20.
      CountStep(f, *stepFrom, c, static_cast<double>(step) - lateness - stepFromLateness, maxStepMs);
    }
    lastReadable = stepFrom = &c;
    stepFromLateness = lateness;
  }
  f.Steps = static_cast<int64_t>(steps.size());
  f.MedianStep = MedianOf(steps);
  return f;
}

double Percent(int64_t part, int64_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::vector<std::string> ClockFailures(const TClockFigures& f, const TClockLimits& limits) {
  std::vector<std::string> failures;
  // The separate test for no frames matters when MinReadablePercent is 0, as 0 % would then pass.
  if (f.Frames == 0 || Percent(f.Readable, f.Frames) < limits.MinReadablePercent)
    failures.push_back("too few readable frames");
  if (f.Steps == 0) failures.push_back("no step between two readable pictures");
  if (Percent(f.Repeats, f.Compared) > limits.MaxRepeatPercent) failures.push_back("too many repeated times");
  if (f.BackwardSteps > 0) failures.push_back("the time went backwards");
  if (Percent(f.LargeSteps, f.Steps) > limits.MaxLargeStepPercent)
    failures.push_back(limits.MaxLargeStepPercent > 0 ? "too many large steps" : "a step is too large");
  return failures;
}
