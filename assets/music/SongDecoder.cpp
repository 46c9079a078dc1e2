/*
 * Decodes an MP3 held in memory to PCM through libmpg123. DecodeSong steps over the leading ID3v2
 * tag and opens a handle on the rest; the library then pulls bytes through ReadStream and
 * SeekStream while ReadAll drains the samples. The two callbacks share the stream's position,
 * which stays between 0 and Size.
 */
#include "SongDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

namespace {

// An in-memory stream for libmpg123's reader callbacks.
struct TMemoryStream {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

mpg123_ssize_t ReadStream(void* handle, void* buffer, size_t bytes) {
  TMemoryStream& s = *static_cast<TMemoryStream*>(handle);
  // At never passes Size, so the subtraction cannot wrap. At the end n is 0, which libmpg123 takes
  // as end of file.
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

bool ReadAll(mpg123_handle* mh, std::vector<int16_t>& pcm) {
  std::vector<unsigned char> buffer(1 << 16);
  int result;
  do {
    size_t done = 0;
    result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
    const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data());
    // The last call can deliver samples along with MPG123_DONE, so they are appended before the
    // result is tested.
    pcm.insert(pcm.end(), samples, samples + done / 2);
  } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
  return result == MPG123_DONE;
}

}  // namespace

size_t Id3TagSize(const uint8_t* data, size_t size) {
  if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
  // The size is "synchsafe": four 7-bit groups.
  const size_t body = (size_t{data[6]} << 21) | (size_t{data[7]} << 14) | (size_t{data[8]} << 7) | data[9];
  const size_t footer = (data[5] & 0x10) ? 10 : 0;
  // Size bytes 0, 0, 2, 1 give a body of 257, so 267 with the header and 277 with a footer. The
  // cap keeps data + skip within the buffer when a tag claims more than there is.
  return std::min(size, 10 + body + footer);
}

bool DecodeSong(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string& error) {
  const size_t skip = Id3TagSize(data, size);
  TMemoryStream stream{data + skip, size - skip, 0};
  mpg123_init();
  int code = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &code);
  if (!mh) {
    error = "libmpg123 cannot start: " + std::string(mpg123_plain_strerror(code));
    return false;
  }
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_replace_reader_handle(mh, ReadStream, SeekStream, nullptr);
  mpg123_format_none(mh);
  // After mpg123_format_none this is the one output format allowed, which lets ReadAll take the
  // bytes as int16_t.
  mpg123_format(mh, SongRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  pcm.clear();
  bool ok = mpg123_open_handle(mh, &stream) == MPG123_OK && ReadAll(mh, pcm);
  // The message is fetched through the handle, so it is copied before mpg123_delete.
  if (!ok) error = "the song cannot be decoded: " + std::string(mpg123_strerror(mh));
  mpg123_close(mh);
  mpg123_delete(mh);
  if (ok && pcm.empty()) {
    error = "the song decodes to no sound";
    ok = false;
  }
  return ok;
}

std::vector<float> MonoOf(const std::vector<int16_t>& stereo) {
  std::vector<float> mono(stereo.size() / 2);
  // Dividing by 65536 halves the sum and scales by 32768 at once: 16384 and 0 give 0.25.
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = (static_cast<float>(stereo[2 * i]) + static_cast<float>(stereo[2 * i + 1])) / 65536.0f;
  return mono;
}
