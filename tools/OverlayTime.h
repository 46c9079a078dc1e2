// Reading the info overlay back from a picture of the running demo, and the
// smoothness figures of the song times read from a sequence of pictures.
//
// The info text is drawn by DrawDigits in exactly (255, 255, 0) at (1, 1):
// character i (from 1) owns the 4x5 cell whose top-left pixel is (1 + 4i, 1)
// of the 320x160 picture, and a space leaves its cell without ink. The text
// holds non-negative numbers separated by single spaces, so it ends at the
// first two empty cells in a row; its last number is TimeMs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/FrameImages.h"
#include "effects/DigitText.h"

constexpr int32_t OverlayCellWidth = 4;
constexpr int32_t OverlayCellHeight = 5;
constexpr int32_t OverlayTextX = 1;  // the x and y DrawDigits is given
constexpr int32_t OverlayTextY = 1;
constexpr uint8_t OverlayInk[3] = {255, 255, 0};

// The ink of the ten digits: Ink[d][row][column] of a digit's cell.
struct TGlyphMasks {
  bool Ink[10][OverlayCellHeight][OverlayCellWidth];
};

// An rgb24 picture of the demo's window (rows top to bottom, 3 bytes per
// pixel, no padding): the 320x160 picture enlarged Scale times with hard
// pixel edges.
struct TWindowImage {
  const uint8_t* Pixels;
  int32_t Width;
  int32_t Height;
  int32_t Scale;
};

// The glyphs as the program itself draws them: the digits are drawn into a
// blank Framebuffer with DrawDigits and read back. Framebuffer is left as it
// was found.
inline TGlyphMasks RenderGlyphMasks() {
  const std::vector<uint8_t> saved(Framebuffer, Framebuffer + FrameBytes);
  std::memset(Framebuffer, 0, FrameBytes);
  DrawDigits("0123456789", 0, 0, 255, 255, 255);
  TGlyphMasks masks{};
  for (int32_t d = 0; d < 10; ++d)
    for (int32_t j = 0; j < OverlayCellHeight; ++j)
      for (int32_t k = 0; k < OverlayCellWidth; ++k)
        masks.Ink[d][j][k] = Framebuffer[PixelOffset(OverlayCellWidth * (d + 1) + k, j)] != 0;
  std::memcpy(Framebuffer, saved.data(), FrameBytes);
  return masks;
}

// The scale of a window size: the whole factor by which it enlarges the
// picture, or 0 when the size is not such an enlargement.
inline int32_t WindowScale(int32_t width, int32_t height) {
  if (width <= 0 || width % FrameWidth != 0) return 0;
  const int32_t scale = width / FrameWidth;
  return height == FrameHeight * scale ? scale : 0;
}

// True when picture pixel (x, y) is the ink colour; the middle of its
// enlarged block is sampled.
inline bool IsOverlayInk(const TWindowImage& image, int32_t x, int32_t y) {
  const int32_t wx = x * image.Scale + image.Scale / 2;
  const int32_t wy = y * image.Scale + image.Scale / 2;
  const uint8_t* p = image.Pixels + (static_cast<size_t>(wy) * image.Width + wx) * 3;
  return p[0] == OverlayInk[0] && p[1] == OverlayInk[1] && p[2] == OverlayInk[2];
}

// Cell i of the text: its digit, ' ' when it holds no ink pixel, '?' when its
// ink pixels are not exactly those of one digit.
inline char ReadOverlayCell(const TWindowImage& image, const TGlyphMasks& masks, int32_t i) {
  const int32_t left = OverlayTextX + OverlayCellWidth * i;
  bool ink[OverlayCellHeight][OverlayCellWidth];
  bool any = false;
  for (int32_t j = 0; j < OverlayCellHeight; ++j)
    for (int32_t k = 0; k < OverlayCellWidth; ++k) {
      ink[j][k] = IsOverlayInk(image, left + k, OverlayTextY + j);
      any = any || ink[j][k];
    }
  if (!any) return ' ';
  for (int32_t d = 0; d < 10; ++d)
    if (std::memcmp(ink, masks.Ink[d], sizeof ink) == 0) return static_cast<char>('0' + d);
  return '?';
}

// The info text as read: digits, spaces and '?' for unreadable cells, up to
// (not including) the first two empty cells in a row.
inline std::string ReadOverlayText(const TWindowImage& image, const TGlyphMasks& masks) {
  const int32_t cells = (FrameWidth - OverlayTextX) / OverlayCellWidth - 1;
  std::string text;
  for (int32_t i = 1; i <= cells; ++i) {
    const char c = ReadOverlayCell(image, masks, i);
    if (c == ' ' && !text.empty() && text.back() == ' ') {
      text.pop_back();
      return text;
    }
    if (c == ' ' && text.empty()) return text;  // no text starts in the first cell
    text += c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Number `fromEnd` of an info text counted from its end (0: the last one,
// TimeMs; 1: the one before, the frame count); none when the text has an
// unreadable cell, has fewer numbers or the number is too long for a time.
inline std::optional<int64_t> NumberFromEnd(const std::string& text, int32_t fromEnd) {
  if (text.find('?') != std::string::npos) return std::nullopt;
  size_t end = text.size();
  for (int32_t skipped = 0; skipped < fromEnd && end != 0; ++skipped) {
    const size_t space = text.find_last_of(' ', end - 1);
    end = space == std::string::npos ? 0 : space;
  }
  if (end == 0) return std::nullopt;
  const size_t space = text.find_last_of(' ', end - 1);
  const size_t start = space == std::string::npos ? 0 : space + 1;
  if (end - start > 9) return std::nullopt;
  int64_t value = 0;
  for (size_t i = start; i < end; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

inline std::optional<int64_t> LastNumber(const std::string& text) { return NumberFromEnd(text, 0); }

inline std::optional<int64_t> ReadOverlayTime(const TWindowImage& image, const TGlyphMasks& masks) {
  return LastNumber(ReadOverlayText(image, masks));
}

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

inline double MedianOf(std::vector<int64_t> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? static_cast<double>(values[n / 2]) : static_cast<double>(values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The time by which picture `to` was captured more than one capture interval
// after picture `from`.
inline double Lateness(const TCapture& from, const TCapture& to, double intervalMs) {
  return std::max(0.0, to.CapturedMs - from.CapturedMs - intervalMs);
}

// True when the two pictures are consecutive frames of the demo.
inline bool ConsecutiveFrames(const TCapture& from, const TCapture& to) {
  return from.FrameCount && to.FrameCount && *to.FrameCount - *from.FrameCount == 1;
}

// Adds the step from picture `from` to picture `to` to the figures; judged is
// the step less the latenesses.
inline void CountStep(TClockFigures& f, const TCapture& from, const TCapture& to, double judged, int64_t maxStepMs) {
  f.LargestStep = std::max(f.LargestStep, *to.TimeMs - *from.TimeMs);
  if (ConsecutiveFrames(from, to)) {
    ++f.OneFrameSteps;
    return;
  }
  f.LargestJudgedStep = std::max(f.LargestJudgedStep, judged);
  f.LargeSteps += judged > static_cast<double>(maxStepMs) ? 1 : 0;
}

// intervalMs: the time between captures asked of the recorder (1000 / rate);
// maxStepMs: the step limit, for counting the large steps.
inline TClockFigures MeasureClock(const std::vector<TCapture>& captures, double intervalMs, int64_t maxStepMs) {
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
      CountStep(f, *stepFrom, c, static_cast<double>(step) - lateness - stepFromLateness, maxStepMs);
    }
    lastReadable = stepFrom = &c;
    stepFromLateness = lateness;
  }
  f.Steps = static_cast<int64_t>(steps.size());
  f.MedianStep = MedianOf(steps);
  return f;
}

// The capture times of a recording, in milliseconds, from the log of
// ffmpeg's showinfo filter: one line per frame in order, "... n: N pts: P ..."
// with P in the grabber's microseconds. Other lines are skipped.
inline std::vector<double> ShowinfoTimesMs(const std::string& log) {
  std::vector<double> times;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = std::min(log.find('\n', start), log.size());
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    const size_t n = line.find("] n:");
    const size_t pts = n == std::string::npos ? n : line.find(" pts:", n);
    if (pts == std::string::npos) continue;
    const size_t first = line.find_first_not_of(' ', pts + 5);
    const size_t last = line.find_first_not_of("0123456789", first);
    if (first == std::string::npos || last == first) continue;
    int64_t micro = 0;
    for (size_t i = first; i < std::min(last, line.size()); ++i) micro = micro * 10 + (line[i] - '0');
    times.push_back(static_cast<double>(micro) / 1000.0);
  }
  return times;
}

inline double Percent(int64_t part, int64_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The reasons the figures fail the limits; empty when the clock passes. No
// step measured at all is a failure too: nothing was judged.
inline std::vector<std::string> ClockFailures(const TClockFigures& f, const TClockLimits& limits) {
  std::vector<std::string> failures;
  if (f.Frames == 0 || Percent(f.Readable, f.Frames) < limits.MinReadablePercent)
    failures.push_back("too few readable frames");
  if (f.Steps == 0) failures.push_back("no step between two readable pictures");
  if (Percent(f.Repeats, f.Compared) > limits.MaxRepeatPercent) failures.push_back("too many repeated times");
  if (f.BackwardSteps > 0) failures.push_back("the time went backwards");
  if (Percent(f.LargeSteps, f.Steps) > limits.MaxLargeStepPercent)
    failures.push_back(limits.MaxLargeStepPercent > 0 ? "too many large steps" : "a step is too large");
  return failures;
}
