/*
 * Encodes a whole track in memory through one LAME handle that lives only for the call. The output
 * is built in order: ID3v2 tag, info frame placeholder, audio, flushed tail; then the placeholder
 * is overwritten in place. On failure mp3 may hold a partial stream, so its content counts only
 * when the result is true.
 */
#include "Mp3Encoder.h"

#include <lame/lame.h>

#include <cstdio>

namespace {

bool ConfigureEncoder(lame_global_flags* gf, const TId3Tag& tag, int kbps) {
  lame_set_in_samplerate(gf, 44100);
  lame_set_out_samplerate(gf, 44100);
  lame_set_num_channels(gf, 2);
  lame_set_mode(gf, JOINT_STEREO);
  lame_set_VBR(gf, vbr_off);
  lame_set_brate(gf, kbps);
  // Quality 3: full psychoacoustics and noise shaping; the slower settings
  // change nothing audible but double the encoding time.
  lame_set_quality(gf, 3);
  lame_set_bWriteVbrTag(gf, 1);
  // With automatic writing off, the tag stays out of the encoder's output and EncodeMp3 places it
  // itself, which fixes the info frame's offset.
  lame_set_write_id3tag_automatic(gf, 0);
  id3tag_init(gf);
  id3tag_add_v2(gf);
  id3tag_v2_only(gf);
  id3tag_set_title(gf, tag.Title.c_str());
  id3tag_set_artist(gf, tag.Artist.c_str());
  id3tag_set_year(gf, tag.Year.c_str());
  return lame_init_params(gf) >= 0;
}

}  // namespace

bool EncodeMp3(const std::vector<int16_t>& interleaved, const TId3Tag& tag, int kbps, std::vector<uint8_t>& mp3) {
  lame_global_flags* gf = lame_init();
  if (!gf || !ConfigureEncoder(gf, tag, kbps)) {
    std::fprintf(stderr, "make_music: the MP3 encoder could not be set up\n");
    if (gf) lame_close(gf);
    return false;
  }
  // The call with no buffer only returns the tag's size; the second one fills it in.
  mp3.assign(lame_get_id3v2_tag(gf, nullptr, 0), 0);
  lame_get_id3v2_tag(gf, mp3.data(), mp3.size());
  const size_t infoFrameAt = mp3.size();

  const int frames = static_cast<int>(interleaved.size() / 2);
  constexpr int Chunk = 8192;
  // LAME's worst case for one call, 1.25 bytes per frame plus 7200: here 17440 bytes.
  std::vector<unsigned char> out(Chunk * 5 / 4 + 7200);
  bool ok = true;
  for (int at = 0; at < frames && ok; at += Chunk) {
    // The last chunk may be short: 20000 frames go in as 8192, 8192 and 3616.
    const int n = std::min(Chunk, frames - at);
    const int bytes = lame_encode_buffer_interleaved(gf, const_cast<short*>(interleaved.data() + 2 * at), n,
                                                     out.data(), static_cast<int>(out.size()));
    ok = bytes >= 0;
    if (ok) mp3.insert(mp3.end(), out.begin(), out.begin() + bytes);
  }
  const int tail = ok ? lame_encode_flush(gf, out.data(), static_cast<int>(out.size())) : -1;
  ok = ok && tail >= 0;
  if (ok) mp3.insert(mp3.end(), out.begin(), out.begin() + tail);

  // The info frame was written as a placeholder; fill it in now that the
  // stream's length and the encoder delay are known.
  std::vector<unsigned char> info(2880);
  const size_t infoSize = ok ? lame_get_lametag_frame(gf, info.data(), info.size()) : 0;
  if (ok && infoSize > 0 && infoFrameAt + infoSize <= mp3.size())
    std::copy(info.begin(), info.begin() + infoSize, mp3.begin() + infoFrameAt);
  lame_close(gf);
  if (!ok) std::fprintf(stderr, "make_music: MP3 encoding failed\n");
  return ok;
}
