/*
 * Loads the built MP3 and turns it into the samples the tests measure. The first call to
 * DecodedMusic pulls the bytes through MusicFileBytes, decodes them and splits the interleaved
 * result into two float channels; later calls return the same static objects.
 */
#include "tests/music/DecodedMusic.h"

#include <cstdio>
#include <string>

#include "assets/music/SongDecoder.h"

std::vector<uint8_t> ReadFileBytes(const char* path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

namespace {

// The decoder produces interleaved 16-bit stereo at SongRate or fails.
TDecodedMusic Decode(const std::vector<uint8_t>& file) {
  TDecodedMusic music{};
  std::string error;
  music.Ok = DecodeSong(file.data(), file.size(), music.Pcm, error);
  // On failure Rate and Channels stay 0 and the error text is dropped, so callers must check Ok
  // first.
  if (!music.Ok) return music;
  music.Rate = SongRate;
  music.Channels = SongChannels;
  // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5; full scale positive stays just under
  // 1.
  for (size_t i = 0; i + 1 < music.Pcm.size(); i += 2) {
    music.Left.push_back(static_cast<float>(music.Pcm[i]) / 32768.0f);
    music.Right.push_back(static_cast<float>(music.Pcm[i + 1]) / 32768.0f);
  }
  return music;
}

}  // namespace

const std::vector<uint8_t>& MusicFileBytes() {
  static const std::vector<uint8_t> bytes = ReadFileBytes(QS_MUSIC_MP3);
  return bytes;
}

const TDecodedMusic& DecodedMusic() {
  static const TDecodedMusic music = Decode(MusicFileBytes());
  return music;
}

size_t Id3TagSize(const std::vector<uint8_t>& file) { return Id3TagSize(file.data(), file.size()); }
