// The program's only contact with the window system, the display and the
// sound device. Main thread only. Every failure prints one line on standard
// output: a fixed message followed by SDL's error text.
#pragma once

#include <cstdint>

// SDL with video and audio, the mixer, the window titled "Demo" (twice the
// picture's size unless full screen), the renderer and a streaming texture of
// pictureWidth x pictureHeight pixels. False on failure, with everything made
// so far released again.
bool InitPlatform(bool fullScreen, int pictureWidth, int pictureHeight);

// Releases the music, the audio device, the texture, the renderer and the
// window, then quits SDL. Only after a successful InitPlatform.
void ShutdownPlatform();

// Uploads a finished picture of the size given to InitPlatform (3 bytes per
// pixel, red, green, blue; rows top to bottom, packed) and presents it,
// letterboxed.
void PresentFrame(const uint8_t* picture);

// "<processors> cores  FPS: <fps>" in the title of a windowed run.
void UpdateFpsTitle(double fps);

enum class TPlatformEventKind { Quit, KeyDown };

struct TPlatformEvent {
  TPlatformEventKind Kind;
  int32_t KeyCode;  // of a KeyDown: SDL's key code
};

// The next event that matters to the program: a quit request (the window
// closed) or a key pressed. False once the queue is empty.
bool PollPlatformEvent(TPlatformEvent& event);

bool IsMusicPaused();
// True while music is loaded and started; a paused piece still counts.
bool IsMusicPlaying();
bool LoadMusicFromMemory(const void* data, uint32_t size);
void PlayMusic();
void PauseMusic();
void ResumeMusic();
// Moves the music by seconds from where it is, but not before its start.
void SeekMusicBy(double seconds);
// Playing position in whole milliseconds (halves to even); 0 without music.
// It is where the decoder is: it moves once per mixing chunk.
int32_t MusicPositionMs();
// One mixing chunk in milliseconds at the rate the audio device was opened
// with. The device's buffer holds exactly one chunk too: the mixer opens it
// with its chunk size and does not let SDL choose another.
double MusicChunkMs();
// How far the sound heard lies behind MusicPositionMs: the chunk being
// decoded and the device buffer, two chunks.
double MusicOutputLatencyMs();

// Milliseconds since SDL started.
uint32_t PlatformTicks();
void HideMouseCursor();
