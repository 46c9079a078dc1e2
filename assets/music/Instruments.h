// The instruments: every note of the score is rendered by one of these into
// a voice of its own, which the mixer then places on the time line.
#pragma once

#include <cstdint>
#include <vector>

enum class TPart {
  Kick,
  Snare,
  Clap,
  ClosedHat,
  OpenHat,
  Crash,
  ReverseCrash,
  Ride,
  Rim,
  Tom,
  Riser,
  Drone,
  Bass,
  Pad,
  Arp,
  Lead,
  Bell,
  Stab,
  Pluck,
  Count
};

struct TNote {
  TPart Part;
  int64_t Start;   // first sample
  int64_t Gate;    // samples the note is held; percussion ignores it
  float Pitch;     // MIDI note number
  float Velocity;  // 1 is a full note (the final hit goes past it)
  float Tone;      // 0..1: brightness or variant of the instrument
  float Mod;       // modulation depth, its use up to the instrument (pad: filter wave)
  int64_t Cut;     // samples from the start where a stop silences the note; 0 for none
  uint32_t Seed;   // noise seed of this note
  float Pan = 0;   // added to the channel strip's position (-1 left .. 1 right)
  float Sweep = 0; // change of Tone over the gate (the pad's filter opening)
};

// One rendered note, from its first sample on: Length frames of each
// channel are valid. The buffers only grow, so one voice can be reused for
// note after note without clearing.
struct TVoice {
  int64_t Length;
  std::vector<float> Left;
  std::vector<float> Right;
};

void RenderNote(const TNote& note, TVoice& voice);
