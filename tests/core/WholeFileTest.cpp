// Files written whole or not at all: a new file, a replaced one, and failures
// that leave neither a partial file nor a change to the file already there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "core/WholeFile.h"

namespace {

namespace fs = std::filesystem;

// Runs WriteWholeFile against real files and checks its result, the bytes on disk, the error text
// and what is left under the partial name. Each test works in a folder of its own, created before
// the body and removed after it. Read and Write use plain streams, so the expected contents do not
// depend on the function being tested.
class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests running at the same time apart.
    Dir = fs::temp_directory_path() /
          ("qs-whole-file-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process id may have left.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  static std::string Read(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // next step.
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path Dir;
};

TEST_F(WholeFile, WritesANewFileAndReplacesAnOldOneWhole) {
  const fs::path path = Dir / "frame.tga";
  std::string error;
  // Long before short: after 300000 bytes, any old tail behind the 5 new ones would show.
  for (const std::string& text : {std::string(300000, 'a'), std::string("short")}) {
    ASSERT_TRUE(WriteWholeFile(path.string(), text.data(), text.size(), error)) << error;
    EXPECT_EQ(Read(path), text);
    EXPECT_FALSE(fs::exists(PartialFileName(path.string())));
  }
}

TEST_F(WholeFile, AFailureGivesTheReasonAndLeavesTheOldFileAsItWas) {
  struct TCase {
    const char* What;
    fs::path Path;
    bool MakePartialADirectory;  // the partial name is taken: the file cannot be created
    const char* Reason;
  };
  const TCase cases[] = {
      {"missing folder", Dir / "no-such-folder" / "x.wav", false, "No such file or directory"},
      {"partial name taken", Dir / "x.wav", true, "Is a directory"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    if (fs::exists(c.Path.parent_path())) Write(c.Path, "the earlier file");
    if (c.MakePartialADirectory) fs::create_directory(PartialFileName(c.Path.string()));
    std::string error;
    const std::string text = "new";
    EXPECT_FALSE(WriteWholeFile(c.Path.string(), text.data(), text.size(), error));
    EXPECT_EQ(error, c.Reason);
    if (fs::exists(c.Path.parent_path())) {
      EXPECT_EQ(Read(c.Path), "the earlier file");
    }
    // Not a plain exists check, since the second case itself puts a directory at that name.
    EXPECT_EQ(fs::is_regular_file(PartialFileName(c.Path.string())), false);
  }
}

}  // namespace
