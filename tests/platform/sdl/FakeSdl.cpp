/*
 * Implements SDL and SDL_mixer functions over one global record, FakeSdl, which a test fills
 * before a call and reads after it. Functions that go through Call log their name first, and those
 * with a result then fail if it matches FailingCall; plain queries for time, events and state are
 * not logged. Nothing is drawn or played, and time moves only through SDL_Delay or the test
 * itself. ResetFakeSdl belongs between cases, since the log, the queue and an armed failure
 * otherwise carry over.
 */
#include "FakeSdl.h"

#include <SDL_mixer.h>

TFakeSdl FakeSdl;

void ResetFakeSdl() { FakeSdl = TFakeSdl{}; }

SDL_Event KeyDownEvent(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event QuitEvent() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

namespace {

// Logs the call; true when the test wants this call to fail.
bool Call(const char* name) {
  // Logging comes before the comparison, so a failing call is in the log too and the names after
  // it show the clean-up. Functions returning void ignore the result.
  FakeSdl.Calls.push_back(name);
  return FakeSdl.FailingCall == name;
}

char Handles[8];  // distinct non-null addresses for the opaque handles

// The pointers are only passed around, never dereferenced here. Indices 0 to 4 are taken; a new
// handle type needs its own, below 8.
template <typename T>
T* Handle(int i) {
  return reinterpret_cast<T*>(&Handles[i]);
}

}  // namespace

extern "C" {

// Mix_GetError is a macro for this function, so both libraries report the same text. The pointer
// is good only until Error changes.
const char* SDL_GetError(void) { return FakeSdl.Error.c_str(); }
int SDL_SetError(const char* format, ...) {
  FakeSdl.Error = format;
  return -1;
}
const char* SDL_GetCurrentVideoDriver(void) { return FakeSdl.VideoDriver.c_str(); }
int SDL_Init(Uint32) { return Call("SDL_Init") ? -1 : 0; }
void SDL_Quit(void) { Call("SDL_Quit"); }
int Mix_OpenAudio(int, Uint16, int, int) { return Call("Mix_OpenAudio") ? -1 : 0; }
void Mix_CloseAudio(void) { Call("Mix_CloseAudio"); }
// The platform's post-mix hook changes its audio thread's scheduling: never
// called here, so the test's own thread keeps its priority.
void Mix_SetPostMix(void (*)(void*, Uint8*, int), void*) {}
int Mix_QuerySpec(int* frequency, Uint16* format, int* channels) {
  *frequency = FakeSdl.MixRate;
  *format = AUDIO_S16LSB;
  *channels = 2;
  // The outputs are written even when this returns 0, so the frequency is then 0 or less.
  return FakeSdl.MixRate > 0 ? 1 : 0;
}
SDL_Window* SDL_CreateWindow(const char* title, int, int, int width, int height, Uint32) {
  // Title and size are stored before the failure check, so they change even when the call fails.
  FakeSdl.WindowTitle = title;
  FakeSdl.WindowWidth = width;
  FakeSdl.WindowHeight = height;
  return Call("SDL_CreateWindow") ? nullptr : Handle<SDL_Window>(0);
}
void SDL_DestroyWindow(SDL_Window*) { Call("SDL_DestroyWindow"); }
SDL_Renderer* SDL_CreateRenderer(SDL_Window*, int, Uint32) {
  return Call("SDL_CreateRenderer") ? nullptr : Handle<SDL_Renderer>(1);
}
void SDL_DestroyRenderer(SDL_Renderer*) { Call("SDL_DestroyRenderer"); }
int SDL_RenderSetLogicalSize(SDL_Renderer*, int, int) { return Call("SDL_RenderSetLogicalSize") ? -1 : 0; }
SDL_Texture* SDL_CreateTexture(SDL_Renderer*, Uint32, int, int, int) {
  return Call("SDL_CreateTexture") ? nullptr : Handle<SDL_Texture>(2);
}
void SDL_DestroyTexture(SDL_Texture*) { Call("SDL_DestroyTexture"); }
SDL_bool SDL_SetHint(const char*, const char*) { return Call("SDL_SetHint") ? SDL_FALSE : SDL_TRUE; }
int SDL_UpdateTexture(SDL_Texture*, const SDL_Rect*, const void* pixels, int pitch) {
  // Only the address is kept, not a copy of the pixels.
  FakeSdl.UploadedPixels = pixels;
  FakeSdl.UploadedPitch = pitch;
  return Call("SDL_UpdateTexture") ? -1 : 0;
}
int SDL_RenderClear(SDL_Renderer*) { return Call("SDL_RenderClear") ? -1 : 0; }
int SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*) {
  return Call("SDL_RenderCopy") ? -1 : 0;
}
void SDL_RenderPresent(SDL_Renderer*) { Call("SDL_RenderPresent"); }
void SDL_SetWindowTitle(SDL_Window*, const char* title) {
  Call("SDL_SetWindowTitle");
  FakeSdl.WindowTitle = title;
}
int SDL_PollEvent(SDL_Event* event) {
  if (FakeSdl.Events.empty()) return 0;
  *event = FakeSdl.Events.front();
  FakeSdl.Events.pop_front();
  return 1;
}
Uint32 SDL_GetWindowFlags(SDL_Window*) { return FakeSdl.Minimised ? SDL_WINDOW_MINIMIZED : SDL_WINDOW_SHOWN; }
int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  FakeSdl.EventWaitsMs.push_back(timeout);
  if (event && !FakeSdl.Events.empty()) {
    *event = FakeSdl.Events.front();
    FakeSdl.Events.pop_front();
  }
  return FakeSdl.Events.empty() ? 0 : 1;
}
Uint64 SDL_GetPerformanceCounter(void) { return FakeSdl.Counter; }
Uint64 SDL_GetPerformanceFrequency(void) { return 1000000; }
// A millisecond is 1000 counts: a delay of 40 adds 40000 and returns at once.
void SDL_Delay(Uint32 ms) { FakeSdl.Counter += 1000u * ms; }
int SDL_ShowCursor(int) { return Call("SDL_ShowCursor") ? -1 : 0; }
SDL_RWops* SDL_RWFromConstMem(const void*, int) { return Call("SDL_RWFromConstMem") ? nullptr : Handle<SDL_RWops>(3); }
Mix_Music* Mix_LoadMUS_RW(SDL_RWops*, int) { return Call("Mix_LoadMUS_RW") ? nullptr : Handle<Mix_Music>(4); }
void Mix_FreeMusic(Mix_Music*) { Call("Mix_FreeMusic"); }
int Mix_PlayMusic(Mix_Music*, int) {
  if (Call("Mix_PlayMusic")) return -1;
  FakeSdl.MusicPlaying = true;
  return 0;
}
// Pausing leaves MusicPlaying set, so paused music still counts as playing.
int Mix_PlayingMusic(void) { return FakeSdl.MusicPlaying ? 1 : 0; }
int Mix_PausedMusic(void) { return FakeSdl.MusicPaused ? 1 : 0; }
void Mix_PauseMusic(void) {
  Call("Mix_PauseMusic");
  FakeSdl.MusicPaused = true;
}
void Mix_ResumeMusic(void) {
  Call("Mix_ResumeMusic");
  FakeSdl.MusicPaused = false;
}
// In seconds, and independent of Counter: SDL_Delay does not advance it.
double Mix_GetMusicPosition(Mix_Music*) { return FakeSdl.MusicPosition; }
// Like the mixer, refuses to move music that is not playing.
int Mix_SetMusicPosition(double position) {
  // Call is evaluated first, so a refused seek is still logged, while Seeks holds only the
  // accepted ones.
  if (Call("Mix_SetMusicPosition") || !FakeSdl.MusicPlaying) return -1;
  FakeSdl.Seeks.push_back(position);
  FakeSdl.MusicPosition = position;
  return 0;
}

}  // extern "C"
