// The overlapped replay hands on the pictures and progress of the plain
// replay, in the same order, with the same bytes, and stops where a delivery
// says stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/FrameImages.h"
#include "driver/OverlappedReplay.h"

namespace {

struct TDelivery {
  int32_t Frame;
  TRenderStage Stage;
  std::vector<uint8_t> Image;
};

// Frames of several scenes: raytraced only, final from a seed, both, a final
// one whose noise runs on from the one before, and the title card's tally.
TFrameWish WishFor(int32_t n) {
  TFrameWish wish;
  if (n == 600 || n == 3500) wish.Render = true;
  if (n == 1500 || n == 7800 || n == 9700) wish.Final = true, wish.NoiseSeed = 12345u;
  if (n == 2500) wish.Render = wish.Final = true, wish.NoiseSeed = 7u;
  if (n == 2501) wish.Final = true;
  return wish;
}

constexpr int32_t LastFrame = 9700;

struct TRecord {
  std::vector<TDelivery> Deliveries;
  std::vector<int32_t> Progress;
  size_t StopAt = SIZE_MAX;  // the delivery that says stop

  bool Deliver(int32_t n, TRenderStage stage, const uint8_t* image) {
    Deliveries.push_back({n, stage, std::vector<uint8_t>(image, image + FrameBytes)});
    return Deliveries.size() != StopAt + 1;
  }
};

TReplayEnd Replay(bool overlapped, TRecord& record) {
  const auto deliver = [&](int32_t n, TRenderStage stage, const uint8_t* image) {
    return record.Deliver(n, stage, image);
  };
  const auto progress = [&](int32_t n) { record.Progress.push_back(n); };
  return overlapped ? ReplayShowOverlapped(LastFrame, WishFor, deliver, progress)
                    : ReplayShow(LastFrame, WishFor, deliver, progress);
}

bool SameImage(const TDelivery& a, const TDelivery& b) {
  return std::memcmp(a.Image.data(), b.Image.data(), FrameBytes) == 0;
}

void ExpectSameDeliveries(const TRecord& plain, const TRecord& overlapped) {
  ASSERT_EQ(plain.Deliveries.size(), overlapped.Deliveries.size());
  for (size_t i = 0; i < plain.Deliveries.size(); ++i) {
    const TDelivery& a = plain.Deliveries[i];
    const TDelivery& b = overlapped.Deliveries[i];
    EXPECT_EQ(a.Frame, b.Frame) << "delivery " << i;
    EXPECT_EQ(a.Stage, b.Stage) << "delivery " << i;
    EXPECT_TRUE(SameImage(a, b)) << "frame " << a.Frame << (a.Stage == TRenderStage::Final ? " final" : " render");
  }
  EXPECT_EQ(plain.Progress, overlapped.Progress);
}

TEST(OverlappedReplay, DeliversWhatThePlainReplayDelivers) {
  TRecord plain, overlapped;
  ASSERT_EQ(Replay(false, plain), TReplayEnd::Finished);
  ASSERT_EQ(Replay(true, overlapped), TReplayEnd::Finished);
  ASSERT_EQ(plain.Deliveries.size(), 8u);  // both stages of frame 2500
  ExpectSameDeliveries(plain, overlapped);
  EXPECT_EQ(overlapped.Progress.size(), static_cast<size_t>(LastFrame + 1));
  // No two final pictures are alike: 2501 differs from 2500 by the noise
  // running on.
  std::vector<const TDelivery*> finals;
  for (const TDelivery& d : overlapped.Deliveries)
    if (d.Stage == TRenderStage::Final) finals.push_back(&d);
  ASSERT_EQ(finals.size(), 5u);
  for (size_t i = 0; i < finals.size(); ++i)
    for (size_t j = i + 1; j < finals.size(); ++j)
      EXPECT_FALSE(SameImage(*finals[i], *finals[j])) << finals[i]->Frame << " and " << finals[j]->Frame;
}

TEST(OverlappedReplay, StopsWhereADeliverySaysStop) {
  for (const size_t stopAt : {0u, 3u, 5u}) {
    TRecord plain, overlapped;
    plain.StopAt = overlapped.StopAt = stopAt;
    EXPECT_EQ(Replay(false, plain), TReplayEnd::Stopped) << "stop at " << stopAt;
    EXPECT_EQ(Replay(true, overlapped), TReplayEnd::Stopped) << "stop at " << stopAt;
    EXPECT_EQ(overlapped.Deliveries.size(), stopAt + 1);
    ExpectSameDeliveries(plain, overlapped);
  }
}

}  // namespace
