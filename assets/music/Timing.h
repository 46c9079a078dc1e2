// The music's time grid: 44.1 kHz, 110 beats per minute, four steps (16th
// notes) per beat, sixteen beats per pattern. Every event starts on the
// sample nearest to its exact time, so beat n starts at n·6000/11 ms.
#pragma once

#include <cstdint>

constexpr int SampleRate = 44100;
constexpr int StepsPerBeat = 4;
constexpr int StepsPerBar = 16;
constexpr int BarsPerPattern = 4;
constexpr int StepsPerPattern = StepsPerBar * BarsPerPattern;
// Patterns 0 to 17 carry the scenes; pattern 18 is the title card's final hit.
constexpr int PatternCount = 19;
constexpr int FinalPattern = 18;

// One step is 60/110/4 s = 66150/11 samples; its first sample is the exact
// time rounded to the nearest sample (the exact value is never halfway).
constexpr int64_t StepSample(int64_t step) { return (2 * step * 66150 + 11) / 22; }
constexpr int64_t PatternSample(int64_t pattern) { return StepSample(pattern * StepsPerPattern); }
constexpr double StepSeconds = 60.0 / 110.0 / StepsPerBeat;

// The file: 166 s, the final hit's tail faded out completely by 163.3 s,
// before the picture's end at 163.64 s.
constexpr int64_t TrackFrames = 166 * SampleRate;
constexpr int64_t FadeStartFrame = 158 * SampleRate + SampleRate / 2;
constexpr int64_t FadeEndFrame = 163 * SampleRate + 3 * SampleRate / 10;
