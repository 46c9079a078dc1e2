/*
 * Renders the score to 16-bit samples and measures their loudness, then encodes samples the caller
 * passes back in to MP3 at one of two bitrates, with the same tag.
 */
#include "Track.h"

#include "Master.h"
#include "Mixer.h"
#include "Mp3Encoder.h"
#include "Score.h"

TRenderedTrack RenderShowTrack() {
  TStereoBuffer mix = MixScore(BuildScore());
  TRenderedTrack track;
  track.Mastering = MasterTrack(mix);
  track.Pcm = ToPcm16(mix);
  // Measure what is delivered: the rounded 16-bit samples.
  for (size_t i = 0; i < mix.Left.size(); ++i) {
    // Left and right alternate in Pcm, so frame 3 reads Pcm[6] and Pcm[7]; -32768 becomes -1.0 and
    // 16384 becomes 0.5.
    mix.Left[i] = static_cast<float>(track.Pcm[2 * i]) / 32768.0f;
    mix.Right[i] = static_cast<float>(track.Pcm[2 * i + 1]) / 32768.0f;
  }
  track.Loudness = MeasureLoudness(mix.Left, mix.Right);
  return track;
}

namespace {
const TId3Tag ShowTag{"Quicksilver Hour", "Quicksilver Hour team", "2026"};
}

bool EncodeShowTrack(const std::vector<int16_t>& pcm, std::vector<uint8_t>& mp3) {
  return EncodeMp3(pcm, ShowTag, 320, mp3);
}

bool EncodePageTrack(const std::vector<int16_t>& pcm, std::vector<uint8_t>& mp3) {
  return EncodeMp3(pcm, ShowTag, PageMusicKbps, mp3);
}
