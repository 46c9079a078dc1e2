// Regression frames: a handful of frames of every scene, rendered by the
// offline replay of the show, must keep their checksums bit for bit, so that
// speed work on the raytracer, the effects or the show cannot change a pixel
// unnoticed. The checksums live in RegressionFrames.txt next to this file.
//
// After an intended change of the pictures, regenerate the file with
//   QS_UPDATE_REGRESSION_FRAMES=1 test_show --gtest_filter='RegressionFrames.*'
// and look at the frames (render_frames --png) before committing it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "core/FrameImages.h"
#include "driver/OfflineRender.h"

namespace {

const std::filesystem::path ChecksumFile = QS_REGRESSION_FRAMES;

// The frames and stages checked. One or more per scene, among them the
// fountain's second pattern and the title card with its tally; the final
// stage (with the default seed) for a few of them.
struct TRegressionFrame {
  int32_t Frame;
  bool Final;
  const char* What;
};
const TRegressionFrame RegressionFrameList[] = {
    {600, false, "orbiting cloud, standing"},
    {1500, false, "orbiting cloud, revolving"},
    {1500, true, "orbiting cloud, revolving"},
    {2500, false, "logo wall"},
    {3500, false, "ring room"},
    {4500, false, "sphere arms"},
    {5700, false, "cube arms"},
    {6600, false, "sphere wave"},
    {7800, false, "mixed grid"},
    {7800, true, "mixed grid"},
    {8600, false, "fountain, grey particles"},
    {9200, false, "fountain, pastel particles"},
    {9200, true, "fountain, pastel particles"},
    {9430, false, "title card, flash"},
    {9700, false, "title card"},
    {9700, true, "title card with the end tally"},
};
constexpr uint32_t RegressionSeed = 12345;

uint64_t Fnv1a64(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

using TChecksums = std::map<std::pair<int32_t, std::string>, uint64_t>;

const char* StageName(bool final) { return final ? "final" : "render"; }

// Lines of "frame stage checksum"; '#' starts a comment.
TChecksums ReadChecksums() {
  TChecksums sums;
  std::ifstream in(ChecksumFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int32_t frame = 0;
    std::string stage, hex;
    if (fields >> frame >> stage >> hex) sums[{frame, stage}] = std::stoull(hex, nullptr, 16);
  }
  return sums;
}

void WriteChecksums(const TChecksums& sums) {
  std::ofstream out(ChecksumFile, std::ios::trunc);
  out << "# Frame number, stage (render: the raytraced picture; final: after the effect banks with\n"
         "# seed 12345) and the 64-bit FNV-1a hash of its 153,600 bytes, as the offline replay of\n"
         "# the show makes them. Checked by RegressionFramesTest.cpp.\n";
  for (const TRegressionFrame& f : RegressionFrameList) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, sums.at({f.Frame, StageName(f.Final)}));
    out << f.Frame << ' ' << StageName(f.Final) << ' ' << hex << "  # " << f.What << '\n';
  }
}

TEST(RegressionFrames, KeepTheirChecksums) {
  const auto wishFor = [](int32_t n) {
    TFrameWish wish;
    for (const TRegressionFrame& f : RegressionFrameList)
      if (f.Frame == n) (f.Final ? wish.Final : wish.Render) = true;
    if (wish.Final) wish.NoiseSeed = RegressionSeed;
    return wish;
  };
  TChecksums actual;
  const auto record = [&](int32_t n, TRenderStage stage, const uint8_t* image) {
    actual[{n, StageName(stage == TRenderStage::Final)}] = Fnv1a64(image, FrameBytes);
    return true;
  };
  int32_t last = 0;
  for (const TRegressionFrame& f : RegressionFrameList) last = std::max(last, f.Frame);
  ASSERT_EQ(ReplayShow(last, wishFor, record), TReplayEnd::Finished);

  if (std::getenv("QS_UPDATE_REGRESSION_FRAMES")) {
    WriteChecksums(actual);
    GTEST_SKIP() << "wrote " << ChecksumFile;
  }
  const TChecksums expected = ReadChecksums();
  ASSERT_FALSE(expected.empty()) << "no checksums in " << ChecksumFile;
  for (const TRegressionFrame& f : RegressionFrameList) {
    const auto key = std::make_pair(f.Frame, std::string(StageName(f.Final)));
    ASSERT_TRUE(expected.count(key)) << "no checksum for frame " << f.Frame << " " << key.second;
    EXPECT_EQ(actual.at(key), expected.at(key))
        << "frame " << f.Frame << " (" << f.What << "), " << key.second << " stage: the picture changed";
  }
}

}  // namespace
