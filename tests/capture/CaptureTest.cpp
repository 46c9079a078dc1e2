// The capture command as a user runs it: a short capture read back with
// ffprobe and ffmpeg (format, frame count, the first frame against the
// offline renderer), picture and sound in step, and its failures when ffmpeg
// is missing or gives up. The tools are the built capture_video and
// sync_check beside the tests directory of the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/ChildProcess.h"
#include "driver/OfflineRender.h"

namespace {

namespace fs = std::filesystem;

// A few seconds from the middle of the show, in the sphere arms scene.
constexpr int32_t MidFrom = 5000;
constexpr int32_t MidTo = 5150;
constexpr uint32_t Seed = 777;
constexpr int Scale = 4;
constexpr int VideoWidth = FrameWidth * Scale;
constexpr int VideoHeight = FrameHeight * Scale;

fs::path ToolPath(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name; }

struct TRun {
  bool Started = false;
  TChildExit Exit;
  std::string Output;  // standard output and standard error
};

TRun RunTool(const std::vector<std::string>& command, const std::vector<std::string>& environment = {}) {
  TRun run;
  std::string error;
  run.Started = RunCommand(command, run.Output, run.Exit, error, true, environment);
  if (!run.Started) run.Output = error;
  return run;
}

// ffprobe's "key=value" lines for the first stream of a kind.
std::map<std::string, std::string> ProbeStream(const fs::path& file, const std::string& kind) {
  const TRun run = RunTool({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-count_frames", "-show_entries",
                        "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_read_frames,start_time,duration",
                        "-of", "default=noprint_wrappers=1", file.string()});
  std::map<std::string, std::string> fields;
  std::istringstream lines(run.Output);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The tests that read real videos need ffmpeg; the failure tests do not.
#define SKIP_WITHOUT_FFMPEG() \
  if (!HaveFfmpeg) GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian: apt-get install ffmpeg)"

class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::random_device random;
    Dir = fs::temp_directory_path() / ("capture_test_" + std::to_string(random()));
    fs::create_directories(Dir);
    HaveFfmpeg = RunTool({"ffmpeg", "-version"}).Started && RunTool({"ffprobe", "-version"}).Started;
  }
  static void TearDownTestSuite() { fs::remove_all(Dir); }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(ToolPath("capture_video"))) << "build capture_video first: " << ToolPath("capture_video");
  }

  static TRun Capture(const std::vector<std::string>& options, const fs::path& out,
                      const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {ToolPath("capture_video").string()};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(out.string());
    return RunTool(command, environment);
  }

  static inline fs::path Dir;
  static inline bool HaveFfmpeg = false;
};

// H.264 1280x640 at exactly 60 frames per second from 0, the frames of the
// range, and AAC sound from 0 as long as the picture.
void ExpectMidCaptureFormat(const fs::path& file) {
  auto video = ProbeStream(file, "v");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], std::to_string(VideoWidth));
  EXPECT_EQ(video["height"], std::to_string(VideoHeight));
  EXPECT_EQ(video["r_frame_rate"], "60/1");
  EXPECT_EQ(video["avg_frame_rate"], "60/1");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(MidTo - MidFrom + 1));
  EXPECT_DOUBLE_EQ(std::atof(video["start_time"].c_str()), 0.0);

  auto audio = ProbeStream(file, "a");
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_DOUBLE_EQ(std::atof(audio["start_time"].c_str()), 0.0);
  constexpr double AacFrameSeconds = 1024.0 / 44100.0;
  EXPECT_NEAR(std::atof(audio["duration"].c_str()), (MidTo - MidFrom + 1) / 60.0, AacFrameSeconds);
}

// The first decoded frame, taken back to 320x160 from the middle 2x2 pixels of
// every 4x4 block (the half-resolution colour samples of those pixels lie in
// the block itself), against the offline renderer's frames MidFrom and
// MidFrom + 1: equal to the first within the rounding of the colour
// conversion (decoded with the video's own colour matrix), clearly unlike the
// second, so a frame off by one cannot pass.
void ExpectFirstFrameIsOfflineFrame(const fs::path& file) {
  const TRun decoded = RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-frames:v", "1", "-vf",
                                "scale=in_color_matrix=bt709:in_range=tv:flags=bilinear+accurate_rnd+full_chroma_int,"
                                "format=rgb24",
                                "-f", "rawvideo", "pipe:1"});
  ASSERT_TRUE(decoded.Exit.Succeeded()) << decoded.Output;
  ASSERT_EQ(decoded.Output.size(), static_cast<size_t>(VideoWidth) * VideoHeight * 3);
  std::vector<int> back(FrameBytes);
  for (int y = 0; y < FrameHeight; ++y)
    for (int x = 0; x < FrameWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 1; dy <= 2; ++dy)
          for (int dx = 1; dx <= 2; ++dx)
            sum += static_cast<uint8_t>(decoded.Output[((y * Scale + dy) * VideoWidth + x * Scale + dx) * 3 + c]);
        back[PixelOffset(x, y) + c] = (sum + 2) / 4;
      }

  std::vector<std::vector<uint8_t>> offline;
  TOfflineRequest request;
  request.From = MidFrom;
  request.To = MidFrom + 1;
  request.Seed = Seed;
  ASSERT_EQ(RunShowOffline(request,
                           [&](int32_t, const uint8_t* image) {
                             offline.emplace_back(image, image + FrameBytes);
                             return true;
                           }),
            TReplayEnd::Finished);
  ASSERT_EQ(offline.size(), 2u);

  const auto difference = [&](const std::vector<uint8_t>& expected, double& mean) {
    int largest = 0;
    long total = 0;
    for (int i = 0; i < FrameBytes; ++i) {
      const int d = std::abs(back[i] - expected[i]);
      largest = std::max(largest, d);
      total += d;
    }
    mean = static_cast<double>(total) / FrameBytes;
    return largest;
  };
  double meanSame = 0, meanNext = 0;
  const int largestSame = difference(offline[0], meanSame);
  const int largestNext = difference(offline[1], meanNext);
  constexpr int ConversionTolerance = 3;  // 8-bit RGB to limited-range YUV and back
  EXPECT_LE(largestSame, ConversionTolerance) << "mean difference " << meanSame;
  EXPECT_LT(meanSame, 1.0);
  EXPECT_GT(largestNext, 10 * ConversionTolerance);
  EXPECT_GT(meanNext, 2 * meanSame + 1.0);
}

// One lossless capture from the middle of the show (so that what comes back
// differs from the rendered frames only by the colour conversion), read back.
TEST_F(CaptureTest, ShortCaptureReadsBackAsH264WithTheOfflineFramesAndMusic) {
  SKIP_WITHOUT_FFMPEG();
  const fs::path file = Dir / "mid.mp4";
  const TRun capture = Capture({"--from", std::to_string(MidFrom), "--to", std::to_string(MidTo), "--seed",
                                std::to_string(Seed), "--crf", "0"},
                               file);
  ASSERT_TRUE(capture.Exit.Succeeded()) << capture.Output;
  EXPECT_FALSE(fs::exists(Dir / "mid.partial.mp4"));
  ExpectMidCaptureFormat(file);
  ExpectFirstFrameIsOfflineFrame(file);
}

// A capture that starts inside the show (frame 300, 5 s in) in the patterns
// whose sphere swells on every beat: the sound must start at the same moment
// of the song, and sync_check finds each picture beat on its kick.
TEST_F(CaptureTest, PictureAndSoundOfAPartialCaptureAreInStep) {
  SKIP_WITHOUT_FFMPEG();
  const fs::path file = Dir / "beats.mp4";
  const TRun capture = Capture({"--from", "300", "--to", "539", "--scale", "1", "--seed", std::to_string(Seed)}, file);
  ASSERT_TRUE(capture.Exit.Succeeded()) << capture.Output;
  const TRun check = RunTool({ToolPath("sync_check").string(), "--seconds", "4", file.string()});
  EXPECT_TRUE(check.Exit.Succeeded()) << check.Output;
  int frames = 0, beats = 0, kicks = 0;
  ASSERT_EQ(std::sscanf(check.Output.c_str(), "%d frames, %d picture beats, %d kicks found", &frames, &beats, &kicks), 3)
      << check.Output;
  EXPECT_EQ(frames, 240);
  // The song's beats 10 to 16 fall into 5.0 to 9.0 s; the last one may be
  // too near the end of the sound to be measured.
  EXPECT_EQ(beats, 7);
  EXPECT_GE(kicks, 6);
  const size_t at = check.Output.find("mean ");
  ASSERT_NE(at, std::string::npos) << check.Output;
  EXPECT_LT(std::fabs(std::atof(check.Output.c_str() + at + 5)), 1000.0 / 60.0) << check.Output;
}

TEST_F(CaptureTest, MissingFfmpegIsReportedAndLeavesNoFile) {
  const fs::path emptyDir = Dir / "no_programs";
  fs::create_directories(emptyDir);
  const fs::path out = Dir / "none.mp4";
  const TRun run = Capture({"--from", "0", "--to", "0"}, out, {"PATH=" + emptyDir.string()});
  ASSERT_TRUE(run.Exit.Exited) << run.Output;
  EXPECT_EQ(run.Exit.Status, 1);
  EXPECT_NE(run.Output.find("ffmpeg command was not found"), std::string::npos) << run.Output;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(Dir / "none.partial.mp4"));
}

// An ffmpeg that writes part of a file and gives up after a few bytes of the
// first frame: the capture must report it (not die of the broken pipe) and
// remove the partial file.
TEST_F(CaptureTest, FfmpegGivingUpIsReportedAndLeavesNoFile) {
  const fs::path fakeDir = Dir / "fake_ffmpeg";
  fs::create_directories(fakeDir);
  const fs::path fake = fakeDir / "ffmpeg";
  std::ofstream(fake) << "#!/bin/sh\n"
                         "for last; do :; done\n"
                         "echo 'half a video' > \"$last\"\n"
                         "head -c 1000 > /dev/null\n"
                         "echo 'fake ffmpeg: giving up' >&2\n"
                         "exit 1\n";
  fs::permissions(fake, fs::perms::owner_all);
  const fs::path out = Dir / "broken.mp4";
  const TRun run = Capture({"--from", "0", "--to", "3", "--scale", "1"}, out,
                           {"PATH=" + fakeDir.string() + ":/usr/bin:/bin"});
  ASSERT_TRUE(run.Exit.Exited) << "killed by signal " << run.Exit.Signal << "\n" << run.Output;
  EXPECT_EQ(run.Exit.Status, 1);
  EXPECT_NE(run.Output.find("fake ffmpeg: giving up"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("ffmpeg exited with status 1"), std::string::npos) << run.Output;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(Dir / "broken.partial.mp4"));
}

// A capture that lacks part of itself is not measured: cut short by bytes
// (as a copy that stopped half way), shorter than the range it was made
// from, or with sound for only part of the picture. Each gives status 1 and
// its reason; the whole capture passes.
TEST_F(CaptureTest, SyncCheckFailsACaptureThatLacksPartOfItself) {
  SKIP_WITHOUT_FFMPEG();
  const fs::path whole = Dir / "start.mp4";
  const TRun capture = Capture({"--from", "0", "--to", "539", "--scale", "1", "--seed", std::to_string(Seed)}, whole);
  ASSERT_TRUE(capture.Exit.Succeeded()) << capture.Output;
  const auto derive = [&](const char* name, const std::vector<std::string>& ffmpegArguments) {
    const fs::path out = Dir / name;
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", whole.string()};
    command.insert(command.end(), ffmpegArguments.begin(), ffmpegArguments.end());
    command.push_back(out.string());
    const TRun run = RunTool(command);
    EXPECT_TRUE(run.Exit.Succeeded()) << run.Output;
    return out;
  };
  const fs::path truncated = Dir / "truncated.mp4";
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() * 4 / 10);
  }
  struct TCase {
    fs::path File;
    std::vector<std::string> Options;
    int Status;
    std::string Reason;
  };
  const TCase cases[] = {
      {whole, {"--seconds", "8"}, 0, "in step"},
      {truncated, {"--seconds", "4"}, 1, "of the 540 frames the file declares: it is cut short"},
      {derive("shorter.mp4", {"-map", "0", "-c", "copy", "-t", "6"}), {"--seconds", "4"}, 1,
       "it was captured from frames 0 to 539 (540 frames) but holds "},
      {derive("half_sound.mp4", {"-c:v", "copy", "-af", "atrim=0:4", "-c:a", "aac"}), {"--seconds", "3"}, 1,
       "and the sound at 4.00 s: the sound is missing for part of it"},
      {whole, {}, 1, "it is 9.00 s long, shorter than the 17.45 s to analyse (--seconds)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.filename().string());
    std::vector<std::string> command = {ToolPath("sync_check").string()};
    command.insert(command.end(), c.Options.begin(), c.Options.end());
    command.push_back(c.File.string());
    const TRun check = RunTool(command);
    ASSERT_TRUE(check.Exit.Exited) << check.Output;
    EXPECT_EQ(check.Exit.Status, c.Status) << check.Output;
    EXPECT_NE(check.Output.find(c.Reason), std::string::npos) << check.Output;
  }
}

// Every usage error: status 2, its reason and the usage; no ffmpeg is run.
TEST_F(CaptureTest, SyncCheckRefusesBadArgumentsWithAReason) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "sync_check: no video given"},
      {{"--seconds"}, "sync_check: --seconds needs a value"},
      {{"--seconds", "nan", "x.mp4"}, "bad value 'nan' for --seconds"},
      {{"--seconds", "inf", "x.mp4"}, "bad value 'inf' for --seconds"},
      {{"--seconds", "1e308", "x.mp4"}, "bad value '1e308' for --seconds"},
      {{"--seconds", "-1", "x.mp4"}, "bad value '-1' for --seconds"},
      {{"--seconds", "4s", "x.mp4"}, "bad value '4s' for --seconds"},
      {{"--fast", "x.mp4"}, "sync_check: unknown option '--fast'"},
      {{"a.mp4", "b.mp4"}, "sync_check: one video only"},
  };
  for (const auto& [arguments, reason] : cases) {
    SCOPED_TRACE(reason);
    std::vector<std::string> command = {ToolPath("sync_check").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const TRun check = RunTool(command, {"PATH=/nonexistent"});
    ASSERT_TRUE(check.Exit.Exited) << check.Output;
    EXPECT_EQ(check.Exit.Status, 2) << check.Output;
    EXPECT_NE(check.Output.find(reason), std::string::npos) << check.Output;
    EXPECT_NE(check.Output.find("usage: sync_check"), std::string::npos) << check.Output;
  }
}

}  // namespace
