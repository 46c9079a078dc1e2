// The drum grooves and fills: each groove is one bar of every drum,
// selected bar by bar by the arrangement.
#pragma once

#include <cstdint>
#include <string>

#include "ScoreWriter.h"

// The letters of the grooves (see Drums.cpp) and '-', a bar without drums.
std::string GrooveLetters();

// Writes one bar of a groove; '-' is a bar without drums.
void WriteGroove(TScoreWriter& w, char groove, int64_t firstStep);

// Fills played over a bar on top of its groove: 'r' a snare roll rising
// through the bar, 'f' a snare fill over its second half, 't' a tom fill
// down the last two beats, '-' none.
constexpr const char* FillLetters = "rft-";
void WriteFill(TScoreWriter& w, char fill, int64_t firstStep);

// The first fault in the drum bars of the grooves and fills ("groove 'd'
// snare step 4 'y' is none of ..."), or empty (see LettersError).
std::string DrumBarsError();
