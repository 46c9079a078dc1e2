// The harmony: the chords of the score and how the pad's voices move from
// one chord to the next.
#pragma once

#include <array>
#include <string>

// A chord: the bass's root and four tones for the pad, low to high. The
// arpeggios and the bells use these tones an octave or two higher; the pad
// takes their pitch classes and voices them by voice leading.
struct TChord {
  const char* Name;
  int Root;      // MIDI note of the bass
  int Tones[4];  // MIDI notes, low to high
};

// Whether the score knows a chord of this name.
bool IsChord(const std::string& name);
const TChord& FindChord(const std::string& name);

// The pad's four voices, MIDI notes low to high.
using TVoicing = std::array<int, 4>;

// The chord's own voicing, where a passage of the pad starts.
TVoicing RootVoicing(const TChord& chord);

// The voicing of the next chord nearest to the one before: each voice goes
// to a tone of the chord (all of its tones sounding, one doubled when it
// has three) without crossing, holding the tones the two chords share and
// then moving the fewest semitones in all, so the others move by step
// instead of the whole block shifting.
TVoicing LeadVoices(const TVoicing& from, const TChord& to);
