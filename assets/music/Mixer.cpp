#include "Mixer.h"

#include <algorithm>
#include <thread>

#include "DspMath.h"
#include "Filters.h"
#include "Timing.h"

namespace {

struct TChannelStrip {
  float LevelDb;
  float Pan;     // -1 left .. 1 right
  float Delay;   // send levels
  float Reverb;
  bool Ducked;   // pushed down by each kick
};

// Indexed by TPart.
constexpr TChannelStrip Strips[static_cast<int>(TPart::Count)] = {
    {0.0f, 0.0f, 0.0f, 0.04f, false},     // Kick
    {-4.0f, 0.05f, 0.05f, 0.3f, false},   // Snare
    {-2.0f, 0.0f, 0.05f, 0.3f, false},    // Clap
    {-3.0f, 0.25f, 0.0f, 0.06f, false},   // ClosedHat
    {-6.0f, -0.2f, 0.0f, 0.12f, false},   // OpenHat
    {-4.0f, 0.0f, 0.0f, 0.25f, false},    // Crash
    {-7.0f, 0.0f, 0.0f, 0.3f, false},     // ReverseCrash
    {-9.0f, 0.3f, 0.0f, 0.1f, false},     // Ride
    {-8.0f, -0.3f, 0.08f, 0.2f, false},   // Rim
    {-5.0f, 0.0f, 0.0f, 0.25f, false},    // Tom
    {-11.0f, 0.0f, 0.1f, 0.45f, false},   // Riser
    {-15.0f, 0.0f, 0.0f, 0.15f, true},    // Drone
    {-10.0f, 0.0f, 0.0f, 0.0f, true},     // Bass
    {-9.0f, 0.0f, 0.0f, 0.35f, true},     // Pad
    {-9.0f, 0.1f, 0.35f, 0.2f, true},     // Arp
    {-6.0f, -0.05f, 0.22f, 0.25f, true},  // Lead
    {-8.0f, -0.15f, 0.3f, 0.45f, true},   // Bell
    {-8.0f, 0.0f, 0.18f, 0.25f, true},    // Stab
    {-9.0f, 0.35f, 0.3f, 0.3f, true},     // Pluck
};

// Echoes three steps apart (a dotted eighth) and the reverb's decay time.
constexpr float DelayFeedback = 0.38f;
constexpr double ReverbSeconds = 2.6;
// Each kick dips the music by this much and lets it recover.
constexpr float DuckDepthIntro = 0.25f;
constexpr float DuckDepth = 0.5f;
constexpr double DuckRecoverySeconds = 0.09;

struct TBuses {
  TStereoBuffer Dry;
  TStereoBuffer DelaySend;
  TStereoBuffer ReverbSend;
};

// Adds a voice to a bus from frame start on, with a gain per channel and,
// for ducked parts, the kick's ducking gain of each frame.
void AddVoice(TStereoBuffer& bus, const TVoice& voice, int64_t start, int64_t length, float left, float right,
              const std::vector<float>* duck) {
  const int64_t end = std::min(start + length, static_cast<int64_t>(bus.Left.size()));
  for (int64_t i = start; i < end; ++i) {
    const size_t at = static_cast<size_t>(i);
    const float g = duck ? (*duck)[at] : 1.0f;
    bus.Left[at] += g * left * voice.Left[static_cast<size_t>(i - start)];
    bus.Right[at] += g * right * voice.Right[static_cast<size_t>(i - start)];
  }
}

// A note cut by a stop falls silent where the stop begins, fading over 4 ms.
int64_t AudibleLength(const TNote& note, TVoice& voice) {
  if (note.Cut <= 0) return voice.Length;
  const int64_t fade = SampleRate * 4 / 1000;
  const int64_t length = std::min(voice.Length, note.Cut + fade);
  for (int64_t i = 0; i < fade && note.Cut + i < length; ++i) {
    const float g = 1.0f - static_cast<float>(i + 1) / static_cast<float>(fade);
    voice.Left[static_cast<size_t>(note.Cut + i)] *= g;
    voice.Right[static_cast<size_t>(note.Cut + i)] *= g;
  }
  return length;
}

void PlaceNote(TBuses& buses, const TNote& note, TVoice& voice, const std::vector<float>& duck) {
  const TChannelStrip& strip = Strips[static_cast<int>(note.Part)];
  const int64_t length = AudibleLength(note, voice);
  const float level = static_cast<float>(DbToGain(strip.LevelDb));
  // Constant-power pan, unity in both channels at the centre.
  const double pan = std::clamp(static_cast<double>(strip.Pan + note.Pan), -1.0, 1.0);
  const double angle = (pan + 1) / 8;  // in turns, 0 .. 1/4
  const float left = level * static_cast<float>(CosTurns(angle) * 1.4142135623730951);
  const float right = level * static_cast<float>(SinTurns(angle) * 1.4142135623730951);
  AddVoice(buses.Dry, voice, note.Start, length, left, right, strip.Ducked ? &duck : nullptr);
  if (strip.Delay > 0)
    AddVoice(buses.DelaySend, voice, note.Start, length, left * strip.Delay, right * strip.Delay, nullptr);
  if (strip.Reverb > 0)
    AddVoice(buses.ReverbSend, voice, note.Start, length, left * strip.Reverb, right * strip.Reverb, nullptr);
}

void AddInto(TStereoBuffer& sum, const TStereoBuffer& part) {
  for (size_t i = 0; i < sum.Left.size(); ++i) {
    sum.Left[i] += part.Left[i];
    sum.Right[i] += part.Right[i];
  }
}

std::vector<TDuck> KickDucks(const std::vector<TNote>& score) {
  std::vector<TDuck> ducks;
  for (const TNote& n : score)
    if (n.Part == TPart::Kick) ducks.push_back({n.Start, n.Tone > 0.5f ? DuckDepth : DuckDepthIntro});
  return ducks;
}

}  // namespace

TStereoBuffer MixScore(const std::vector<TNote>& score) {
  const std::vector<float> duck = DuckingGain(KickDucks(score), TrackFrames, DuckRecoverySeconds);
  // Two threads render alternate notes into bus sets of their own; the sets
  // are then added in a fixed order, so the sum never depends on timing.
  TBuses buses[2];
  auto renderHalf = [&](int half) {
    buses[half] = {MakeStereoBuffer(TrackFrames), MakeStereoBuffer(TrackFrames), MakeStereoBuffer(TrackFrames)};
    TVoice voice{};
    for (size_t n = static_cast<size_t>(half); n < score.size(); n += 2) {
      RenderNote(score[n], voice);
      PlaceNote(buses[half], score[n], voice, duck);
    }
  };
  std::thread other(renderHalf, 1);
  renderHalf(0);
  other.join();
  AddInto(buses[0].Dry, buses[1].Dry);
  AddInto(buses[0].DelaySend, buses[1].DelaySend);
  AddInto(buses[0].ReverbSend, buses[1].ReverbSend);
  buses[1] = {};

  TStereoBuffer room;
  std::thread reverb([&] { room = Reverb(buses[0].ReverbSend, ReverbSeconds); });
  const TStereoBuffer echoes = PingPongDelay(buses[0].DelaySend, StepSample(3), DelayFeedback);
  reverb.join();

  // The returns are ducked half as deep as the music.
  TStereoBuffer mix = std::move(buses[0].Dry);
  TOnePole dcLeft{0}, dcRight{0};
  const double dcCoefficient = OnePoleCoefficient(12);
  for (size_t k = 0; k < mix.Left.size(); ++k) {
    const float sendDuck = 0.5f + 0.5f * duck[k];
    mix.Left[k] = RunHighPass(dcLeft, mix.Left[k] + sendDuck * (echoes.Left[k] + room.Left[k]), dcCoefficient);
    mix.Right[k] = RunHighPass(dcRight, mix.Right[k] + sendDuck * (echoes.Right[k] + room.Right[k]), dcCoefficient);
  }
  return mix;
}
