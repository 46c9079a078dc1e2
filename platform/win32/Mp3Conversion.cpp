#include "Mp3Conversion.h"

#include <algorithm>
#include <cstring>

namespace {

// How many calls in a row may give output without taking any source: a codec
// drains what it holds in a few, never in thousands.
constexpr int MaxCallsWithoutInput = 1000;

}  // namespace

bool ConvertStream(const TCodec& codec, const TCodecBuffers& buffers, const uint8_t* bytes, size_t size,
                   std::vector<uint8_t>& out, std::string& error) {
  if (buffers.SourceBytes == 0 || buffers.DestinationBytes == 0) {
    error = "the codec has no room for its source or its output";
    return false;
  }
  std::vector<uint8_t> source(buffers.SourceBytes);
  std::vector<uint8_t> destination(buffers.DestinationBytes);
  size_t at = 0;
  uint32_t held = 0;  // source bytes the codec left, at the front of source
  int withoutInput = 0;
  for (;;) {
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(buffers.SourceBytes - held, size - at));
    if (take > 0) std::memcpy(source.data() + held, bytes + at, take);
    at += take;
    held += take;
    TCodecCall call;
    call.Source = source.data();
    call.SourceBytes = held;
    call.Destination = destination.data();
    call.DestinationBytes = buffers.DestinationBytes;
    call.Last = at == size;
    const TCodecResult result = codec(call);
    if (!result.Ok) {
      error = result.Error;
      return false;
    }
    if (result.SourceUsed > held || result.DestinationUsed > buffers.DestinationBytes) {
      error = "the codec claims more than it was given";
      return false;
    }
    out.insert(out.end(), destination.begin(), destination.begin() + result.DestinationUsed);
    held -= result.SourceUsed;
    if (held > 0 && result.SourceUsed > 0) std::memmove(source.data(), source.data() + result.SourceUsed, held);
    // At the end: done once the codec holds no source and its output did not
    // fill the destination (so nothing is waiting behind it).
    if (call.Last && held == 0 && result.DestinationUsed < buffers.DestinationBytes) return true;
    if (result.SourceUsed == 0 && result.DestinationUsed == 0) {
      error = "the codec stopped taking the stream with " + std::to_string(held + (size - at)) + " bytes left";
      return false;
    }
    withoutInput = result.SourceUsed == 0 ? withoutInput + 1 : 0;
    if (withoutInput > MaxCallsWithoutInput) {
      error = "the codec gives output without taking the stream";
      return false;
    }
  }
}
