// The master stage: fades the final hit out, brings the track to its target
// loudness under a true-peak ceiling, and turns it into 16-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "Effects.h"

constexpr double TargetLufs = -14.0;
constexpr double CeilingDbTp = -1.6;  // leaves room for the MP3 coder's overshoot below -1 dBTP

struct TMastering {
  double GainDb;            // applied before the limiter
  double LimiterReductionDb;  // the limiter's deepest cut
};
TMastering MasterTrack(TStereoBuffer& mix);

// Interleaved left/right, rounded to nearest, limited to the 16-bit range.
std::vector<int16_t> ToPcm16(const TStereoBuffer& mix);
