#include "Platform.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <pthread.h>
#include <sched.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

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

int ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : static_cast<int>(n);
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

// A window of twice the picture's size, or the desktop in full screen.
bool OpenWindow(bool fullScreen, int pictureWidth, int pictureHeight) {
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
    ReportFailure("SDL could not initialize! SDL_Error: ");
    return false;
  }
  AudioThreadRaised = false;
  if (Mix_OpenAudio(MixRate, AUDIO_S16LSB, 2, MixChunkFrames) < 0) {
    ReportFailure("SDL_mixer could not initialize! Mix_Error: ");
    SDL_Quit();
    return false;
  }
  Mix_SetPostMix(RaiseAudioThread, nullptr);
  if (!OpenWindow(fullScreen, pictureWidth, pictureHeight)) {
    ReportFailure("Window could not be created! SDL_Error: ");
    Mix_CloseAudio();
    SDL_Quit();
    return false;
  }
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED);
  if (!Renderer) {
    ReportFailure("Renderer could not be created! SDL_Error: ");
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
    ReportFailure("Texture could not be created! SDL_Error: ");
    SDL_DestroyRenderer(Renderer);
    Renderer = nullptr;
    SDL_DestroyWindow(Window);
    Window = nullptr;
    Mix_CloseAudio();
    SDL_Quit();
    return false;
  }
  // Nearest-pixel scaling keeps the enlarged picture's hard pixel edges.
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
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f", fps);
  std::string shown = rate;
  const size_t point = shown.find('.');
  if (point != std::string::npos) shown.replace(point, 1, DecimalPoint);
  const std::string title = std::to_string(ProcessorCount()) + " cores  FPS: " + shown;
  SDL_SetWindowTitle(Window, title.c_str());
}

bool PollPlatformEvent(TPlatformEvent& event) {
  SDL_Event sdlEvent;
  while (SDL_PollEvent(&sdlEvent)) {
    if (sdlEvent.type == SDL_QUIT) {
      event = {TPlatformEventKind::Quit, 0};
      return true;
    }
    if (sdlEvent.type == SDL_KEYDOWN) {
      event = {TPlatformEventKind::KeyDown, sdlEvent.key.keysym.sym};
      return true;
    }
  }
  return false;
}

bool IsMusicPaused() { return Mix_PausedMusic() == 1; }

bool IsMusicPlaying() { return Mix_PlayingMusic() != 0; }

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

void PauseMusic() { Mix_PauseMusic(); }

void ResumeMusic() { Mix_ResumeMusic(); }

void SeekMusicBy(double seconds) {
  double p = Mix_GetMusicPosition(Music) + seconds;
  if (p < 0) p = 0;
  Mix_SetMusicPosition(p);
}

int32_t MusicPositionMs() {
  if (!Mix_PlayingMusic()) return 0;
  return static_cast<int32_t>(std::nearbyint(Mix_GetMusicPosition(Music) * 1000.0));
}

double MusicChunkMs() {
  int rate = 0;
  Uint16 format = 0;
  int channels = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) == 0 || rate <= 0) rate = MixRate;
  return MixChunkFrames * 1000.0 / rate;
}

double MusicOutputLatencyMs() { return 2 * MusicChunkMs(); }

uint32_t PlatformTicks() { return SDL_GetTicks(); }

void HideMouseCursor() { SDL_ShowCursor(SDL_DISABLE); }
