// Writing notes into the score: the step grid, the text notation of
// melodies and drum bars, and the note list that the score unfolds into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Instruments.h"

struct TScoreWriter {
  std::vector<TNote> Notes;
  uint32_t NextSeed;  // every note gets a noise seed of its own
};

int64_t GlobalStep(int pattern, int bar, int step);

// Adds a note starting on a step and held for `steps` steps (0 for
// percussion, whose gate is not used) and returns it for further settings.
TNote& AddNote(TScoreWriter& w, TPart part, int64_t step, int64_t steps, float pitch, float velocity, float tone,
               float mod = 0);

// The words of a text, split at spaces and '|' (the bar lines).
std::vector<std::string> Words(const char* text);

// MIDI number of a note name such as A4, C#5 or Bb3 (C4 is 60): a letter
// A-G, at most one accidental (# or b), then one octave digit. -1 for any
// other text.
int ParseNoteName(const std::string& name);

// Drum bars have one character per step: 'X' an accent, 'x' a normal hit,
// 'o' a soft one, '.' none.
constexpr const char* DrumHits = "Xxo.";
float DrumVelocity(char c);
void WriteDrumBar(TScoreWriter& w, TPart part, const char* bar, int64_t firstStep, float level, float tone = 0);

// Melodies have one token per step, bars separated by '|': a note name
// starts a note, '-' holds it, '.' is a rest. Each note leaves a breath
// before the next so that repeated notes speak again.
struct TMelodyVoice {
  TPart Part;
  float Level;
  float Tone;
  int Transpose;  // semitones
  float Pan;
  float Mod;
};
void WriteMelody(TScoreWriter& w, const char* melody, int64_t firstStep, const TMelodyVoice& voice);

// Checking the notation before it is written: a typo in the score stops the
// music's build instead of being read past its end or as something else.
// Each check returns an empty string for well-formed text, else the fault
// and the text found ("bar 2 'z' is none of ..."); the score puts the place
// in front ("pattern 3 drums") and stops with StopOnScoreError. Bars and
// steps count from 0, as the patterns do. The writers above take only text
// that has passed its check.

// `count` letters, one per `unit` ("bar" or "step"), each one of `letters`.
std::string LettersError(const char* text, int count, const char* letters, const char* unit);

// A melody of the four bars of a pattern: sixteen steps in each bar, each a
// note name, '-' holding a note or '.'.
std::string MelodyError(const char* melody);

// The error with its place in front, or empty when there is none.
std::string AtPlace(const std::string& place, const std::string& error);

// Returns when the error is empty; otherwise prints it after "make_music: "
// on standard error and exits with status 1, which stops the build.
void StopOnScoreError(const std::string& error);
