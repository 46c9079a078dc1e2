#include "Effects.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "DspMath.h"
#include "Filters.h"
#include "Timing.h"

TStereoBuffer MakeStereoBuffer(int64_t frames) {
  return {std::vector<float>(static_cast<size_t>(frames), 0.0f), std::vector<float>(static_cast<size_t>(frames), 0.0f)};
}

TStereoBuffer PingPongDelay(const TStereoBuffer& send, int64_t delayFrames, float feedback) {
  const int64_t frames = static_cast<int64_t>(send.Left.size());
  // out[i] is what leaves the delay lines at frame i, so what enters them at
  // frame i is written to out[i + delayFrames]. The left line takes the
  // input and the right line's output, the right line the left line's
  // output: each echo crosses over.
  TStereoBuffer out = MakeStereoBuffer(frames);
  const double lowCut = OnePoleCoefficient(250);
  const double highCut = OnePoleCoefficient(4500);
  TOnePole lows[2] = {{0}, {0}};
  TOnePole highs[2] = {{0}, {0}};
  for (int64_t i = 0; i + delayFrames < frames; ++i) {
    const size_t now = static_cast<size_t>(i);
    const size_t later = static_cast<size_t>(i + delayFrames);
    const float input = 0.5f * (send.Left[now] + send.Right[now]);
    const float fromRight = RunLowPass(highs[0], RunHighPass(lows[0], out.Right[now], lowCut), highCut);
    const float fromLeft = RunLowPass(highs[1], RunHighPass(lows[1], out.Left[now], lowCut), highCut);
    out.Left[later] = input + feedback * fromRight;
    out.Right[later] = feedback * fromLeft;
  }
  return out;
}

namespace {

constexpr int Lines = 8;
constexpr int LineLength[Lines] = {1931, 2213, 2477, 2719, 2953, 3229, 3491, 3769};
constexpr int DiffuserLength[3] = {223, 367, 541};
constexpr int PreDelay = 882;  // 20 ms

// In-place Hadamard transform of eight values, scaled to keep energy.
void Hadamard8(double (&v)[Lines]) {
  for (int width = 1; width < Lines; width *= 2)
    for (int i = 0; i < Lines; i += 2 * width)
      for (int j = i; j < i + width; ++j) {
        const double a = v[j];
        const double b = v[j + width];
        v[j] = a + b;
        v[j + width] = a - b;
      }
  for (double& x : v) x *= 0.35355339059327376220;  // 1/sqrt(8)
}

// Schroeder all-pass on a ring buffer: smears the input's transients.
struct TAllPass {
  std::vector<double> Buffer;
  size_t At;
};

double RunAllPass(TAllPass& ap, double x, double g) {
  const double delayed = ap.Buffer[ap.At];
  const double v = x + g * delayed;
  ap.Buffer[ap.At] = v;
  ap.At = (ap.At + 1) % ap.Buffer.size();
  return delayed - g * v;
}

}  // namespace

TStereoBuffer Reverb(const TStereoBuffer& send, double decaySeconds) {
  const int64_t frames = static_cast<int64_t>(send.Left.size());
  TStereoBuffer out = MakeStereoBuffer(frames);
  std::vector<double> lines[Lines];
  size_t at[Lines] = {};
  double gain[Lines];
  TOnePole damping[Lines];
  for (int k = 0; k < Lines; ++k) {
    lines[k].assign(static_cast<size_t>(LineLength[k]), 0.0);
    // -60 dB after decaySeconds: 10^(-3·length/(rate·decay)).
    gain[k] = Exp2(-3 * 3.32192809488736234787 * LineLength[k] / (SampleRate * decaySeconds));
    damping[k] = {0};
  }
  TAllPass diffusers[2][3];
  for (int c = 0; c < 2; ++c)
    for (int d = 0; d < 3; ++d) diffusers[c][d] = {std::vector<double>(static_cast<size_t>(DiffuserLength[d] + 17 * c), 0.0), 0};
  const double dampingCoefficient = OnePoleCoefficient(5500);
  const double lowCut = OnePoleCoefficient(200);
  TOnePole inputLows[2] = {{0}, {0}};
  for (int64_t i = 0; i < frames; ++i) {
    double input[2] = {0, 0};
    if (i >= PreDelay) {
      input[0] = RunHighPass(inputLows[0], send.Left[i - PreDelay], lowCut);
      input[1] = RunHighPass(inputLows[1], send.Right[i - PreDelay], lowCut);
    }
    for (int c = 0; c < 2; ++c)
      for (TAllPass& ap : diffusers[c]) input[c] = RunAllPass(ap, input[c], 0.6);
    double v[Lines];
    for (int k = 0; k < Lines; ++k)
      v[k] = RunLowPass(damping[k], static_cast<float>(lines[k][at[k]]), dampingCoefficient);
    double left = 0;
    double right = 0;
    for (int k = 0; k < Lines; k += 2) {
      left += v[k];
      right += v[k + 1];
    }
    out.Left[i] = static_cast<float>(0.35 * left);
    out.Right[i] = static_cast<float>(0.35 * right);
    Hadamard8(v);
    for (int k = 0; k < Lines; ++k) {
      lines[k][at[k]] = gain[k] * v[k] + (k % 2 == 0 ? input[0] : input[1]) * (k < 4 ? 0.5 : -0.5);
      at[k] = (at[k] + 1) % lines[k].size();
    }
  }
  return out;
}

std::vector<float> DuckingGain(const std::vector<TDuck>& ducks, int64_t frames, double recoverySeconds) {
  std::vector<float> gain(static_cast<size_t>(frames), 1.0f);
  const int64_t attack = SampleRate * 3 / 1000;
  const int64_t span = static_cast<int64_t>(6 * recoverySeconds * SampleRate);
  for (const TDuck& duck : ducks) {
    double dip = duck.Depth;
    const double recovery = Exp(-1.0 / (recoverySeconds * SampleRate));
    for (int64_t i = 0; i < span && duck.Start + i < frames; ++i) {
      double d;
      if (i < attack) {
        d = duck.Depth * static_cast<double>(i) / attack;
      } else {
        d = dip;
        dip *= recovery;
      }
      float& g = gain[static_cast<size_t>(duck.Start + i)];
      g = std::min(g, static_cast<float>(1 - d));
    }
  }
  return gain;
}

namespace {

// Estimates of the waveform between samples: a windowed-sinc interpolator
// at the quarter, half and three-quarter positions, eight taps each.
constexpr int InterpolatorTaps = 8;

struct TInterpolator {
  double Taps[3][InterpolatorTaps];
};

TInterpolator MakeInterpolator() {
  TInterpolator f{};
  for (int phase = 1; phase <= 3; ++phase) {
    const double offset = phase / 4.0;
    for (int k = 0; k < InterpolatorTaps; ++k) {
      const double x = k - (InterpolatorTaps / 2 - 1) - offset;  // distance from sample k
      const double sinc = SinTurns(0.5 * x) / (Pi * x);
      const double window = 0.5 + 0.5 * CosTurns(x / (InterpolatorTaps + 1));
      f.Taps[phase - 1][k] = sinc * window;
    }
  }
  return f;
}

float PeakAround(const std::vector<float>& x, int64_t i, const TInterpolator& f) {
  float peak = x[static_cast<size_t>(i)] < 0 ? -x[static_cast<size_t>(i)] : x[static_cast<size_t>(i)];
  const int64_t first = i - (InterpolatorTaps / 2 - 1);
  if (first < 0 || first + InterpolatorTaps > static_cast<int64_t>(x.size())) return peak;
  for (int phase = 0; phase < 3; ++phase) {
    double v = 0;
    for (int k = 0; k < InterpolatorTaps; ++k) v += f.Taps[phase][k] * x[static_cast<size_t>(first + k)];
    const float a = static_cast<float>(v < 0 ? -v : v);
    peak = std::max(peak, a);
  }
  return peak;
}

}  // namespace

double LimitPeaks(TStereoBuffer& mix, float ceiling) {
  const int64_t frames = static_cast<int64_t>(mix.Left.size());
  const int64_t lookahead = SampleRate * 2 / 1000;
  const TInterpolator interpolator = MakeInterpolator();
  // Gain each frame needs on its own.
  std::vector<float> need(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i) {
    const float peak = std::max(PeakAround(mix.Left, i, interpolator), PeakAround(mix.Right, i, interpolator));
    need[static_cast<size_t>(i)] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  // Smallest need within the next lookahead frames (a sliding minimum), then
  // averaged over the last lookahead frames: the average at a peak's frame
  // only contains minima that saw that peak, so the peak is held down, and
  // the gain glides into it over the lookahead time.
  std::deque<std::pair<int64_t, float>> window;  // candidates for the minimum: frame and need
  for (int64_t i = frames - 1; i >= 0; --i) {
    const float here = need[static_cast<size_t>(i)];
    while (!window.empty() && window.back().second >= here) window.pop_back();
    window.push_back({i, here});
    if (window.front().first >= i + lookahead) window.pop_front();
    need[static_cast<size_t>(i)] = window.front().second;
  }
  const std::vector<float>& ahead = need;
  const double release = 1 - Exp(-1.0 / (0.1 * SampleRate));
  double sum = 0;
  double gain = 1;
  double deepest = 1;
  for (int64_t i = 0; i < frames; ++i) {
    sum += ahead[static_cast<size_t>(i)];
    if (i >= lookahead) sum -= ahead[static_cast<size_t>(i - lookahead)];
    const double average = i >= lookahead - 1 ? sum / lookahead : std::min(1.0, sum / static_cast<double>(i + 1));
    gain = std::min(average, gain + (1 - gain) * release);
    deepest = std::min(deepest, gain);
    mix.Left[static_cast<size_t>(i)] *= static_cast<float>(gain);
    mix.Right[static_cast<size_t>(i)] *= static_cast<float>(gain);
  }
  return -GainToDb(deepest);
}
