// capture_video: renders the show (or a range of its frames) headless, exactly
// as a dump run draws it, and writes one MP4 video with the embedded music:
// H.264 at 60 frames per second, frame n at n/60 s, and the music starting at
// the same moment of the song as the first frame.
//
//   capture_video [--from N] [--to M] [--scale K] [--seed S] [--crf Q] OUT.mp4
//
// ffmpeg runs as a child process: the scaled frames go raw into its standard
// input, the embedded MP3 stream into its descriptor 3. The video is written
// under a temporary name beside OUT and renamed only when ffmpeg succeeded.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/Assets.h"
#include "tools/lib/ChildProcess.h"
#include "CommandLine.h"
#include "../driver/OfflineRender.h"
#include "../driver/OverlappedReplay.h"
#include "../driver/Platform.h"
#include "../effects/Noise.h"
#include "../MirrorRaytracer/Renderer.h"

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitInterrupted = 130;

constexpr int FramesPerSecond = 60;
// The grain of the effects makes every frame costly to compress; this preset
// encodes about twice as fast as the default one for a file about 5 % larger.
constexpr const char* X264Preset = "veryfast";
constexpr int MaxScale = 16;

constexpr const char* Usage =
    "usage: capture_video [--from N] [--to M] [--scale K] [--seed S] [--crf Q] OUT.mp4\n"
    "  --from N, --to M  first and last frame number (default: the whole show, 0 to the last frame)\n"
    "  --scale K         nearest-pixel enlargement of the 320x160 frames (default 4: 1280x640)\n"
    "  --seed S          start the effects noise from S (default: seeded from the clock, as the demo)\n"
    "  --crf Q           H.264 quality, 0 (lossless) to 51 (default 18)\n"
    "The video is H.264 in MP4 at 60 frames per second with the show's music (AAC).\n"
    "It needs the ffmpeg command (Debian: apt-get install ffmpeg).\n";

constexpr const char* FfmpegHint = "install it first (Debian: apt-get install ffmpeg)";

struct TCaptureOptions {
  int32_t From = 0;
  int32_t To = 0;
  int32_t Scale = 4;
  bool FixedSeed = false;
  uint32_t Seed = 0;
  int32_t Crf = 18;
  std::filesystem::path Out;
};

bool ParseOptions(int argc, char** argv, int32_t lastFrame, TCaptureOptions& options, std::string& error) {
  options.To = lastFrame;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name.empty() || name[0] != '-') {
      if (!options.Out.empty()) {
        error = "only one output file can be given";
        return false;
      }
      options.Out = std::string(name);
      continue;
    }
    if (name != "--from" && name != "--to" && name != "--scale" && name != "--seed" && name != "--crf") {
      error = "unknown option '" + std::string(name) + "'";
      return false;
    }
    std::string_view value;
    if (!TakeOptionValue(argc, argv, i, value, error)) return false;
    bool ok = true;
    if (name == "--from") ok = ParseNumber(value, options.From);
    if (name == "--to") ok = ParseNumber(value, options.To);
    if (name == "--scale") ok = ParseNumber(value, options.Scale);
    if (name == "--crf") ok = ParseNumber(value, options.Crf);
    if (name == "--seed") ok = options.FixedSeed = ParseNumber(value, options.Seed);
    if (!ok) {
      error = BadValueMessage(name, value);
      return false;
    }
  }
  if (options.Out.empty()) {
    error = "no output file given";
    return false;
  }
  if (!CheckFrameRange(options.From, options.To, lastFrame, error)) return false;
  if (options.Scale < 1 || options.Scale > MaxScale) {
    error = "the scale must be 1 to " + std::to_string(MaxScale);
    return false;
  }
  if (options.Crf < 0 || options.Crf > 51) {
    error = "the quality must be 0 to 51";
    return false;
  }
  return true;
}

// "show.mp4" is written as "show.partial.mp4" until it is complete.
std::filesystem::path PartialPath(const std::filesystem::path& out) {
  std::filesystem::path partial = out;
  partial.replace_filename(out.stem().string() + ".partial" + out.extension().string());
  return partial;
}

std::string Seconds(int32_t frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frames) / FramesPerSecond);
  return text;
}

// Input 0: raw RGB frames at exactly 60 per second, so frame i of the input
// has the timestamp i/60. Input 1: the MP3 stream; its decoded samples are cut
// to the song time of the captured frames and moved to start at 0.
std::vector<std::string> FfmpegCommand(const TCaptureOptions& options, const std::filesystem::path& partial) {
  const int32_t frames = options.To - options.From + 1;
  const std::string size = std::to_string(FrameWidth * options.Scale) + "x" + std::to_string(FrameHeight * options.Scale);
  return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
          "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", std::to_string(FramesPerSecond),
          "-i", "pipe:0",
          "-f", "mp3", "-i", "pipe:3",
          "-map", "0:v:0", "-map", "1:a:0",
          "-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=area+accurate_rnd,format=yuv420p",
          "-c:v", "libx264", "-preset", X264Preset, "-crf", std::to_string(options.Crf),
          "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
          "-r", std::to_string(FramesPerSecond),
          "-af", "atrim=start=" + Seconds(options.From) + ":duration=" + Seconds(frames) + ",asetpts=PTS-STARTPTS",
          "-c:a", "aac", "-b:a", "192k",
          // The range it was made from, which sync_check holds the file to.
          "-metadata", "comment=Quicksilver Hour frames " + std::to_string(options.From) + "-" + std::to_string(options.To),
          "-movflags", "+faststart", "-f", "mp4", partial.string()};
}

// Every pixel of the frame becomes a scale x scale block.
void ScaleNearest(const uint8_t* image, int32_t scale, std::vector<uint8_t>& out) {
  const size_t outStride = static_cast<size_t>(FrameWidth) * scale * 3;
  out.resize(outStride * FrameHeight * scale);
  uint8_t* dst = out.data();
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const uint8_t* row = image + y * FrameStride;
    uint8_t* first = dst;
    for (int32_t x = 0; x < FrameWidth; ++x)
      for (int32_t r = 0; r < scale; ++r) {
        *dst++ = row[x * 3];
        *dst++ = row[x * 3 + 1];
        *dst++ = row[x * 3 + 2];
      }
    for (int32_t r = 1; r < scale; ++r, dst += outStride) std::copy(first, first + outStride, dst);
  }
}

std::string Clock(double seconds) {
  const auto s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// A bar over the captured frames on standard error, with the speed and the
// time left; before the first captured frame, the fast replay up to it.
struct TProgress {
  int32_t From = 0;
  int32_t To = 0;
  int LastPercent = -1;
  std::chrono::steady_clock::time_point Start;
  bool Started = false;

  void Show(int32_t n) {
    if (n < From) {
      if (n % 500 == 0) std::fprintf(stderr, "\rreplaying the show up to frame %d: %d", From, n);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!Started) {
      Start = now;
      Started = true;
    }
    const int32_t done = n - From + 1, total = To - From + 1;
    const int percent = static_cast<int>(100LL * done / total);
    if (percent == LastPercent && n != To && done % 30 != 0) return;
    LastPercent = percent;
    const double elapsed = std::chrono::duration<double>(now - Start).count();
    const double fps = elapsed > 0 ? done / elapsed : 0.0;
    const double left = fps > 0 ? (total - done) / fps : 0.0;
    constexpr int Width = 40;
    const int filled = percent * Width / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%  frame %d of %d..%d  %.1f fps  %s left   ", std::string(filled, '#').c_str(),
                 std::string(Width - filled, '.').c_str(), percent, n, From, To, fps, Clock(left).c_str());
    std::fflush(stderr);
  }
};

// Renders the frames From..To and writes each, scaled, to the pipe. The
// frames before From are replayed without pictures so that the state is the
// one a dump run has there. The noise starts from the clock as in the demo
// (the effect bank seeds itself on its first pass), or from the given seed at
// the first captured frame, and then runs on from frame to frame.
// The clock the noise's one-time seed is read from: milliseconds on the
// steady clock, which counts from the machine's start here.
uint32_t SteadyTicksMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool CaptureFrames(const TCaptureOptions& options, int videoFd, std::string& error) {
  UseNoiseTicks(SteadyTicksMs);
  TProgress progress;
  progress.From = options.From;
  progress.To = options.To;
  std::vector<uint8_t> scaled;
  // Only the first captured frame may be reseeded, so the noise evolves from
  // frame to frame as in a real run.
  const auto wishFor = [&](int32_t n) {
    TFrameWish wish;
    wish.Final = n >= options.From && n <= options.To;
    if (n == options.From && options.FixedSeed) wish.NoiseSeed = options.Seed;
    return wish;
  };
  const auto deliver = [&](int32_t, TRenderStage, const uint8_t* image) {
    if (InterruptRequested()) {
      error = "interrupted";
      return false;
    }
    ScaleNearest(image, options.Scale, scaled);
    std::string writeError;
    if (!WriteToChild(videoFd, scaled.data(), scaled.size(), writeError)) {
      error = "ffmpeg " + writeError;
      return false;
    }
    return true;
  };
  // The effect chain and the pipe of each frame run beside the raytracing of
  // the next on a finishing thread, which feeds the pipe; the progress of a
  // frame without pictures is shown on this thread (OverlappedReplay.h). Both
  // callbacks are called one at a time.
  const TReplayEnd end = ReplayShowOverlapped(options.To, wishFor, deliver, [&](int32_t n) { progress.Show(n); });
  std::fputc('\n', stderr);
  if (end == TReplayEnd::WorkerFailed) error = WorkerFailedMessage;
  if (end == TReplayEnd::FinisherFailed) error = FinisherFailedMessage;
  return end == TReplayEnd::Finished;
}

// Feeds the whole MP3 stream to ffmpeg. ffmpeg may close the pipe as soon as
// it has the audio it needs, so a failed write is no error here.
void FeedMusic(int fd) {
  std::string ignored;
  WriteToChild(fd, MusicData, MusicDataSize, ignored);
  ClosePipe(fd);
}

bool PrepareOutput(const std::filesystem::path& partial, std::string& error) {
  std::ofstream probe(partial, std::ios::binary | std::ios::trunc);
  if (!probe) {
    error = "cannot write " + partial.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void RemovePartial(const std::filesystem::path& partial) {
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
}

int Fail(const std::string& message, const std::filesystem::path& partial) {
  RemovePartial(partial);
  std::fprintf(stderr, "capture_video: %s\n", message.c_str());
  return ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(Usage, stdout);
    return 0;
  }
  SetRenderWorkers(PlatformProcessorCount(), TWorkerLife::PerFrame);
  TCaptureOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, LastShowFrame(), options, error)) {
    std::fprintf(stderr, "capture_video: %s\n%s", error.c_str(), Usage);
    return ExitBadArguments;
  }
  const std::filesystem::path partial = PartialPath(options.Out);
  if (!PrepareOutput(partial, error)) return Fail(error, partial);

  IgnoreBrokenPipes();
  WatchInterrupts();
  TChildProcess ffmpeg;
  TChildPipes pipes;
  pipes.Input = pipes.ExtraInput = true;
  const TStartResult started = StartChildProcess(FfmpegCommand(options, partial), pipes, ffmpeg, error);
  if (started == TStartResult::NotFound) return Fail("the ffmpeg command was not found: " + std::string(FfmpegHint), partial);
  if (started != TStartResult::Started) return Fail(error, partial);

  std::thread music(FeedMusic, ffmpeg.ExtraInputFd);
  ffmpeg.ExtraInputFd = -1;  // the music thread owns and closes it
  const bool rendered = CaptureFrames(options, ffmpeg.InputFd, error);
  ClosePipe(ffmpeg.InputFd);  // end of the video: ffmpeg finishes the file
  const TChildExit exit = InterruptRequested() ? StopChildProcess(ffmpeg) : WaitForChild(ffmpeg);
  music.join();

  if (InterruptRequested()) {
    RemovePartial(partial);
    std::fprintf(stderr, "capture_video: interrupted; no video written\n");
    return ExitInterrupted;
  }
  if (!exit.Succeeded())
    return Fail("ffmpeg " + DescribeExit(exit) + " (its messages are above); no video written", partial);
  if (!rendered) return Fail(error + "; no video written", partial);
  std::error_code ec;
  std::filesystem::rename(partial, options.Out, ec);
  if (ec) return Fail("cannot rename " + partial.string() + " to " + options.Out.string() + ": " + ec.message(), partial);
  const int32_t frames = options.To - options.From + 1;
  std::fprintf(stderr, "capture_video: wrote %s (%d frames, %.2f s)\n", options.Out.c_str(), frames,
               static_cast<double>(frames) / FramesPerSecond);
  return 0;
}
