// The platform contract's cases, one behaviour each, run against every
// backend (Contract.h): the clock and its sleep, pause and resume with and
// without music, seeks at both ends of the show, the silent show, the title,
// the processor count, the key mapping, closing the window and Escape, and
// every failure line the backend can be made to show.
#include "Contract.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 160;

const TContractBackend* Backend = nullptr;
std::vector<std::string> CaseFailures;

// Records a failed expectation of the running case; returns ok.
bool Check(bool ok, const std::string& what) {
  if (!ok) CaseFailures.push_back(what);
  return ok;
}

template <typename A, typename B>
bool CheckEqual(const A& got, const B& expected, const std::string& what) {
  if (got == expected) return true;
  std::ostringstream text;
  text << what << ": got " << got << ", expected " << expected;
  return Check(false, text.str());
}

bool CheckNear(double got, double expected, double tolerance, const std::string& what) {
  if (std::fabs(got - expected) <= tolerance) return true;
  std::ostringstream text;
  text << what << ": got " << got << ", expected " << expected << " within " << tolerance;
  return Check(false, text.str());
}

std::string KeyName(TKey key) {
  switch (key) {
    case TKey::Other: return "Other";
    case TKey::Escape: return "Escape";
    case TKey::Up: return "Up";
    case TKey::Down: return "Down";
    case TKey::Left: return "Left";
    case TKey::Right: return "Right";
    case TKey::PageUp: return "PageUp";
    case TKey::PageDown: return "PageDown";
    default: break;
  }
  return std::string(1, static_cast<char>(key));
}

bool Start(bool fullScreen = false) {
  return Check(InitPlatform(fullScreen, PictureWidth, PictureHeight), "InitPlatform succeeds");
}

// Loads and plays the backend's music; true once it reports a known
// position.
bool StartMusic() {
  if (!Check(LoadMusicFromMemory(Backend->MusicBytes, Backend->MusicSize), "the music loads")) return false;
  PlayMusic();
  Backend->Pass(50.0);
  const TMusicStatus status = ReportMusic();
  return Check(status.Playing, "the music plays") && Check(status.PositionKnown, "its position is known") &&
         Check(!status.Paused, "it is not paused");
}

double PositionMs() { return ReportMusic().PositionMs; }

// What a show without music must do: pause and resume hold and release its
// clock; there is nothing to seek.
void CheckSilentShow(const std::string& when) {
  TMusicStatus status = ReportMusic();
  Check(!status.PositionKnown, when + ": no position is reported");
  Check(!status.Paused, when + ": not paused before Space");
  PauseMusic();
  Backend->Pass(30.0);
  Check(ReportMusic().Paused, when + ": a silent show pauses");
  Check(!SeekMusicBy(5.0) && !SeekMusicBy(-5.0), when + ": there is no music to seek");
  Check(ReportMusic().Paused, when + ": and stays paused");
  ResumeMusic();
  Check(!ReportMusic().Paused, when + ": and resumes");
}

// ---- the cases ----

// Never decreasing, and a sleep waits its time on that clock.
void ClockIsMonotonicAndSleepsWaitOnIt() {
  if (!Start()) return;
  double previous = PlatformClockMs();
  bool monotonic = true;
  for (int i = 0; i < 10000; ++i) {
    const double now = PlatformClockMs();
    monotonic = monotonic && now >= previous;
    previous = now;
  }
  Check(monotonic, "the clock never decreases");
  const double before = PlatformClockMs();
  PlatformSleepMs(40);
  const double slept = PlatformClockMs() - before;
  Check(slept >= 39.0, "a 40 ms sleep waits at least 39 ms (" + std::to_string(slept) + ")");
  Check(slept < 1000.0, "and returns (" + std::to_string(slept) + " ms)");
  const double again = PlatformClockMs();
  PlatformSleepMs(0);
  PlatformSleepMs(-5);
  Check(PlatformClockMs() - again < 20.0, "nothing to wait for in a sleep of 0 or less");
  Backend->Pass(25.0);
  const double passed = PlatformClockMs() - again;
  Check(passed >= 24.0, "25 ms pass on it (" + std::to_string(passed) + ")");
  ShutdownPlatform();
}

void APauseHoldsTheMusicAndResumeGoesOn() {
  if (!Start()) return;
  if (!StartMusic()) return ShutdownPlatform();
  const double tolerance = Backend->PositionToleranceMs;
  Backend->Pass(200.0);
  const double playing = PositionMs();
  Check(playing > 100.0 - tolerance, "the music moves while it plays (" + std::to_string(playing) + " ms)");
  PauseMusic();
  Check(ReportMusic().Paused, "paused");
  Check(ReportMusic().Playing, "paused music still counts as playing");
  const double pausedAt = PositionMs();
  Backend->Pass(300.0);
  CheckNear(PositionMs(), pausedAt, tolerance, "paused music stands still");
  PauseMusic();
  Check(ReportMusic().Paused, "a second pause changes nothing");
  ResumeMusic();
  Check(!ReportMusic().Paused, "resumed");
  Backend->Pass(300.0);
  CheckNear(PositionMs(), pausedAt + 300.0, 2 * tolerance + 1.0, "resumed where it stood");
  ShutdownPlatform();
}

// Back from the start lands at 0, never before; forward goes as far as asked,
// past the end of the show; a paused show stays paused while it moves.
void SeeksStopAtTheStartAndReachTheEnd() {
  if (!Start()) return;
  if (!StartMusic()) return ShutdownPlatform();
  const double tolerance = Backend->PositionToleranceMs;
  Backend->Pass(100.0);
  Check(SeekMusicBy(-5.0), "a seek back near the start is made");
  const double atStart = PositionMs();
  Check(atStart >= 0.0, "never before the start");
  CheckNear(atStart, 0.0, tolerance + 1.0, "back to the start");
  Check(SeekMusicBy(5.0), "a seek forward is made");
  CheckNear(PositionMs(), 5000.0, tolerance + 1.0, "five seconds on");
  Check(SeekMusicBy(150.0), "a long seek forward is made");
  CheckNear(PositionMs(), 155000.0, tolerance + 1.0, "near the end of the show");
  PauseMusic();
  Check(SeekMusicBy(5.0), "a paused show seeks");
  Check(ReportMusic().Paused, "and stays paused");
  const double pastTheEnd = PositionMs();
  CheckNear(pastTheEnd, 160000.0, tolerance + 1.0, "five seconds on while paused");
  Backend->Pass(200.0);
  CheckNear(PositionMs(), pastTheEnd, tolerance, "paused after the seek, it stands still");
  Check(SeekMusicBy(5.0), "another seek forward");
  Check(PositionMs() > 163636.4 - tolerance, "past the end of the show (" + std::to_string(PositionMs()) + ")");
  ResumeMusic();
  Check(!ReportMusic().Paused, "resumed");
  ShutdownPlatform();
}

// Without music (none loaded: a dump run, or a page before its music), Space
// still pauses and resumes the show.
void ASilentShowPausesAndResumes() {
  if (!Start()) return;
  const TMusicStatus status = ReportMusic();
  Check(!status.Playing, "no music plays before it is loaded and played");
  CheckSilentShow("no music loaded");
  Check(LoadMusicFromMemory(Backend->MusicBytes, Backend->MusicSize), "the music loads");
  CheckSilentShow("music loaded but not played");
  ShutdownPlatform();
}

// "Demo" until the first measurement; then "<processors> cores  FPS: <fps>"
// in a window, and "Demo" throughout in full screen.
void TheTitleShowsTheRateOnlyInAWindow() {
  if (!Start()) return;
  CheckEqual(Backend->WindowTitle(), std::string("Demo"), "the window's first title");
  UpdateFpsTitle(123.456);
  CheckEqual(Backend->WindowTitle(), FpsTitle(PlatformProcessorCount(), 123.456, "."), "the windowed title");
  CheckEqual(Backend->WindowTitle(), std::to_string(PlatformProcessorCount()) + " cores  FPS: 123.5",
             "its text");
  UpdateFpsTitle(0.04);
  CheckEqual(Backend->WindowTitle(), std::to_string(PlatformProcessorCount()) + " cores  FPS: 0.0", "a slow rate");
  ShutdownPlatform();
  if (!Start(true)) return;
  UpdateFpsTitle(99.0);
  CheckEqual(Backend->WindowTitle(), std::string("Demo"), "full screen keeps its title");
  ShutdownPlatform();
}

// The processors the process may use, not all the machine has: the title and
// the render workers count them.
void CountsTheProcessorsTheProcessMayUse() {
  if (!Start()) return;
  const int all = PlatformProcessorCount();
  Check(all >= 1, "at least one processor");
  CheckEqual(PlatformRenderWorkers().Count, all, "one render worker per processor");
  if (Check(Backend->UseOneProcessor(true), "the process can be narrowed to one processor")) {
    CheckEqual(PlatformProcessorCount(), 1, "narrowed to one");
    CheckEqual(PlatformRenderWorkers().Count, 1, "one render worker");
    UpdateFpsTitle(60.0);
    CheckEqual(Backend->WindowTitle(), std::string("1 cores  FPS: 60.0"), "the title counts one");
    Check(Backend->UseOneProcessor(false), "the processors are given back");
    CheckEqual(PlatformProcessorCount(), all, "all again");
  }
  ShutdownPlatform();
}

// Every key the show names comes back as itself, a letter in lower case, and
// a key the show does not use as Other (or a character the key table
// ignores).
void KeysComeBackAsTheShowsKeys() {
  if (!Start()) return;
  const TKey keys[] = {TKey::Escape, TKey::Up,    TKey::Down,   TKey::Left,    TKey::Right,
                       TKey::PageUp, TKey::PageDown, TKey::Space, TKey::Digit0, TKey::E,
                       TKey::F,      TKey::I,     TKey::R,      static_cast<TKey>('a'), static_cast<TKey>('9')};
  for (TKey key : keys) {
    Backend->PressKey(key);
    TPlatformEvent event{};
    if (!Check(PollPlatformEvent(event), std::string("an event for ") + KeyName(key))) continue;
    Check(event.Kind == TPlatformEventKind::KeyDown, std::string("a key press for ") + KeyName(key));
    CheckEqual(KeyName(event.Key), KeyName(key), "the key");
  }
  Backend->PressKey(TKey::Other);
  TPlatformEvent event{};
  if (Check(PollPlatformEvent(event), "an event for a key the show does not use")) {
    const bool known = event.Key == TKey::Escape || event.Key == TKey::Up || event.Key == TKey::Down ||
                       event.Key == TKey::Left || event.Key == TKey::Right || event.Key == TKey::PageUp ||
                       event.Key == TKey::PageDown || event.Key == TKey::Space || event.Key == TKey::Digit0 ||
                       event.Key == TKey::E || event.Key == TKey::F || event.Key == TKey::I || event.Key == TKey::R;
    Check(!known, std::string("an unused key is none of the show's (got ") + KeyName(event.Key) + ")");
  }
  Check(!PollPlatformEvent(event), "the queue is drained");
  ShutdownPlatform();
}

// Closing the window is a quit request; the keys around it keep their order,
// so the show applies every one of them.
void CloseAndEscapeArriveInOrder() {
  if (!Start()) return;
  Backend->PressKey(TKey::E);
  Backend->CloseWindow();
  Backend->PressKey(TKey::Escape);
  const TPlatformEventKind kinds[] = {TPlatformEventKind::KeyDown, TPlatformEventKind::Quit,
                                      TPlatformEventKind::KeyDown};
  const TKey keys[] = {TKey::E, TKey::Other, TKey::Escape};
  for (int i = 0; i < 3; ++i) {
    TPlatformEvent event{};
    if (!Check(PollPlatformEvent(event), "event " + std::to_string(i) + " arrives")) break;
    Check(event.Kind == kinds[i], "event " + std::to_string(i) + " is a " +
                                      (kinds[i] == TPlatformEventKind::Quit ? "quit request" : "key press"));
    if (kinds[i] == TPlatformEventKind::KeyDown) CheckEqual(KeyName(event.Key), KeyName(keys[i]), "its key");
  }
  TPlatformEvent event{};
  Check(!PollPlatformEvent(event), "nothing more");
  Check(!WaitWhilePictureHidden(20), "a window on screen hides nothing");
  ShutdownPlatform();
}

// Each failure prints exactly its line; a start-up failure leaves nothing to
// shut down, a music failure leaves a show that runs silent and still pauses.
void EveryFailurePrintsItsLine() {
  Check(!Backend->Failures.empty(), "the backend names its failures");
  for (const TContractFailure& failure : Backend->Failures) {
    Backend->Reset();
    Backend->ArrangeFailure(failure);
    const void* bytes = failure.MusicBytes ? failure.MusicBytes : Backend->MusicBytes;
    const uint32_t size = failure.MusicBytes ? failure.MusicSize : Backend->MusicSize;
    std::fflush(stdout);
    Backend->BeginCapture();
    bool started = InitPlatform(false, PictureWidth, PictureHeight);
    bool reported = !started;
    if (started && failure.Step != TContractStep::Init) {
      const bool loaded = LoadMusicFromMemory(bytes, size);
      reported = !loaded;
      if (loaded && failure.Step == TContractStep::PlayMusic) PlayMusic();
    }
    std::fflush(stdout);
    const std::string line = Backend->EndCapture();
    CheckEqual(line, failure.Line, failure.Call + ": the line");
    if (failure.Step == TContractStep::Init) {
      Check(!started, failure.Call + ": InitPlatform reports the failure");
      if (started) ShutdownPlatform();
      continue;
    }
    if (!Check(started, failure.Call + ": the platform starts")) continue;
    if (failure.Step == TContractStep::LoadMusic) Check(reported, failure.Call + ": the load reports the failure");
    CheckSilentShow(failure.Call);
    ShutdownPlatform();
  }
}

struct TCase {
  const char* Name;
  void (*Run)();
};

const TCase Cases[] = {
    {"ClockIsMonotonicAndSleepsWaitOnIt", ClockIsMonotonicAndSleepsWaitOnIt},
    {"APauseHoldsTheMusicAndResumeGoesOn", APauseHoldsTheMusicAndResumeGoesOn},
    {"SeeksStopAtTheStartAndReachTheEnd", SeeksStopAtTheStartAndReachTheEnd},
    {"ASilentShowPausesAndResumes", ASilentShowPausesAndResumes},
    {"TheTitleShowsTheRateOnlyInAWindow", TheTitleShowsTheRateOnlyInAWindow},
    {"CountsTheProcessorsTheProcessMayUse", CountsTheProcessorsTheProcessMayUse},
    {"KeysComeBackAsTheShowsKeys", KeysComeBackAsTheShowsKeys},
    {"CloseAndEscapeArriveInOrder", CloseAndEscapeArriveInOrder},
    {"EveryFailurePrintsItsLine", EveryFailurePrintsItsLine},
};

}  // namespace

int RunPlatformContract(const TContractBackend& backend, int argc, char** argv) {
  Backend = &backend;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      for (const TCase& c : Cases) std::printf("%s\n", c.Name);
      return 0;
    }
    filter = argv[i];
  }
  int run = 0;
  int failed = 0;
  for (const TCase& c : Cases) {
    if (!filter.empty() && std::string(c.Name).find(filter) == std::string::npos) continue;
    ++run;
    CaseFailures.clear();
    backend.Reset();
    c.Run();
    if (CaseFailures.empty()) {
      std::printf("ok    %s (%s)\n", c.Name, backend.Name.c_str());
    } else {
      ++failed;
      std::printf("FAIL  %s (%s)\n", c.Name, backend.Name.c_str());
      for (const std::string& f : CaseFailures) std::printf("        %s\n", f.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("platform contract on %s: %d cases, %d failed\n", backend.Name.c_str(), run, failed);
  if (run == 0) std::printf("no case matches \"%s\"\n", filter.c_str());
  return failed == 0 && run > 0 ? 0 : 1;
}
