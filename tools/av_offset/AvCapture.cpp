#include "AvCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "assets/music/SongDecoder.h"
#include "core/FrameImages.h"
#include "tools/lib/OverlayText.h"

namespace {

constexpr int32_t StripPictureRows = 6;  // picture rows 0..5 hold the info text
constexpr int32_t ReferenceScale = 2;
constexpr int64_t TimingEveryUs = 10000;
constexpr double ReferenceRequestMs = 10.0;
constexpr int64_t SinkQueryEveryTicks = 20;
constexpr size_t SnapshotsPerEstimate = 25;
constexpr int64_t BytesPerFrame = SongChannels * sizeof(int16_t);
constexpr int64_t SpinBelowUs = 1500;  // the reference sleeps until this close to a picture, then spins
constexpr int64_t SpinStepUs = 50;

const pa_sample_spec SoundFormat = {PA_SAMPLE_S16LE, SongRate, SongChannels};

// The X error of the last failed request, for the message (Xlib reports
// errors through a global handler).
std::string LastXError;

int RememberXError(Display* display, XErrorEvent* event) {
  char text[256];
  XGetErrorText(display, event->error_code, text, sizeof text);
  LastXError = text;
  return 0;
}

void SleepUs(int64_t us) {
  if (us <= 0) return;
  timespec t{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000 * 1000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
  }
}

// ---- PulseAudio: a context on a threaded main loop ----

struct TPulse {
  pa_threaded_mainloop* Loop = nullptr;
  pa_context* Context = nullptr;
};

void SignalLoop(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

void SignalLoopFromStream(pa_stream*, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

std::string PulseError(const TPulse& pulse, const std::string& what) {
  return what + ": " + pa_strerror(pa_context_errno(pulse.Context)) +
         " (is the sound server running, and PULSE_SERVER set?)";
}

void DisconnectPulse(TPulse& pulse) {
  if (pulse.Loop) pa_threaded_mainloop_stop(pulse.Loop);
  if (pulse.Context) {
    pa_context_disconnect(pulse.Context);
    pa_context_unref(pulse.Context);
  }
  if (pulse.Loop) pa_threaded_mainloop_free(pulse.Loop);
  pulse = TPulse{};
}

// Connects and waits until the context is ready; called without the lock.
bool ConnectPulse(TPulse& pulse, std::string& error) {
  pulse.Loop = pa_threaded_mainloop_new();
  pulse.Context = pa_context_new(pa_threaded_mainloop_get_api(pulse.Loop), "av_offset");
  pa_context_set_state_callback(pulse.Context, SignalLoop, pulse.Loop);
  if (pa_context_connect(pulse.Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(pulse.Loop) < 0) {
    error = PulseError(pulse, "cannot connect to the sound server");
    DisconnectPulse(pulse);
    return false;
  }
  pa_threaded_mainloop_lock(pulse.Loop);
  pa_context_state_t state;
  while ((state = pa_context_get_state(pulse.Context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
    pa_threaded_mainloop_wait(pulse.Loop);
  pa_threaded_mainloop_unlock(pulse.Loop);
  if (state == PA_CONTEXT_READY) return true;
  error = PulseError(pulse, "cannot connect to the sound server");
  DisconnectPulse(pulse);
  return false;
}

// Waits, holding the lock, until the stream is ready.
bool WaitStreamReady(TPulse& pulse, pa_stream* stream, std::string& error) {
  pa_stream_state_t state;
  while ((state = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state))
    pa_threaded_mainloop_wait(pulse.Loop);
  if (state == PA_STREAM_READY) return true;
  error = PulseError(pulse, "the sound stream failed");
  return false;
}

void CloseStream(TPulse& pulse, pa_stream* stream) {
  pa_threaded_mainloop_lock(pulse.Loop);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
  pa_threaded_mainloop_unlock(pulse.Loop);
}

uint32_t BytesOfMs(double ms) {
  return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms * 1000.0), &SoundFormat));
}

// ---- Timing: the server's raw word on a stream, asked for every 10 ms ----
//
// The stream's own interpolated time favours smoothness over accuracy (it
// wanders by milliseconds over seconds), so the raw snapshots are used: each
// says which frame of the stream the sink plays at the moment the server
// answered. Callbacks run on the main loop's thread, with its lock held.

struct TTiming {
  pa_context* Context = nullptr;
  pa_stream* Stream = nullptr;
  bool Playback = false;
  pa_time_event* Timer = nullptr;
  int64_t Ticks = 0;
  std::vector<TSoundStamp> Stamps;  // stream frame Frame is played at PlayedUs
  std::vector<TSinkLatency>* SinkLatency = nullptr;  // sampled when not null
};

// A time of day of the server's (CLOCK_REALTIME) on the monotonic clock.
int64_t MonotonicOf(const timeval& tv) {
  timespec real{}, mono{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  const int64_t realUs = static_cast<int64_t>(real.tv_sec) * 1000000 + real.tv_nsec / 1000;
  const int64_t monoUs = static_cast<int64_t>(mono.tv_sec) * 1000000 + mono.tv_nsec / 1000;
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec - (realUs - monoUs);
}

// Playback: the frame at the read index goes to the sink now and is heard
// sink_usec later. Record from a monitor: the frame at the write index was
// rendered source_usec ago and is heard sink_usec after its rendering.
bool StampOf(const pa_timing_info& info, bool playback, TSoundStamp& stamp) {
  const int64_t at = MonotonicOf(info.timestamp);
  const int64_t sink = static_cast<int64_t>(info.sink_usec);
  if (playback) {
    if (!info.playing || info.read_index_corrupt) return false;
    stamp = {info.read_index / BytesPerFrame, at + sink};
  } else {
    stamp = {info.write_index / BytesPerFrame, at + sink - static_cast<int64_t>(info.source_usec)};
  }
  return true;
}

void OnTimingInfo(pa_stream* stream, int success, void* userdata) {
  TTiming& timing = *static_cast<TTiming*>(userdata);
  const pa_timing_info* info = success ? pa_stream_get_timing_info(stream) : nullptr;
  TSoundStamp stamp{};
  if (info && StampOf(*info, timing.Playback, stamp)) timing.Stamps.push_back(stamp);
}

void OnSinkInfo(pa_context*, const pa_sink_info* info, int, void* userdata) {
  if (!info) return;
  static_cast<std::vector<TSinkLatency>*>(userdata)->push_back(
      {NowUs(), static_cast<int64_t>(info->latency), static_cast<int64_t>(info->configured_latency)});
}

void OnTimingTick(pa_mainloop_api*, pa_time_event* event, const timeval*, void* userdata) {
  TTiming& timing = *static_cast<TTiming*>(userdata);
  if (pa_operation* op = pa_stream_update_timing_info(timing.Stream, OnTimingInfo, &timing)) pa_operation_unref(op);
  if (timing.SinkLatency && timing.Ticks % SinkQueryEveryTicks == 0)
    if (pa_operation* op =
            pa_context_get_sink_info_by_name(timing.Context, "@DEFAULT_SINK@", OnSinkInfo, timing.SinkLatency))
      pa_operation_unref(op);
  ++timing.Ticks;
  pa_context_rttime_restart(timing.Context, event, pa_rtclock_now() + TimingEveryUs);
}

// Called with the lock held, once the stream is ready.
void StartTiming(pa_context* context, pa_stream* stream, bool playback, TTiming& timing) {
  timing.Context = context;
  timing.Stream = stream;
  timing.Playback = playback;
  timing.Timer = pa_context_rttime_new(context, pa_rtclock_now() + TimingEveryUs, OnTimingTick, &timing);
}

void StopTiming(TPulse& pulse, TTiming& timing) {
  pa_threaded_mainloop_lock(pulse.Loop);
  if (timing.Timer) pa_threaded_mainloop_get_api(pulse.Loop)->time_free(timing.Timer);
  timing.Timer = nullptr;
  pa_threaded_mainloop_unlock(pulse.Loop);
}

// ---- The recorder's sound ----

int64_t RecordedFrames(const TRecording& r) { return static_cast<int64_t>(r.Sound.size()) / SongChannels; }

void AppendBlock(const void* data, size_t bytes, TRecording& recording) {
  const size_t samples = bytes / sizeof(int16_t);
  if (data) {
    const int16_t* s = static_cast<const int16_t*>(data);
    recording.Sound.insert(recording.Sound.end(), s, s + samples);
  } else {
    recording.Sound.insert(recording.Sound.end(), samples, 0);
    recording.HoleFrames += static_cast<int64_t>(samples) / SongChannels;
  }
}

void OnReadable(pa_stream* stream, size_t, void* userdata) {
  const void* data = nullptr;
  size_t bytes = 0;
  TRecording& recording = *static_cast<TRecording*>(userdata);
  while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
    recording.Arrivals.push_back({RecordedFrames(recording), NowUs()});
    AppendBlock(data, bytes, recording);
    pa_stream_drop(stream);
  }
}

void OnOverflow(pa_stream*, void* userdata) { ++static_cast<TRecording*>(userdata)->Overflows; }

pa_stream* StartMonitor(TPulse& pulse, const TRecorderOptions& options, TRecording& recording, TTiming& timing,
                        std::string& error) {
  pa_threaded_mainloop_lock(pulse.Loop);
  pa_stream* stream = pa_stream_new(pulse.Context, "av_offset monitor", &SoundFormat, nullptr);
  pa_stream_set_state_callback(stream, SignalLoopFromStream, pulse.Loop);
  pa_stream_set_read_callback(stream, OnReadable, &recording);
  pa_stream_set_overflow_callback(stream, OnOverflow, &recording);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = BytesOfMs(options.FragmentMs);
  bool ok = pa_stream_connect_record(stream, options.Device.c_str(), &attr, PA_STREAM_DONT_MOVE) == 0 &&
            WaitStreamReady(pulse, stream, error);
  if (!ok && error.empty()) error = PulseError(pulse, "cannot record " + options.Device);
  if (ok) StartTiming(pulse.Context, stream, false, timing);
  pa_threaded_mainloop_unlock(pulse.Loop);
  if (ok) return stream;
  CloseStream(pulse, stream);
  return nullptr;
}

// ---- The recorder's picture ----

struct TColourShifts {
  int32_t Red, Green, Blue;
};

int32_t ShiftOfMask(unsigned long mask) {
  int32_t shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

TColourShifts ShiftsOf(const Visual* visual) {
  return {ShiftOfMask(visual->red_mask), ShiftOfMask(visual->green_mask), ShiftOfMask(visual->blue_mask)};
}

void ToRgb(XImage* image, const TColourShifts& shifts, std::vector<uint8_t>& rgb) {
  rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  size_t at = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb[at++] = static_cast<uint8_t>(pixel >> shifts.Red);
      rgb[at++] = static_cast<uint8_t>(pixel >> shifts.Green);
      rgb[at++] = static_cast<uint8_t>(pixel >> shifts.Blue);
    }
}

struct TWindowWatch {
  Display* Connection = nullptr;
  Window Target = 0;
  int32_t Width = 0;
  int32_t Height = 0;  // of the strip grabbed
  int32_t Scale = 0;
  TColourShifts Shifts{};
  TGlyphMasks Glyphs{};
};

bool OpenWatch(unsigned long window, TWindowWatch& watch, std::string& error) {
  watch.Connection = XOpenDisplay(nullptr);
  if (!watch.Connection) {
    error = "cannot open the X display (is DISPLAY set?)";
    return false;
  }
  XSetErrorHandler(RememberXError);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(watch.Connection, window, &attributes)) {
    error = "no window " + std::to_string(window) + " on this display";
    return false;
  }
  watch.Target = window;
  watch.Scale = WindowScale(attributes.width, attributes.height);
  if (watch.Scale == 0) {
    error = "the window is " + std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
            ", not the 320x160 picture enlarged by a whole factor";
    return false;
  }
  watch.Width = attributes.width;
  watch.Height = StripPictureRows * watch.Scale;
  watch.Shifts = ShiftsOf(attributes.visual);
  watch.Glyphs = RenderGlyphMasks();
  return true;
}

bool Look(TWindowWatch& watch, std::vector<uint8_t>& rgb, TPicturePoll& poll, std::string& error) {
  poll.BeforeUs = NowUs();
  XImage* image = XGetImage(watch.Connection, watch.Target, 0, 0, watch.Width, watch.Height, AllPlanes, ZPixmap);
  poll.AfterUs = NowUs();
  if (!image) {
    error = "cannot read the window (" + (LastXError.empty() ? std::string("closed?") : LastXError) + ")";
    return false;
  }
  ToRgb(image, watch.Shifts, rgb);
  XDestroyImage(image);
  const TWindowImage strip{rgb.data(), watch.Width, watch.Height, watch.Scale};
  const std::optional<int64_t> shown = ReadOverlayTime(strip, watch.Glyphs);
  poll.ShownMs = shown ? *shown : -1;
  return true;
}

// Looks at the window every pollUs until endUs, on an absolute schedule.
bool WatchWindow(TWindowWatch& watch, int64_t pollUs, int64_t endUs, TRecording& recording, std::string& error) {
  std::vector<uint8_t> rgb;
  int64_t next = NowUs();
  while (NowUs() < endUs) {
    TPicturePoll poll{};
    if (!Look(watch, rgb, poll, error)) return false;
    recording.Polls.push_back(poll);
    if (recording.FirstStrip.empty()) {
      recording.FirstStrip = rgb;
      recording.StripWidth = watch.Width;
      recording.StripHeight = watch.Height;
    }
    next += pollUs;
    const int64_t now = NowUs();
    if (next < now) next = now;  // late: start the schedule afresh
    SleepUs(next - now);
  }
  return true;
}

// ---- The reference source ----

Display* ReferenceDisplay = nullptr;
GC ReferenceGc = nullptr;
XImage* ReferenceStrip = nullptr;
// The reference's own picture, laid out like the demo's, and the glyphs it
// draws the time with.
uint8_t ReferencePicture[FrameBytes];
TGlyphMasks ReferenceGlyphs{};

struct TSongWriter {
  const std::vector<int16_t>* Song;
  size_t At = 0;  // samples written
  int64_t Underflows = 0;
};

void OnWritable(pa_stream* stream, size_t bytes, void* userdata) {
  TSongWriter& writer = *static_cast<TSongWriter*>(userdata);
  std::vector<int16_t> block(bytes / sizeof(int16_t), 0);  // silence after the song's end
  const size_t available = writer.Song->size() - std::min(writer.At, writer.Song->size());
  const size_t n = std::min(block.size(), available);
  std::memcpy(block.data(), writer.Song->data() + writer.At, n * sizeof(int16_t));
  writer.At += block.size();
  pa_stream_write(stream, block.data(), block.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
}

void OnUnderflow(pa_stream*, void* userdata) { ++static_cast<TSongWriter*>(userdata)->Underflows; }

// A long buffer on the client's side, asked to be topped up every
// ReferenceRequestMs: the sink then runs at a few milliseconds of latency, as
// it does for the demo, while the stream does not run dry on a busy machine.
pa_stream* StartSong(TPulse& pulse, double bufferMs, TSongWriter& writer, TTiming& timing, std::string& error) {
  pa_threaded_mainloop_lock(pulse.Loop);
  pa_stream* stream = pa_stream_new(pulse.Context, "av_offset reference", &SoundFormat, nullptr);
  pa_stream_set_state_callback(stream, SignalLoopFromStream, pulse.Loop);
  pa_stream_set_write_callback(stream, OnWritable, &writer);
  pa_stream_set_underflow_callback(stream, OnUnderflow, &writer);
  pa_buffer_attr attr{};
  attr.maxlength = attr.prebuf = attr.fragsize = static_cast<uint32_t>(-1);
  attr.tlength = BytesOfMs(bufferMs);
  attr.minreq = BytesOfMs(ReferenceRequestMs);
  bool ok = pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr, nullptr) == 0 &&
            WaitStreamReady(pulse, stream, error);
  if (!ok && error.empty()) error = PulseError(pulse, "cannot play into the default sink");
  if (ok) StartTiming(pulse.Context, stream, true, timing);
  pa_threaded_mainloop_unlock(pulse.Loop);
  if (ok) return stream;
  CloseStream(pulse, stream);
  return nullptr;
}

// The song time the sink is playing now, in microseconds: the median of what
// the last snapshots say, each carried forward at the nominal rate (the
// null sink runs on the monotonic clock). -1 before the stream plays.
int64_t AudibleUs(TPulse& pulse, const TTiming& timing) {
  pa_threaded_mainloop_lock(pulse.Loop);
  const int64_t now = NowUs();
  const size_t n = timing.Stamps.size();
  std::vector<double> estimates;
  for (size_t i = n - std::min(n, SnapshotsPerEstimate); i < n; ++i) {
    const TSoundStamp& s = timing.Stamps[i];
    estimates.push_back(s.Frame * 1e6 / SongRate + static_cast<double>(now - s.PlayedUs));
  }
  pa_threaded_mainloop_unlock(pulse.Loop);
  if (estimates.empty()) return -1;
  std::sort(estimates.begin(), estimates.end());
  return static_cast<int64_t>(std::llround(Percentile(estimates, 50.0)));
}

// The info text with t as its last number, drawn into the reference's own
// picture as the demo's overlay draws it, then the top rows of that picture
// enlarged into the window.
void ShowTime(unsigned long window, int64_t t) {
  static constexpr uint8_t Shadow[3] = {64, 64, 64};
  const std::string text = "0 0 0 0 0 0 " + std::to_string(t);
  std::memset(ReferencePicture, 0, FrameBytes);
  DrawOverlayText(ReferencePicture, ReferenceGlyphs, text, OverlayTextX + 1, OverlayTextY + 1, Shadow);
  DrawOverlayText(ReferencePicture, ReferenceGlyphs, text, OverlayTextX, OverlayTextY, OverlayInk);
  const TColourShifts shifts = ShiftsOf(DefaultVisual(ReferenceDisplay, DefaultScreen(ReferenceDisplay)));
  for (int y = 0; y < ReferenceStrip->height; ++y)
    for (int x = 0; x < ReferenceStrip->width; ++x) {
      const uint8_t* p = ReferencePicture + PixelOffset(x / ReferenceScale, y / ReferenceScale);
      XPutPixel(ReferenceStrip, x, y,
                (static_cast<unsigned long>(p[0]) << shifts.Red) | (static_cast<unsigned long>(p[1]) << shifts.Green) |
                    (static_cast<unsigned long>(p[2]) << shifts.Blue));
    }
  XPutImage(ReferenceDisplay, window, ReferenceGc, ReferenceStrip, 0, 0, 0, 0, ReferenceStrip->width,
            ReferenceStrip->height);
  XSync(ReferenceDisplay, False);
}

// A fixed pseudo-random sequence of steps, so the pictures fall on no regular
// grid that could beat against the poller's.
int32_t NextStepMs(uint64_t& state, const TReferenceOptions& options) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return options.MinStepMs + static_cast<int32_t>((state >> 33) % (options.MaxStepMs - options.MinStepMs + 1));
}

// Waits until the sink plays song time targetMs: sleeps while it is far,
// spins over the last stretch. False when the stream reports no time.
bool WaitUntilAudible(TPulse& pulse, const TTiming& timing, int64_t targetMs) {
  for (;;) {
    const int64_t now = AudibleUs(pulse, timing);
    if (now < 0) return false;
    const int64_t remaining = targetMs * 1000 - now;
    if (remaining <= 0) return true;
    SleepUs(remaining > SpinBelowUs ? remaining - SpinBelowUs + SpinStepUs : SpinStepUs);
  }
}

bool WaitForTiming(TPulse& pulse, const TTiming& timing, int64_t endUs) {
  while (AudibleUs(pulse, timing) < 0) {
    if (NowUs() > endUs) return false;
    SleepUs(5000);
  }
  return true;
}

bool DrawAtAudibleTimes(TPulse& pulse, const TTiming& timing, unsigned long window, const TReferenceOptions& options,
                        TReferenceResult& result, std::string& error) {
  const int64_t endUs = NowUs() + static_cast<int64_t>(options.Seconds * 1e6);
  if (!WaitForTiming(pulse, timing, endUs)) {
    error = "the sound server reported no playing time";
    return false;
  }
  uint64_t state = 1;
  int64_t target = options.FirstMs;
  while (NowUs() < endUs) {
    if (!WaitUntilAudible(pulse, timing, target)) {
      error = "the sound server stopped reporting the playing time";
      return false;
    }
    const int64_t drawnBefore = NowUs();
    const int64_t before = AudibleUs(pulse, timing);
    ShowTime(window, target);
    const int64_t after = AudibleUs(pulse, timing);
    const int64_t drawnAfter = NowUs();
    result.Draws.push_back({target, before / 1000.0, after / 1000.0, drawnBefore, drawnAfter});
    target += NextStepMs(state, options);
    while (target * 1000 <= after) target += NextStepMs(state, options);  // fell behind: skip ahead
  }
  return true;
}

}  // namespace

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

bool Record(const TRecorderOptions& options, TRecording& recording, std::string& error) {
  recording = TRecording{};
  TWindowWatch watch;
  if (!OpenWatch(options.Window, watch, error)) {
    if (watch.Connection) XCloseDisplay(watch.Connection);
    return false;
  }
  TPulse pulse;
  if (!ConnectPulse(pulse, error)) {
    XCloseDisplay(watch.Connection);
    return false;
  }
  TTiming timing;
  timing.SinkLatency = &recording.SinkLatency;
  pa_stream* stream = StartMonitor(pulse, options, recording, timing, error);
  bool ok = stream != nullptr;
  if (ok) {
    const int64_t endUs = NowUs() + static_cast<int64_t>(options.Seconds * 1e6);
    ok = WatchWindow(watch, static_cast<int64_t>(options.PollMs * 1000.0), endUs, recording, error);
    StopTiming(pulse, timing);
    CloseStream(pulse, stream);
  }
  DisconnectPulse(pulse);  // stops the loop's thread: the sound is complete
  recording.SoundStamps = timing.Stamps;
  XCloseDisplay(watch.Connection);
  return ok;
}

bool OpenReferenceWindow(unsigned long& window, std::string& error) {
  ReferenceDisplay = XOpenDisplay(nullptr);
  if (!ReferenceDisplay) {
    error = "cannot open the X display (is DISPLAY set?)";
    return false;
  }
  const int screen = DefaultScreen(ReferenceDisplay);
  const int width = FrameWidth * ReferenceScale;
  const int height = FrameHeight * ReferenceScale;
  window = XCreateSimpleWindow(ReferenceDisplay, RootWindow(ReferenceDisplay, screen), 0, 0, width, height, 0,
                               BlackPixel(ReferenceDisplay, screen), BlackPixel(ReferenceDisplay, screen));
  XStoreName(ReferenceDisplay, window, "av_offset reference");
  XSelectInput(ReferenceDisplay, window, ExposureMask);
  XMapWindow(ReferenceDisplay, window);
  XEvent event;
  XWindowEvent(ReferenceDisplay, window, ExposureMask, &event);  // shown
  ReferenceGc = XCreateGC(ReferenceDisplay, window, 0, nullptr);
  const int depth = DefaultDepth(ReferenceDisplay, screen);
  ReferenceStrip = XCreateImage(ReferenceDisplay, DefaultVisual(ReferenceDisplay, screen), depth, ZPixmap, 0,
                                nullptr, width, StripPictureRows * ReferenceScale, 32, 0);
  ReferenceStrip->data = static_cast<char*>(std::calloc(ReferenceStrip->bytes_per_line, ReferenceStrip->height));
  ReferenceGlyphs = RenderGlyphMasks();
  return true;
}

bool PlayReference(unsigned long window, const TReferenceOptions& options, const std::vector<int16_t>& song,
                   TReferenceResult& result, std::string& error) {
  result = TReferenceResult{};
  TPulse pulse;
  if (!ConnectPulse(pulse, error)) return false;
  TSongWriter writer{&song};
  TTiming timing;
  pa_stream* stream = StartSong(pulse, options.BufferMs, writer, timing, error);
  bool ok = stream != nullptr;
  if (ok) {
    ok = DrawAtAudibleTimes(pulse, timing, window, options, result, error);
    StopTiming(pulse, timing);
    CloseStream(pulse, stream);
  }
  result.Stamps = timing.Stamps;
  DisconnectPulse(pulse);
  result.Underflows = writer.Underflows;
  return ok;
}

void CloseReferenceWindow() {
  if (!ReferenceDisplay) return;
  if (ReferenceStrip) XDestroyImage(ReferenceStrip);  // frees its pixels too
  if (ReferenceGc) XFreeGC(ReferenceDisplay, ReferenceGc);
  XCloseDisplay(ReferenceDisplay);
  ReferenceDisplay = nullptr;
  ReferenceGc = nullptr;
  ReferenceStrip = nullptr;
}
