// What only the desktop backend does, against the stand-in SDL: start-up
// failures release in reverse order; the mixer's position is rounded and its
// chunk sets the report period and the latency; an unknown position is no
// position; the title keeps a multi-byte decimal separator; a minimised
// window waits; the clock is SDL's. What every backend must do (the keys,
// the title, pause and seeks, the failure lines, the silent show) is the
// platform contract's (tests/platform/sdl/SdlContract.cpp).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FakeSdl.h"
#include "driver/Platform.h"

namespace {

using TCalls = std::vector<std::string>;

// The fixture resets only the fake, once before each test. Tests that start the platform therefore
// shut it down themselves, and loops over several cases reset the fake again for each one.
class Platform : public ::testing::Test {
 protected:
  void SetUp() override { ResetFakeSdl(); }
};

struct TStartFailure {
  const char* FailingCall;
  const char* Line;
  const char* Advice;  // the plain words on standard error
  TCalls ReleasedAfterIt;
};

const TStartFailure StartFailures[] = {
    {"SDL_Init", "SDL could not initialize! SDL_Error: fake failure\n", NoMediaAdvice, {}},
    {"Mix_OpenAudio", "SDL_mixer could not initialize! Mix_Error: fake failure\n", NoSoundOutputAdvice, {"SDL_Quit"}},
    {"SDL_CreateWindow",
     "Window could not be created! SDL_Error: fake failure\n",
     NoDisplayAdvice,
     {"Mix_CloseAudio", "SDL_Quit"}},
    {"SDL_CreateRenderer",
     "Renderer could not be created! SDL_Error: fake failure\n",
     NoOpenGlAdvice,
     {"SDL_DestroyWindow", "Mix_CloseAudio", "SDL_Quit"}},
    {"SDL_CreateTexture",
     "Texture could not be created! SDL_Error: fake failure\n",
     NoOpenGlAdvice,
     {"SDL_DestroyRenderer", "SDL_DestroyWindow", "Mix_CloseAudio", "SDL_Quit"}},
};

TEST_F(Platform, EachStartFailurePrintsItsLineAndPlainWordsAndReleasesInReverseOrder) {
  for (const TStartFailure& f : StartFailures) {
    SCOPED_TRACE(f.FailingCall);
    ResetFakeSdl();
    FakeSdl.FailingCall = f.FailingCall;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitPlatform(false, 320, 160));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(f.Advice) + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), f.Line);
    // Everything logged after the failing call is the release sequence.
    const TCalls& calls = FakeSdl.Calls;
    auto failing = std::find(calls.begin(), calls.end(), f.FailingCall);
    ASSERT_NE(failing, calls.end());
    EXPECT_EQ(TCalls(failing + 1, calls.end()), f.ReleasedAfterIt);
  }
}

// SDL draws off screen when it finds no display; that is the window's
// failure unless SDL_VIDEODRIVER asked for it.
TEST_F(Platform, DrawingOffScreenUnaskedIsTheWindowsFailure) {
  struct TCase {
    const char* Driver;
    const char* Asked;  // SDL_VIDEODRIVER, or null
    bool Starts;
  };
  const TCase cases[] = {
      {"offscreen", nullptr, false}, {"dummy", nullptr, false},     {"offscreen", "offscreen", true},
      {"dummy", "dummy", true},      {"x11", nullptr, true},        {"wayland", nullptr, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Driver) + (c.Asked ? " asked" : " unasked"));
    ResetFakeSdl();
    FakeSdl.VideoDriver = c.Driver;
    if (c.Asked)
      setenv("SDL_VIDEODRIVER", c.Asked, 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool started = InitPlatform(false, 320, 160);
    const std::string advice = testing::internal::GetCapturedStderr();
    const std::string line = testing::internal::GetCapturedStdout();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(started, c.Starts);
    if (started) {
      EXPECT_EQ(line + advice, "");
      ShutdownPlatform();
      continue;
    }
    EXPECT_EQ(line.rfind("Window could not be created! SDL_Error: no display could be opened", 0), 0u) << line;
    EXPECT_EQ(advice, std::string(NoDisplayAdvice) + "\n");
    const TCalls& calls = FakeSdl.Calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SDL_CreateWindow"), 0);
    EXPECT_EQ(TCalls(calls.end() - 2, calls.end()), (TCalls{"Mix_CloseAudio", "SDL_Quit"}));
  }
}

TEST_F(Platform, StartsInOrderAndShutsDownInReverse) {
  ASSERT_TRUE(InitPlatform(false, 320, 160));
  // The whole log is compared, so one more logged call, or two swapped ones, fails the test. The
  // fake does not log Mix_SetPostMix or the queries, so they never show up here.
  EXPECT_EQ(FakeSdl.Calls, (TCalls{"SDL_Init", "Mix_OpenAudio", "SDL_CreateWindow", "SDL_CreateRenderer",
                                   "SDL_RenderSetLogicalSize", "SDL_CreateTexture", "SDL_SetHint"}));
  EXPECT_EQ(FakeSdl.WindowTitle, "Demo");
  EXPECT_EQ(FakeSdl.WindowWidth, 640) << "a window twice the picture's size";
  EXPECT_EQ(FakeSdl.WindowHeight, 320);
  ASSERT_TRUE(LoadMusicFromMemory("x", 1));
  FakeSdl.Calls.clear();
  ShutdownPlatform();
  // The music is freed before the mixer closes, and the texture, renderer and window go in that
  // order, with SDL_Quit last. The sound is released ahead of the picture, whereas a failed
  // start-up destroys the window before it closes the audio.
  EXPECT_EQ(FakeSdl.Calls, (TCalls{"Mix_FreeMusic", "Mix_CloseAudio", "SDL_DestroyTexture", "SDL_DestroyRenderer",
                                   "SDL_DestroyWindow", "SDL_Quit"}));
}

// Both calls report failure here, yet start-up must succeed and print nothing.
TEST_F(Platform, IgnoredResultsDoNotStopStartUp) {
  for (const char* call : {"SDL_RenderSetLogicalSize", "SDL_SetHint"}) {
    ResetFakeSdl();
    FakeSdl.FailingCall = call;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(InitPlatform(true, 320, 160)) << call;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ShutdownPlatform();
  }
}

TEST_F(Platform, MusicFailuresPrintTheirLineAndLeaveTheShowSilent) {
  struct TCase {
    const char* FailingCall;
    const char* Line;
    // Whether a music object exists despite the failure, and so has to be freed at shutdown.
    bool Loaded;
  };
  const TCase cases[] = {
      {"SDL_RWFromConstMem", "Failed to create RWops! SDL_Error: fake failure\n", false},
      {"Mix_LoadMUS_RW", "Failed to load music from memory! Mix_Error: fake failure\n", false},
      {"Mix_PlayMusic", "Failed to play music! Mix_Error: fake failure\n", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FailingCall);
    ResetFakeSdl();
    ASSERT_TRUE(InitPlatform(false, 320, 160));
    FakeSdl.FailingCall = c.FailingCall;
    testing::internal::CaptureStdout();
    // Only the last row gets as far as PlayMusic, because the first two fail while loading.
    if (LoadMusicFromMemory("x", 1)) PlayMusic();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Line);
    // The fake's position is 0.0 here, a valid value, so the position must count as unknown
    // because nothing is playing.
    EXPECT_FALSE(ReportMusic().PositionKnown) << "no music playing: the show runs on the monotonic clock";
    FakeSdl.Calls.clear();
    ShutdownPlatform();
    EXPECT_EQ(FakeSdl.Calls.front(), c.Loaded ? "Mix_FreeMusic" : "Mix_CloseAudio");
  }
}

TEST_F(Platform, MusicPositionRoundsHalvesToEven) {
  ASSERT_TRUE(InitPlatform(false, 320, 160));
  ASSERT_TRUE(LoadMusicFromMemory("x", 1));
  PlayMusic();
  // 0.0625 s is 62.5 ms and goes down to 62, while 0.1875 s is 187.5 ms and goes up to 188. Both
  // are exact in binary, so they are true halves; rounding halves up would give 63 for the first.
  const std::pair<double, int32_t> cases[] = {{0.0, 0}, {1.2344, 1234}, {0.0625, 62}, {0.1875, 188}, {163.6369, 163637}};
  for (const auto& [seconds, ms] : cases) {
    FakeSdl.MusicPosition = seconds;
    EXPECT_EQ(ReportMusic().PositionMs, ms) << seconds;
  }
  ShutdownPlatform();
}

TEST_F(Platform, ChunkLengthFollowsTheRateTheDeviceWasOpenedWith) {
  ASSERT_TRUE(InitPlatform(false, 320, 160));
  // A chunk is 4096 sample frames: about 92.88 ms at 44100 Hz and 85.33 ms at 48000 Hz. The
  // latency is two chunks, about 185.76 ms at 44100 Hz.
  const std::pair<int, double> cases[] = {{44100, 4096 * 1000.0 / 44100}, {48000, 4096 * 1000.0 / 48000},
                                          {0, 4096 * 1000.0 / 44100}};  // not known: the rate asked for
  for (const auto& [rate, ms] : cases) {
    // The rate changes after start-up, so the platform has to ask the mixer again for its reports
    // and not keep an earlier answer.
    FakeSdl.MixRate = rate;
    EXPECT_DOUBLE_EQ(ReportMusic().ReportPeriodMs, ms) << rate;
    EXPECT_DOUBLE_EQ(ReportMusic().OutputLatencyMs, 2 * ms) << "the chunk being decoded and the device buffer";
  }
  EXPECT_FALSE(ReportMusic().Playing);
  ASSERT_TRUE(LoadMusicFromMemory("x", 1));
  PlayMusic();
  EXPECT_TRUE(ReportMusic().Playing);
  EXPECT_TRUE(ReportMusic().PositionKnown);
  ShutdownPlatform();
}

// The mixer answers -1 where the codec cannot tell the position: that is no
// position at all (not -1000 ms), and no seek is made from it. A seek the
// mixer refuses is reported as such.
TEST_F(Platform, AnUnknownPositionIsNeitherReportedNorSoughtFrom) {
  ASSERT_TRUE(InitPlatform(false, 320, 160));
  ASSERT_TRUE(LoadMusicFromMemory("x", 1));
  PlayMusic();
  FakeSdl.MusicPosition = -1.0;
  EXPECT_TRUE(ReportMusic().Playing);
  EXPECT_FALSE(ReportMusic().PositionKnown);
  EXPECT_FALSE(SeekMusicBy(5.0));
  EXPECT_TRUE(FakeSdl.Seeks.empty()) << "a seek from an unknown position would land at 4 s";
  // The position is known again, so the false below comes from the mixer's refusal.
  FakeSdl.MusicPosition = 2.0;
  FakeSdl.FailingCall = "Mix_SetMusicPosition";
  EXPECT_FALSE(SeekMusicBy(5.0));
  ShutdownPlatform();
}

// The processors of this thread's affinity mask, however many the machine has.
int AllowedProcessors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Pashto writes the decimal separator as U+066B, two bytes in UTF-8: the
// title keeps both. The locale is compiled into a temporary folder.
TEST_F(Platform, TitleKeepsAMultiByteDecimalSeparatorWhole) {
  const std::string folder = testing::TempDir() + "qs_locales";
  const std::string command = "mkdir -p " + folder + " && localedef -i ps_AF -f UTF-8 " + folder + "/ps_AF.UTF-8";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (Debian package locales) could not build ps_AF";
  setenv("LOCPATH", folder.c_str(), 1);
  setenv("LC_ALL", "ps_AF.UTF-8", 1);
  const bool started = InitPlatform(false, 320, 160);
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  ASSERT_TRUE(started);
  UpdateFpsTitle(59.94);
  EXPECT_EQ(FakeSdl.WindowTitle, std::to_string(AllowedProcessors()) + " cores  FPS: 59\u066B9");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "the program's own locale is left as it was";
  ShutdownPlatform();
}

// A minimised window hides the picture: the wait leaves the events queued
// for PollPlatformEvent. A window on screen answers at once.
TEST_F(Platform, AMinimisedWindowWaitsForEventsWithoutTakingThem) {
  ASSERT_TRUE(InitPlatform(false, 320, 160));
  EXPECT_FALSE(WaitWhilePictureHidden(20));
  EXPECT_TRUE(FakeSdl.EventWaitsMs.empty());
  FakeSdl.Minimised = true;
  FakeSdl.Events.push_back(KeyDownEvent(SDLK_ESCAPE));
  EXPECT_TRUE(WaitWhilePictureHidden(20));
  EXPECT_EQ(FakeSdl.EventWaitsMs, (std::vector<int>{20}));
  TPlatformEvent event;
  ASSERT_TRUE(PollPlatformEvent(event));
  EXPECT_EQ(event.Key, TKey::Escape);
  ShutdownPlatform();
}

// The clock is SDL's performance counter in milliseconds, and a pause waits
// on SDL's own delay.
TEST_F(Platform, TheClockRunsOnThePerformanceCounterAndPausesWithSdlDelay) {
  const double start = PlatformClockMs();
  FakeSdl.Counter += 2500;  // 2.5 ms
  EXPECT_DOUBLE_EQ(PlatformClockMs() - start, 2.5);
  PlatformSleepMs(40);
  EXPECT_DOUBLE_EQ(PlatformClockMs() - start, 42.5);
  PlatformSleepMs(0);
  PlatformSleepMs(-5);
  EXPECT_DOUBLE_EQ(PlatformClockMs() - start, 42.5) << "nothing to wait for";
}

TEST_F(Platform, PresentUploadsAndShowsTheFrame) {
  ASSERT_TRUE(InitPlatform(false, 320, 160));
  FakeSdl.Calls.clear();
  static const uint8_t picture[320 * 160 * 3] = {};
  PresentFrame(picture);
  EXPECT_EQ(FakeSdl.Calls, (TCalls{"SDL_UpdateTexture", "SDL_RenderClear", "SDL_RenderCopy", "SDL_RenderPresent"}));
  // Compares addresses: the caller's picture is handed to SDL directly, without a copy in between.
  EXPECT_EQ(FakeSdl.UploadedPixels, picture);
  // 320 pixels of 3 bytes make a row of 960 bytes.
  EXPECT_EQ(FakeSdl.UploadedPitch, 960);
  ShutdownPlatform();
}

}  // namespace
