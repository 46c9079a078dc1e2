// The spectral meters of the report against signals whose spectra are
// known: tones land in their third-octave band at their level, white noise
// spreads evenly over the frequencies, and the colour change between two
// stretches reads the level difference of their bands.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/music/BandLevels.h"

namespace {

constexpr int Rate = 44100;

struct TStereo {
  std::vector<float> Left;
  std::vector<float> Right;
};

// Sines of the given frequencies and amplitudes (dBFS), the same in both channels.
TStereo Tones(std::initializer_list<std::pair<double, double>> tones, double seconds) {
  TStereo s;
  const size_t frames = static_cast<size_t>(seconds * Rate);
  for (size_t i = 0; i < frames; ++i) {
    double v = 0;
    for (const auto& [hz, dbfs] : tones)
      v += std::pow(10.0, dbfs / 20) * std::sin(2 * M_PI * hz * static_cast<double>(i) / Rate);
    s.Left.push_back(static_cast<float>(v));
    s.Right.push_back(static_cast<float>(v));
  }
  return s;
}

TStereo WhiteNoise(unsigned seed, double gain, double seconds) {
  TStereo s;
  unsigned state = seed;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(gain * (static_cast<double>(state >> 8) / (1 << 24) * 2 - 1));
  };
  for (size_t i = 0; i < static_cast<size_t>(seconds * Rate); ++i) {
    s.Left.push_back(next());
    s.Right.push_back(next());
  }
  return s;
}

std::vector<double> Power(const TStereo& s) {
  return PowerSpectrum(s.Left, s.Right, 0, static_cast<long>(s.Left.size()));
}

TEST(Spectrum, PutsATonesLevelInItsThirdOctaveBand) {
  struct TCase {
    double Hz;
    int Band;  // centred on 1000·2^((band - 16)/3) Hz
  };
  for (const TCase& c : {TCase{1000, 16}, TCase{100, 6}, TCase{5000, 23}, TCase{31.5, 1}}) {
    const TBandLevels levels = ThirdOctaveLevels(Power(Tones({{c.Hz, -20}}, 3)));
    EXPECT_NEAR(levels[static_cast<size_t>(c.Band)], -20.0, 0.2) << c.Hz << " Hz";
    // Two bands away the window's leakage is far down.
    for (int b : {c.Band - 2, c.Band + 2}) {
      if (b < 0 || b >= ThirdOctaveBands) continue;
      EXPECT_LT(levels[static_cast<size_t>(b)], -70.0) << c.Hz << " Hz, band " << b;
    }
  }
}

TEST(Spectrum, MeasuresTheShareAboveAFrequency) {
  // White noise spreads its power evenly up to 22.05 kHz; two tones of equal
  // level share it half and half; a tone below the limit has nothing above.
  EXPECT_NEAR(ShareAboveDb(Power(WhiteNoise(1, 0.5, 5)), 4000), 10 * std::log10(18050.0 / 22050), 0.1);
  EXPECT_NEAR(ShareAboveDb(Power(Tones({{1000, -12}, {8000, -12}}, 3)), 4000), -3.01, 0.05);
  EXPECT_LT(ShareAboveDb(Power(Tones({{1000, -12}}, 3)), 4000), -60.0);
}

TEST(Spectrum, ReadsTheColourChangeBetweenTwoStretches) {
  const TBandLevels noise = ThirdOctaveLevels(Power(WhiteNoise(1, 0.25, 3)));
  const TBandLevels otherNoise = ThirdOctaveLevels(Power(WhiteNoise(2, 0.25, 3)));
  const TBandLevels louder = ThirdOctaveLevels(Power(WhiteNoise(3, 0.5, 3)));
  const TBandLevels tone = ThirdOctaveLevels(Power(Tones({{1000, -20}}, 3)));
  // The same colour from another stretch of noise hardly changes; 6 dB
  // louder changes every band by 6 dB; a tone against noise changes by far more.
  EXPECT_LT(MeanLevelDifference(noise, otherNoise), 0.5);
  EXPECT_NEAR(MeanLevelDifference(noise, louder), 6.02, 0.3);
  EXPECT_NEAR(MeanLevelDifference(louder, noise), MeanLevelDifference(noise, louder), 1e-9);
  EXPECT_GT(MeanLevelDifference(noise, tone), 20.0);
}

}  // namespace
