// The smoothness figures of a run of times read off captured pictures, and
// the limits they are judged by.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/lib/ClockSmoothness.h"

namespace {

using TTimes = std::vector<std::optional<int64_t>>;
constexpr std::nullopt_t Unread = std::nullopt;
constexpr double Interval = 1000.0 / 60.0;

TCapture Capture(std::optional<int64_t> time, double ms, bool same = false, std::optional<int64_t> frame = {}) {
  TCapture capture;
  capture.TimeMs = time;
  capture.CapturedMs = ms;
  capture.SameAsBefore = same;
  capture.FrameCount = frame;
  return capture;
}

// One capture per interval, each a new picture.
std::vector<TCapture> Regular(const TTimes& times) {
  std::vector<TCapture> captures;
  for (size_t i = 0; i < times.size(); ++i) captures.push_back(Capture(times[i], Interval * static_cast<double>(i)));
  return captures;
}

TEST(OverlayTimeClock, MeasureClockCountsRepeatsStepsAndReadableFrames) {
  struct TCase {
    const char* What;
    std::vector<TCapture> Captures;
    int64_t Readable, Same, Compared, Repeats, Backward, Steps, Largest, OneFrame;
    double Judged, Median;
    int64_t Large;
  };
  // Frame counts f: pictures of consecutive frames of the demo.
  const auto f = [](int64_t time, double ms, int64_t frame) { return Capture(time, ms, false, frame); };
  const TCase cases[] = {
      {"smooth", Regular({100, 117, 133, 150, 167}), 5, 0, 4, 0, 0, 4, 17, 0, 17.0, 17.0, 0},
      {"an even number of steps", Regular({100, 110, 130}), 3, 0, 2, 0, 0, 2, 20, 0, 20.0, 15.0, 0},
      {"jumps of 46 ms", Regular({100, 100, 146, 146, 146, 193}), 6, 0, 5, 3, 0, 5, 47, 0, 47.0, 0.0, 2},
      {"one step back", Regular({100, 117, 110, 127}), 4, 0, 3, 0, 1, 3, 17, 0, 17.0, 17.0, 0},
      // Across an unreadable picture: compared for repeats, not a step.
      {"a repeat across an unreadable picture", Regular({100, Unread, 100, 117}), 3, 0, 2, 1, 0, 1, 17, 0, 17.0, 17.0, 0},
      {"a backward step across an unreadable picture", Regular({100, Unread, 90}), 2, 0, 1, 0, 1, 0, 0, 0, 0.0, 0.0, 0},
      {"nothing readable", Regular({Unread, Unread}), 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0},
      {"no frames", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0},
      // The same picture captured twice is no repeat; the step after it is
      // measured from the first capture of the picture (50 ms late: 17 ms).
      {"the same picture twice",
       {Capture(100, 0.0), Capture(100, 16.0, true), Capture(167, 50.0 + Interval)},
       3, 1, 1, 0, 0, 1, 67, 0, 17.0, 67.0, 0},
      {"a capture 30 ms late", {Capture(100, 0.0), Capture(147, 30.0 + Interval)}, 2, 0, 1, 0, 0, 1, 47, 0, 17.0, 47.0, 0},
      // 100 stays on screen for five captures; 109 was drawn with a time
      // read long before it appeared (67 ms late), so the step after it may
      // be larger by as much: 81 - 67.
      {"a picture drawn with a stale time",
       {Capture(100, 0.0),
        Capture(100, Interval, true),
        Capture(100, 2 * Interval, true),
        Capture(100, 3 * Interval, true),
        Capture(100, 4 * Interval, true),
        Capture(109, 5 * Interval),
        Capture(190, 6 * Interval)},
       7, 4, 2, 0, 0, 2, 81, 0, 81.0 - 4 * Interval, 45.0, 0},
      {"a capture early", {Capture(100, 0.0), Capture(147, 5.0)}, 2, 0, 1, 0, 0, 1, 47, 0, 47.0, 47.0, 1},
      // A slow frame: 90 ms between frames 7 and 8 is not judged, the two
      // frames between 8 and 10 are.
      {"steps between consecutive frames",
       {f(100, 0.0, 7), f(190, Interval, 8), f(210, 2 * Interval, 10)}, 3, 0, 2, 0, 0, 2, 90, 1, 20.0, 55.0, 0},
      {"frame counts two apart", {f(100, 0.0, 7), f(146, Interval, 9)}, 2, 0, 1, 0, 0, 1, 46, 0, 46.0, 46.0, 1},
      {"a frame count unread", {f(100, 0.0, 7), Capture(146, Interval)}, 2, 0, 1, 0, 0, 1, 46, 0, 46.0, 46.0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TClockFigures f = MeasureClock(c.Captures, Interval, 40);
    EXPECT_EQ(f.Frames, static_cast<int64_t>(c.Captures.size()));
    EXPECT_EQ(f.Readable, c.Readable);
    EXPECT_EQ(f.SamePictures, c.Same);
    EXPECT_EQ(f.Compared, c.Compared);
    EXPECT_EQ(f.Repeats, c.Repeats);
    EXPECT_EQ(f.BackwardSteps, c.Backward);
    EXPECT_EQ(f.Steps, c.Steps);
    EXPECT_EQ(f.LargestStep, c.Largest);
    EXPECT_NEAR(f.LargestJudgedStep, c.Judged, 1e-9);
    EXPECT_EQ(f.OneFrameSteps, c.OneFrame);
    EXPECT_EQ(f.LargeSteps, c.Large);
    EXPECT_DOUBLE_EQ(f.MedianStep, c.Median);
  }
}

TEST(OverlayTimeClock, ClockFailuresNamesEveryBrokenLimit) {
  // Ten readable pictures 17 ms apart, every time from capture `from` on
  // moved by `by` ms: one step changed, the others left at 17 ms.
  const auto smooth = [](size_t from = 10, int64_t by = 0) {
    TTimes times;
    for (size_t i = 0; i < 10; ++i) times.push_back(1000 + 17 * static_cast<int64_t>(i) + (i >= from ? by : 0));
    return Regular(times);
  };
  std::vector<TCapture> twoUnreadable = smooth();
  twoUnreadable[2].TimeMs = twoUnreadable[7].TimeMs = Unread;
  const auto lateFrom = [](std::vector<TCapture> captures, size_t from, double ms) {
    for (size_t i = from; i < captures.size(); ++i) captures[i].CapturedMs += ms;
    return captures;
  };
  // Picture 5 captured 30 ms late, 47 ms after picture 4, then a step of 41 ms.
  std::vector<TCapture> afterLate = lateFrom(smooth(5, 30), 5, 30.0);
  for (size_t i = 6; i < afterLate.size(); ++i) *afterLate[i].TimeMs += 24;
  struct TCase {
    const char* What;
    std::vector<TCapture> Captures;
    TClockLimits Limits;
    std::vector<std::string> Failures;
  };
  const TCase cases[] = {
      {"smooth", smooth(), {}, {}},
      {"one repeat in nine compared pictures is over 10 %", smooth(5, -17), {}, {"too many repeated times"}},
      {"the same repeat allowed at 12 %", smooth(5, -17), {12.0, 40, 90.0}, {}},
      {"a step back", smooth(5, -18), {}, {"the time went backwards"}},
      {"a step of 41 ms", smooth(5, 24), {}, {"a step is too large"}},
      {"a step of 40 ms", smooth(5, 23), {}, {}},
      {"a step of 41 ms allowed at 41", smooth(5, 24), {10.0, 41, 90.0}, {}},
      {"one large step of nine allowed at 12 %", smooth(5, 24), {10.0, 40, 90.0, 12.0}, {}},
      {"one large step of nine over 10 %", smooth(5, 24), {10.0, 40, 90.0, 10.0}, {"too many large steps"}},
      {"a step of 41 ms from a capture 1 ms late", lateFrom(smooth(5, 24), 5, 1.0), {}, {}},
      {"a step of 41 ms after a picture 30 ms late", afterLate, {}, {}},
      {"a step of 41 ms two pictures after one 30 ms late", lateFrom(smooth(7, 24), 5, 30.0), {}, {"a step is too large"}},
      {"two of ten unreadable", twoUnreadable, {}, {"too few readable frames"}},
      {"two of ten unreadable allowed at 80 %", twoUnreadable, {10.0, 40, 80.0}, {}},
      {"nothing readable", Regular(TTimes(5, Unread)), {},
       {"too few readable frames", "no step between two readable pictures"}},
      {"no frames", {}, {}, {"too few readable frames", "no step between two readable pictures"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(ClockFailures(MeasureClock(c.Captures, Interval, c.Limits.MaxStepMs), c.Limits), c.Failures);
  }
}

}  // namespace
