// The mixing desk: renders every note of the score, places it on the time
// line through its instrument's channel strip, and sums the buses with the
// send effects and the kick's ducking into one stereo mix.
#pragma once

#include <vector>

#include "Effects.h"
#include "Instruments.h"

TStereoBuffer MixScore(const std::vector<TNote>& score);
