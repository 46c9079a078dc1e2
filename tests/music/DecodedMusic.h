// The built music file, read and decoded once for all tests of this program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TDecodedMusic {
  bool Ok;
  long Rate;
  int Channels;
  std::vector<float> Left;   // samples / 32768
  std::vector<float> Right;
  std::vector<int16_t> Pcm;  // interleaved, as decoded
};

// The whole file at path; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const char* path);

const std::vector<uint8_t>& MusicFileBytes();

// Decodes the file the way the demo's mixer does: libmpg123 with its default
// parameters (gapless decoding on, so the encoder's start delay and padding
// are removed) reading the stream that follows the ID3v2 tag.
const TDecodedMusic& DecodedMusic();

// Size of the ID3v2 tag at the start of the file, header (and footer) included.
size_t Id3TagSize(const std::vector<uint8_t>& file);
