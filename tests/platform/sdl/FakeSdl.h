// A stand-in for SDL2 and SDL2_mixer, linked into the platform layer's test
// program instead of the real libraries: every call is logged by name, any one
// call can be made to fail, and events, music state and the error text are
// set by the test. The shipped program has no such seam.
#pragma once

#include <SDL.h>

#include <deque>
#include <string>
#include <vector>

struct TFakeSdl {
  std::vector<std::string> Calls;  // every call, in order
  std::string FailingCall;         // this call reports failure
  std::string Error = "fake failure";  // SDL_SetError replaces it
  std::string VideoDriver = "x11";      // what SDL_GetCurrentVideoDriver says
  std::deque<SDL_Event> Events;
  std::string WindowTitle;
  int WindowWidth = 0, WindowHeight = 0;
  const void* UploadedPixels = nullptr;  // of the last SDL_UpdateTexture
  int UploadedPitch = 0;
  bool MusicPaused = false;
  bool MusicPlaying = false;
  double MusicPosition = 0.0;
  int MixRate = 44100;  // the rate the audio device was opened with; 0: not open
  void (*PostMix)(void*, Uint8*, int) = nullptr;  // registered, never called here
  std::vector<double> Seeks;
  Uint64 Counter = 0;  // the performance counter, a million per second; SDL_Delay moves it
  bool Minimised = false;           // what SDL_GetWindowFlags says of the window
  std::vector<int> EventWaitsMs;    // of SDL_WaitEventTimeout
};

extern TFakeSdl FakeSdl;

void ResetFakeSdl();
SDL_Event KeyDownEvent(SDL_Keycode key);
SDL_Event QuitEvent();
