// The live run on a stand-in platform: the order of its start, keys applied
// to the controls and the music (also after a quit request), the clock taken
// from the platform's report (its latency, an unknown position, a pause), and
// the frames counted and presented.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Clock.h"
#include "core/Controls.h"
#include "driver/FrameDump.h"
#include "driver/LiveRun.h"
#include "FakePlatform.h"

namespace {

using TCalls = std::vector<std::string>;

class LiveRun : public ::testing::Test {
 protected:
  void SetUp() override { ResetFakePlatform(); }
};

TLiveRunOptions WithMusic(TLiveMusic music) {
  TLiveRunOptions options;
  options.Music = music;
  return options;
}

// Loaded music, which the platform reports at positionMs once it plays.
void LoadMusicAt(double positionMs, double latencyMs = 0.0) {
  FakePlatform.Loaded = true;
  TMusicStatus& music = FakePlatform.Music;
  music.PositionKnown = true;
  music.PositionMs = positionMs;
  music.OutputLatencyMs = latencyMs;
  music.ReportPeriodMs = 50.0;
}

// The start pause waits on the platform's clock, and the frame rate is
// measured from the end of it.
TEST_F(LiveRun, StartsTheWorkersTheShowTheMusicAndTheClockInOrder) {
  FakePlatform.ClockMs = 777.6;
  TLiveRunOptions options = WithMusic(TLiveMusic::LoadAndPlay);
  options.StartPauseMs = 1000;
  StartLiveRun(options);
  EXPECT_EQ(FakePlatform.Calls,
            (TCalls{"PlatformRenderWorkers", "PlatformSleepMs 1000", "LoadMusicFromMemory", "PlayMusic"}));
  EXPECT_EQ(FpsFrameCount, 0);
  EXPECT_EQ(FpsReferenceTicks, 1777u);
  EXPECT_EQ(Controls.TuningParams[0], 100) << "the show starts from its defaults";

  ResetFakePlatform();
  FakePlatform.Loaded = true;  // a page decodes the music before the viewer starts
  StartLiveRun(WithMusic(TLiveMusic::Play));
  EXPECT_EQ(FakePlatform.Calls, (TCalls{"PlatformRenderWorkers", "PlatformSleepMs 0", "PlayMusic"}));

  ResetFakePlatform();
  StartLiveRun(WithMusic(TLiveMusic::None));
  EXPECT_EQ(FakePlatform.Calls, (TCalls{"PlatformRenderWorkers", "PlatformSleepMs 0"}));
}

TEST_F(LiveRun, DrawsPresentsAndCountsOneFramePerStep) {
  LoadMusicAt(1000.0);
  StartLiveRun(WithMusic(TLiveMusic::Play));
  const int32_t shownBefore = ShowFrameCount;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(FakePlatform.Presented, 3);
  EXPECT_EQ(ShowFrameCount, shownBefore + 3);
  EXPECT_EQ(FpsFrameCount, 3);
}

// The heard position lies behind the reported one by the platform's own
// latency; the viewer's offset adds to it.
TEST_F(LiveRun, TheClockTakesThePlatformsLatencyAndTheViewersOffset) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 19800}, {150, 19650}, {-100, 19900}};
  for (const auto& [offsetMs, expectedMs] : cases) {
    ResetFakePlatform();
    LoadMusicAt(20000.0, 200.0);
    TLiveRunOptions options = WithMusic(TLiveMusic::Play);
    options.ViewerOffsetMs = offsetMs;
    StartLiveRun(options);
    EXPECT_EQ(TimeMs, expectedMs) << offsetMs;
  }
}

// Music whose position the platform cannot tell leaves the show on the
// monotonic clock: it goes on instead of standing at 0.
TEST_F(LiveRun, AnUnknownMusicPositionRunsTheShowOnTheMonotonicClock) {
  LoadMusicAt(0.0);
  FakePlatform.Music.PositionKnown = false;
  FakePlatform.Music.PositionMs = -1000.0;
  StartLiveRun(WithMusic(TLiveMusic::Play));
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  FakePlatform.ClockMs += 120.0;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(TimeMs, 120);
  FakePlatform.ClockMs += 40.0;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(TimeMs, 160);
}

TEST_F(LiveRun, PausedMusicHoldsTheClockAndFramesDoNotCount) {
  LoadMusicAt(5000.0);
  FakePlatform.Music.Paused = true;
  StartLiveRun(WithMusic(TLiveMusic::Play));
  const int32_t shownBefore = ShowFrameCount;
  const int32_t timeBefore = TimeMs;
  FakePlatform.ClockMs += 30.0;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(TimeMs, timeBefore);
  EXPECT_EQ(ShowFrameCount, shownBefore);
  EXPECT_EQ(FakePlatform.Presented, 2) << "a paused show is still drawn";
}

// Every queued event is applied, also after a quit request; the music keys
// reach the platform.
TEST_F(LiveRun, KeysReachTheControlsAndTheMusicEvenAfterAQuitRequest) {
  LoadMusicAt(10000.0);
  StartLiveRun(WithMusic(TLiveMusic::Play));
  FakePlatform.Events = {KeyDown(TKey::E), KeyDown(TKey::PageUp), KeyDown(TKey::PageDown), KeyDown(TKey::Space),
                         QuitRequest(), KeyDown(TKey::F)};
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended);
  EXPECT_TRUE(Controls.EditMode);
  EXPECT_TRUE(Controls.ParamOverlay) << "the key after the quit request was applied";
  EXPECT_EQ(FakePlatform.Seeks, (std::vector<double>{5.0, -5.0}));
  EXPECT_TRUE(FakePlatform.Music.Paused);
  EXPECT_EQ(FakePlatform.Presented, 0) << "no frame after a quit request";

  FakePlatform.Events = {KeyDown(TKey::Escape)};
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended);
}

// A hidden picture (a minimised window): a live run draws and counts no
// frames while its clock follows the music on, so the show still ends on
// time; shown again, it draws again. A dump run draws every frame.
TEST_F(LiveRun, AHiddenPictureCostsNoFramesButTheClockGoesOn) {
  LoadMusicAt(10000.0);
  StartLiveRun(WithMusic(TLiveMusic::Play));
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  const int32_t shownBefore = ShowFrameCount;
  FakePlatform.Hidden = true;
  FakePlatform.Music.PositionMs = 30000.0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(FakePlatform.Presented, 1);
  EXPECT_EQ(ShowFrameCount, shownBefore);
  EXPECT_EQ(FakePlatform.HiddenWaitsMs.size(), 3u);
  EXPECT_GT(FakePlatform.HiddenWaitsMs[0], 0);
  EXPECT_GT(TimeMs, 25000) << "the clock follows the music while hidden";
  FakePlatform.Music.PositionMs = ShowEndMs + 10.0;
  EXPECT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended) << "the show ends on time while hidden";
  EXPECT_EQ(FakePlatform.Presented, 1);

  ResetFakePlatform();
  LoadMusicAt(10000.0);
  StartLiveRun(WithMusic(TLiveMusic::Play));
  FakePlatform.Hidden = true;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  FakePlatform.Hidden = false;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(FakePlatform.Presented, 1) << "shown again, it draws again";

  // The dump run writes its frame file into a directory of its own.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path frames = std::filesystem::temp_directory_path() / ("hidden-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(frames);
  std::filesystem::current_path(frames);
  ResetFakePlatform();
  TLiveRunOptions dump;
  dump.DumpMode = true;
  StartLiveRun(dump);
  FakePlatform.Hidden = true;
  const int32_t dumpFrameBefore = DumpFrameNumber;
  const TLiveStep step = StepLiveRun();
  std::filesystem::current_path(before);
  std::filesystem::remove_all(frames);
  ASSERT_EQ(step, TLiveStep::Running);
  EXPECT_EQ(FakePlatform.Presented, 1) << "a dump run never stops";
  EXPECT_TRUE(FakePlatform.HiddenWaitsMs.empty());
  EXPECT_EQ(DumpFrameNumber, dumpFrameBefore + 1);
}

TEST_F(LiveRun, EndsAtTheEndOfTheShow) {
  LoadMusicAt(ShowEndMs + 10.0);
  StartLiveRun(WithMusic(TLiveMusic::Play));
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended);
  EXPECT_EQ(FakePlatform.Presented, 0);
}

}  // namespace
