// The show's track from score to MP3 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "Loudness.h"
#include "Master.h"

struct TRenderedTrack {
  std::vector<int16_t> Pcm;  // interleaved stereo, 44.1 kHz
  TLoudnessReport Loudness;  // of the final samples
  TMastering Mastering;
};

TRenderedTrack RenderShowTrack();

// The MP3 stream with its ID3v2 tag (title, artist, year).
bool EncodeShowTrack(const std::vector<int16_t>& pcm, std::vector<uint8_t>& mp3);
