// The score of the show's track: an arrangement table of 19 patterns, each
// four bars of 16 steps, which unfolds into the list of notes to render.
#pragma once

#include <string>
#include <vector>

#include "Instruments.h"

// One row of the arrangement: a pattern's four chords, one letter per bar in
// each lane, its melodies and where it stops (see Score.cpp for the letters).
struct TPatternPlan {
  const char* Chords;  // four chords, one per bar
  const char* Drums;
  const char* Fill;
  const char* Fx;
  const char* Bass;
  const char* Pad;
  const char* Arp;
  const char* Hits;
  const char* Lead;
  char LeadStyle;
  const char* Pluck;
  char PluckStyle;
  const char* Bells;
  int StopStep;
};

// The first typo in a row of the arrangement, placed ("pattern 3 drums bar
// 2 'z' is none of ..."), or empty (see LettersError).
std::string PatternError(const TPatternPlan& plan, int pattern);

// The first typo in a bass bar ("step 3 \"Q\" is none of ..."), or empty.
std::string BassBarError(const char* bar);

// Stops the build on the first typo in the score (see StopOnScoreError).
std::vector<TNote> BuildScore();
