// The embedded music file: its container, its length and that every build
// makes the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/music/Timing.h"
#include "assets/music/Track.h"
#include "tests/music/DecodedMusic.h"

namespace {

// Text of the ID3v2.3 frame with this id, or "" when it is missing.
std::string Id3Text(const std::vector<uint8_t>& file, const char* id) {
  const size_t end = Id3TagSize(file);
  size_t at = 10;
  while (at + 10 <= end && file[at] != 0) {
    const size_t size = (static_cast<size_t>(file[at + 4]) << 24) | (static_cast<size_t>(file[at + 5]) << 16) |
                        (static_cast<size_t>(file[at + 6]) << 8) | file[at + 7];
    if (std::memcmp(&file[at], id, 4) == 0 && size >= 1 && at + 10 + size <= end) {
      // One encoding byte (0: ISO-8859-1), then the text.
      std::string text(file.begin() + static_cast<long>(at + 11), file.begin() + static_cast<long>(at + 10 + size));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return text;
    }
    at += 10 + size;
  }
  return "";
}

struct TFrameWalk {
  int Frames;
  int BadHeaders;
  size_t EndsAt;
};

// Walks the MPEG frames after the tag, counting those that are not MPEG-1
// Layer III at 320 kbit/s, 44.1 kHz, joint stereo.
TFrameWalk WalkFrames(const std::vector<uint8_t>& file) {
  TFrameWalk walk{0, 0, Id3TagSize(file)};
  while (walk.EndsAt + 4 <= file.size()) {
    const uint8_t* h = &file[walk.EndsAt];
    const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
    const bool mpeg1Layer3 = (h[1] & 0x1E) == 0x1A;  // version bits 11, layer bits 01
    const bool rate320At44k = (h[2] & 0xFC) == 0xE0;  // bitrate index 14, sampling index 0
    const bool jointStereo = (h[3] & 0xC0) == 0x40;
    if (!sync) break;
    if (!mpeg1Layer3 || !rate320At44k || !jointStereo) ++walk.BadHeaders;
    const size_t padding = (h[2] >> 1) & 1;
    walk.EndsAt += 144 * 320000 / 44100 + padding;
    ++walk.Frames;
  }
  return walk;
}

TEST(MusicFile, StartsWithAnId3v23TagNamingTheShow) {
  const std::vector<uint8_t>& file = MusicFileBytes();
  ASSERT_GT(file.size(), 10u) << "cannot read " << QS_MUSIC_MP3;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "ID3");
  EXPECT_EQ(file[3], 3) << "ID3v2 major version";
  EXPECT_EQ(file[4], 0) << "ID3v2 revision";
  EXPECT_EQ(Id3Text(file, "TIT2"), "Quicksilver Hour");
  EXPECT_FALSE(Id3Text(file, "TPE1").empty());
  EXPECT_EQ(Id3Text(file, "TYER"), "2026");
}

TEST(MusicFile, IsConstantBitRateJointStereoLayer3WithAGaplessInfoFrame) {
  const std::vector<uint8_t>& file = MusicFileBytes();
  const TFrameWalk walk = WalkFrames(file);
  EXPECT_EQ(walk.BadHeaders, 0);
  EXPECT_EQ(walk.EndsAt, file.size()) << "the frames must run to the end of the file";
  // 165 to 170 s of 1152-sample frames, plus the info frame.
  EXPECT_GE(walk.Frames, 165 * 44100 / 1152);
  EXPECT_LE(walk.Frames, 170 * 44100 / 1152 + 2);
  // The first frame carries the encoder's info tag: for MPEG-1 stereo it
  // follows the 4-byte header and 32 bytes of side information.
  const size_t first = Id3TagSize(file);
  ASSERT_GT(file.size(), first + 200);
  EXPECT_EQ(std::string(file.begin() + static_cast<long>(first + 36), file.begin() + static_cast<long>(first + 40)),
            "Info");
  EXPECT_EQ(std::string(file.begin() + static_cast<long>(first + 156), file.begin() + static_cast<long>(first + 160)),
            "LAME");
}

TEST(MusicFile, DecodesToExactlyTheRenderedLength) {
  const TDecodedMusic& music = DecodedMusic();
  ASSERT_TRUE(music.Ok);
  EXPECT_EQ(music.Rate, 44100);
  EXPECT_EQ(music.Channels, 2);
  // Gapless decoding removes the encoder's delay and padding: what comes out
  // is the rendered track, sample for sample in length.
  EXPECT_EQ(static_cast<int64_t>(music.Left.size()), TrackFrames);
  const double seconds = static_cast<double>(music.Left.size()) / 44100;
  EXPECT_GE(seconds, 165.0);
  EXPECT_LE(seconds, 170.0);
}

TEST(MusicFile, EveryRenderMakesTheSameBytes) {
  const TRenderedTrack track = RenderShowTrack();
  std::vector<uint8_t> mp3;
  ASSERT_TRUE(EncodeShowTrack(track.Pcm, mp3));
  const std::vector<uint8_t>& built = MusicFileBytes();
  ASSERT_EQ(mp3.size(), built.size());
  size_t firstDifference = 0;
  while (firstDifference < mp3.size() && mp3[firstDifference] == built[firstDifference]) ++firstDifference;
  EXPECT_EQ(firstDifference, mp3.size()) << "first differing byte";
}

}  // namespace
