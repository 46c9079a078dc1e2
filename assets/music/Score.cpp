#include "Score.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Timing.h"

namespace {

// ---------------------------------------------------------------------------
// Harmony. Each chord has a bass root and a four-note voicing for the pad;
// the arpeggio and the bells use the voicing an octave or two higher.

struct TChord {
  const char* Name;
  int Root;      // MIDI note of the bass
  int Tones[4];  // MIDI notes of the pad, low to high
};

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
};

const TChord& FindChord(const std::string& name) {
  for (const TChord& chord : Chords)
    if (name == chord.Name) return chord;
  std::fprintf(stderr, "make_music: unknown chord %s\n", name.c_str());
  std::abort();
}

// ---------------------------------------------------------------------------
// Melodies: one token per step, bars separated by '|'. A note name (C4 is
// MIDI 60) starts a note, '-' holds it, '.' is a rest.

// The main theme over Am F C G, first and second half.
constexpr const char* ThemeA =
    "E5 -  -  E5 -  -  D5 -  C5 -  -  -  A4 -  -  -  |"
    "C5 -  -  C5 -  -  D5 -  E5 -  -  -  C5 -  A4 -  |"
    "G5 -  -  G5 -  -  E5 -  D5 -  -  -  C5 -  -  -  |"
    "D5 -  -  D5 -  -  E5 -  B4 -  -  -  G4 -  -  -  ";
constexpr const char* ThemeB =
    "E5 -  -  E5 -  -  D5 -  C5 -  -  -  A4 -  -  -  |"
    "C5 -  -  C5 -  -  D5 -  E5 -  -  -  F5 -  E5 -  |"
    "G5 -  -  G5 -  -  A5 -  G5 -  -  -  E5 -  -  -  |"
    "D5 -  -  D5 -  -  B4 -  D5 -  -  -  E5 -  -  -  ";
// Its answer over F G Em Am, higher and falling.
constexpr const char* AnswerA =
    "C6 -  A5 -  -  -  G5 -  A5 -  -  -  C6 -  -  -  |"
    "B5 -  G5 -  -  -  D5 -  G5 -  -  -  B5 -  -  -  |"
    "B5 -  G5 -  -  -  E5 -  G5 -  -  -  A5 -  B5 -  |"
    "C6 -  -  -  B5 -  A5 -  -  -  -  -  E5 -  -  -  ";
constexpr const char* AnswerB =
    "C6 -  A5 -  -  -  G5 -  A5 -  -  -  C6 -  D6 -  |"
    "D6 -  B5 -  -  -  G5 -  B5 -  -  -  D6 -  -  -  |"
    "E6 -  D6 -  -  -  B5 -  G5 -  -  -  E5 -  G5 -  |"
    "A5 -  -  -  -  -  -  -  -  -  -  -  .  .  .  .  ";
// Distant bells over the intro.
constexpr const char* IntroBells =
    ".  .  .  .  .  .  .  .  E5 -  -  -  -  -  -  -  |"
    ".  .  .  .  .  .  .  .  C5 -  -  -  -  -  -  -  |"
    ".  .  .  .  .  .  .  .  A4 -  -  -  -  -  -  -  |"
    ".  .  .  .  .  .  .  .  B4 -  -  -  D5 -  -  -  ";
// The wave sheet: a slow counter-line that turns with the harmony every two bars.
constexpr const char* WaveBellsA =
    "E5 -  -  -  -  -  -  -  C5 -  -  -  -  -  -  -  |"
    "A4 -  -  -  -  -  -  -  C5 -  -  -  G5 -  -  -  |"
    "D5 -  -  -  -  -  -  -  B4 -  -  -  -  -  -  -  |"
    "E5 -  -  -  -  -  -  -  D5 -  -  -  -  -  -  -  ";
constexpr const char* WaveBellsB =
    "B4 -  -  -  -  -  -  -  G4 -  -  -  -  -  -  -  |"
    "E5 -  -  -  -  -  -  -  D5 -  -  -  B4 -  -  -  |"
    "C5 -  -  -  -  -  -  -  B4 -  -  -  -  -  -  -  |"
    "A4 -  -  -  -  -  -  -  E5 -  -  -  -  -  -  -  ";

// ---------------------------------------------------------------------------
// Rhythm lanes: one character per bar in the arrangement selects one of
// these 16-step bars. In drum bars 'X' is an accent, 'x' a normal hit and
// 'o' a soft one.

// Bass bars: 'R' the chord's root, 'O' its octave, '5' its fifth, '-' holds.
constexpr const char* BassOffBeat = ".  .  R  .  .  .  R  .  .  .  R  .  .  .  R  .";
constexpr const char* BassMain = "   .  .  R  .  .  R  O  .  .  .  R  .  .  R  O  .";
constexpr const char* BassRolling = ".  R  O  R  .  R  O  R  .  R  O  R  .  R  O  R";
constexpr const char* BassLong = "   R  -  -  -  -  -  -  -  R  -  -  -  5  -  -  -";

// Arpeggio bars: digits index the chord's voicing an octave up (0-3) and
// two octaves up (4-7). The 16th-note motif leans on a 3-3-2 accent.
constexpr const char* ArpMotif = "0245242402465421";
constexpr const char* ArpMotifAccents = "X..X..X.X..X..X.";
constexpr const char* ArpEighths = "0.1.2.3.4.3.2.1.";

constexpr const char* KickFour = "X...X...X...X...";
constexpr const char* ClapBackbeat = "....X.......X...";
constexpr const char* SnareRoll = "xxxxxxxxxxxxxxxx";  // rising from soft to loud
constexpr const char* SnareFill = "........x.x.xxxX";  // played over the backbeat
constexpr const char* HatOffBeat = "..x...x...x...x.";
constexpr const char* HatSixteenths = "xoXoxoXoxoXoxoXo";
constexpr const char* HatShaker = "o.xoo.xoo.xoo.xo";
constexpr const char* OpenHatOffBeat = "..x...x...x...x.";

// ---------------------------------------------------------------------------
// The arrangement: one row per pattern of the show (16 beats, 8.727 s), one
// character per bar in each lane.
//
// kick:  x four on the floor, d the soft intro kick, h one final hit, - none
// clap:  c backbeat clap, r snare roll (the bar builds), F backbeat with a
//        snare fill at the end, - none
// hats:  8 off-beat eighths, s sixteenths, k shaker, - none
// open:  o open hat on the off-beats, - none
// bass:  d drone, o off-beat, m main, r rolling, l long notes, f final, - none
// pad:   d dark, u opening bar by bar (as the sky lightens), p warm, b bright,
//        w filter wave, f final chord, - none
// arp:   m 16th-note motif, q the motif under the lead, f the motif filtered,
//        e eighths, w soft eighths, - none
// hits:  s grid stabs, r ring of bells every two beats, p pastel bells,
//        f final chord, - none
// fx:    c crash, r riser over the bar, R riser over two bars, h final crash
// lead and bells: a melody of the four bars.
// stop:  steps from here to the end of the pattern are silent but for the
//        echoes (64: no stop).

struct TPatternPlan {
  const char* Chords;  // four chords, one per bar
  const char* Kick;
  const char* Clap;
  const char* Hats;
  const char* Open;
  const char* Bass;
  const char* Pad;
  const char* Arp;
  const char* Hits;
  const char* Fx;
  const char* Lead;
  bool LeadDoubled;  // the lead an octave higher on top
  const char* Bells;
  int StopStep;
};

constexpr TPatternPlan Arrangement[PatternCount] = {
    // chords                    kick    clap    hats    open    bass    pad     arp     hits    fx      lead     x2     bells        stop
    // 0-1 the cloud in a black sky: a soft kick on every beat and a drone.
    {"Am Am F F",               "dddd", "----", "----", "----", "dddd", "dddd", "----", "----", "----", nullptr, false, nullptr, 64},
    {"Am Am F G",               "dddd", "----", "---8", "----", "dddd", "dddd", "----", "----", "---r", nullptr, false, IntroBells, 64},
    // 2-3 the cloud turns and the sky lightens: the groove builds.
    {"Am F C G",                "xxxx", "----", "8888", "----", "oooo", "uuuu", "----", "----", "c---", nullptr, false, nullptr, 64},
    {"Am F C G",                "xxxx", "cccr", "ssss", "--oo", "oooo", "uuuu", "ffff", "----", "---r", nullptr, false, nullptr, 64},
    // 4-5 the logo and its sparkle: the 16th-note motif; a break without kick.
    {"Am F C G",                "xxxx", "cccc", "ssss", "oooo", "mmmm", "pppp", "mmmm", "----", "c---", nullptr, false, nullptr, 64},
    {"Am F C G",                "xxx-", "cccr", "sss-", "ooo-", "mmm-", "pppp", "mmmm", "----", "---r", nullptr, false, nullptr, 64},
    // 6-7 the ring room: new harmony, bells every two beats; a fill and a stop.
    {"Dm Am F E",               "xxxx", "cccc", "ssss", "oooo", "rrrr", "bbbb", "----", "rrrr", "c---", nullptr, false, nullptr, 64},
    {"Dm Am F E",               "xxx-", "cccr", "ssss", "ooo-", "rrr-", "bbbb", "----", "rrrr", "--R-", nullptr, false, nullptr, 56},
    // 8-9 the twisting sphere arms: the main theme at full energy.
    {"Am F C G",                "xxxx", "cccc", "ssss", "oooo", "mmmm", "pppp", "qqqq", "----", "c---", ThemeA, false, nullptr, 64},
    {"Am F C G",                "xxxx", "cccF", "ssss", "oooo", "mmmm", "pppp", "qqqq", "----", "----", ThemeB, false, nullptr, 64},
    // 10-11 the cube arms: the answer, over new harmony.
    {"F G Em7 Am",              "xxxx", "cccc", "ssss", "oooo", "rrrr", "bbbb", "eeee", "----", "c---", AnswerA, false, nullptr, 64},
    {"F G Em7 Am",              "xxxx", "cccF", "ssss", "oooo", "rrrr", "bbbb", "eeee", "----", "---r", AnswerB, false, nullptr, 64},
    // 12-13 the wave sheet: harmony turning every eight beats, a filter wave.
    {"Fmaj7 Fmaj7 G6 G6",       "xxxx", "----", "kkkk", "----", "llll", "wwww", "wwww", "----", "c---", nullptr, false, WaveBellsA, 64},
    {"Em7 Em7 Am9 Am9",         "xxxx", "--cc", "kkkk", "----", "llll", "wwww", "wwww", "----", "--R-", nullptr, false, WaveBellsB, 64},
    // 14-15 the mixed grid: stabs answering bells every two beats; a break.
    {"Am C D F",                "xxxx", "cccc", "ssss", "oooo", "rrrr", "pppp", "----", "ssss", "c---", nullptr, false, nullptr, 64},
    {"Am C D E",                "xxx-", "cccr", "sss-", "ooo-", "rrr-", "pppp", "----", "sss-", "---r", nullptr, false, nullptr, 64},
    // 16-17 the fountain: the finale, theme doubled, pastel bells on top.
    {"Am F C G",                "xxxx", "cccc", "ssss", "oooo", "mmmm", "bbbb", "mmmm", "----", "c---", ThemeA, true, nullptr, 64},
    {"Am F C G",                "xxxx", "cccF", "ssss", "oooo", "mmmm", "bbbb", "mmmm", "pppp", "---r", ThemeB, true, nullptr, 64},
    // 18 the title card: one final hit fading to silence.
    {"Am Am Am Am",             "h---", "----", "----", "----", "f---", "f---", "----", "f---", "h---", nullptr, false, nullptr, 64},
};

// ---------------------------------------------------------------------------
// Unfolding the arrangement into notes.

struct TScoreWriter {
  std::vector<TNote> Notes;
  uint32_t NextSeed;
};

int64_t GlobalStep(int pattern, int bar, int step) {
  return static_cast<int64_t>(pattern) * StepsPerPattern + bar * StepsPerBar + step;
}

void AddNote(TScoreWriter& w, TPart part, int64_t step, int64_t steps, float pitch, float velocity, float tone,
             float mod = 0) {
  const int64_t start = StepSample(step);
  const int64_t gate = steps > 0 ? StepSample(step + steps) - start : 0;
  w.Notes.push_back({part, start, gate, pitch, velocity, tone, mod, false, w.NextSeed++});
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

void DrumBar(TScoreWriter& w, TPart part, const char* bar, int64_t firstStep, float level, float tone = 0) {
  for (int s = 0; s < StepsPerBar; ++s)
    if (bar[s] != '.') AddNote(w, part, firstStep + s, 0, 0, level * DrumVelocity(bar[s]), tone);
}

void WriteKick(TScoreWriter& w, char lane, int64_t first) {
  if (lane == 'x') DrumBar(w, TPart::Kick, KickFour, first, 1.0f, 1);
  if (lane == 'd') DrumBar(w, TPart::Kick, KickFour, first, 0.7f, 0);
  if (lane == 'h') AddNote(w, TPart::Kick, first, 0, 0, 1.0f, 1);
}

void WriteClap(TScoreWriter& w, char lane, int64_t first) {
  if (lane == 'c' || lane == 'F') DrumBar(w, TPart::Clap, ClapBackbeat, first, 1.0f);
  if (lane == 'F')
    for (int s = 8; s < StepsPerBar; ++s)
      if (SnareFill[s] != '.') AddNote(w, TPart::Snare, first + s, 0, 0, 0.8f * DrumVelocity(SnareFill[s]), 0);
  if (lane == 'r')
    for (int s = 0; s < StepsPerBar; ++s)
      if (SnareRoll[s] != '.') AddNote(w, TPart::Snare, first + s, 0, 0, 0.25f + 0.75f * static_cast<float>(s) / 15, 0);
}

void WriteHats(TScoreWriter& w, char lane, char open, int64_t first) {
  const char* bar = lane == '8' ? HatOffBeat : lane == 's' ? HatSixteenths : lane == 'k' ? HatShaker : nullptr;
  for (int s = 0; bar && s < StepsPerBar; ++s) {
    const bool openHere = open == 'o' && OpenHatOffBeat[s] != '.';
    if (bar[s] != '.' && !openHere) AddNote(w, TPart::ClosedHat, first + s, 0, 0, DrumVelocity(bar[s]), 0);
  }
  if (open == 'o') DrumBar(w, TPart::OpenHat, OpenHatOffBeat, first, 0.8f);
}

void WriteBass(TScoreWriter& w, char lane, const TChord& chord, int64_t first) {
  // The drone and the final note hold across bars: see WriteLongNotes.
  const char* bar = lane == 'o' ? BassOffBeat : lane == 'm' ? BassMain : lane == 'r' ? BassRolling
                  : lane == 'l' ? BassLong : nullptr;
  if (!bar) return;
  const float tone = lane == 'o' ? 0.3f : lane == 'm' ? 0.5f : lane == 'r' ? 0.65f : 0.2f;
  const std::vector<std::string> tokens = Words(bar);
  for (int s = 0; s < StepsPerBar; ++s) {
    const std::string& t = tokens[static_cast<size_t>(s)];
    if (t == "-" || t == ".") continue;
    int length = 1;
    while (s + length < StepsPerBar && tokens[static_cast<size_t>(s + length)] == "-") ++length;
    const int pitch = chord.Root + (t == "O" ? 12 : t == "5" ? 7 : 0);
    const double gateSteps = length == 1 ? 0.7 : length - 0.3;
    AddNote(w, TPart::Bass, first + s, 0, static_cast<float>(pitch), 0.9f, tone);
    w.Notes.back().Gate = static_cast<int64_t>(gateSteps * StepSeconds * SampleRate);
  }
}

void WriteArp(TScoreWriter& w, char lane, const TChord& chord, int64_t first) {
  if (lane == '-') return;
  const bool motif = lane == 'm' || lane == 'q' || lane == 'f';
  const char* bar = motif ? ArpMotif : ArpEighths;
  const float level = lane == 'q' ? 0.55f : lane == 'w' ? 0.5f : 0.8f;
  const float tone = lane == 'f' ? 0.1f : lane == 'w' ? 0.25f : lane == 'q' ? 0.45f : 0.7f;
  for (int s = 0; s < StepsPerBar; ++s) {
    if (bar[s] == '.') continue;
    const int index = bar[s] - '0';
    const int pitch = chord.Tones[index % 4] + 12 * (1 + index / 4);
    const float accent = motif && ArpMotifAccents[s] == 'X' ? 1.0f : 0.75f;
    AddNote(w, TPart::Arp, first + s, motif ? 1 : 2, static_cast<float>(pitch), level * accent, tone);
  }
}

void WriteChordHit(TScoreWriter& w, TPart part, const TChord& chord, int64_t step, int octaves, float level,
                   float tone, float mod, int steps) {
  for (int k = 0; k < 4; ++k)
    AddNote(w, part, step, steps, static_cast<float>(chord.Tones[k] + 12 * octaves), level, tone, mod);
}

void WriteHits(TScoreWriter& w, char lane, const TChord& chord, int bar, int64_t first) {
  if (lane == 's') {
    // Two beats of saw stabs, then two beats of bell chords: the grid's
    // layout changes every eight steps.
    for (int s : {0, 3, 6}) WriteChordHit(w, TPart::Stab, chord, first + s, 0, 0.5f, 0.6f, 0, 1);
    for (int s : {8, 11, 14}) WriteChordHit(w, TPart::Bell, chord, first + s, 1, 0.3f, 0.2f, 0, 1);
  }
  if (lane == 'r') {
    // One bell every two beats, walking round the chord like the ring.
    for (int half = 0; half < 2; ++half) {
      const int index = (2 * bar + half) % 4;
      AddNote(w, TPart::Bell, first + 8 * half, 4, static_cast<float>(chord.Tones[index] + 12), 0.8f, 0.5f);
      AddNote(w, TPart::Bell, first + 8 * half + 4, 2, static_cast<float>(chord.Tones[(index + 2) % 4] + 24), 0.35f,
              0.2f);
    }
  }
  if (lane == 'p')
    for (int s = 2; s < StepsPerBar; s += 4)
      AddNote(w, TPart::Bell, first + s, 2, static_cast<float>(chord.Tones[(s / 4 + bar) % 4] + 24), 0.4f, 0.3f);
  if (lane == 'f') {
    WriteChordHit(w, TPart::Stab, chord, first, 0, 0.7f, 0.8f, 1, 1);
    WriteChordHit(w, TPart::Bell, chord, first, 1, 0.45f, 1.0f, 0, 1);
  }
}

void WriteFx(TScoreWriter& w, char lane, int64_t first) {
  if (lane == 'c' || lane == 'h') AddNote(w, TPart::Crash, first, 0, 0, lane == 'h' ? 1.0f : 0.8f, 0);
  if (lane == 'r') AddNote(w, TPart::Riser, first, StepsPerBar, 0, 0.8f, 0);
  if (lane == 'R') AddNote(w, TPart::Riser, first, 2 * StepsPerBar, 0, 0.8f, 0);
}

void WriteMelody(TScoreWriter& w, TPart part, const char* melody, int64_t first, float level, float tone,
                 int transpose) {
  const std::vector<std::string> tokens = Words(melody);
  const int count = static_cast<int>(tokens.size());
  for (int s = 0; s < count; ++s) {
    const std::string& t = tokens[static_cast<size_t>(s)];
    if (t == "-" || t == ".") continue;
    int length = 1;
    while (s + length < count && tokens[static_cast<size_t>(s + length)] == "-") ++length;
    AddNote(w, part, first + s, length, static_cast<float>(ParseNoteName(t) + transpose), level, tone);
    // Leave a breath before the next note so repeated notes speak again.
    w.Notes.back().Gate -= StepSample(1) / 4;
  }
}

// Chords and styles of long notes that hold across bars: a bar whose chord
// and style match the previous bar's extends the previous note.
struct TLongNote {
  int64_t FirstStep;
  int Steps;
  const TChord* Chord;
  char Style;
};

std::vector<TLongNote> LongNotes(bool pad) {
  std::vector<TLongNote> notes;
  for (int p = 0; p < PatternCount; ++p) {
    const TPatternPlan& plan = Arrangement[p];
    const std::vector<std::string> names = Words(plan.Chords);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
      const char style = (pad ? plan.Pad : plan.Bass)[bar];
      if (style == '-') continue;
      if (!pad && style != 'd' && style != 'f') continue;
      const TChord* chord = &FindChord(names[static_cast<size_t>(bar)]);
      const int64_t step = GlobalStep(p, bar, 0);
      if (!notes.empty() && notes.back().Chord == chord && notes.back().Style == style &&
          notes.back().FirstStep + notes.back().Steps == step)
        notes.back().Steps += StepsPerBar;
      else
        notes.push_back({step, StepsPerBar, chord, style});
    }
  }
  return notes;
}

float PadTone(const TLongNote& note, int opening) {
  switch (note.Style) {
    case 'd': return 0.1f;
    case 'u': return 0.15f + 0.055f * static_cast<float>(opening);
    case 'p': return 0.45f;
    case 'b': return 0.62f;
    case 'w': return 0.4f;
    default: return 0.55f;
  }
}

void WriteLongNotes(TScoreWriter& w) {
  int opening = 0;  // bars of the opening pad so far
  for (const TLongNote& n : LongNotes(true)) {
    const float tone = PadTone(n, opening);
    if (n.Style == 'u') opening += n.Steps / StepsPerBar;
    const float mod = n.Style == 'w' ? 1.3f : 0.0f;
    const int steps = n.Style == 'f' ? 3 * StepsPerBar : n.Steps;
    for (int k = 0; k < 4; ++k)
      AddNote(w, TPart::Pad, n.FirstStep, steps, static_cast<float>(n.Chord->Tones[k]), 0.5f, tone, mod);
  }
  for (const TLongNote& n : LongNotes(false)) {
    if (n.Style == 'd') AddNote(w, TPart::Drone, n.FirstStep, n.Steps, static_cast<float>(n.Chord->Root + 12), 0.9f, 0);
    if (n.Style == 'f') AddNote(w, TPart::Bass, n.FirstStep, 3 * StepsPerBar, static_cast<float>(n.Chord->Root), 0.9f, 0.3f);
  }
}

// Silences everything sounding at the stop: notes that start inside it are
// dropped, notes that ring into it are cut there.
void ApplyStop(std::vector<TNote>& notes, int64_t stopStep, int64_t endStep) {
  const int64_t stop = StepSample(stopStep);
  const int64_t end = StepSample(endStep);
  const int64_t ringing = 3 * SampleRate;  // a released note may still sound this long
  std::vector<TNote> kept;
  for (TNote n : notes) {
    if (n.Start >= stop && n.Start < end) continue;
    if (n.Start < stop && n.Start + n.Gate + ringing > stop) {
      n.Gate = stop - n.Start;
      n.Choked = true;
    }
    kept.push_back(n);
  }
  notes.swap(kept);
}

}  // namespace

std::vector<TNote> BuildScore() {
  TScoreWriter w{{}, 1};
  for (int p = 0; p < PatternCount; ++p) {
    const TPatternPlan& plan = Arrangement[p];
    const std::vector<std::string> names = Words(plan.Chords);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
      const TChord& chord = FindChord(names[static_cast<size_t>(bar)]);
      const int64_t first = GlobalStep(p, bar, 0);
      WriteKick(w, plan.Kick[bar], first);
      WriteClap(w, plan.Clap[bar], first);
      WriteHats(w, plan.Hats[bar], plan.Open[bar], first);
      WriteBass(w, plan.Bass[bar], chord, first);
      WriteArp(w, plan.Arp[bar], chord, first);
      WriteHits(w, plan.Hits[bar], chord, bar, first);
      WriteFx(w, plan.Fx[bar], first);
    }
    const int64_t first = GlobalStep(p, 0, 0);
    if (plan.Lead) {
      WriteMelody(w, TPart::Lead, plan.Lead, first, 0.8f, plan.LeadDoubled ? 0.6f : 0.4f, 0);
      if (plan.LeadDoubled) WriteMelody(w, TPart::Lead, plan.Lead, first, 0.4f, 0.3f, 12);
    }
    if (plan.Bells) WriteMelody(w, TPart::Bell, plan.Bells, first, 0.6f, 0.8f, 0);
  }
  WriteLongNotes(w);
  for (int p = 0; p < PatternCount; ++p)
    if (Arrangement[p].StopStep < StepsPerPattern)
      ApplyStop(w.Notes, GlobalStep(p, 0, Arrangement[p].StopStep), GlobalStep(p + 1, 0, 0));
  return w.Notes;
}
