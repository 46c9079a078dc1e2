// The score of the show's track: an arrangement table of 19 patterns, each
// four bars of 16 steps, which unfolds into the list of notes to render.
#pragma once

#include <vector>

#include "Instruments.h"

std::vector<TNote> BuildScore();
