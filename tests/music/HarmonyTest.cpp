// The pad's voice leading: from any chord of the score to any other, the
// voices land on all of the new chord's tones, keep their order and range, hold
// the tones the two chords share and never shift as one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "assets/music/Harmony.h"

namespace {

const char* const ScoreChords[] = {"Am", "F", "C", "G", "Dm", "E", "Em7", "Fmaj7", "G6", "Am9", "D", "Cadd9"};

std::set<int> PitchClasses(const int* notes) {
  std::set<int> classes;
  for (int k = 0; k < 4; ++k) classes.insert(notes[k] % 12);
  return classes;
}

std::string Show(const TVoicing& v) {
  char text[32];
  std::snprintf(text, sizeof text, "%d %d %d %d", v[0], v[1], v[2], v[3]);
  return text;
}

TEST(PadVoiceLeading, MovesEveryChordOfTheScoreToEveryOtherByHeldTonesAndSteps) {
  for (const char* fromName : ScoreChords)
    for (const char* toName : ScoreChords) {
      const TChord& from = FindChord(fromName);
      const TChord& to = FindChord(toName);
      const TVoicing start = RootVoicing(from);
      const TVoicing next = LeadVoices(start, to);
      const std::string where = std::string(fromName) + " -> " + toName + ": " + Show(start) + " -> " + Show(next);
      // All of the chord's tones, in order and within E3..A5.
      EXPECT_EQ(PitchClasses(next.data()), PitchClasses(to.Tones)) << where;
      EXPECT_TRUE(std::is_sorted(next.begin(), next.end())) << where;
      EXPECT_GE(next[0], 52) << where;
      EXPECT_LE(next[3], 69) << where;
      // Each pitch class the two chords share is held: a note of it sounds
      // in both voicings at the same pitch.
      for (int shared : PitchClasses(start.data())) {
        if (PitchClasses(to.Tones).count(shared) == 0) continue;
        bool held = false;
        for (int note : start) held |= note % 12 == shared && std::find(next.begin(), next.end(), note) != next.end();
        EXPECT_TRUE(held) << where << " moves every note of pitch class " << shared;
      }
      // No voice leaps, and the four never move together by one interval.
      int moved = 0;
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_LE(std::abs(next[i] - start[i]), 5) << where << " voice " << i;
        moved += next[i] != start[i];
      }
      const bool block = moved == 4 && next[1] - start[1] == next[0] - start[0] &&
                         next[2] - start[2] == next[0] - start[0] && next[3] - start[3] == next[0] - start[0];
      EXPECT_FALSE(block) << where;
    }
}

TEST(PadVoiceLeading, AChordFollowingItselfKeepsItsVoicing) {
  for (const char* name : ScoreChords) {
    const TVoicing v = RootVoicing(FindChord(name));
    EXPECT_EQ(LeadVoices(v, FindChord(name)), v) << name;
  }
}

}  // namespace
