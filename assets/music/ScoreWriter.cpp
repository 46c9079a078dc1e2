#include "ScoreWriter.h"

#include "Timing.h"

int64_t GlobalStep(int pattern, int bar, int step) {
  return static_cast<int64_t>(pattern) * StepsPerPattern + bar * StepsPerBar + step;
}

TNote& AddNote(TScoreWriter& w, TPart part, int64_t step, int64_t steps, float pitch, float velocity, float tone,
               float mod) {
  const int64_t start = StepSample(step);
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
  if (!word.empty()) words.push_back(word);
  return words;
}

int ParseNoteName(const std::string& name) {
  static constexpr int Semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int pitch = Semitone[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#') ++pitch, ++at;
  if (name[at] == 'b') --pitch, ++at;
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
    if (t == "-" || t == ".") continue;
    int length = 1;
    while (s + length < count && tokens[static_cast<size_t>(s + length)] == "-") ++length;
    TNote& note = AddNote(w, voice.Part, firstStep + s, length, static_cast<float>(ParseNoteName(t) + voice.Transpose),
                          voice.Level, voice.Tone, voice.Mod);
    note.Gate -= StepSample(1) / 4;
    note.Pan = voice.Pan;
  }
}
