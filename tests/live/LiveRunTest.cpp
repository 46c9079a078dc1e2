// The live run on the template backend (platform/null/) and its simulated
// clock: the order of its start, keys applied to the controls and the music
// (also after a quit request), the clock taken from the platform's report
// (its latency, an unknown position, a pause, a silent show), and the frames
// counted and presented.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Clock.h"
#include "core/Controls.h"
#include "core/FrameImages.h"
#include "driver/FrameDump.h"
#include "driver/LiveRun.h"
#include "effects/Noise.h"
#include "platform/null/NullPlatform.h"

namespace {

using TCalls = std::vector<std::string>;

TPlatformEvent KeyDown(TKey key) { return {TPlatformEventKind::KeyDown, key}; }
TPlatformEvent QuitRequest() { return {TPlatformEventKind::Quit, TKey::Other}; }

// A fresh template backend on a simulated clock at clockMs, with the
// settings a case gives, and its record cleared.
void StartNullPlatform(const TNullPlatform& settings = {}, double clockMs = 0.0) {
  NullPlatform() = settings;
  UseSimulatedClock(clockMs);
  ASSERT_TRUE(InitPlatform(false, FrameWidth, FrameHeight));
  NullPlatform().Calls.clear();
}

class LiveRun : public ::testing::Test {
 protected:
  void SetUp() override { StartNullPlatform(); }
  void TearDown() override {
    ShutdownPlatform();
    NullPlatform() = TNullPlatform{};
    UseSystemClock();
  }
};

TLiveRunOptions WithMusic(TLiveMusic music) {
  TLiveRunOptions options;
  options.Music = music;
  return options;
}

// Music that plays from positionMs, reported latencyMs ahead of what is heard.
TNullPlatform MusicAt(double positionMs, double latencyMs = 0.0) {
  TNullPlatform settings;
  settings.PlayFromMs = positionMs;
  settings.OutputLatencyMs = latencyMs;
  settings.ReportPeriodMs = 50.0;
  return settings;
}

// The start pause waits on the platform's clock, and the frame rate is
// measured from the end of it.
TEST_F(LiveRun, StartsTheWorkersTheShowTheMusicAndTheClockInOrder) {
  StartNullPlatform({}, 777.6);
  TLiveRunOptions options = WithMusic(TLiveMusic::LoadAndPlay);
  options.StartPauseMs = 1000;
  StartLiveRun(options);
  EXPECT_EQ(NullPlatform().Calls,
            (TCalls{"PlatformRenderWorkers", "PlatformSleepMs 1000", "LoadMusicFromMemory", "PlayMusic"}));
  EXPECT_EQ(FpsFrameCount, 0);
  EXPECT_EQ(FpsReferenceTicks, 1777u);
  EXPECT_EQ(Controls.TuningParams[0], 100) << "the show starts from its defaults";

  StartNullPlatform();
  ASSERT_TRUE(LoadMusicFromMemory(nullptr, 0));  // a page decodes the music before the viewer starts
  NullPlatform().Calls.clear();
  StartLiveRun(WithMusic(TLiveMusic::Play));
  EXPECT_EQ(NullPlatform().Calls, (TCalls{"PlatformRenderWorkers", "PlatformSleepMs 0", "PlayMusic"}));

  StartNullPlatform();
  StartLiveRun(WithMusic(TLiveMusic::None));
  EXPECT_EQ(NullPlatform().Calls, (TCalls{"PlatformRenderWorkers", "PlatformSleepMs 0"}));
}

// The effects' noise takes its one-time seed from the platform's clock, in
// whole milliseconds, when the first frame's saturation pass runs.
TEST_F(LiveRun, SeedsTheNoiseOnceFromThePlatformsClock) {
  const double startsMs[] = {4321.7, 98765.2};
  for (double startMs : startsMs) {
    StartNullPlatform({}, startMs);
    StartLiveRun(WithMusic(TLiveMusic::None));
    EXPECT_FALSE(NoiseSeeded) << "seeded at the first pass, not before";
    AdvanceSimulatedClock(12.0);
    SeedNoiseFromClockOnce();
    EXPECT_EQ(NoiseState, static_cast<uint32_t>(startMs + 12.0)) << startMs;
    AdvanceSimulatedClock(12.0);
    SeedNoiseFromClockOnce();
    EXPECT_EQ(NoiseState, static_cast<uint32_t>(startMs + 12.0)) << "only once";
  }
}

TEST_F(LiveRun, DrawsPresentsAndCountsOneFramePerStep) {
  StartNullPlatform(MusicAt(1000.0));
  StartLiveRun(WithMusic(TLiveMusic::LoadAndPlay));
  const int32_t shownBefore = ShowFrameCount;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(NullPlatform().Presented, 3);
  EXPECT_EQ(ShowFrameCount, shownBefore + 3);
  EXPECT_EQ(FpsFrameCount, 3);
}

// The heard position lies behind the reported one by the platform's own
// latency; the viewer's offset adds to it.
TEST_F(LiveRun, TheClockTakesThePlatformsLatencyAndTheViewersOffset) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 19800}, {150, 19650}, {-100, 19900}};
  for (const auto& [offsetMs, expectedMs] : cases) {
    StartNullPlatform(MusicAt(20000.0, 200.0));
    TLiveRunOptions options = WithMusic(TLiveMusic::LoadAndPlay);
    options.ViewerOffsetMs = offsetMs;
    StartLiveRun(options);
    EXPECT_EQ(TimeMs, expectedMs) << offsetMs;
  }
}

// Music whose position the platform cannot tell leaves the show on the
// monotonic clock: it goes on instead of standing at 0.
TEST_F(LiveRun, AnUnknownMusicPositionRunsTheShowOnTheMonotonicClock) {
  TNullPlatform settings = MusicAt(0.0);
  settings.PositionKnown = false;
  StartNullPlatform(settings);
  StartLiveRun(WithMusic(TLiveMusic::LoadAndPlay));
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  AdvanceSimulatedClock(120.0);
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(TimeMs, 120);
  AdvanceSimulatedClock(40.0);
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(TimeMs, 160);
}

// Paused, the show stands still and its frames are not counted, but they are
// drawn; with music and without (a silent show: none loaded, or it failed to
// play), the same.
TEST_F(LiveRun, APauseHoldsTheClockWithOrWithoutMusic) {
  struct TCase {
    const char* Name;
    TLiveMusic Music;
    const char* FailingCall;
  };
  const TCase cases[] = {{"music", TLiveMusic::LoadAndPlay, ""},
                         {"no music", TLiveMusic::None, ""},
                         {"music that cannot be loaded", TLiveMusic::LoadAndPlay, "LoadMusicFromMemory"},
                         {"music that cannot play", TLiveMusic::LoadAndPlay, "PlayMusic"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNullPlatform settings = MusicAt(5000.0);
    settings.FailingCall = c.FailingCall;
    StartNullPlatform(settings);
    testing::internal::CaptureStdout();
    StartLiveRun(WithMusic(c.Music));
    testing::internal::GetCapturedStdout();
    AdvanceSimulatedClock(30.0);
    ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
    QueuePlatformEvent(KeyDown(TKey::E));
    QueuePlatformEvent(KeyDown(TKey::Space));
    ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
    const int32_t shownBefore = ShowFrameCount;
    const int32_t timeBefore = TimeMs;
    const int presentedBefore = NullPlatform().Presented;
    for (int i = 0; i < 2; ++i) {
      AdvanceSimulatedClock(500.0);
      ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
    }
    EXPECT_EQ(TimeMs, timeBefore);
    EXPECT_EQ(ShowFrameCount, shownBefore);
    EXPECT_EQ(NullPlatform().Presented, presentedBefore + 2) << "a paused show is still drawn";
    QueuePlatformEvent(KeyDown(TKey::Space));
    ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
    EXPECT_EQ(TimeMs, timeBefore) << "resumed where it stood";
    AdvanceSimulatedClock(500.0);
    ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
    EXPECT_EQ(TimeMs, timeBefore + 500) << "resumed, it goes on";
    ShutdownPlatform();
  }
}

// Every queued event is applied, also after a quit request; the music keys
// reach the platform.
TEST_F(LiveRun, KeysReachTheControlsAndTheMusicEvenAfterAQuitRequest) {
  StartNullPlatform(MusicAt(10000.0));
  StartLiveRun(WithMusic(TLiveMusic::LoadAndPlay));
  NullPlatform().Calls.clear();
  for (const TPlatformEvent& event : {KeyDown(TKey::E), KeyDown(TKey::PageUp), KeyDown(TKey::PageDown),
                                      KeyDown(TKey::Space), QuitRequest(), KeyDown(TKey::F)})
    QueuePlatformEvent(event);
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended);
  EXPECT_TRUE(Controls.EditMode);
  EXPECT_TRUE(Controls.ParamOverlay) << "the key after the quit request was applied";
  EXPECT_EQ(NullPlatform().Calls, (TCalls{"SeekMusicBy 5", "SeekMusicBy -5", "PauseMusic"}));
  EXPECT_TRUE(ReportMusic().Paused);
  EXPECT_EQ(NullPlatform().Presented, 0) << "no frame after a quit request";

  QueuePlatformEvent(KeyDown(TKey::Escape));
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended);
}

// A hidden picture (a minimised window): a live run draws and counts no
// frames while its clock follows the music on, so the show still ends on
// time; shown again, it draws again. A dump run draws every frame.
TEST_F(LiveRun, AHiddenPictureCostsNoFramesButTheClockGoesOn) {
  StartNullPlatform(MusicAt(10000.0));
  StartLiveRun(WithMusic(TLiveMusic::LoadAndPlay));
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  const int32_t shownBefore = ShowFrameCount;
  NullPlatform().Hidden = true;
  AdvanceSimulatedClock(20000.0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(NullPlatform().Presented, 1);
  EXPECT_EQ(ShowFrameCount, shownBefore);
  ASSERT_EQ(NullPlatform().HiddenWaitsMs.size(), 3u);
  EXPECT_GT(NullPlatform().HiddenWaitsMs[0], 0);
  EXPECT_GT(TimeMs, 25000) << "the clock follows the music while hidden";
  AdvanceSimulatedClock(ShowEndMs - TimeMs + 10.0);
  EXPECT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended) << "the show ends on time while hidden";
  EXPECT_EQ(NullPlatform().Presented, 1);

  StartNullPlatform(MusicAt(10000.0));
  StartLiveRun(WithMusic(TLiveMusic::LoadAndPlay));
  NullPlatform().Hidden = true;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  NullPlatform().Hidden = false;
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_EQ(NullPlatform().Presented, 1) << "shown again, it draws again";

  // The dump run writes its frame file into a directory of its own.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path frames = std::filesystem::temp_directory_path() / ("hidden-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(frames);
  std::filesystem::current_path(frames);
  StartNullPlatform();
  TLiveRunOptions dump;
  dump.DumpMode = true;
  StartLiveRun(dump);
  NullPlatform().Hidden = true;
  const int32_t dumpFrameBefore = DumpFrameNumber;
  const TLiveStep step = StepLiveRun();
  std::filesystem::current_path(before);
  std::filesystem::remove_all(frames);
  ASSERT_EQ(step, TLiveStep::Running);
  EXPECT_EQ(NullPlatform().Presented, 1) << "a dump run never stops";
  EXPECT_TRUE(NullPlatform().HiddenWaitsMs.empty());
  EXPECT_EQ(DumpFrameNumber, dumpFrameBefore + 1);
}

TEST_F(LiveRun, EndsAtTheEndOfTheShow) {
  StartNullPlatform(MusicAt(ShowEndMs + 10.0));
  StartLiveRun(WithMusic(TLiveMusic::LoadAndPlay));
  EXPECT_EQ(StepLiveRun(), TLiveStep::Ended);
  EXPECT_EQ(NullPlatform().Presented, 0);
}

}  // namespace
