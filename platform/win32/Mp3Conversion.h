// The loop that feeds a whole stream through a codec in pieces, apart from
// the codec itself (the system's ACM stream in Win32Music.cpp), so it can be
// checked against stand-in codecs. No system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One call of the codec: it takes what it can of the source, writes at most
// DestinationBytes, and says how much of each it used. Last: no more source
// follows, so the codec gives out everything it still holds.
struct TCodecCall {
  const uint8_t* Source = nullptr;
  uint32_t SourceBytes = 0;
  uint8_t* Destination = nullptr;
  uint32_t DestinationBytes = 0;
  bool Last = false;
};

struct TCodecResult {
  bool Ok = false;
  uint32_t SourceUsed = 0;
  uint32_t DestinationUsed = 0;
  std::string Error;  // when not Ok
};

using TCodec = std::function<TCodecResult(const TCodecCall&)>;

// The codec's buffers: its source piece and its destination.
struct TCodecBuffers {
  uint32_t SourceBytes = 0;
  uint32_t DestinationBytes = 0;
};

// Feeds bytes through the codec in pieces of at most buffers.SourceBytes,
// what it leaves of a piece going in front of the next, appending what it
// gives to out. After the source's end the codec is called with Last until it
// has taken all of it and gives nothing more. False with the reason in error
// when the codec fails, claims more than it was given, or makes no progress
// (takes nothing and gives nothing; or gives without end).
bool ConvertStream(const TCodec& codec, const TCodecBuffers& buffers, const uint8_t* bytes, size_t size,
                   std::vector<uint8_t>& out, std::string& error);
