// The desktop backend of the platform interface: an SDL window, renderer and
// streaming texture for the picture, SDL's keyboard events and SDL_mixer for
// the music. Every failure prints one line on standard output: a fixed
// message followed by SDL's error text; a start-up failure also prints plain
// words for a person on standard error.
#include "../../driver/Platform.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* FrameTexture = nullptr;
Mix_Music* Music = nullptr;
bool FullScreen = true;
int PictureStride = 0;
std::string DecimalPoint = ".";

constexpr int MixRate = 44100;
// 4096 sample frames (92.9 ms): the mixer decodes this much at a time and the
// audio device buffers as much again. A shorter buffer (2048 frames, 46 ms)
// ran dry whenever the sound server or the audio thread waited that long for
// a processor, as they do while other programs start up beside a demo whose
// render workers keep every core busy. The live clock takes the longer path
// into account, so the picture stays in step with what is heard.
constexpr int MixChunkFrames = 4096;
bool AudioThreadRaised = false;

void ReportFailure(const char* message) {
  std::printf("%s%s\n", message, SDL_GetError());
  std::fflush(stdout);
}

// A start-up failure: the plain words for a person on standard error, then
// the failure's line on standard output.
void ReportStartFailure(const char* message, const char* advice) {
  std::fprintf(stderr, "%s\n", advice);
  std::fflush(stderr);
  ReportFailure(message);
}

// SDL falls back to drawing off screen (its "offscreen" or "dummy" video
// driver) when no display can be opened, and the show would then play
// unseen. Those drivers count only when SDL_VIDEODRIVER asks for them, as
// the headless tests do.
bool DrawsOffScreenUnasked() {
  if (std::getenv("SDL_VIDEODRIVER")) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The decimal separator of the user's locale (it may take several bytes, as
// the Arabic one does), without changing the program's own locale for
// anything else.
std::string UserDecimalPoint() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = current ? current : "C";
  std::string point = ".";
  if (std::setlocale(LC_NUMERIC, "")) {
    const char* p = std::localeconv()->decimal_point;
    if (p && *p) point = p;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  return point;
}

// SDL gives its audio thread the highest ordinary priority, but ordinary
// priorities only rank threads within one login session, so a busy program
// elsewhere can still keep it waiting. A real-time policy, where the system
// grants one, puts it ahead of every ordinary thread; it runs only briefly per
// chunk. The mixer calls this on its audio thread after every chunk; the first
// call asks for the policy, and a refusal leaves the thread as it was.
void SDLCALL RaiseAudioThread(void*, Uint8*, int) {
  if (AudioThreadRaised) return;
  AudioThreadRaised = true;
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

// One mixing chunk in milliseconds at the rate the audio device was opened
// with.
double MixChunkMs() {
  int rate = 0;
  Uint16 format = 0;
  int channels = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) == 0 || rate <= 0) rate = MixRate;
  return MixChunkFrames * 1000.0 / rate;
}

// SDL's key code is the character a key types (letters in lower case); the
// keys that type none are 2^30 + their scan code.
TKey KeyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_ESCAPE: return TKey::Escape;
    case SDLK_UP: return TKey::Up;
    case SDLK_DOWN: return TKey::Down;
    case SDLK_LEFT: return TKey::Left;
    case SDLK_RIGHT: return TKey::Right;
    case SDLK_PAGEUP: return TKey::PageUp;
    case SDLK_PAGEDOWN: return TKey::PageDown;
    default: return KeyForCharacter(sym);
  }
}

// A window of twice the picture's size, or the desktop in full screen.
bool OpenWindow(bool fullScreen, int pictureWidth, int pictureHeight) {
  if (DrawsOffScreenUnasked()) {
    SDL_SetError("no display could be opened (set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=offscreen to "
                 "draw off screen)");
    return false;
  }
  const int width = fullScreen ? pictureWidth : 2 * pictureWidth;
  const int height = fullScreen ? pictureHeight : 2 * pictureHeight;
  const Uint32 flags = fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  Window = SDL_CreateWindow("Demo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  return Window != nullptr;
}

}  // namespace

bool InitPlatform(bool fullScreen, int pictureWidth, int pictureHeight) {
  Music = nullptr;
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) {
    ReportStartFailure("SDL could not initialize! SDL_Error: ", NoMediaAdvice);
    return false;
  }
  AudioThreadRaised = false;
  if (Mix_OpenAudio(MixRate, AUDIO_S16LSB, 2, MixChunkFrames) < 0) {
    ReportStartFailure("SDL_mixer could not initialize! Mix_Error: ", NoSoundOutputAdvice);
    SDL_Quit();
    return false;
  }
  Mix_SetPostMix(RaiseAudioThread, nullptr);
  if (!OpenWindow(fullScreen, pictureWidth, pictureHeight)) {
    ReportStartFailure("Window could not be created! SDL_Error: ", NoDisplayAdvice);
    Mix_CloseAudio();
    SDL_Quit();
    return false;
  }
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED);
  if (!Renderer) {
    ReportStartFailure("Renderer could not be created! SDL_Error: ", NoOpenGlAdvice);
    SDL_DestroyWindow(Window);
    Window = nullptr;
    Mix_CloseAudio();
    SDL_Quit();
    return false;
  }
  SDL_RenderSetLogicalSize(Renderer, pictureWidth, pictureHeight);
  FrameTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, pictureWidth,
                                   pictureHeight);
  if (!FrameTexture) {
    ReportStartFailure("Texture could not be created! SDL_Error: ", NoOpenGlAdvice);
    SDL_DestroyRenderer(Renderer);
    Renderer = nullptr;
    SDL_DestroyWindow(Window);
    Window = nullptr;
    Mix_CloseAudio();
    SDL_Quit();
    return false;
  }
  // SDL reads this hint when a texture is created, so set here, after the
  // texture, it changes nothing for it: the order is the design's, and "0"
  // (nearest-pixel) is SDL's default anyway, which is what gives the enlarged
  // picture its hard pixel edges.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  FullScreen = fullScreen;
  PictureStride = 3 * pictureWidth;
  DecimalPoint = UserDecimalPoint();
  return true;
}

void ShutdownPlatform() {
  if (Music) Mix_FreeMusic(Music);
  Music = nullptr;
  Mix_CloseAudio();
  if (FrameTexture) SDL_DestroyTexture(FrameTexture);
  if (Renderer) SDL_DestroyRenderer(Renderer);
  if (Window) SDL_DestroyWindow(Window);
  FrameTexture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
  SDL_Quit();
}

void PresentFrame(const uint8_t* picture) {
  SDL_UpdateTexture(FrameTexture, nullptr, picture, PictureStride);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, FrameTexture, nullptr, nullptr);
  SDL_RenderPresent(Renderer);
}

void UpdateFpsTitle(double fps) {
  if (FullScreen) return;
  SDL_SetWindowTitle(Window, FpsTitle(PlatformProcessorCount(), fps, DecimalPoint).c_str());
}

bool PollPlatformEvent(TPlatformEvent& event) {
  SDL_Event sdlEvent;
  while (SDL_PollEvent(&sdlEvent)) {
    if (sdlEvent.type == SDL_QUIT) {
      event = {TPlatformEventKind::Quit, TKey::Other};
      return true;
    }
    if (sdlEvent.type == SDL_KEYDOWN) {
      event = {TPlatformEventKind::KeyDown, KeyOf(sdlEvent.key.keysym.sym)};
      return true;
    }
  }
  return false;
}

bool LoadMusicFromMemory(const void* data, uint32_t size) {
  if (Music) {
    Mix_FreeMusic(Music);
    Music = nullptr;
  }
  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!stream) {
    ReportFailure("Failed to create RWops! SDL_Error: ");
    return false;
  }
  Music = Mix_LoadMUS_RW(stream, 1);  // the mixer frees the stream with the music
  if (!Music) {
    ReportFailure("Failed to load music from memory! Mix_Error: ");
    return false;
  }
  return true;
}

void PlayMusic() {
  if (!Music) return;
  if (Mix_PlayMusic(Music, -1) < 0) ReportFailure("Failed to play music! Mix_Error: ");
}

// The mixer's pause holds without music too (Mix_PausedMusic then answers
// 1), so a silent show pauses as the viewer expects.
void PauseMusic() { Mix_PauseMusic(); }

void ResumeMusic() { Mix_ResumeMusic(); }

// The mixer answers -1 for the position of a stream whose codec cannot tell
// it; such music cannot be moved by an amount either. Music that was loaded
// but never started (or failed to) has nothing to move.
bool SeekMusicBy(double seconds) {
  const double position = Music && Mix_PlayingMusic() ? Mix_GetMusicPosition(Music) : -1.0;
  if (position < 0.0) return false;
  return Mix_SetMusicPosition(std::max(0.0, position + seconds)) == 0;
}

// The position is where the decoder is, in whole milliseconds (halves to
// even); it moves once per mixing chunk. What is heard lies behind it by the
// chunk being decoded and the device buffer, which holds one chunk too: the
// mixer opens the device with its chunk size and does not let SDL choose
// another.
TMusicStatus ReportMusic() {
  TMusicStatus status;
  status.Playing = Mix_PlayingMusic() != 0;
  status.Paused = Mix_PausedMusic() == 1;
  const double seconds = Music && status.Playing ? Mix_GetMusicPosition(Music) : -1.0;
  status.PositionKnown = seconds >= 0.0;
  status.PositionMs = status.PositionKnown ? std::nearbyint(seconds * 1000.0) : 0.0;
  status.ReportPeriodMs = MixChunkMs();
  status.OutputLatencyMs = 2 * status.ReportPeriodMs;
  return status;
}

// SDL's performance counter: the finest monotonic clock SDL offers.
double PlatformClockMs() {
  return 1000.0 * static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void PlatformSleepMs(int32_t ms) {
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
}

void HideMouseCursor() { SDL_ShowCursor(SDL_DISABLE); }

// A minimised window: the wait ends early at the next event, which stays
// queued for PollPlatformEvent.
bool WaitWhilePictureHidden(int32_t maxWaitMs) {
  if (!Window || !(SDL_GetWindowFlags(Window) & SDL_WINDOW_MINIMIZED)) return false;
  SDL_WaitEventTimeout(nullptr, maxWaitMs);
  return true;
}

// One worker per logical processor, created for every frame.
TRenderWorkers PlatformRenderWorkers() { return {PlatformProcessorCount(), false}; }
