// The template backend runs the live show headless: its silent music plays,
// pauses and seeks as music does, and the live run follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/Clock.h"
#include "core/FrameImages.h"
#include "driver/LiveRun.h"
#include "driver/Platform.h"

namespace {

// sleep_for blocks for at least the given time, so positions read after a wait are held to lower
// bounds: a slow machine can only make them larger.
void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(NullPlatform, SilentMusicPlaysPausesAndSeeksNeverBeforeItsStart) {
  ASSERT_TRUE(InitPlatform(false, FrameWidth, FrameHeight));
  EXPECT_FALSE(ReportMusic().Playing);
  EXPECT_FALSE(SeekMusicBy(5.0)) << "nothing to seek before the music plays";
  // The music is silent, so this backend must accept a null buffer of length 0.
  ASSERT_TRUE(LoadMusicFromMemory(nullptr, 0));
  PlayMusic();
  Wait(30);
  TMusicStatus music = ReportMusic();
  EXPECT_TRUE(music.Playing && music.PositionKnown);
  EXPECT_GE(music.PositionMs, 30.0);
  // From about 30 ms, 5 s back would be near -4970 ms, and the seek stops at 0 instead. The music
  // runs on meanwhile, so the next check asks for less than 30 and not for exactly 0.
  EXPECT_TRUE(SeekMusicBy(-5.0));
  EXPECT_LT(ReportMusic().PositionMs, 30.0) << "back to the start, not below";
  PauseMusic();
  EXPECT_TRUE(SeekMusicBy(10.0));
  const double paused = ReportMusic().PositionMs;
  Wait(30);
  EXPECT_TRUE(ReportMusic().Paused) << "seeking leaves the music paused";
  EXPECT_EQ(ReportMusic().PositionMs, paused) << "paused music stands still";
  EXPECT_GE(paused, 10000.0);
  ResumeMusic();
  Wait(30);
  EXPECT_GT(ReportMusic().PositionMs, paused);
  ShutdownPlatform();
}

TEST(NullPlatform, RunsTheLiveShowOnItsSilentMusic) {
  ASSERT_TRUE(InitPlatform(false, FrameWidth, FrameHeight));
  TLiveRunOptions options;
  options.Music = TLiveMusic::LoadAndPlay;
  StartLiveRun(options);
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  // Taken after a first step, so the difference covers the wait and the second step but not the
  // start-up.
  const int32_t first = TimeMs;
  Wait(100);
  ASSERT_EQ(StepLiveRun(), TLiveStep::Running);
  EXPECT_GE(TimeMs - first, 90) << "the show follows the music";
  ShutdownPlatform();
}

}  // namespace
