// MP3 encoding of the rendered track with libmp3lame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TId3Tag {
  std::string Title;
  std::string Artist;
  std::string Year;
};

// Encodes interleaved 16-bit stereo at 44.1 kHz as MPEG-1 Layer III, joint
// stereo, at a constant bit rate of kbps kbit/s, beginning with an ID3v2 tag
// and the encoder's info frame (which tells decoders the start delay to skip;
// the delay is the same at every bit rate, so every encoding starts from the
// same first sample).
bool EncodeMp3(const std::vector<int16_t>& interleaved, const TId3Tag& tag, int kbps, std::vector<uint8_t>& mp3);
