// render_frames: renders any range of the show headless, exactly as a dump run
// would show it, and writes the frames as TGA (the frame-dump format) or PNG.
//
//   render_frames [--from N] [--to M] [--step K] [--stage render|final]
//                 [--seed S] [--out DIR] [--png] [--simd sse2|avx2|avx512]
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../core/WholeFile.h"
#include "../driver/ExitCodes.h"
#include "../driver/FrameDump.h"
#include "CommandLine.h"
#include "InstructionSet.h"
#include "../driver/OfflineRender.h"
#include "../driver/OverlappedReplay.h"
#include "../driver/Platform.h"
#include "../effects/EffectPaths.h"
#include "../MirrorRaytracer/FastSearch.h"
#include "../MirrorRaytracer/Renderer.h"

namespace {

// Runs the show offline over a frame range and writes the chosen frames to image files. main
// parses the options, selects the instruction set and proves the output directory writable, in
// that order, before any rendering starts. RunShowOffline then drives two callbacks: one encodes
// and writes a frame, the other redraws the progress bar. PNG files are built wholly in memory by
// the small encoder here, while TGA goes through the shared frame-dump writer. Helpers report
// failure by returning false with a reason in an error string, which the caller prints and main
// turns into an exit status.
constexpr int ExitBadArguments = 2;
// Also the status when a render worker fails, not just when a directory or file cannot be written.
constexpr int ExitOutputFailed = 1;

constexpr const char* Usage =
    "usage: render_frames [--from N] [--to M] [--step K] [--stage render|final] [--seed S] [--out DIR] [--png]\n"
    "                     [--simd sse2|avx2|avx512]\n"
    "  --from N, --to M  first and last frame number (default: the whole show, 0 to the last frame)\n"
    "  --step K          write every K-th frame from N (default 1)\n"
    "  --stage S         'render': the raytraced picture; 'final': after the effect banks (default)\n"
    "  --seed S          noise seed set before the effects of every written frame (default 12345)\n"
    "  --out DIR         output directory, created if missing (default: the current directory)\n"
    "  --png             write PNG instead of the frame-dump TGA\n"
    "  --simd S          the instruction set of the raytracer and the effects: 'sse2', or 'avx2' or 'avx512'\n"
    "                    where the processor has it (default: the best it has; the effects use avx2 for avx512)\n";

struct TOptions {
  TOfflineRequest Request;
  std::filesystem::path OutDir = ".";
  bool Png = false;
  std::string Simd;  // empty: the processor's best
};

// Reads the command line into options; on failure returns false with the
// reason in error.
bool ParseOptions(int argc, char** argv, int32_t lastFrame, TOptions& options, std::string& error) {
  options.Request.To = lastFrame;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--png") {
      options.Png = true;
      continue;
    }
    if (name != "--from" && name != "--to" && name != "--step" && name != "--stage" && name != "--seed" &&
        name != "--out" && name != "--simd") {
      error = "unknown option '" + std::string(name) + "'";
      return false;
    }
    std::string_view value;
    if (!TakeOptionValue(argc, argv, i, value, error)) return false;
    bool ok = true;
    if (name == "--from") ok = ParseNumber(value, options.Request.From);
    if (name == "--to") ok = ParseNumber(value, options.Request.To);
    if (name == "--step") ok = ParseNumber(value, options.Request.Step);
    if (name == "--seed") ok = ParseNumber(value, options.Request.Seed);
    if (name == "--out") options.OutDir = std::string(value);
    if (name == "--simd") {
      ok = IsInstructionSetName(value);
      options.Simd = value;
    }
    if (name == "--stage") {
      ok = value == "render" || value == "final";
      options.Request.Stage = value == "render" ? TRenderStage::Render : TRenderStage::Final;
    }
    if (!ok) {
      error = BadValueMessage(name, value);
      return false;
    }
  }
  const TOfflineRequest& r = options.Request;
  if (!CheckFrameRange(r.From, r.To, lastFrame, error)) return false;
  if (r.Step < 1) {
    error = "the step must be at least 1";
    return false;
  }
  return true;
}

// Creates the directory if needed and makes sure a file can be created in it.
bool PrepareOutputDirectory(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  // A directory that already exists is not an error here, so success does not yet prove that files
  // can be created in it; the probe below does.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create output directory " + dir.string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path probe = dir / ".render_frames_probe";
  std::FILE* file = std::fopen(probe.string().c_str(), "wb");
  if (!file) {
    error = "cannot write into output directory " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  // The result is ignored: a probe file left behind does not stop the frames from being written.
  std::filesystem::remove(probe, ec);
  return true;
}

// --- A minimal PNG writer: 8-bit RGB, no row filter, and a zlib stream of
// stored (uncompressed) deflate blocks, so no compression library is needed.

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Reducing after each addition keeps both sums below 65521, so they cannot overflow and each fits
// in its 16-bit half. The single byte 97 gives a = 98 and b = 98, hence 0x00620062.
uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// type must have at least four characters. Empty data, as for IEND, gives length 0 and a checksum
// over the type only.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  // An index and not a pointer, since the inserts below may reallocate the buffer.
  const size_t typeStart = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(out.data() + typeStart, out.size() - typeStart));
}

// image must hold FrameHeight rows of FrameStride bytes, top row first. The header declares three
// bytes per pixel, so FrameStride has to be 3 * FrameWidth without padding, or decoders would
// misread the rows.
std::vector<uint8_t> EncodePng(const uint8_t* image) {
  std::vector<uint8_t> rows;  // each row: filter type 0, then its RGB bytes
  rows.reserve(FrameHeight * (FrameStride + 1));
  for (int y = 0; y < FrameHeight; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), image + y * FrameStride, image + (y + 1) * FrameStride);
  }
  // The zlib header: deflate with a 32 KB window. Read as one big-endian number it must be a
  // multiple of 31, and 0x7801 is 30721 = 31 * 991.
  std::vector<uint8_t> zlib = {0x78, 0x01};
  // A stored block keeps its length in 16 bits, so longer data is split. 100000 bytes become a
  // block of 65535 with flag 0 and one of 34465 with flag 1.
  constexpr size_t MaxStoredBlock = 65535;
  for (size_t pos = 0; pos < rows.size(); pos += MaxStoredBlock) {
    const auto length = static_cast<uint16_t>(std::min(MaxStoredBlock, rows.size() - pos));
    zlib.push_back(pos + length == rows.size() ? 1 : 0);  // last block flag, block type "stored"
    // The length and its complement go low byte first, unlike the big-endian PNG fields: 34465 is
    // 0x86A1, written A1 86 and then 5E 79.
    for (const uint16_t v : {length, static_cast<uint16_t>(~length)}) {
      zlib.push_back(static_cast<uint8_t>(v & 0xFF));
      zlib.push_back(static_cast<uint8_t>(v >> 8));
    }
    zlib.insert(zlib.end(), rows.begin() + static_cast<std::ptrdiff_t>(pos),
                rows.begin() + static_cast<std::ptrdiff_t>(pos + length));
  }
  // The checksum covers the uncompressed rows, not the block headers between them.
  PutBigEndian32(zlib, Adler32(rows));

  std::vector<uint8_t> header;
  PutBigEndian32(header, FrameWidth);
  PutBigEndian32(header, FrameHeight);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

bool WritePngFrame(const std::filesystem::path& path, const uint8_t* image, std::string& error) {
  const std::vector<uint8_t> png = EncodePng(image);
  return WriteWholeFile(path.string(), png.data(), png.size(), error);
}

// --- SIGINT and SIGTERM end the run before the next file, so every file
// written stays whole, with 128 + the signal's number as the status.

std::atomic<int> InterruptSignal{0};

extern "C" void NoteInterrupt(int signal) { InterruptSignal = signal; }

void CatchInterrupts() {
  std::signal(SIGINT, NoteInterrupt);
  std::signal(SIGTERM, NoteInterrupt);
}

// --- Progress on standard error: a bar over the frames the run must go
// through (all frames up to the last one asked for).

struct TProgress {
  int32_t Total = 1;
  int32_t Written = 0;
  // Starts at -1 so that 0 percent is drawn too.
  int LastShown = -1;

  // Redraws the same line only when the whole percentage changes. With Total 200, frame 49 gives
  // 100 * 50 / 200 = 25 percent and 10 of the 40 marks; the last frame, 199, gives 100. The 64-bit
  // product cannot overflow for large frame numbers.
  void Show(int32_t frame) {
    const int percent = static_cast<int>(100LL * (frame + 1) / Total);
    if (percent == LastShown) return;
    LastShown = percent;
    constexpr int Width = 40;
    const int filled = percent * Width / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%  frame %d of %d, %d written", std::string(filled, '#').c_str(),
                 std::string(Width - filled, '.').c_str(), percent, frame, Total - 1, Written);
    std::fflush(stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(Usage, stdout);
    return 0;
  }
  const int32_t lastFrame = LastShowFrame();
  TOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, lastFrame, options, error)) {
    std::fprintf(stderr, "render_frames: %s\n%s", error.c_str(), Usage);
    return ExitBadArguments;
  }
  if (!SelectInstructionSet(options.Simd, error)) {
    std::fprintf(stderr, "render_frames: %s\n", error.c_str());
    return ExitBadArguments;
  }
  if (!PrepareOutputDirectory(options.OutDir, error)) {
    std::fprintf(stderr, "render_frames: %s\n", error.c_str());
    return ExitOutputFailed;
  }

  // Thousands of frames in a row: the workers are kept between frames rather
  // than made for each (the frames are the same either way).
  SetRenderWorkers(PlatformProcessorCount(), TWorkerLife::KeptAlive);
  TProgress progress;
  progress.Total = options.Request.To + 1;
  CatchInterrupts();
  const auto writeFrame = [&](int32_t n, const uint8_t* image) {
    if (InterruptSignal != 0) return false;
    const std::string name = "framedump_" + FormatFrameNumber(n) + (options.Png ? ".png" : ".tga");
    const std::filesystem::path path = options.OutDir / name;
    const bool ok = options.Png ? WritePngFrame(path, image, error) : WriteTgaFrame(path.string(), image, error);
    if (!ok) {
      std::fprintf(stderr, "\nrender_frames: cannot write %s: %s\n", path.string().c_str(), error.c_str());
      return false;
    }
    ++progress.Written;
    return true;
  };
  // The effect chain and the file of each frame run beside the raytracing of
  // the next on a finishing thread, which writes the files; the progress of a
  // frame without pictures is shown on this thread (OverlappedReplay.h). Both
  // callbacks are called one at a time.
  const TReplayEnd end = RunShowOfflineOverlapped(options.Request, writeFrame, [&](int32_t n) { progress.Show(n); });
  // A thread refused by the system ends the run as it ends the demo and
  // bench_frame, with status 3, so that it is told apart from a file that
  // could not be written (1).
  if (end == TReplayEnd::WorkerFailed || end == TReplayEnd::FinisherFailed) {
    std::fprintf(stderr, "\nrender_frames: %s\n",
                 end == TReplayEnd::WorkerFailed ? WorkerFailedMessage : FinisherFailedMessage);
    return ExitWorkerFailed;
  }
  if (InterruptSignal != 0) {
    std::fprintf(stderr, "\nrender_frames: interrupted; %d frames written\n", progress.Written);
    return ExitInterruptedBase + InterruptSignal;
  }
  if (end == TReplayEnd::Stopped) return ExitOutputFailed;
  std::fputc('\n', stderr);
  return 0;
}
