// Frame file names and the exact TGA layout of a dumped frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/FrameImages.h"
#include "driver/Frame.h"
#include "driver/FrameDump.h"

namespace {

// A dump of the whole show writes 9,820 frames, 0 to 9819, the last one at
// TimeMs 163650: the first past the end of the show.
TEST(FrameDump, TheWholeShowEndsWithFrame9819) {
  EXPECT_EQ(LastShowFrame(), 9819);
  EXPECT_EQ(DumpTimeMs(9819 * DumpStepMs), 163650);
  EXPECT_FALSE(ShowContinues(163650));
  EXPECT_TRUE(ShowContinues(DumpTimeMs(9818 * DumpStepMs)));
}

TEST(FrameDump, FrameNumbersHaveAtLeastSixDigits) {
  // The number is padded on the left with zeros to six characters. It is a minimum width, so
  // 1234567 keeps its seventh digit.
  EXPECT_EQ(FormatFrameNumber(0), "000000");
  EXPECT_EQ(FormatFrameNumber(42), "000042");
  EXPECT_EQ(FormatFrameNumber(999999), "999999");
  EXPECT_EQ(FormatFrameNumber(1234567), "1234567");
  // The sign counts as one of the six characters and the zeros go in front of it. A printf "%06d"
  // would give "-00005" instead.
  EXPECT_EQ(FormatFrameNumber(-5), "0000-5");
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy the raw bytes without skipping whitespace. A file that cannot be
  // opened gives an empty vector, so the size check in the caller fails before anything is
  // indexed.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One directory per test and run: ctest runs the tests of this fixture in parallel.
std::filesystem::path FreshDirectoryName() {
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return std::filesystem::temp_directory_path() /
         ("qs_framedump_" + test + "_" + std::to_string(std::random_device{}()));
}

class FrameFile : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this initialiser runs once per test,
  // when the current test's name is already known.
  std::filesystem::path Dir = FreshDirectoryName();
  void SetUp() override { std::filesystem::create_directories(Dir); }
  void TearDown() override { std::filesystem::remove_all(Dir); }
};

TEST_F(FrameFile, HeaderAndBottomUpBlueGreenRedRows) {
  static uint8_t image[FrameBytes] = {};
  // In memory the rows run from the top down and a pixel is red, green, blue at offsets 0, 1, 2.
  // The three marks therefore expose a flipped row order as well as swapped channels.
  image[PixelOffset(0, 0) + 2] = 255;                 // top-left: blue
  image[PixelOffset(319, 159) + 0] = 200;             // bottom-right: red
  image[PixelOffset(5, 159) + 1] = 7;                 // bottom row, column 5: green
  const auto path = Dir / "frame.tga";
  std::string error;
  ASSERT_TRUE(WriteTgaFrame(path.string(), image, error)) << error;
  const std::vector<uint8_t> file = ReadFile(path);
  // 18 header bytes plus 320 * 160 * 3 = 153600 pixel bytes.
  ASSERT_EQ(file.size(), 153618u);
  const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
  // Type 2 is uncompressed true colour. The sizes are little-endian: 64 + 1 * 256 = 320 wide and
  // 160 high, at 24 bits per pixel. The final 0 puts the origin at the bottom left.
  EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 1, 160, 0, 24, 0}));
  // File row 0 is the bottom image row; pixels stored blue, green, red.
  const uint8_t* pixels = file.data() + 18;
  EXPECT_EQ(pixels[5 * 3 + 1], 7);
  EXPECT_EQ(pixels[319 * 3 + 2], 200);
  EXPECT_EQ(pixels[159 * 960 + 0], 255) << "top-left blue is the first byte of the last file row";
  EXPECT_EQ(pixels[159 * 960 + 2], 0);
}

TEST_F(FrameFile, ReplacesAnOlderFileOfTheSameName) {
  const auto path = Dir / "frame.tga";
  { std::ofstream(path, std::ios::binary) << std::string(200000, 'x'); }
  static uint8_t image[FrameBytes] = {};
  std::string error;
  ASSERT_TRUE(WriteTgaFrame(path.string(), image, error));
  // The old content was 200000 bytes, longer than a frame, so a write that did not truncate the
  // file would leave a tail and a larger size.
  EXPECT_EQ(std::filesystem::file_size(path), 153618u);
}

TEST_F(FrameFile, ReportsTheSystemErrorWhenTheFileCannotBeCreated) {
  static uint8_t image[FrameBytes] = {};
  std::string error;
  // The directory "missing" is never created, so opening the file fails with ENOENT, whose system
  // text is expected below.
  EXPECT_FALSE(WriteTgaFrame((Dir / "missing" / "frame.tga").string(), image, error));
  EXPECT_EQ(error, "No such file or directory");
}

// The dump's step: a frame file that cannot be written is reported (file
// and reason on standard error) and returned as a failure, not an exit; the
// number stays, so nothing is skipped, and no partial file is left.
TEST_F(FrameFile, AFrameFileThatCannotBeWrittenIsReturnedAsAFailure) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  DumpFrameNumber = 41;
  ASSERT_TRUE(WriteFrameFile());
  EXPECT_EQ(DumpFrameNumber, 42);
  EXPECT_EQ(std::filesystem::file_size(Dir / "framedump_000041.tga"), 153618u);
  std::filesystem::create_directory(Dir / "framedump_000042.tga.part");  // the file cannot be created
  testing::internal::CaptureStderr();
  const bool written = WriteFrameFile();
  const std::string said = testing::internal::GetCapturedStderr();
  std::filesystem::current_path(before);
  EXPECT_FALSE(written);
  EXPECT_EQ(said, "Could not write frame file framedump_000042.tga: Is a directory\n");
  EXPECT_EQ(DumpFrameNumber, 42);
  EXPECT_FALSE(std::filesystem::exists(Dir / "framedump_000042.tga"));
  DumpFrameNumber = 0;
}

}  // namespace
