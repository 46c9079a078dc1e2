// make_music --mp3 PATH [--wav PATH]: renders the show's track and writes it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Mp3Encoder.h"

namespace {

constexpr int SampleRate = 44100;
constexpr double BeatSeconds = 60.0 / 110.0;
constexpr double LengthSeconds = 166.0;

// A plain 110 BPM beat: a kick on every beat, a closed hat on every off-beat.
std::vector<int16_t> RenderTrack() {
  const int frames = static_cast<int>(LengthSeconds * SampleRate);
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  uint32_t noise = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SampleRate;
    const double inBeat = std::fmod(t, BeatSeconds);
    const double kick = std::sin(2 * M_PI * (50 * inBeat + 60 * (1 - std::exp(-inBeat * 30)) / 30)) *
                        std::exp(-inBeat * 8);
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<double>(noise >> 8) / (1 << 24) * 2 - 1;
    const double offBeat = std::fmod(t + BeatSeconds / 2, BeatSeconds);
    const double hat = white * std::exp(-offBeat * 60) * 0.25;
    const double v = 0.6 * kick + hat;
    const int16_t s = static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 30000));
    pcm[2 * i] = pcm[2 * i + 1] = s;
  }
  return pcm;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, size, f) == size;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_music: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mp3Path;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--mp3") == 0) mp3Path = argv[i + 1];
  if (mp3Path.empty()) {
    std::fprintf(stderr, "usage: make_music --mp3 PATH\n");
    return 2;
  }
  std::vector<uint8_t> mp3;
  if (!EncodeMp3(RenderTrack(), TId3Tag{"Quicksilver Hour", "Quicksilver Hour team", "2026"}, mp3)) return 1;
  return WriteFile(mp3Path, mp3.data(), mp3.size()) ? 0 : 1;
}
