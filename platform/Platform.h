// The program's only contact with the window system, the display and the
// sound device. Main thread only. Every failure prints one line on standard
// output: a fixed message followed by SDL's error text.
#pragma once

#include <cstdint>

// SDL with video and audio, the mixer, the window titled "Demo", the renderer
// and the 320x160 streaming texture. False on failure, with everything made so
// far released again.
bool InitPlatform(bool fullScreen);

// Releases the music, the audio device, the texture, the renderer and the
// window, then quits SDL. Only after a successful InitPlatform.
void ShutdownPlatform();

// Uploads Framebuffer to the texture and presents it, letterboxed.
void PresentFrame();

// "<processors> cores  FPS: <fps>" in the title of a windowed run.
void UpdateFpsTitle(double fps);

// Drains the event queue and applies the keys; false once the program is to end.
bool PollEvents();

bool IsMusicPaused();
// True while music is loaded and started; a paused piece still counts.
bool IsMusicPlaying();
bool LoadMusicFromMemory(const void* data, uint32_t size);
void PlayMusic();
// Playing position in whole milliseconds (halves to even); 0 without music.
// It is where the decoder is: it moves once per mixing chunk.
int32_t MusicPositionMs();
// One mixing chunk in milliseconds at the rate the audio device was opened
// with. The device's buffer holds exactly one chunk too: the mixer opens it
// with its chunk size and does not let SDL choose another.
double MusicChunkMs();

// Milliseconds since SDL started.
uint32_t PlatformTicks();
void HideMouseCursor();
