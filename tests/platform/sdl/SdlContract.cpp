// The platform contract against the desktop backend on the stand-in SDL
// (FakeSdl.cpp): time passes on its performance counter and, while the music
// plays, on the mixer's position; keys and the close button arrive as SDL's
// events; any SDL call can be made to fail.
#include "FakeSdl.h"
#include "tests/platform/Contract.h"
#include "tests/platform/PosixHarness.h"

namespace {

const char Song[] = "an MP3 stream";

void Pass(double ms) {
  FakeSdl.Counter += static_cast<Uint64>(ms * 1000.0);
  if (FakeSdl.MusicPlaying && !FakeSdl.MusicPaused) FakeSdl.MusicPosition += ms / 1000.0;
}

SDL_Keycode KeycodeOf(TKey key) {
  switch (key) {
    case TKey::Other: return SDLK_F1;
    case TKey::Escape: return SDLK_ESCAPE;
    case TKey::Up: return SDLK_UP;
    case TKey::Down: return SDLK_DOWN;
    case TKey::Left: return SDLK_LEFT;
    case TKey::Right: return SDLK_RIGHT;
    case TKey::PageUp: return SDLK_PAGEUP;
    case TKey::PageDown: return SDLK_PAGEDOWN;
    default: return static_cast<SDL_Keycode>(key);  // SDL's code of a character key is the character
  }
}

}  // namespace

int main(int argc, char** argv) {
  TContractBackend backend;
  backend.Name = "SDL";
  backend.Reset = ResetFakeSdl;
  backend.Pass = Pass;
  backend.PressKey = [](TKey key) { FakeSdl.Events.push_back(KeyDownEvent(KeycodeOf(key))); };
  backend.CloseWindow = [] { FakeSdl.Events.push_back(QuitEvent()); };
  backend.WindowTitle = [] { return FakeSdl.WindowTitle; };
  backend.UseOneProcessor = UseOnePosixProcessor;
  backend.BeginCapture = BeginPosixCapture;
  backend.EndCapture = EndPosixCapture;
  backend.MusicBytes = Song;
  backend.MusicSize = sizeof Song;
  backend.PositionToleranceMs = 1.0;  // the mixer's seconds, taken to whole milliseconds
  backend.Failures = {
      {"SDL_Init", TContractStep::Init, "SDL could not initialize! SDL_Error: fake failure\n"},
      {"Mix_OpenAudio", TContractStep::Init, "SDL_mixer could not initialize! Mix_Error: fake failure\n"},
      {"SDL_CreateWindow", TContractStep::Init, "Window could not be created! SDL_Error: fake failure\n"},
      {"SDL_CreateRenderer", TContractStep::Init, "Renderer could not be created! SDL_Error: fake failure\n"},
      {"SDL_CreateTexture", TContractStep::Init, "Texture could not be created! SDL_Error: fake failure\n"},
      {"SDL_RWFromConstMem", TContractStep::LoadMusic, "Failed to create RWops! SDL_Error: fake failure\n"},
      {"Mix_LoadMUS_RW", TContractStep::LoadMusic, "Failed to load music from memory! Mix_Error: fake failure\n"},
      {"Mix_PlayMusic", TContractStep::PlayMusic, "Failed to play music! Mix_Error: fake failure\n"},
  };
  backend.ArrangeFailure = [](const TContractFailure& failure) { FakeSdl.FailingCall = failure.Call; };
  return RunPlatformContract(backend, argc, argv);
}
