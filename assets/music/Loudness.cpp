/*
 * Turns stereo samples into loudness and peak figures. The loudness functions share one path: both
 * channels run through the K-weighting filters, their energy is gathered per 100 ms, and each
 * function windows or gates those sums in its own way. Means are taken over energies and converted
 * to LUFS afterwards, because decibel values do not average correctly. The true peak takes a
 * separate path that interpolates the unweighted samples.
 */
#include "Loudness.h"

#include <algorithm>
#include <thread>

#include "DspMath.h"
#include "Filters.h"
#include "Timing.h"

namespace {

constexpr double Silence = -200;

// The two K-weighting stages, designed for the sample rate from the analogue
// prototypes of the recommendation: a high shelf of +4 dB above about
// 1.7 kHz (the head's effect) and a high-pass at 38 Hz.
TBiquad HighShelf() {
  const double f0 = 1681.974450955533;
  const double gainDb = 3.999843853973347;
  const double q = 0.7071752369554196;
  const double k = TanPiFraction(f0 / SampleRate);
  const double vh = DbToGain(gainDb);
  const double vb = Exp2(0.4996667741545416 * Log2(vh));
  const double a0 = 1 + k / q + k * k;
  // At 0 Hz numerator and denominator both sum to 4k²/a0, so low frequencies keep a gain of 1; at
  // half the sample rate the gain is vh, about 1.585 for 4 dB.
  return {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0, 0, 0, 0, 0};
}

TBiquad HighPass() {
  const double f0 = 38.13547087602444;
  const double q = 0.5003270373238773;
  const double k = TanPiFraction(f0 / SampleRate);
  const double a0 = 1 + k / q + k * k;
  return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0, 0, 0, 0, 0};
}

// K-weighted energy of each 100 ms quarter block, both channels summed.
std::vector<double> QuarterBlockEnergies(const std::vector<float>& left, const std::vector<float>& right, long first,
                                         long end) {
  const long quarter = SampleRate / 10;
  std::vector<double> energies;
  // The filters carry state from sample to sample, so each channel needs its own pair. They start
  // afresh at first, whatever the track played before it.
  TBiquad shelf[2] = {HighShelf(), HighShelf()};
  TBiquad pass[2] = {HighPass(), HighPass()};
  double sum = 0;
  long count = 0;
  for (long i = first; i < end; ++i) {
    const double l = RunBiquad(pass[0], RunBiquad(shelf[0], left[static_cast<size_t>(i)]));
    const double r = RunBiquad(pass[1], RunBiquad(shelf[1], right[static_cast<size_t>(i)]));
    sum += l * l + r * r;
    // At 44.1 kHz a quarter is 4410 frames; a shorter remainder at the end is never pushed.
    if (++count == quarter) {
      energies.push_back(sum);
      sum = 0;
      count = 0;
    }
  }
  return energies;
}

double LufsOf(double meanSquare) { return meanSquare > 0 ? -0.691 + 10 * Log2(meanSquare) / 3.32192809488736234787 : Silence; }

}  // namespace

double IntegratedLoudness(const std::vector<float>& left, const std::vector<float>& right) {
  const std::vector<double> quarters = QuarterBlockEnergies(left, right, 0, static_cast<long>(left.size()));
  const double blockFrames = 4.0 * (SampleRate / 10);
  std::vector<double> blocks;  // mean square of each 400 ms block, stepping by 100 ms
  // Seven quarters make four overlapping blocks; fewer than four make none, and the result is then
  // Silence.
  for (size_t i = 3; i < quarters.size(); ++i)
    blocks.push_back((quarters[i - 3] + quarters[i - 2] + quarters[i - 1] + quarters[i]) / blockFrames);
  auto gatedMean = [&](double threshold) {
    double sum = 0;
    long count = 0;
    for (double z : blocks)
      if (LufsOf(z) > threshold) sum += z, ++count;
    return count > 0 ? sum / count : 0.0;
  };
  const double absoluteGated = gatedMean(-70);
  if (absoluteGated <= 0) return Silence;
  // With a first mean of -14 LUFS the second pass keeps blocks above -24. It cannot come up empty,
  // as the loudest block is never below the mean.
  return LufsOf(gatedMean(LufsOf(absoluteGated) - 10));
}

double UngatedLoudness(const std::vector<float>& left, const std::vector<float>& right, long first, long end) {
  const std::vector<double> quarters = QuarterBlockEnergies(left, right, first, end);
  double sum = 0;
  for (double q : quarters) sum += q;
  // The divisor counts whole quarters only, like the sum, so a dropped tail does not lower the
  // figure.
  return quarters.empty() ? Silence : LufsOf(sum / (static_cast<double>(quarters.size()) * (SampleRate / 10)));
}

std::vector<double> SlidingLoudness(const std::vector<float>& left, const std::vector<float>& right, long first,
                                    long end, int quarters) {
  const std::vector<double> blocks = QuarterBlockEnergies(left, right, first, end);
  const double windowFrames = static_cast<double>(quarters) * (SampleRate / 10);
  std::vector<double> loudness;
  // last is one past the window's end: 32 blocks and a window of 30 give three values, fewer than
  // 30 blocks give none.
  for (size_t last = static_cast<size_t>(quarters); last <= blocks.size(); ++last) {
    double sum = 0;
    for (size_t i = last - static_cast<size_t>(quarters); i < last; ++i) sum += blocks[i];
    loudness.push_back(LufsOf(sum / windowFrames));
  }
  return loudness;
}

double LoudnessRange(const std::vector<float>& left, const std::vector<float>& right) {
  const std::vector<double> shortTerm = SlidingLoudness(left, right, 0, static_cast<long>(left.size()), 30);
  double energy = 0;
  long count = 0;
  // Undoes LufsOf, so that the gate below rests on a mean of energies.
  for (double l : shortTerm)
    if (l > -70) energy += Exp2((l + 0.691) / 10 * 3.32192809488736234787), ++count;
  if (count == 0) return 0;
  const double gate = LufsOf(energy / count) - 20;
  std::vector<double> kept;
  for (double l : shortTerm)
    if (l > -70 && l > gate) kept.push_back(l);
  std::sort(kept.begin(), kept.end());
  // Nearest rank: 101 kept values give indices 95 and 10. At least one value is kept, because the
  // loudest lies above the mean less 20.
  auto percentile = [&](double p) { return kept[static_cast<size_t>(p * static_cast<double>(kept.size() - 1) + 0.5)]; };
  return percentile(0.95) - percentile(0.10);
}

namespace {

// 4x oversampling by a windowed-sinc interpolator of 16 taps per phase,
// each phase normalised to unit gain at 0 Hz.
constexpr int Oversampling = 4;
constexpr int PhaseTaps = 16;

struct TOversampler {
  double Taps[Oversampling][PhaseTaps];
};

TOversampler MakeOversampler() {
  TOversampler f{};
  for (int phase = 0; phase < Oversampling; ++phase) {
    double sum = 0;
    for (int k = 0; k < PhaseTaps; ++k) {
      // Distance in samples from tap k to the interpolated point: phase 0 sits on tap 7, phase 1 a
      // quarter sample after it.
      const double x = k - (PhaseTaps / 2 - 1) - static_cast<double>(phase) / Oversampling;
      const double sinc = x == 0 ? 1 : SinTurns(0.5 * x) / (Pi * x);
      const double window = 0.42 + 0.5 * CosTurns(x / (PhaseTaps + 1)) + 0.08 * CosTurns(2 * x / (PhaseTaps + 1));
      f.Taps[phase][k] = sinc * window;
      sum += f.Taps[phase][k];
    }
    for (double& t : f.Taps[phase]) t /= sum;
  }
  return f;
}

double ChannelTruePeak(const std::vector<float>& x, const TOversampler& f) {
  double peak = 0;
  const long frames = static_cast<long>(x.size());
  // Only positions with all 16 taps inside the signal count; fewer than 16 frames leave the peak
  // at 0, which ToDb turns into Silence.
  for (long i = 0; i + PhaseTaps <= frames; ++i)
    for (int phase = 0; phase < Oversampling; ++phase) {
      double v = 0;
      for (int k = 0; k < PhaseTaps; ++k) v += f.Taps[phase][k] * x[static_cast<size_t>(i + k)];
      peak = std::max(peak, v < 0 ? -v : v);
    }
  return peak;
}

double ToDb(double peak) { return peak > 0 ? GainToDb(peak) : Silence; }

}  // namespace

double TruePeak(const std::vector<float>& left, const std::vector<float>& right) {
  const TOversampler f = MakeOversampler();
  double leftPeak = 0;
  std::thread leftThread([&] { leftPeak = ChannelTruePeak(left, f); });
  const double rightPeak = ChannelTruePeak(right, f);
  // leftPeak belongs to the other thread until the join, so it may be read only afterwards.
  leftThread.join();
  return ToDb(std::max(leftPeak, rightPeak));
}

double SamplePeak(const std::vector<float>& left, const std::vector<float>& right) {
  float peak = 0;
  for (const std::vector<float>* c : {&left, &right})
    for (float v : *c) peak = std::max(peak, v < 0 ? -v : v);
  return ToDb(peak);
}

TLoudnessReport MeasureLoudness(const std::vector<float>& left, const std::vector<float>& right) {
  return {IntegratedLoudness(left, right), TruePeak(left, right), SamplePeak(left, right)};
}
