// The drum grooves and fills: each groove is one bar of every drum,
// selected bar by bar by the arrangement.
#pragma once

#include <cstdint>

#include "ScoreWriter.h"

// Writes one bar of a groove (see Drums.cpp for the letters); '-' is a bar
// without drums.
void WriteGroove(TScoreWriter& w, char groove, int64_t firstStep);

// Fills played over a bar on top of its groove: 'r' a snare roll rising
// through the bar, 'f' a snare fill over its second half, 't' a tom fill
// down the last two beats, '-' none.
void WriteFill(TScoreWriter& w, char fill, int64_t firstStep);
