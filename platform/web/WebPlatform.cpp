// The browser's backend of the platform interface, and what only a page
// offers beside it: the picture into a canvas, keys from the page, the music
// through Web Audio, the frame loop on the display's refresh. The page
// (index.html, quicksilver.js) keeps the browser objects in the global QS;
// these functions are the only C++ that reaches them.
#include <emscripten.h>
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../driver/PagePlatform.h"
#include "../../driver/Platform.h"

namespace {

int PictureWidth = 0;
int PictureHeight = 0;
void (*ViewerStart)() = nullptr;
void (*PlayAgain)() = nullptr;

EM_JS(void, JsInitCanvas, (int width, int height), { QS.initCanvas(width, height); });

// The picture, already in the canvas's byte order (red, green, blue, alpha),
// is copied into the canvas's image data in one block.
EM_JS(void, JsPresent, (const uint8_t* rgba, int bytes), {
  QS.image.data.set(HEAPU8.subarray(rgba, rgba + bytes));
  QS.present();
});

// The page queues the browser's names of the keys pressed (KeyboardEvent.key).
EM_JS(char*, JsNextKey, (), {
  if (!QS.keys.length) return 0;
  const name = QS.keys.shift();
  const size = lengthBytesUTF8(name) + 1;
  const text = _malloc(size);
  stringToUTF8(name, text, size);
  return text;
});
EM_JS(void, JsHideCursor, (), { QS.canvas.style.cursor = 'none'; });
EM_JS(double, JsNowMs, (), { return performance.now(); });
EM_JS(int, JsProcessorCount, (), { return navigator.hardwareConcurrency || 1; });

EM_JS(void, JsLoadMusic, (const uint8_t* data, uint32_t size), { QS.loadMusic(HEAPU8.slice(data, data + size)); });
EM_JS(void, JsPlayMusicFrom, (double seconds), { QS.playFrom(seconds); });
EM_JS(void, JsStopMusic, (), { QS.stopMusic(); });
EM_JS(void, JsSetMusicPaused, (int paused), { QS.setPaused(!!paused); });
EM_JS(int, JsMusicPaused, (), { return QS.paused ? 1 : 0; });
EM_JS(int, JsMusicPlaying, (), { return QS.source ? 1 : 0; });
EM_JS(double, JsMusicSeconds, (), { return QS.musicSeconds(); });
EM_JS(double, JsMusicLatencyMs, (), { return QS.latencyMs(); });
EM_JS(double, JsMusicBlockMs, (), { return QS.blockMs(); });

EM_JS(char*, JsQueryValue, (const char* name), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});
EM_JS(void, JsWriteResult, (const char* line), { QS.writeResult(UTF8ToString(line)); });
EM_JS(void, JsWaitForViewer, (), { QS.waitForViewer(() => Module._WebViewerStarted()); });
EM_JS(void, JsShowEndScreen, (), { QS.showEnd(() => Module._WebPlayAgain()); });
EM_JS(void, JsPublishState, (int32_t timeMs, int editMode), {
  QS.timeMs = timeMs;
  QS.editMode = !!editMode;
});
EM_JS(void, JsShowMessage, (const char* text), { QS.showMessage(UTF8ToString(text)); });

// The browser's key names: one character for a key that types one, a name
// for the others. Escape never reaches the show: in a page it leaves full
// screen.
TKey KeyNamed(const char* name) {
  struct TNamedKey {
    const char* Name;
    TKey Key;
  };
  static const TNamedKey named[] = {{"ArrowUp", TKey::Up},     {"ArrowDown", TKey::Down},   {"ArrowLeft", TKey::Left},
                                    {"ArrowRight", TKey::Right}, {"PageUp", TKey::PageUp}, {"PageDown", TKey::PageDown}};
  for (const TNamedKey& k : named)
    if (std::strcmp(name, k.Name) == 0) return k.Key;
  const bool oneCharacter = name[0] != 0 && name[1] == 0;
  return oneCharacter ? KeyForCharacter(static_cast<unsigned char>(name[0])) : TKey::Other;
}

}  // namespace

// Called by the page's start and end screens.
extern "C" {
EMSCRIPTEN_KEEPALIVE void WebViewerStarted() {
  if (ViewerStart) ViewerStart();
}
EMSCRIPTEN_KEEPALIVE void WebPlayAgain() {
  if (PlayAgain) PlayAgain();
}
}

bool InitPlatform(bool, int pictureWidth, int pictureHeight) {
  PictureWidth = pictureWidth;
  PictureHeight = pictureHeight;
  JsInitCanvas(pictureWidth, pictureHeight);
  return true;
}

void ShutdownPlatform() { JsStopMusic(); }

// The canvas wants four bytes a pixel: each pixel becomes one 32-bit word,
// its alpha opaque (WebAssembly is little-endian, so red is the lowest byte).
void PresentFrame(const uint8_t* picture) {
  static std::vector<uint32_t> rgba;
  const size_t pixels = static_cast<size_t>(PictureWidth) * static_cast<size_t>(PictureHeight);
  rgba.resize(pixels);
  uint32_t* out = rgba.data();
  for (size_t i = 0; i < pixels; ++i, picture += 3)
    out[i] = picture[0] | static_cast<uint32_t>(picture[1]) << 8 | static_cast<uint32_t>(picture[2]) << 16 | 0xFF000000u;
  JsPresent(reinterpret_cast<const uint8_t*>(out), static_cast<int>(pixels * 4));
}

// A page has no title of its own to show the rate in; the info overlay shows
// it in the picture.
void UpdateFpsTitle(double) {}

// Quit requests do not come from a page.
bool PollPlatformEvent(TPlatformEvent& event) {
  char* name = JsNextKey();
  if (!name) return false;
  event = {TPlatformEventKind::KeyDown, KeyNamed(name)};
  std::free(name);
  return true;
}

// The page decodes the bytes itself; the show starts only once that is done.
bool LoadMusicFromMemory(const void* data, uint32_t size) {
  JsLoadMusic(static_cast<const uint8_t*>(data), size);
  return true;
}

void PlayMusic() { JsPlayMusicFrom(0.0); }
void PauseMusic() { JsSetMusicPaused(1); }
void ResumeMusic() { JsSetMusicPaused(0); }

bool SeekMusicBy(double seconds) {
  if (!JsMusicPlaying()) return false;
  const double position = JsMusicSeconds() + seconds;
  JsPlayMusicFrom(position < 0 ? 0 : position);
  return true;
}

// The position is the audio context's clock since the music started, which
// moves once per rendered block; the context reports how much later its
// output is heard.
TMusicStatus ReportMusic() {
  TMusicStatus status;
  status.Playing = JsMusicPlaying() != 0;
  status.Paused = JsMusicPaused() != 0;
  status.PositionKnown = status.Playing;
  status.PositionMs = status.Playing ? std::nearbyint(JsMusicSeconds() * 1000.0) : 0.0;
  status.OutputLatencyMs = JsMusicLatencyMs();
  status.ReportPeriodMs = JsMusicBlockMs();
  return status;
}

double PlatformClockMs() { return JsNowMs(); }

// The page never pauses (a page that waits stops drawing and answering);
// where a caller asks, the wait is on the page's own clock.
// The page's thread cannot sleep without holding up the browser, and a live
// run asks a page for no pause (its start pause is 0): anything else is spun
// out on the clock.
namespace {
void SpinOnClockMs(int32_t ms) {
  const double end = JsNowMs() + ms;
  while (JsNowMs() < end) {
  }
}
}  // namespace

void PlatformSleepMs(int32_t ms) { SpinOnClockMs(ms); }

int PlatformProcessorCount() {
  const int count = JsProcessorCount();
  return count < 1 ? 1 : count;
}

void HideMouseCursor() { JsHideCursor(); }

// A hidden page gets no animation frames from the browser at all, so the
// program never has to skip one itself.
bool WaitWhilePictureHidden(int32_t) { return false; }

// A thread is a web worker here: starting one takes a message to it and a
// turn of its event loop, far too slow for every frame, so the workers live
// from frame to frame. A build without threads has one worker, the page's
// own thread.
TRenderWorkers PlatformRenderWorkers() {
#if defined(__EMSCRIPTEN_PTHREADS__)
  return {PlatformProcessorCount(), true};
#else
  return {1, true};
#endif
}

std::string PageQueryValue(const char* name) {
  char* text = JsQueryValue(name);
  if (!text) return "";
  std::string value = text;
  std::free(text);
  return value;
}

void WriteResultLine(const std::string& line) { JsWriteResult(line.c_str()); }

void RunFrameLoop(void (*frame)()) { emscripten_set_main_loop(frame, 0, 0); }

void StopFrameLoop() { emscripten_cancel_main_loop(); }

void WaitForViewer(void (*start)()) {
  ViewerStart = start;
  JsWaitForViewer();
}

void ShowEndScreen(void (*again)()) {
  PlayAgain = again;
  JsStopMusic();
  JsShowEndScreen();
}

void PublishShowState(int32_t timeMs, bool editMode) { JsPublishState(timeMs, editMode ? 1 : 0); }

void ShowPageMessage(const char* text) { JsShowMessage(text); }
