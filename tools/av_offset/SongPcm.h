// The show's song as the demo's mixer decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SongRate = 44100;
constexpr int32_t SongChannels = 2;

// Decodes an MP3 stream with libmpg123's default parameters (gapless: the
// encoder's start delay is removed, as the mixer does) to interleaved 16-bit
// stereo at SongRate, reading the stream that follows the ID3v2 tag. False
// with the reason in error when the stream cannot be decoded.
bool DecodeSong(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string& error);

// The mean of the two channels, full scale 1.
std::vector<float> MonoOf(const std::vector<int16_t>& stereo);
