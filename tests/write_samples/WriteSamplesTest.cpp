// The Windows check tool's sample writer (tests/windows/WriteSamples.h): the
// samples as they are, and the file closed also when the write fails.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>

#include "tests/windows/WriteSamples.h"

namespace {

int OpenFiles() {
  DIR* dir = opendir("/proc/self/fd");
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

TEST(WriteSamples, WritesTheSamplesAsTheyAreInMemory) {
  const std::string path = testing::TempDir() + "samples.raw";
  ASSERT_TRUE(WriteSamples(path.c_str(), {1, -2, 0x1234}));
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, (std::vector<char>{1, 0, -2, -1, 0x34, 0x12}));
}

// A device that is always full: opening it works, every write fails.
TEST(WriteSamples, AFailedWriteStillClosesTheFile) {
  const int before = OpenFiles();
  EXPECT_FALSE(WriteSamples("/dev/full", std::vector<int16_t>(100000, 7)));
  EXPECT_FALSE(WriteSamples("/dev/full", {1}));  // fails only when the buffer is flushed on closing
  EXPECT_EQ(OpenFiles(), before) << "a file was left open";
  EXPECT_FALSE(WriteSamples((testing::TempDir() + "no/such/folder/samples.raw").c_str(), {1}));
}

}  // namespace
