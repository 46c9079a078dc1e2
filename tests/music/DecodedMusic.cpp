#include "tests/music/DecodedMusic.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// An in-memory stream for mpg123's reader callbacks.
struct TMemoryStream {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

mpg123_ssize_t ReadStream(void* handle, void* buffer, size_t bytes) {
  TMemoryStream& s = *static_cast<TMemoryStream*>(handle);
  const size_t n = std::min(bytes, s.Size - s.At);
  std::memcpy(buffer, s.Data + s.At, n);
  s.At += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t SeekStream(void* handle, off_t offset, int whence) {
  TMemoryStream& s = *static_cast<TMemoryStream*>(handle);
  const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(s.At) : static_cast<off_t>(s.Size);
  const off_t to = base + offset;
  if (to < 0 || to > static_cast<off_t>(s.Size)) return -1;
  s.At = static_cast<size_t>(to);
  return to;
}

TDecodedMusic Decode(const std::vector<uint8_t>& file) {
  TDecodedMusic music{};
  const size_t skip = Id3TagSize(file);
  TMemoryStream stream{file.data() + skip, file.size() - skip, 0};
  mpg123_init();
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (!mh) return music;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_replace_reader_handle(mh, ReadStream, SeekStream, nullptr);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_handle(mh, &stream) == MPG123_OK) {
    int encoding = 0;
    mpg123_getformat(mh, &music.Rate, &music.Channels, &encoding);
    std::vector<unsigned char> buffer(1 << 16);
    int result;
    do {
      size_t done = 0;
      result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
      const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data());
      music.Pcm.insert(music.Pcm.end(), samples, samples + done / 2);
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
    music.Ok = result == MPG123_DONE;
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  for (size_t i = 0; i + 1 < music.Pcm.size(); i += 2) {
    music.Left.push_back(static_cast<float>(music.Pcm[i]) / 32768.0f);
    music.Right.push_back(static_cast<float>(music.Pcm[i + 1]) / 32768.0f);
  }
  return music;
}

}  // namespace

const std::vector<uint8_t>& MusicFileBytes() {
  static const std::vector<uint8_t> bytes = ReadFile(QS_MUSIC_MP3);
  return bytes;
}

const TDecodedMusic& DecodedMusic() {
  static const TDecodedMusic music = Decode(MusicFileBytes());
  return music;
}

size_t Id3TagSize(const std::vector<uint8_t>& file) {
  if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0) return 0;
  // The size is "synchsafe": four 7-bit groups.
  const size_t body = (static_cast<size_t>(file[6]) << 21) | (static_cast<size_t>(file[7]) << 14) |
                      (static_cast<size_t>(file[8]) << 7) | file[9];
  return 10 + body;
}
