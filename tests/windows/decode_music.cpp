// decode_music OUT.raw: writes the embedded song as the Windows program
// decodes it (the system's MP3 codec, the encoder's and decoder's delays cut)
// as raw interleaved 16-bit stereo, for comparison with the Linux decoder.
#include <cstdio>
#include <string>
#include <vector>

#include "../../assets/Assets.h"
#include "../../platform/win32/Win32Music.h"
#include "WriteSamples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_music OUT.raw\n");
    return 2;
  }
  std::vector<int16_t> pcm;
  std::string error;
  if (!DecodeMp3(MusicData, MusicDataSize, pcm, error)) {
    std::fprintf(stderr, "decode_music: %s\n", error.c_str());
    return 1;
  }
  if (!WriteSamples(argv[1], pcm)) {
    std::fprintf(stderr, "decode_music: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu sample frames\n", pcm.size() / 2);
  return 0;
}
