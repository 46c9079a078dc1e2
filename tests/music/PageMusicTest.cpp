// The web page's copy of the music (music-page.mp3, a lower bit rate for a
// file fetched over the line) against the program's: decoded the same way,
// it is the same song from the same first sample, with no shift anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/music/SongDecoder.h"
#include "assets/music/Track.h"
#include "tests/music/DecodedMusic.h"

namespace {

struct TBestLag {
  int Lag;
  double Correlation;  // normalised, 1 for the same signal
};

// The shift of b against a within +-maxLag samples that makes the window of
// a starting at `at` most alike, by normalised cross-correlation.
TBestLag BestLag(const std::vector<float>& a, const std::vector<float>& b, size_t at, size_t length, int maxLag) {
  TBestLag best{0, -2.0};
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = at; i < at + length; ++i) {
      const double x = a[i], y = b[static_cast<size_t>(static_cast<long>(i) + lag)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    if (c > best.Correlation) best = {lag, c};
  }
  return best;
}

TEST(PageMusic, IsTheSameSongFromTheSameFirstSampleAtALowerBitRate) {
  const TDecodedMusic& show = DecodedMusic();
  ASSERT_TRUE(show.Ok);
  const std::vector<uint8_t> file = ReadFileBytes(QS_PAGE_MUSIC_MP3);
  ASSERT_FALSE(file.empty()) << "cannot read " << QS_PAGE_MUSIC_MP3;
  std::vector<int16_t> pcm;
  std::string error;
  ASSERT_TRUE(DecodeSong(file.data(), file.size(), pcm, error)) << error;

  EXPECT_EQ(pcm.size(), show.Pcm.size()) << "the page's music has another length";
  const double seconds = static_cast<double>(show.Pcm.size() / 2) / SongRate;
  const double expectedBytes = PageMusicKbps * 1000.0 / 8.0 * seconds;
  EXPECT_NEAR(static_cast<double>(file.size()), expectedBytes, 0.03 * expectedBytes)
      << "the page's music is not " << PageMusicKbps << " kbit/s";
  EXPECT_LT(file.size(), MusicFileBytes().size() / 3);

  const std::vector<float> a = MonoOf(show.Pcm);
  const std::vector<float> b = MonoOf(pcm);
  ASSERT_GE(b.size(), a.size());
  size_t first = 0;
  while (first < a.size() && std::fabs(a[first]) < 1e-3f) ++first;
  ASSERT_LT(first, a.size() / 2) << "the song is silent";
  // Windows of a quarter second from the first sound to the show's last bar
  // (163.6 s; the track's tail after it fades to silence).
  constexpr int MaxLag = 300;
  const size_t window = SongRate / 4;
  const size_t lastBar = static_cast<size_t>(162.5 * SongRate);
  ASSERT_LT(lastBar + window + MaxLag, a.size());
  for (size_t at : {first + MaxLag, a.size() / 5, a.size() / 2, 4 * a.size() / 5, lastBar}) {
    const TBestLag best = BestLag(a, b, at, window, MaxLag);
    EXPECT_EQ(best.Lag, 0) << "shifted at " << static_cast<double>(at) / SongRate << " s";
    EXPECT_GT(best.Correlation, 0.97) << "unlike the show's music at " << static_cast<double>(at) / SongRate << " s";
  }
}

}  // namespace
