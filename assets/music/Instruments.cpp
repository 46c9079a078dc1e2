#include "Instruments.h"

#include <algorithm>

#include "DspMath.h"
#include "Filters.h"
#include "Oscillators.h"
#include "Timing.h"

namespace {

constexpr double Log2E = 1.44269504088896340736;

double Seconds(int64_t frame) { return static_cast<double>(frame) / SampleRate; }

int64_t Frames(double seconds) { return static_cast<int64_t>(seconds * SampleRate); }

double Increment(double hz) { return hz / SampleRate; }

// e^(-t/tau), for the control-rate sweeps of filters.
double Decay(double t, double tau) { return Exp2(-t / tau * Log2E); }

// e^(-t/tau) sample by sample: starts at 1 and is multiplied by a constant
// factor each frame.
struct TDecay {
  double Value;
  double Factor;
};

TDecay MakeDecay(double tau) { return {1, Exp(-1 / (tau * SampleRate))}; }

double NextDecay(TDecay& d) {
  const double value = d.Value;
  d.Value *= d.Factor;
  return value;
}

// Linear attack, exponential decay towards the sustain level while the gate
// is held, exponential release from wherever the gate left it.
struct TAdsr {
  double Attack;
  double Decay;  // time constants in seconds
  double Sustain;
  double Release;
};

struct TEnvelope {
  int64_t AttackFrames;
  int64_t GateFrames;
  double Sustain;
  TDecay Decaying;
  double ReleaseFactor;
  double Level;
  int64_t Frame;
  int64_t Length;  // the gate plus a release fallen by 52 dB
};

TEnvelope MakeEnvelope(const TNote& note, TAdsr shape) {
  TEnvelope e{};
  e.AttackFrames = std::max<int64_t>(1, Frames(shape.Attack));
  e.GateFrames = note.Gate;
  e.Sustain = shape.Sustain;
  e.Decaying = MakeDecay(shape.Decay);
  e.ReleaseFactor = Exp(-1 / (shape.Release * SampleRate));
  e.Length = note.Gate + Frames(6 * shape.Release) + 1;
  return e;
}

double NextLevel(TEnvelope& e) {
  const int64_t i = e.Frame++;
  if (i >= e.GateFrames)
    e.Level *= e.ReleaseFactor;
  else if (i < e.AttackFrames)
    e.Level = static_cast<double>(i) / e.AttackFrames;
  else
    e.Level = e.Sustain + (1 - e.Sustain) * NextDecay(e.Decaying);
  return e.Level;
}

// Every renderer writes all Length frames of both channels.
void Allocate(TVoice& voice, int64_t length) {
  voice.Length = length;
  if (voice.Left.size() < static_cast<size_t>(length)) {
    voice.Left.resize(static_cast<size_t>(length));
    voice.Right.resize(static_cast<size_t>(length));
  }
}

// Fades the last 4 ms of a voice to zero, so that its end makes no click.
void TaperEnd(TVoice& voice) {
  const size_t length = static_cast<size_t>(voice.Length);
  const size_t taper = std::min<size_t>(length, static_cast<size_t>(Frames(0.004)));
  for (size_t i = 0; i < taper; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(taper);
    voice.Left[length - 1 - i] *= g;
    voice.Right[length - 1 - i] *= g;
  }
}

void SetMono(TVoice& voice, int64_t i, float value) {
  voice.Left[static_cast<size_t>(i)] = value;
  voice.Right[static_cast<size_t>(i)] = value;
}

std::vector<float>& Channel(TVoice& voice, int c) { return c == 0 ? voice.Left : voice.Right; }

// A sine whose pitch falls from a click to a deep body, held briefly and
// then decaying; Tone 0 is the soft, long kick of the intro, 1 the punchy
// one, whose tail is short so that the bass's roots (49-87 Hz) have the low
// end to themselves between the beats. Its first sample is the onset: the
// sine starts from zero phase at full amplitude, with a short noise tick on
// top.
void RenderKick(const TNote& note, TVoice& voice) {
  const bool punchy = note.Tone > 0.5f;
  const double hold = punchy ? 0.03 : 0.05;
  const double tau = punchy ? 0.05 : 0.15;
  const int64_t length = Frames(hold + 6.5 * tau);
  const int64_t holdFrames = Frames(hold);
  Allocate(voice, length);
  TNoise noise = MakeNoise(note.Seed);
  TOnePole tickFilter{0};
  const double tickCoefficient = OnePoleCoefficient(3000);
  TDecay body = MakeDecay(0.032), click = MakeDecay(0.0035), tick = MakeDecay(0.0012), fall = MakeDecay(tau);
  const double clickHz = punchy ? 380 : 280;
  const float tickLevel = punchy ? 0.3f : 0.08f;
  const float drive = punchy ? 1.8f : 1.2f;
  double phase = 0;
  for (int64_t i = 0; i < length; ++i) {
    const double sine = SinTurns(phase);
    phase += Increment(48 + 115 * NextDecay(body) + clickHz * NextDecay(click));
    const double amp = i < holdFrames ? 1 : NextDecay(fall);
    const float noisy = RunHighPass(tickFilter, NextNoise(noise), tickCoefficient);
    const float tickNow = noisy * static_cast<float>(NextDecay(tick)) * tickLevel;
    SetMono(voice, i, note.Velocity * (0.95f * SoftClip(drive * static_cast<float>(sine * amp)) + tickNow));
  }
  TaperEnd(voice);
}

// Two falling sine partials for the drum body and band-passed noise for the wires.
void RenderSnare(const TNote& note, TVoice& voice) {
  const int64_t length = Frames(0.4);
  Allocate(voice, length);
  TNoise noise = MakeNoise(note.Seed);
  TSvf band{0, 0};
  const TSvfTuning wireTuning = TuneSvf(4200, 0.6);
  TOscillator low{0}, high{0};
  TDecay drop = MakeDecay(0.02), lowFall = MakeDecay(0.055), highFall = MakeDecay(0.035), wireFall = MakeDecay(0.11);
  for (int64_t i = 0; i < length; ++i) {
    const double bend = 1 + 0.3 * NextDecay(drop);
    const double body = NextSine(low, Increment(185 * bend)) * NextDecay(lowFall) +
                        0.5 * NextSine(high, Increment(332 * bend)) * NextDecay(highFall);
    const float wires = RunSvf(band, NextNoise(noise), wireTuning).Band * static_cast<float>(NextDecay(wireFall));
    SetMono(voice, i, note.Velocity * (0.55f * static_cast<float>(body) + 0.9f * wires));
  }
  TaperEnd(voice);
}

// Three quick bursts of band-passed noise and a short tail, a little
// different in each channel for width.
void RenderClap(const TNote& note, TVoice& voice) {
  const int64_t length = Frames(0.45);
  const int64_t burst = Frames(0.0095);
  Allocate(voice, length);
  for (int c = 0; c < 2; ++c) {
    TNoise noise = MakeNoise(note.Seed + 7919 * c);
    TSvf band{0, 0};
    const TSvfTuning tuning = TuneSvf(c == 0 ? 1150 : 1250, 1.4);
    TDecay bursts = MakeDecay(0.0035), tail = MakeDecay(0.13);
    std::vector<float>& out = Channel(voice, c);
    for (int64_t i = 0; i < length; ++i) {
      if (i < 3 * burst && i % burst == 0) bursts = MakeDecay(0.0035);
      const double env = i < 3 * burst ? NextDecay(bursts) : 0.8 * NextDecay(tail);
      const float x = RunSvf(band, NextNoise(noise), tuning).Band;
      out[static_cast<size_t>(i)] = note.Velocity * 1.6f * x * static_cast<float>(env);
    }
  }
  TaperEnd(voice);
}

// Six detuned pulse waves (a metallic cluster) plus noise.
float MetalSample(TOscillator (&partials)[6], TNoise& noise) {
  static constexpr double Hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  float metal = 0;
  for (int k = 0; k < 6; ++k) metal += NextPulse(partials[k], Increment(Hz[k] * 2.1), 0.5);
  return 0.12f * metal + 0.6f * NextNoise(noise);
}

// Metal high-passed: the open hat rings seven times longer than the closed one.
void RenderHat(const TNote& note, TVoice& voice) {
  const double tau = note.Part == TPart::OpenHat ? 0.16 : 0.022;
  const int64_t length = Frames(6.5 * tau + 0.002);
  const int64_t attack = Frames(0.0005);
  Allocate(voice, length);
  TNoise noise = MakeNoise(note.Seed);
  TOscillator partials[6] = {};
  TSvf high{0, 0}, air{0, 0};
  const TSvfTuning highTuning = TuneSvf(7000, 0.7);
  const TSvfTuning airTuning = TuneSvf(15000, 0.7);
  TDecay fall = MakeDecay(tau);
  for (int64_t i = 0; i < length; ++i) {
    const float rise = i < attack ? static_cast<float>(i) / static_cast<float>(attack) : 1.0f;
    const float x = RunSvf(high, MetalSample(partials, noise), highTuning).High;
    const float y = RunSvf(air, x, airTuning).Low;
    SetMono(voice, i, note.Velocity * rise * y * static_cast<float>(NextDecay(fall)));
  }
  TaperEnd(voice);
}

// A long wash of high metal and noise, decorrelated between the channels.
void RenderCrash(const TNote& note, TVoice& voice) {
  const int64_t length = Frames(3.2);
  const int64_t attack = Frames(0.002);
  Allocate(voice, length);
  const TSvfTuning highTuning = TuneSvf(4500, 0.6);
  for (int c = 0; c < 2; ++c) {
    TNoise noise = MakeNoise(note.Seed + 101 * c);
    TOscillator partials[6] = {};
    for (TOscillator& p : partials) p.Phase = 0.5 + 0.4 * NextNoise(noise);
    TSvf high{0, 0};
    TDecay sizzle = MakeDecay(0.06), wash = MakeDecay(0.55);
    std::vector<float>& out = Channel(voice, c);
    for (int64_t i = 0; i < length; ++i) {
      const float rise = i < attack ? static_cast<float>(i) / static_cast<float>(attack) : 1.0f;
      const double env = 0.55 * NextDecay(sizzle) + 0.45 * NextDecay(wash);
      const float x = RunSvf(high, MetalSample(partials, noise), highTuning).High;
      out[static_cast<size_t>(i)] = note.Velocity * rise * x * static_cast<float>(env);
    }
  }
  TaperEnd(voice);
}

// The crash played backwards: a wash that swells over the gate and stops
// dead on the beat it leads into. The crash's tail, now its start, fades in
// over 10 ms.
void RenderReverseCrash(const TNote& note, TVoice& voice) {
  RenderCrash(note, voice);
  const int64_t length = std::min(voice.Length, note.Gate);
  const int64_t fadeIn = std::min(length, Frames(0.01));
  for (std::vector<float>* c : {&voice.Left, &voice.Right}) {
    std::reverse(c->begin(), c->begin() + length);
    for (int64_t i = 0; i < fadeIn; ++i)
      (*c)[static_cast<size_t>(i)] *= static_cast<float>(i) / static_cast<float>(fadeIn);
  }
  voice.Length = length;
  TaperEnd(voice);
}

// The ride: a brighter metal cluster than the hats with a long shimmer, and
// on accents (Tone 1) the ping of its bell.
void RenderRide(const TNote& note, TVoice& voice) {
  static constexpr double Ping[3] = {2630, 3810, 5260};
  const int64_t length = Frames(1.2);
  Allocate(voice, length);
  TNoise noise = MakeNoise(note.Seed);
  TOscillator partials[6] = {}, bell[3] = {};
  TSvf high{0, 0};
  const TSvfTuning highTuning = TuneSvf(5200, 0.8);
  TDecay shimmer = MakeDecay(0.28), stick = MakeDecay(0.012), ring = MakeDecay(0.35);
  for (int64_t i = 0; i < length; ++i) {
    const double env = 0.6 * NextDecay(shimmer) + 0.4 * NextDecay(stick);
    const float metal = RunSvf(high, MetalSample(partials, noise), highTuning).High * static_cast<float>(env);
    double ping = 0;
    for (int k = 0; k < 3; ++k) ping += NextSine(bell[k], Increment(Ping[k]));
    const double bellNow = note.Tone * 0.12 * ping * NextDecay(ring);
    SetMono(voice, i, note.Velocity * (metal + static_cast<float>(bellNow)));
  }
  TaperEnd(voice);
}

// A rim shot: a woody knock at 480 Hz and a short crack of band-passed noise.
void RenderRim(const TNote& note, TVoice& voice) {
  const int64_t length = Frames(0.12);
  Allocate(voice, length);
  TNoise noise = MakeNoise(note.Seed);
  TSvf band{0, 0};
  const TSvfTuning crackTuning = TuneSvf(2100, 2.5);
  TOscillator knock{0};
  TDecay knockFall = MakeDecay(0.018), crackFall = MakeDecay(0.008);
  for (int64_t i = 0; i < length; ++i) {
    const double body = NextSine(knock, Increment(480)) * NextDecay(knockFall);
    const float crack = RunSvf(band, NextNoise(noise), crackTuning).Band * static_cast<float>(NextDecay(crackFall));
    SetMono(voice, i, note.Velocity * (0.6f * static_cast<float>(body) + 1.6f * crack));
  }
  TaperEnd(voice);
}

// A tom: a sine at the note's pitch that drops a little as it is struck,
// with a breath of noise for the skin.
void RenderTom(const TNote& note, TVoice& voice) {
  const int64_t length = Frames(0.6);
  Allocate(voice, length);
  const double hz = MidiToHz(note.Pitch);
  TNoise noise = MakeNoise(note.Seed);
  TSvf band{0, 0};
  const TSvfTuning skinTuning = TuneSvf(4 * hz, 1.0);
  TOscillator body{0};
  TDecay drop = MakeDecay(0.04), fall = MakeDecay(0.16), skin = MakeDecay(0.02);
  for (int64_t i = 0; i < length; ++i) {
    const double sine = NextSine(body, Increment(hz * (1 + 0.6 * NextDecay(drop))));
    const float breath = RunSvf(band, NextNoise(noise), skinTuning).Band * static_cast<float>(NextDecay(skin));
    SetMono(voice, i, note.Velocity * (SoftClip(1.4f * static_cast<float>(sine * NextDecay(fall))) + 0.5f * breath));
  }
  TaperEnd(voice);
}

// Noise through a band-pass sweeping up over the gate, growing louder.
void RenderRiser(const TNote& note, TVoice& voice) {
  const int64_t length = note.Gate + Frames(0.03);
  Allocate(voice, length);
  for (int c = 0; c < 2; ++c) {
    TNoise noise = MakeNoise(note.Seed + 31 * c);
    TSvf band{0, 0};
    TSvfTuning tuning{};
    std::vector<float>& out = Channel(voice, c);
    for (int64_t i = 0; i < length; ++i) {
      const double x = std::min(1.0, static_cast<double>(i) / static_cast<double>(note.Gate));
      if (i % SvfControlFrames == 0) tuning = TuneSvf(250 * Exp2(5.2 * x), 1.8);
      out[static_cast<size_t>(i)] = note.Velocity * RunSvf(band, NextNoise(noise), tuning).Band * static_cast<float>(x * x);
    }
  }
  TaperEnd(voice);
}

// A deep sine with its octave and a slowly beating twin: the intro's ground.
void RenderDrone(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {Seconds(note.Gate) * 0.4, 1.0, 1.0, 1.2});
  Allocate(voice, env.Length);
  const double hz = MidiToHz(note.Pitch);
  TOscillator a{0}, b{0.25}, octave{0};
  for (int64_t i = 0; i < env.Length; ++i) {
    const double x = 0.5 * NextSine(a, Increment(hz)) + 0.5 * NextSine(b, Increment(hz * 1.004)) +
                     0.25 * NextSine(octave, Increment(2 * hz));
    SetMono(voice, i, note.Velocity * static_cast<float>(x * NextLevel(env)));
  }
  TaperEnd(voice);
}

// Saw plus a sine at the root through a low-pass whose cutoff snaps open at
// each note and closes again: a tight, round bass.
void RenderBass(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.003, 0.25, 0.75, 0.03});
  Allocate(voice, env.Length);
  const double hz = MidiToHz(note.Pitch);
  TOscillator saw{0}, sub{0};
  TSvf filter{0, 0};
  TSvfTuning tuning{};
  for (int64_t i = 0; i < env.Length; ++i) {
    if (i % SvfControlFrames == 0)
      tuning = TuneSvf(140 + 160 * note.Tone + (250 + 1500 * note.Tone) * Decay(Seconds(i), 0.07), 1.1);
    const float raw = 0.7f * NextSaw(saw, Increment(hz)) + 0.6f * NextSine(sub, Increment(hz));
    SetMono(voice, i, note.Velocity * RunSvf(filter, raw, tuning).Low * static_cast<float>(NextLevel(env)));
  }
  TaperEnd(voice);
}

// Three detuned saws spread left, centre and right under a slow envelope,
// through a low-pass whose cutoff opens from Tone at the start to
// Tone + Sweep at the end of the gate and breathes by Mod octaves, one slow
// cycle per two bars, in step with the bar lines. Below 250 Hz the pad is
// mono: its spread stays out of the low end, where it would smear the bass.
void RenderPad(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.35, 1.2, 0.8, 0.6});
  Allocate(voice, env.Length);
  static constexpr double Detune[3] = {-0.11, 0.0, 0.13};
  TNoise noise = MakeNoise(note.Seed);
  TOscillator saws[3];
  double inc[3];
  for (int k = 0; k < 3; ++k) {
    saws[k].Phase = 0.5 + 0.5 * NextNoise(noise);
    inc[k] = Increment(MidiToHz(note.Pitch + Detune[k]));
  }
  TSvf filters[2] = {{0, 0}, {0, 0}};
  TOnePole sideLows{0};
  const double monoBelow = OnePoleCoefficient(250);
  const double wavePeriod = static_cast<double>(StepSample(2 * StepsPerBar));
  const double gate = static_cast<double>(std::max<int64_t>(1, note.Gate));
  TSvfTuning tuning{};
  for (int64_t i = 0; i < env.Length; ++i) {
    if (i % SvfControlFrames == 0) {
      const double tone = note.Tone + note.Sweep * std::min(1.0, static_cast<double>(i) / gate);
      const double wave = note.Mod * SinTurns(static_cast<double>(note.Start + i) / wavePeriod);
      tuning = TuneSvf(300 * Exp2(4 * tone + wave), 0.8);
    }
    const float s0 = NextSaw(saws[0], inc[0]);
    const float s1 = NextSaw(saws[1], inc[1]);
    const float s2 = NextSaw(saws[2], inc[2]);
    const float level = note.Velocity * static_cast<float>(NextLevel(env));
    const float left = RunSvf(filters[0], s0 + 0.6f * s1, tuning).Low;
    const float right = RunSvf(filters[1], s2 + 0.6f * s1, tuning).Low;
    const float mid = 0.5f * (left + right);
    const float side = RunHighPass(sideLows, 0.5f * (left - right), monoBelow);
    voice.Left[static_cast<size_t>(i)] = level * (mid + side);
    voice.Right[static_cast<size_t>(i)] = level * (mid - side);
  }
  TaperEnd(voice);
}

// A plucked saw and narrow pulse with a fast filter sweep: the arpeggio.
// Tone opens the sweep: dark and muffled at 0, glassy at 1.
void RenderArp(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.001, 0.16, 0.0, 0.05});
  Allocate(voice, env.Length);
  const double hz = MidiToHz(note.Pitch);
  TOscillator saw{0}, pulse{0.3};
  TSvf filter{0, 0};
  TSvfTuning tuning{};
  for (int64_t i = 0; i < env.Length; ++i) {
    if (i % SvfControlFrames == 0)
      tuning = TuneSvf(350 + 900 * note.Tone + (500 + 8000 * note.Tone) * Decay(Seconds(i), 0.06), 1.3);
    const float raw = 0.6f * NextSaw(saw, Increment(hz)) + 0.4f * NextPulse(pulse, Increment(hz * 1.003), 0.3);
    SetMono(voice, i, note.Velocity * RunSvf(filter, raw, tuning).Low * static_cast<float>(NextLevel(env)));
  }
  TaperEnd(voice);
}

// Two detuned saws left and right and a square an octave below, with a
// vibrato that sets in after a quarter of a second: the singing lead. Tone
// opens its filter; Mod detunes the two saws further apart, widening it.
void RenderLead(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.006, 0.5, 0.7, 0.12});
  Allocate(voice, env.Length);
  TOscillator left{0.1}, right{0.6}, low{0};
  TSvf filters[2] = {{0, 0}, {0, 0}};
  TSvfTuning tuning{};
  const double spread = 0.0046 * (1 + 1.5 * note.Mod);
  double hz = 0;
  for (int64_t i = 0; i < env.Length; ++i) {
    if (i % SvfControlFrames == 0) {
      const double t = Seconds(i);
      const double depth = std::min(1.0, std::max(0.0, (t - 0.25) / 0.3));
      hz = MidiToHz(note.Pitch + 0.14 * depth * SinTurns(5.3 * t));
      tuning = TuneSvf(1800 + 4500 * note.Tone + 3500 * Decay(t, 0.12), 0.9);
    }
    const float sub = 0.3f * NextPulse(low, Increment(hz / 2), 0.5);
    const float l = NextSaw(left, Increment(hz * (1 - spread))) + sub;
    const float r = NextSaw(right, Increment(hz * (1 + spread))) + sub;
    const float level = note.Velocity * static_cast<float>(NextLevel(env));
    voice.Left[static_cast<size_t>(i)] = level * RunSvf(filters[0], l, tuning).Low;
    voice.Right[static_cast<size_t>(i)] = level * RunSvf(filters[1], r, tuning).Low;
  }
  TaperEnd(voice);
}

// A glassy pluck: a pulse in each channel, the two a few cents apart, and a
// sine an octave up, through a filter that closes after the attack, ringing
// out over the gate. It carries the hook before the theme arrives and the
// answer's counter-line in the finale. Tone opens the filter.
void RenderPluck(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.002, 0.45, 0.25, 0.25});
  Allocate(voice, env.Length);
  const double hz = MidiToHz(note.Pitch);
  TOscillator a{0.0}, b{0.37}, octave{0.0};
  TSvf filters[2] = {{0, 0}, {0, 0}};
  TSvfTuning tuning{};
  for (int64_t i = 0; i < env.Length; ++i) {
    if (i % SvfControlFrames == 0)
      tuning = TuneSvf(600 + 2500 * note.Tone + (1500 + 7000 * note.Tone) * Decay(Seconds(i), 0.09), 0.9);
    const float shine = 0.25f * NextSine(octave, Increment(2 * hz));
    const float l = NextPulse(a, Increment(hz * 0.9985), 0.35) + shine;
    const float r = NextPulse(b, Increment(hz * 1.0015), 0.35) + shine;
    const float level = note.Velocity * static_cast<float>(NextLevel(env));
    voice.Left[static_cast<size_t>(i)] = level * RunSvf(filters[0], l, tuning).Low;
    voice.Right[static_cast<size_t>(i)] = level * RunSvf(filters[1], r, tuning).Low;
  }
  TaperEnd(voice);
}

// Two-operator FM with an inharmonic ratio whose index dies away: a bell.
// Tone lengthens its ring.
void RenderBell(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.002, 0.5 + 1.2 * note.Tone, 0.0, 0.4});
  Allocate(voice, env.Length);
  const double hz = MidiToHz(note.Pitch);
  TOscillator modulator{0};
  TDecay brightness = MakeDecay(0.2);
  // High bells get a smaller index, keeping their sidebands below Nyquist.
  const double tracking = std::min(1.0, 1000 / hz);
  double carrier = 0;
  for (int64_t i = 0; i < env.Length; ++i) {
    const double index = tracking * (0.35 + 1.8 * NextDecay(brightness));
    const double shift = index * NextSine(modulator, Increment(hz * 3.5)) / (2 * Pi);
    const double x = SinTurns(carrier + shift);
    carrier += Increment(hz);
    if (carrier >= 1) carrier -= 1;
    SetMono(voice, i, note.Velocity * static_cast<float>(x * NextLevel(env)));
  }
  TaperEnd(voice);
}

// A short detuned-saw chord tone with a snapping filter; Mod lengthens it
// into the long final chord, which swells in over a few tens of
// milliseconds behind the kick that starts it.
void RenderStab(const TNote& note, TVoice& voice) {
  TEnvelope env = MakeEnvelope(note, {0.001 + 0.025 * note.Mod, 0.14 + 0.6 * note.Mod, 0.0, 0.06});
  Allocate(voice, env.Length);
  const double hz = MidiToHz(note.Pitch);
  TOscillator a{0.2}, b{0.7};
  TSvf filters[2] = {{0, 0}, {0, 0}};
  TSvfTuning tuning{};
  for (int64_t i = 0; i < env.Length; ++i) {
    if (i % SvfControlFrames == 0)
      tuning = TuneSvf(700 + (1500 + 4500 * note.Tone) * Decay(Seconds(i), 0.09 + 0.5 * note.Mod), 1.0);
    const float level = note.Velocity * static_cast<float>(NextLevel(env));
    voice.Left[static_cast<size_t>(i)] = level * RunSvf(filters[0], NextSaw(a, Increment(hz * 0.996)), tuning).Low;
    voice.Right[static_cast<size_t>(i)] = level * RunSvf(filters[1], NextSaw(b, Increment(hz * 1.004)), tuning).Low;
  }
  TaperEnd(voice);
}

}  // namespace

void RenderNote(const TNote& note, TVoice& voice) {
  switch (note.Part) {
    case TPart::Kick: RenderKick(note, voice); break;
    case TPart::Snare: RenderSnare(note, voice); break;
    case TPart::Clap: RenderClap(note, voice); break;
    case TPart::ClosedHat:
    case TPart::OpenHat: RenderHat(note, voice); break;
    case TPart::Crash: RenderCrash(note, voice); break;
    case TPart::ReverseCrash: RenderReverseCrash(note, voice); break;
    case TPart::Ride: RenderRide(note, voice); break;
    case TPart::Rim: RenderRim(note, voice); break;
    case TPart::Tom: RenderTom(note, voice); break;
    case TPart::Riser: RenderRiser(note, voice); break;
    case TPart::Drone: RenderDrone(note, voice); break;
    case TPart::Bass: RenderBass(note, voice); break;
    case TPart::Pad: RenderPad(note, voice); break;
    case TPart::Arp: RenderArp(note, voice); break;
    case TPart::Lead: RenderLead(note, voice); break;
    case TPart::Bell: RenderBell(note, voice); break;
    case TPart::Stab: RenderStab(note, voice); break;
    case TPart::Pluck: RenderPluck(note, voice); break;
    case TPart::Count: break;
  }
}
