// Whole-track effects: the two send effects (a ping-pong delay and a
// reverb), the kick's ducking of the music, and the master limiter.
#pragma once

#include <cstdint>
#include <vector>

struct TStereoBuffer {
  std::vector<float> Left;
  std::vector<float> Right;
};

TStereoBuffer MakeStereoBuffer(int64_t frames);

// Echoes alternating left and right every delayFrames, each quieter by
// feedback and a little duller than the one before.
TStereoBuffer PingPongDelay(const TStereoBuffer& send, int64_t delayFrames, float feedback);

// A feedback delay network of eight damped lines mixed by a Hadamard
// matrix; decaySeconds is the time to fall by 60 dB.
TStereoBuffer Reverb(const TStereoBuffer& send, double decaySeconds);

// One kick's push on the music: from its first sample the gain dips to
// 1 - depth within 3 ms and recovers exponentially.
struct TDuck {
  int64_t Start;
  float Depth;
};
std::vector<float> DuckingGain(const std::vector<TDuck>& ducks, int64_t frames, double recoverySeconds);

// Looks at most ceiling (linear) at the waveform including the peaks between
// samples, by a gain that falls over 2 ms ahead of each peak and recovers
// with a 100 ms time constant. It never moves the signal in time. Returns
// the deepest gain reduction in dB.
double LimitPeaks(TStereoBuffer& mix, float ceiling);
