// What the show needs from the machine it runs on, in the show's own words:
// a window or page that shows finished pictures, the keys the show uses,
// the music played and reported, the clock and the processors, and how the
// render workers are run. One backend per platform implements every call
// below (platform/sdl/ on a Linux desktop, platform/win32/ on Windows,
// platform/web/ in a browser; platform/null/ is the template that says what
// each call must do and runs the show headless, on a clock a test can
// drive). A backend includes this header and nothing else of the program.
// Main thread only, but for PlatformProcessorCount.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The keys the show uses. A key that types a character is that character in
// lower case (what a backend reports for the letter key whatever the shift
// state), so a backend hands over every such key as it is and the key table
// picks the ones it knows; the other keys are named here and each backend
// maps its own codes for them. Any key not named here is Other (or a
// character the key table ignores).
enum class TKey : int32_t {
  Other = 0,
  Escape = 0x1000,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Space = ' ',
  Digit0 = '0',
  E = 'e',
  F = 'f',
  I = 'i',
  R = 'r',
};

// The key for a typed character: ASCII letters in lower case, digits and
// the other printable ASCII characters as they are; anything else is Other.
constexpr TKey KeyForCharacter(int32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<TKey>(c - 'A' + 'a');
  return c >= ' ' && c <= '~' ? static_cast<TKey>(c) : TKey::Other;
}

enum class TPlatformEventKind { Quit, KeyDown };

struct TPlatformEvent {
  TPlatformEventKind Kind;
  TKey Key;  // of a KeyDown
};

// Opens the window (or takes the page's canvas) for pictures of
// pictureWidth x pictureHeight: full screen, or a window of twice the
// picture's size. False on failure, after one line on standard output that
// says what failed (with the plain words below for a person, where one can
// act on it) and everything made so far released again. A machine without a
// display is a failure, even where a library could draw off screen, unless
// the one who started the program asked for that.
bool InitPlatform(bool fullScreen, int pictureWidth, int pictureHeight);

// What a person can do about a start-up failure, in plain words. A backend
// prints the words beside the failure's line (which stays exactly as it is,
// on standard output): on standard error where a terminal shows both, first
// in the box where a box shows the program's lines.
constexpr const char* NoSoundOutputAdvice =
    "No sound output was found. Connect or switch on a sound device, then start the show again.";
constexpr const char* NoDisplayAdvice =
    "No screen was found to show the picture on. Start the show from a desktop session on this computer's screen, "
    "then start it again.";
constexpr const char* NoOpenGlAdvice =
    "The graphics driver offers no accelerated drawing (OpenGL) for the show's window. Install or update the "
    "computer's graphics driver, then start the show again.";
constexpr const char* NoMediaAdvice =
    "The picture or the sound could not be started. Start the show from a desktop session with a sound device "
    "switched on, then start it again.";

// Releases everything InitPlatform and the music made. Only after a
// successful InitPlatform.
void ShutdownPlatform();

// Shows a finished picture of the size given to InitPlatform (3 bytes per
// pixel, red, green, blue; rows top to bottom, packed), scaled with hard
// pixel edges to the largest 2:1 size that fits, black around it.
void PresentFrame(const uint8_t* picture);

// Shows the measured frame rate where the platform can (the title of a
// windowed desktop run, FpsTitle); a full-screen run keeps the title "Demo".
void UpdateFpsTitle(double fps);

// The title of a windowed run: "<processors> cores  FPS: <fps>", the rate
// with one digit after the user's decimal separator (UTF-8, which may take
// several bytes). Every backend with a title shows this one.
inline std::string FpsTitle(int processors, double fps, const std::string& decimalPoint) {
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.1f", fps);
  std::string shown = rate;
  const size_t point = shown.find('.');
  if (point != std::string::npos) shown.replace(point, 1, decimalPoint);
  return std::to_string(processors) + " cores  FPS: " + shown;
}

// The next event that matters to the show: a quit request (where the
// platform has them, such as a window being closed) or a key pressed. False
// once the queue is empty.
bool PollPlatformEvent(TPlatformEvent& event);

void HideMouseCursor();

// While the viewer cannot see the picture (its window minimised) a live run
// draws no frames; its clock and music go on. True when the picture is
// hidden, after waiting up to maxWaitMs for something to change (an event,
// the window shown again); false at once when it can be seen.
bool WaitWhilePictureHidden(int32_t maxWaitMs);

// Milliseconds on a monotonic clock of the platform, from an origin of its
// own, never decreasing, finer than a millisecond where the platform can. The
// live run takes all its time from it: the live clock between the music's
// reports, the clock of a show without music, and the frame rate.
double PlatformClockMs();

// Waits ms milliseconds on that clock, the main thread doing nothing else:
// no events are taken and nothing is presented meanwhile.
void PlatformSleepMs(int32_t ms);

// How many logical processors this process may use, at least 1: those its
// affinity mask (or the container's processor set) allows, not all the
// machine has. The render workers and the title count these. Any thread.
int PlatformProcessorCount();

// How the render workers run here: how many there are (one per
// PlatformProcessorCount where threads are to be had), and whether they
// live from frame to frame (where starting a thread is slow) instead of
// being created for every frame.
struct TRenderWorkers {
  int Count;
  bool KeepAlive;
};
TRenderWorkers PlatformRenderWorkers();

// The music, handed over as the bytes of an MP3 stream that stay valid for
// the whole run. False on failure, after one line on standard output.
bool LoadMusicFromMemory(const void* data, uint32_t size);
// Plays the loaded music from its start, looping; nothing without music.
void PlayMusic();
// Pause and resume hold and release the show's clock with or without music:
// a silent show (no music loaded, or music that failed to start) pauses too,
// and ReportMusic says Paused until it is resumed.
void PauseMusic();
void ResumeMusic();
// Moves the music by seconds from where it is, never before its start;
// paused music stays paused. False when the music could not be moved (none
// loaded, its position unknown, or the platform refused).
bool SeekMusicBy(double seconds);

// What the live clock needs to know of the music, reported once per frame.
struct TMusicStatus {
  bool Playing = false;        // loaded and started; paused music still counts
  bool Paused = false;         // paused by the viewer, also without music
  bool PositionKnown = false;  // false while the platform cannot tell where the music is
  // Where the platform's last report puts the music, in milliseconds from
  // its start. It moves once per ReportPeriodMs.
  double PositionMs = 0.0;
  // How far what is heard now lies behind PositionMs: everything between the
  // report and the speaker that the platform knows of.
  double OutputLatencyMs = 0.0;
  // How often PositionMs moves.
  double ReportPeriodMs = 0.0;
};
TMusicStatus ReportMusic();
