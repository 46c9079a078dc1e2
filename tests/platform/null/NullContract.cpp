// The platform contract against the template backend, on its simulated
// clock; its events are the show's keys themselves, queued as a window would.
#include "platform/null/NullPlatform.h"
#include "tests/platform/Contract.h"
#include "tests/platform/PosixHarness.h"

namespace {

const char SilentSong[] = "the template's music is silent";

// Replaces the whole backend state, so a title or an armed failure from an earlier check does not
// carry over.
void Reset() {
  NullPlatform() = TNullPlatform{};
  UseSimulatedClock(1000.0);
}


}  // namespace

int main(int argc, char** argv) {
  TContractBackend backend;
  backend.Name = "null";
  backend.Reset = Reset;
  backend.Pass = AdvanceSimulatedClock;
  // The lambdas capture nothing: what they act on is global, reached through NullPlatform() or the
  // event queue.
  backend.PressKey = [](TKey key) { QueuePlatformEvent({TPlatformEventKind::KeyDown, key}); };
  backend.CloseWindow = [] { QueuePlatformEvent({TPlatformEventKind::Quit, TKey::Other}); };
  backend.WindowTitle = [] { return NullPlatform().Title; };
  backend.UseOneProcessor = UseOnePosixProcessor;
  backend.BeginCapture = BeginPosixCapture;
  backend.EndCapture = EndPosixCapture;
  backend.MusicBytes = SilentSong;
  // The size counts the terminating null too: 31 bytes for 30 characters.
  backend.MusicSize = sizeof SilentSong;
  backend.PositionToleranceMs = 0.0;
  // Each entry ties a call's name to the contract step it belongs to and the line expected from
  // it; ArrangeFailure hands only the name to the backend.
  backend.Failures = {
      {"InitPlatform", TContractStep::Init, "Window could not be created! Null error: simulated failure\n"},
      {"LoadMusicFromMemory", TContractStep::LoadMusic,
       "Failed to load music from memory! Null error: simulated failure\n"},
      {"PlayMusic", TContractStep::PlayMusic, "Failed to play music! Null error: simulated failure\n"},
  };
  backend.ArrangeFailure = [](const TContractFailure& failure) { NullPlatform().FailingCall = failure.Call; };
  return RunPlatformContract(backend, argc, argv);
}
