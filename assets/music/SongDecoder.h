// The show's song decoded as the demo's mixer decodes it, for the tools and
// tests that compare what is heard with the song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SongRate = 44100;
constexpr int32_t SongChannels = 2;

// Length of the ID3v2 tag at the start of an MP3 file (header and footer
// included), 0 when there is none.
size_t Id3TagSize(const uint8_t* data, size_t size);

// Decodes an MP3 stream with libmpg123's default parameters (gapless: the
// encoder's start delay is removed, as the mixer does) to interleaved 16-bit
// stereo at SongRate, reading the stream that follows the ID3v2 tag. False
// with the reason in error when the stream cannot be decoded.
bool DecodeSong(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string& error);

// The mean of the two channels, full scale 1.
std::vector<float> MonoOf(const std::vector<int16_t>& stereo);
