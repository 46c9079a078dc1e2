#include "Harmony.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr TChord Chords[] = {
    {"Am", 33, {57, 60, 64, 67}},     // A C E G
    {"F", 41, {53, 57, 60, 64}},      // F A C E
    {"C", 36, {55, 60, 64, 67}},      // G C E G
    {"G", 31, {55, 59, 62, 67}},      // G B D G
    {"Dm", 38, {57, 60, 62, 65}},     // A C D F
    {"E", 40, {56, 59, 64, 68}},      // G# B E G#
    {"Em7", 40, {55, 59, 62, 64}},    // G B D E
    {"Fmaj7", 41, {53, 57, 60, 64}},  // F A C E
    {"G6", 31, {55, 59, 62, 64}},     // G B D E
    {"Am9", 33, {55, 59, 60, 64}},    // G B C E
    {"D", 38, {54, 57, 62, 66}},      // F# A D F#
    {"Cadd9", 36, {55, 60, 62, 64}},  // G C D E
};

// The pad stays between E3 and A5: lower it muddies the bass, higher it
// covers the lead.
constexpr int LowestPadNote = 52;
constexpr int HighestPadNote = 69;

// The note of a pitch class nearest to a given note (the lower one of two
// equally near).
int NearestOfClass(int pitchClass, int near) {
  const int below = near - ((near - pitchClass) % 12 + 12) % 12;
  return near - below <= below + 12 - near ? below : below + 12;
}

// The cost of a move between voicings: the semitones the voices travel,
// and more than any travel for each pitch class the two share that is not
// held (no note of it sounds at the same pitch in both).
int MoveCost(const TVoicing& from, const TVoicing& to) {
  int cost = 0;
  for (size_t i = 0; i < 4; ++i) cost += std::abs(to[i] - from[i]);
  for (int note : from) {
    bool shared = false, held = false;
    for (int other : to) shared |= other % 12 == note % 12;
    for (int kept : from) held |= kept % 12 == note % 12 && std::find(to.begin(), to.end(), kept) != to.end();
    if (shared && !held) cost += 100;
  }
  return cost;
}

}  // namespace

bool IsChord(const std::string& name) {
  for (const TChord& chord : Chords)
    if (name == chord.Name) return true;
  return false;
}

const TChord& FindChord(const std::string& name) {
  for (const TChord& chord : Chords)
    if (name == chord.Name) return chord;
  std::fprintf(stderr, "make_music: unknown chord %s\n", name.c_str());
  std::abort();
}

TVoicing RootVoicing(const TChord& chord) { return {chord.Tones[0], chord.Tones[1], chord.Tones[2], chord.Tones[3]}; }

TVoicing LeadVoices(const TVoicing& from, const TChord& to) {
  // The chord's distinct pitch classes: four, or three with one to double.
  int classes[4];
  int classCount = 0;
  for (int tone : to.Tones)
    if (std::find(classes, classes + classCount, tone % 12) == classes + classCount) classes[classCount++] = tone % 12;
  // Every choice of a pitch class for each voice that sounds all of them,
  // each voice in the octave nearest to where it is. Of those that keep the
  // voices in order and in range, the cheapest wins (the first found of
  // equals).
  TVoicing best = RootVoicing(to);
  int bestCost = -1;
  int choices = 1;
  for (int i = 0; i < 4; ++i) choices *= classCount;
  for (int choice = 0; choice < choices; ++choice) {
    TVoicing v{};
    int sounding = 0;
    for (int i = 0, rest = choice; i < 4; ++i, rest /= classCount) {
      v[static_cast<size_t>(i)] = NearestOfClass(classes[rest % classCount], from[static_cast<size_t>(i)]);
      sounding |= 1 << (rest % classCount);
    }
    const bool complete = sounding == (1 << classCount) - 1;
    const bool ordered = v[0] < v[1] && v[1] < v[2] && v[2] < v[3];
    const bool inRange = v[0] >= LowestPadNote && v[3] <= HighestPadNote;
    if (!complete || !ordered || !inRange) continue;
    const int cost = MoveCost(from, v);
    if (bestCost < 0 || cost < bestCost) best = v, bestCost = cost;
  }
  return best;
}
