// The Windows backend's decode loop against stand-in codecs: every byte of
// the stream reaches the codec once and in order, whatever it takes per call;
// what it gives is kept; a codec that stops taking the stream, or that gives
// without end, ends the loop with a reason instead of looping for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/win32/Mp3Conversion.h"

namespace {

std::vector<uint8_t> Stream(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A codec that copies whole blocks of BlockBytes (at most MaxBlocks per call,
// as many as fit the destination) and holds back HeldAtEnd bytes of output
// that only calls with Last give out, as a decoder's delay line does.
struct TBlockCodec {
  uint32_t BlockBytes = 1;
  uint32_t MaxBlocks = 1000000;
  uint32_t HeldAtEnd = 0;
  std::vector<uint8_t> Taken;  // every source byte taken, in order
  uint32_t Calls = 0;
  uint32_t LastCalls = 0;
  uint32_t Flushed = 0;

  TCodecResult operator()(const TCodecCall& call) {
    ++Calls;
    LastCalls += call.Last ? 1 : 0;
    TCodecResult result;
    result.Ok = true;
    uint32_t blocks = std::min(call.SourceBytes / BlockBytes, MaxBlocks);
    // At the end a short last block is taken too.
    uint32_t take = blocks * BlockBytes;
    if (call.Last && take == 0 && call.SourceBytes > 0) take = call.SourceBytes;
    take = std::min(take, call.DestinationBytes);
    std::copy(call.Source, call.Source + take, call.Destination);
    Taken.insert(Taken.end(), call.Source, call.Source + take);
    result.SourceUsed = take;
    result.DestinationUsed = take;
    if (call.Last && take == call.SourceBytes && Flushed < HeldAtEnd) {
      const uint32_t room = call.DestinationBytes - take;
      const uint32_t give = std::min(room, HeldAtEnd - Flushed);
      std::fill(call.Destination + take, call.Destination + take + give, 0xEE);
      Flushed += give;
      result.DestinationUsed += give;
    }
    return result;
  }
};

struct TCase {
  const char* Name;
  size_t StreamBytes;
  TCodecBuffers Buffers;
  uint32_t BlockBytes;
  uint32_t MaxBlocks;
  uint32_t HeldAtEnd;
};

TEST(Mp3Conversion, EveryByteReachesTheCodecOnceAndInOrderAndItsOutputIsKept) {
  const TCase cases[] = {
      {"pieces of whole blocks", 10000, {1000, 1000}, 100, 1000000, 0},
      {"blocks that do not divide the piece: a remainder carried over", 10007, {1000, 1000}, 300, 1000000, 0},
      {"a codec that takes one block per call: input left after the last piece", 5000, {4096, 4096}, 100, 1, 0},
      {"a destination smaller than the piece", 9000, {4096, 700}, 100, 1000000, 0},
      {"a flush larger than the destination", 3000, {1024, 1024}, 100, 1000000, 2500},
      {"a flush that fills the destination exactly", 1000, {1024, 1000}, 100, 1000000, 1000},
      {"a stream shorter than one piece", 50, {1024, 1024}, 100, 1000000, 10},
      {"an empty stream", 0, {1024, 1024}, 100, 1000000, 0},
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> stream = Stream(c.StreamBytes);
    TBlockCodec codec;
    codec.BlockBytes = c.BlockBytes;
    codec.MaxBlocks = c.MaxBlocks;
    codec.HeldAtEnd = c.HeldAtEnd;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(ConvertStream(std::ref(codec), c.Buffers, stream.data(), stream.size(), out, error))
        << c.Name << ": " << error;
    EXPECT_EQ(codec.Taken, stream) << c.Name;
    ASSERT_EQ(out.size(), stream.size() + c.HeldAtEnd) << c.Name;
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), out.begin())) << c.Name;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(stream.size()), out.end(), [](uint8_t b) { return b == 0xEE; }))
        << c.Name << ": the flushed output comes last";
    EXPECT_GE(codec.LastCalls, 1u) << c.Name << ": the codec is told where the stream ends";
  }
}

// A codec that takes nothing and gives nothing, from the start or once it
// has had part of the stream, or that gives without ever taking: the loop
// ends with the reason (before, the first looped for ever and input left at
// the end was dropped without a word).
TEST(Mp3Conversion, ACodecThatMakesNoProgressEndsTheLoopWithAReason) {
  const std::vector<uint8_t> stream = Stream(5000);
  struct TStall {
    const char* Name;
    TCodec Codec;
    const char* Reason;
  };
  uint32_t given = 0;
  const TStall stalls[] = {
      {"takes nothing", [](const TCodecCall&) { return TCodecResult{true, 0, 0, {}}; }, "stopped taking the stream"},
      {"takes nothing once the stream ends",
       [](const TCodecCall& call) {
         return call.Last ? TCodecResult{true, 0, 0, {}} : TCodecResult{true, call.SourceBytes / 2, 0, {}};
       },
       "stopped taking the stream"},
      {"gives without taking",
       [](const TCodecCall& call) { return TCodecResult{true, 0, std::min<uint32_t>(call.DestinationBytes, 10), {}}; },
       "gives output without taking the stream"},
      {"claims more than it was given",
       [](const TCodecCall& call) { return TCodecResult{true, call.SourceBytes + 1, 0, {}}; },
       "claims more than it was given"},
      {"fails",
       [&given](const TCodecCall& call) {
         return ++given < 3 ? TCodecResult{true, call.SourceBytes, 0, {}} : TCodecResult{false, 0, 0, "acmStreamConvert failed with error 11"};
       },
       "acmStreamConvert failed with error 11"},
  };
  for (const TStall& stall : stalls) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(ConvertStream(stall.Codec, {1024, 1024}, stream.data(), stream.size(), out, error)) << stall.Name;
    EXPECT_NE(error.find(stall.Reason), std::string::npos) << stall.Name << ": " << error;
  }
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(ConvertStream(stalls[0].Codec, {0, 1024}, stream.data(), stream.size(), out, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
