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

// The program's MP3 stream with its ID3v2 tag (title, artist, year), at
// 320 kbit/s.
bool EncodeShowTrack(const std::vector<int16_t>& pcm, std::vector<uint8_t>& mp3);

// The web page's copy of the same track: a file fetched beside the program,
// where every byte delays the start on a slow line, so at PageMusicKbps.
constexpr int PageMusicKbps = 96;
bool EncodePageTrack(const std::vector<int16_t>& pcm, std::vector<uint8_t>& mp3);
