/*
 * Turns a stretch of stereo samples into one averaged power spectrum, from which the band levels
 * and the high-frequency share are summed. Both readers map an index to a frequency through
 * SpectrumFrames, so they need a spectrum of exactly that frame size.
 */
#include "BandLevels.h"

#include <complex>

#include "DspMath.h"
#include "Fft.h"
#include "Timing.h"

namespace {

using TComplex = std::complex<double>;

double BinHz(size_t bin) { return static_cast<double>(bin) * SampleRate / SpectrumFrames; }

}  // namespace

// Needs first >= 0 and end no greater than either channel's length. Only whole frames count: a
// stretch shorter than SpectrumFrames gives all zeros.
std::vector<double> PowerSpectrum(const std::vector<float>& left, const std::vector<float>& right, long first,
                                  long end) {
  const size_t n = SpectrumFrames;
  std::vector<double> window(n);
  double windowPower = 0;
  for (size_t i = 0; i < n; ++i) {
    window[i] = 0.5 - 0.5 * CosTurns(static_cast<double>(i) / static_cast<double>(n));
    windowPower += window[i] * window[i];
  }
  std::vector<double> power(n / 2 + 1, 0.0);
  std::vector<TComplex> x(n);
  int frames = 0;
  for (long at = first; at + static_cast<long>(n) <= end; at += static_cast<long>(n / 2), ++frames)
    for (const std::vector<float>* channel : {&left, &right}) {
      for (size_t i = 0; i < n; ++i) x[i] = window[i] * (*channel)[static_cast<size_t>(at) + i];
      Fft(x);
      // Inner bins count twice for their mirrored negative frequencies; 0 Hz and half the sample
      // rate have no mirror.
      for (size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(x[k]) * (k == 0 || k == n / 2 ? 1 : 2);
    }
  // Scaled so that a full-scale sine in both channels sums to 1 (0 dB).
  const double scale = frames > 0 ? 1.0 / (frames * windowPower * static_cast<double>(n)) : 0;
  for (double& p : power) p *= scale;
  return power;
}

// Band 16 is 1000 Hz, band 28 is 1000·2^4 = 16000 Hz.
double ThirdOctaveCentreHz(int band) { return 1000 * Exp2((band - 16) / 3.0); }

TBandLevels ThirdOctaveLevels(const std::vector<double>& power) {
  TBandLevels levels{};
  for (int b = 0; b < ThirdOctaveBands; ++b) {
    const double low = ThirdOctaveCentreHz(b) * Exp2(-1 / 6.0);
    const double high = ThirdOctaveCentreHz(b) * Exp2(1 / 6.0);
    double sum = 0;
    for (size_t k = 0; k < power.size(); ++k)
      if (BinHz(k) >= low && BinHz(k) < high) sum += power[k];
    // GainToDb takes amplitudes, so halving it suits power; an empty band gives 10·log10(1e-12) =
    // -120.
    levels[static_cast<size_t>(b)] = GainToDb(sum + 1e-12) / 2;
  }
  return levels;
}

double MeanLevelDifference(const TBandLevels& a, const TBandLevels& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return sum / static_cast<double>(a.size());
}

double ShareAboveDb(const std::vector<double>& power, double lowHz) {
  double above = 0, all = 0;
  for (size_t k = 0; k < power.size(); ++k) {
    all += power[k];
    if (BinHz(k) >= lowHz) above += power[k];
  }
  // -200 stands in for silence, keeping zero out of the logarithm.
  return above > 0 && all > 0 ? GainToDb(above / all) / 2 : -200;
}
