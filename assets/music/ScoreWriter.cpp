/*
 * Turns text notation into timed notes and finds the first typo in that notation. Text goes first
 * through LettersError or MelodyError, whose message AtPlace prefixes and StopOnScoreError turns
 * into an exit; the writers then read it without checking again. WriteDrumBar and WriteMelody both
 * append through AddNote, which converts steps to samples and takes the next seed from the shared
 * TScoreWriter, so the order of writing decides each note's seed.
 */
#include "ScoreWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Timing.h"

namespace {

std::string Quoted(const std::string& text) { return '"' + text + '"'; }

std::string Counted(size_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// The bars of a melody: its text split at '|'.
std::vector<std::string> Bars(const char* text) {
  // Starts with one bar, so empty text counts as one empty bar and a trailing '|' opens another.
  std::vector<std::string> bars(1);
  for (const char* c = text; *c; ++c) {
    if (*c == '|')
      bars.emplace_back();
    else
      bars.back() += *c;
  }
  return bars;
}

// The fault of one step of a melody, given whether a note sounds before it.
std::string MelodyStepError(const std::string& token, bool sounding) {
  if (token == ".") return "";
  if (token == "-") return sounding ? "" : "holds no note";
  if (ParseNoteName(token) < 0) return "is not a note name (a letter A-G, # or b, an octave 0-9)";
  return "";
}

}  // namespace

int64_t GlobalStep(int pattern, int bar, int step) {
  return static_cast<int64_t>(pattern) * StepsPerPattern + bar * StepsPerBar + step;
}

// The returned reference points into Notes, so the next AddNote may invalidate it: finish a note's
// settings first.
TNote& AddNote(TScoreWriter& w, TPart part, int64_t step, int64_t steps, float pitch, float velocity, float tone,
               float mod) {
  const int64_t start = StepSample(step);
  // The end is taken from the grid as well, so a held note's full gate ends exactly on the sample
  // where the following step starts.
  const int64_t gate = steps > 0 ? StepSample(step + steps) - start : 0;
  w.Notes.push_back({part, start, gate, pitch, velocity, tone, mod, 0, w.NextSeed++});
  return w.Notes.back();
}

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ' || *c == '|') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *c;
    }
  }
  // The last word has no separator after it to push it.
  if (!word.empty()) words.push_back(word);
  return words;
}

// Octaves start at C, so A4 is 9 + 12 * 5 = 69 and Bb3 is 11 - 1 + 12 * 4 = 58. The lowest name,
// Cb0, gives 11, so -1 can't be mistaken for a pitch.
int ParseNoteName(const std::string& name) {
  static constexpr int Semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.empty() || name[0] < 'A' || name[0] > 'G') return -1;
  int pitch = Semitone[name[0] - 'A'];
  size_t at = 1;
  if (at < name.size() && (name[at] == '#' || name[at] == 'b')) pitch += name[at++] == '#' ? 1 : -1;
  // The octave is the name's last character.
  if (at + 1 != name.size() || name[at] < '0' || name[at] > '9') return -1;
  return pitch + 12 * (name[at] - '0' + 1);
}

float DrumVelocity(char c) { return c == 'X' ? 1.0f : (c == 'x' ? 0.75f : 0.5f); }

void WriteDrumBar(TScoreWriter& w, TPart part, const char* bar, int64_t firstStep, float level, float tone) {
  for (int s = 0; s < StepsPerBar; ++s)
    if (bar[s] != '.') AddNote(w, part, firstStep + s, 0, 0, level * DrumVelocity(bar[s]), tone);
}

void WriteMelody(TScoreWriter& w, const char* melody, int64_t firstStep, const TMelodyVoice& voice) {
  const std::vector<std::string> tokens = Words(melody);
  const int count = static_cast<int>(tokens.size());
  for (int s = 0; s < count; ++s) {
    const std::string& t = tokens[static_cast<size_t>(s)];
    // Holds were already counted into the length of the note before them.
    if (t == "-" || t == ".") continue;
    int length = 1;
    while (s + length < count && tokens[static_cast<size_t>(s + length)] == "-") ++length;
    TNote& note = AddNote(w, voice.Part, firstStep + s, length, static_cast<float>(ParseNoteName(t) + voice.Transpose),
                          voice.Level, voice.Tone, voice.Mod);
    // The breath is a quarter step: "C4 - - ." has length 3 and sounds for about 2.75 steps.
    note.Gate -= StepSample(1) / 4;
    note.Pan = voice.Pan;
  }
}

std::string LettersError(const char* text, int count, const char* letters, const char* unit) {
  if (!text) return "is missing";
  const size_t length = std::strlen(text);
  if (length != static_cast<size_t>(count))
    return Quoted(text) + " has " + Counted(length, unit) + ", not " + std::to_string(count);
  // Stopping at length matters, since strchr would also accept the terminating zero as a letter.
  for (size_t i = 0; i < length; ++i)
    if (!std::strchr(letters, text[i]))
      return std::string(unit) + " " + std::to_string(i) + " '" + text[i] + "' is none of " + Quoted(letters);
  return "";
}

std::string MelodyError(const char* melody) {
  if (!melody) return "is missing";
  const std::vector<std::string> bars = Bars(melody);
  if (bars.size() != BarsPerPattern)
    return "has " + Counted(bars.size(), "bar") + ", not " + std::to_string(BarsPerPattern);
  // Kept across bars, so a '-' can open a bar and hold the previous bar's last note; at the start
  // of the melody or after a rest it is a fault.
  bool sounding = false;
  for (size_t b = 0; b < bars.size(); ++b) {
    const std::string bar = "bar " + std::to_string(b);
    const std::vector<std::string> steps = Words(bars[b].c_str());
    if (steps.size() != StepsPerBar)
      return bar + " " + Quoted(Trimmed(bars[b])) + " has " + Counted(steps.size(), "step") + ", not " +
             std::to_string(StepsPerBar);
    for (size_t s = 0; s < steps.size(); ++s) {
      const std::string error = MelodyStepError(steps[s], sounding);
      if (!error.empty()) return bar + " step " + std::to_string(s) + " " + Quoted(steps[s]) + " " + error;
      sounding = steps[s] != ".";
    }
  }
  return "";
}

// Passing an empty error through unchanged lets a check's result go straight on to
// StopOnScoreError.
std::string AtPlace(const std::string& place, const std::string& error) {
  return error.empty() ? "" : place + " " + error;
}

void StopOnScoreError(const std::string& error) {
  if (error.empty()) return;
  std::fprintf(stderr, "make_music: %s\n", error.c_str());
  std::exit(1);
}
