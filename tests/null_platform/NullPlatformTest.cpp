// The template backend runs the live show headless: the live run follows its
// silent music, and on its simulated clock a whole show plays in a fraction
// of a second. What every backend must do, this one included, is the
// platform contract's (tests/platform/).
#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/FrameImages.h"
#include "driver/LiveRun.h"
#include "platform/null/NullPlatform.h"

namespace {

class NullPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitPlatform(false, FrameWidth, FrameHeight));
    UseSimulatedClock(5000.0);
  }
  void TearDown() override {
    ShutdownPlatform();
    UseSystemClock();
  }
};

// A desktop's live run from its start pause to the end of the show, which
// ends it by itself: the frames step two seconds of the clock at a time,
// the viewer pauses, seeks forward and back on the way.
TEST_F(NullPlatform, PlaysAWholeLiveShowOnTheSimulatedClock) {
  constexpr double StepMs = 2000.0;
  TLiveRunOptions options;
  options.Music = TLiveMusic::LoadAndPlay;
  options.StartPauseMs = 1000;
  StartLiveRun(options);
  EXPECT_EQ(PlatformClockMs(), 6000.0) << "the start pause";
  EXPECT_EQ(TimeMs, 0) << "the music starts after the pause";

  int frames = 0;
  int32_t previous = TimeMs;
  auto step = [&](double ms) {
    AdvanceSimulatedClock(ms);
    previous = TimeMs;
    const TLiveStep result = StepLiveRun();
    if (result == TLiveStep::Running) ++frames;
    return result;
  };
  while (TimeMs < 20000) ASSERT_EQ(step(StepMs), TLiveStep::Running);
  EXPECT_EQ(TimeMs % 2000, 0) << "the show follows the silent music exactly";

  QueuePlatformEvent({TPlatformEventKind::KeyDown, TKey::E});  // the music keys act in edit mode
  QueuePlatformEvent({TPlatformEventKind::KeyDown, TKey::Space});
  ASSERT_EQ(step(StepMs), TLiveStep::Running);
  const int32_t pausedAt = TimeMs;
  const int32_t shownWhilePaused = ShowFrameCount;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(step(StepMs), TLiveStep::Running);
  EXPECT_EQ(TimeMs, pausedAt) << "a paused show stands still";
  EXPECT_EQ(ShowFrameCount, shownWhilePaused) << "its frames are not counted";
  QueuePlatformEvent({TPlatformEventKind::KeyDown, TKey::Space});
  ASSERT_EQ(step(StepMs), TLiveStep::Running);
  EXPECT_EQ(TimeMs, pausedAt + StepMs) << "resumed where it stood";

  QueuePlatformEvent({TPlatformEventKind::KeyDown, TKey::PageUp});
  ASSERT_EQ(step(StepMs), TLiveStep::Running);
  EXPECT_EQ(TimeMs, previous + 5000 + StepMs) << "five seconds forward";
  QueuePlatformEvent({TPlatformEventKind::KeyDown, TKey::PageDown});
  QueuePlatformEvent({TPlatformEventKind::KeyDown, TKey::PageDown});
  ASSERT_EQ(step(StepMs), TLiveStep::Running);
  EXPECT_EQ(TimeMs, previous - 10000 + StepMs) << "ten seconds back";

  TLiveStep result;
  while ((result = step(StepMs)) == TLiveStep::Running) ASSERT_LT(frames, 200) << "the show must end by itself";
  EXPECT_EQ(result, TLiveStep::Ended);
  EXPECT_GE(previous, ShowEndMs) << "the last frame drawn is the first past the end";
  EXPECT_LT(previous - StepMs, ShowEndMs);
  EXPECT_EQ(PatternIndex, 18) << "the title card closes the show";
  std::printf("a whole live show: %d frames\n", frames);
}

}  // namespace
