#include "Score.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Drums.h"
#include "Harmony.h"
#include "ScoreWriter.h"
#include "Timing.h"

namespace {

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
// The hook: the theme's opening call and its third bar, heard on the pluck
// when the logo appears, long before the theme itself.
constexpr const char* HookA =
    "E5 -  -  E5 -  -  D5 -  C5 -  -  -  A4 -  -  -  |"
    ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |"
    "G5 -  -  G5 -  -  E5 -  D5 -  -  -  C5 -  -  -  |"
    ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  ";
constexpr const char* HookB =
    "E5 -  -  E5 -  -  D5 -  C5 -  -  -  A4 -  -  -  |"
    ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |"
    "G5 -  -  G5 -  -  A5 -  G5 -  -  -  E5 -  -  -  |"
    ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  ";
// The answer come back as a counter-line above the theme in the finale: its
// falling thirds and steps, moving where the theme moves and holding over
// the theme's repeated notes, bent to the theme's chords.
constexpr const char* CounterA =
    "C6 -  -  -  -  -  A5 -  G5 -  -  -  A5 -  -  -  |"
    "A5 -  -  -  -  -  F5 -  G5 -  -  -  A5 -  -  -  |"
    "B5 -  -  -  -  -  G5 -  A5 -  -  -  G5 -  -  -  |"
    "C6 -  -  -  B5 -  A5 -  G5 -  -  -  -  -  -  -  ";
constexpr const char* CounterB =
    "C6 -  -  -  -  -  A5 -  G5 -  -  -  A5 -  C6 -  |"
    "A5 -  -  -  -  -  F5 -  G5 -  -  -  A5 -  C6 -  |"
    "E6 -  -  -  -  -  D6 -  B5 -  -  -  G5 -  -  -  |"
    "D6 -  -  -  -  -  C6 -  B5 -  -  -  -  -  -  -  ";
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
// Bars of the pitched parts, selected by one character per bar in the
// arrangement.

// Bass bars: 'R' the chord's root, 'O' its octave, '5' its fifth, '-' holds.
constexpr const char* BassOffBeat = ".  .  R  .  .  .  R  .  .  .  R  .  .  .  R  .";
constexpr const char* BassMain = "   .  .  R  .  .  R  O  .  .  .  R  .  .  R  O  .";
constexpr const char* BassRolling = ".  R  O  R  .  R  O  R  .  R  O  R  .  R  O  R";

// Arpeggio bars: digits index the chord's tones an octave up (0-3) and two
// octaves up (4-7). The 16th-note motif leans on a 3-3-2 accent.
constexpr const char* ArpMotif = "0245242402465421";
constexpr const char* ArpMotifAccents = "X..X..X.X..X..X.";
constexpr const char* ArpEighths = "0.1.2.3.4.3.2.1.";

// ---------------------------------------------------------------------------
// The arrangement: one row per pattern of the show (16 beats, 8.727 s), one
// character per bar in each lane.
//
// drums: a groove of Drums.cpp: i intro, j intro with hats, b build,
//        c build with clap, k kick alone, g logo, r ring, d drive, a answer,
//        w breakdown (no kick), h half time, m grid, f finale, H final hit,
//        - none (a break)
// fill:  r snare roll, f snare fill, t tom fill, - none
// fx:    c crash, r riser over the bar, R riser over two bars, v reverse
//        crash swelling into the next bar, h final crash, - none
// bass:  d drone, o off-beat, m main, r rolling, f final, - none
// pad:   d dark, u opening (as the sky lightens), p warm, b bright,
//        w breathing slowly (the wave sheet), B bright and doubled above,
//        f final chord, - none
// arp:   m 16th-note motif, q the motif under the lead, f the motif
//        filtered, M the motif bright and thrown left and right, e eighths,
//        w soft eighths, - none
// hits:  s grid stabs, r ring of bells every two beats, p pastel bells,
//        o off-beat stabs and pastel bells, f final chord, - none
// lead:  a melody of the four bars; s the statement, d doubled an octave
//        up and widened
// pluck: a melody of the four bars; h the hook, filtered, c the
//        counter-line, bright and wide
// bells: a melody of the four bars
// stop:  steps from here to the end of the pattern are silent but for the
//        echoes (64: no stop).

// clang-format off
constexpr TPatternPlan Arrangement[PatternCount] = {
    // chords                  drums   fill    fx      bass    pad     arp     hits    lead         pluck           bells       stop
    // 0-1 the cloud in a black sky: a soft kick on every beat and a drone.
    {"Am Am F F",             "iiii", "----", "----", "dddd", "dddd", "----", "----", nullptr, '-', nullptr, '-',  nullptr,    64},
    {"Am Am F G",             "iiij", "----", "---r", "dddd", "dddd", "----", "----", nullptr, '-', nullptr, '-',  IntroBells, 64},
    // 2-3 the cloud turns and the sky lightens: the groove builds; its last
    // bar drops to the kick, a roll and a reverse crash.
    {"Am F C G",              "bbbb", "----", "c---", "oooo", "uuuu", "ffff", "----", nullptr, '-', nullptr, '-',  nullptr,    64},
    {"Am F C G",              "ccck", "---r", "---v", "ooo-", "uuu-", "fff-", "----", nullptr, '-', nullptr, '-',  nullptr,    64},
    // 4-5 the logo and its sparkle: the hook on the pluck over the motif; a
    // break without kick.
    {"Am F C G",              "gggg", "----", "c---", "mmmm", "pppp", "mmmm", "----", nullptr, '-', HookA,   'h',  nullptr,    64},
    {"Am F C G",              "ggg-", "---r", "---r", "mmm-", "pppp", "mmmm", "----", nullptr, '-', HookB,   'h',  nullptr,    64},
    // 6-7 the ring room: new harmony, ride and rim shots, bells every two
    // beats; a stop.
    {"Dm Am F E",             "rrrr", "----", "c---", "rrrr", "bbbb", "----", "rrrr", nullptr, '-', nullptr, '-',  nullptr,    64},
    {"Dm Am F E",             "rrr-", "---r", "--R-", "rrr-", "bbbb", "----", "rrrr", nullptr, '-', nullptr, '-',  nullptr,    56},
    // 8-9 the twisting sphere arms: the main theme at full energy; a tom
    // fill and a reverse crash into the answer.
    {"Am F C G",              "dddd", "----", "c---", "mmmm", "pppp", "qqqq", "----", ThemeA,  's', nullptr, '-',  nullptr,    64},
    {"Am F C G",              "dddk", "---t", "---v", "mmm-", "pppp", "qqqq", "----", ThemeB,  's', nullptr, '-',  nullptr,    64},
    // 10-11 the cube arms: the answer over new harmony and a new groove.
    {"F G Em7 Am",            "aaaa", "----", "c---", "rrrr", "bbbb", "eeee", "----", AnswerA, 's', nullptr, '-',  nullptr,    64},
    {"F G Em7 Am",            "aaaa", "---f", "---v", "rrrr", "bbbb", "eeee", "----", AnswerB, 's', nullptr, '-',  nullptr,    64},
    // 12-13 the wave sheet: the breakdown. No kick, then half time; the bass
    // a drone, the pad breathing, bells turning every eight beats; a riser
    // and a roll build towards the grid.
    {"Fmaj7 Fmaj7 G6 G6",     "wwww", "----", "----", "dddd", "wwww", "----", "----", nullptr, '-', nullptr, '-',  WaveBellsA, 64},
    {"Em7 Em7 Am9 Am9",       "hhhh", "---r", "--R-", "ddd-", "www-", "www-", "----", nullptr, '-', nullptr, '-',  WaveBellsB, 64},
    // 14-15 the mixed grid: the groove back, stabs answering bells every
    // two beats; a break.
    {"Am C D F",              "mmmm", "----", "c---", "rrrr", "pppp", "----", "ssss", nullptr, '-', nullptr, '-',  nullptr,    64},
    {"Am C D E",              "mmm-", "---r", "---r", "rrr-", "pppp", "----", "sss-", nullptr, '-', nullptr, '-',  nullptr,    64},
    // 16-17 the fountain: the finale. The theme doubled and wide, the answer
    // as a counter-line, richer chords, every drum.
    {"Am9 Fmaj7 Cadd9 G6",    "ffff", "----", "c-c-", "mmmm", "BBBB", "MMMM", "oooo", ThemeA,  'd', CounterA, 'c', nullptr,    64},
    {"Am9 Fmaj7 Cadd9 G6",    "ffff", "---f", "c-cr", "mmmm", "BBBB", "MMMM", "oooo", ThemeB,  'd', CounterB, 'c', nullptr,    64},
    // 18 the title card: one final hit fading to silence.
    {"Am Am Am Am",           "H---", "----", "h---", "f---", "f---", "----", "f---", nullptr, '-', nullptr, '-',  nullptr,    64},
};
// clang-format on

// ---------------------------------------------------------------------------
// Unfolding the arrangement into notes, bar by bar.

void WriteBass(TScoreWriter& w, char lane, const TChord& chord, int64_t first) {
  // The drone and the final note hold across bars: see WriteLongBass.
  const char* bar = lane == 'o' ? BassOffBeat : lane == 'm' ? BassMain : lane == 'r' ? BassRolling : nullptr;
  if (!bar) return;
  const float tone = lane == 'o' ? 0.3f : lane == 'm' ? 0.5f : 0.65f;
  const std::vector<std::string> tokens = Words(bar);
  for (int s = 0; s < StepsPerBar; ++s) {
    const std::string& t = tokens[static_cast<size_t>(s)];
    if (t == "-" || t == ".") continue;
    const int pitch = chord.Root + (t == "O" ? 12 : t == "5" ? 7 : 0);
    TNote& note = AddNote(w, TPart::Bass, first + s, 0, static_cast<float>(pitch), 0.9f, tone);
    note.Gate = static_cast<int64_t>(0.7 * StepSeconds * SampleRate);
  }
}

struct TArpStyle {
  char Lane;
  bool Motif;  // the 16th-note motif, else eighths
  float Level;
  float Tone;
  float Swing;  // pan thrown this far left and right, note by note
};

constexpr TArpStyle ArpStyles[] = {
    {'m', true, 0.8f, 0.7f, 0},  {'q', true, 0.55f, 0.75f, 0}, {'f', true, 0.8f, 0.1f, 0},
    {'M', true, 0.7f, 0.95f, 0.55f}, {'e', false, 0.8f, 0.85f, 0}, {'w', false, 0.5f, 0.25f, 0},
};

void WriteArp(TScoreWriter& w, char lane, const TChord& chord, int64_t first) {
  for (const TArpStyle& style : ArpStyles) {
    if (style.Lane != lane) continue;
    const char* bar = style.Motif ? ArpMotif : ArpEighths;
    for (int s = 0; s < StepsPerBar; ++s) {
      if (bar[s] == '.') continue;
      const int index = bar[s] - '0';
      const int pitch = chord.Tones[index % 4] + 12 * (1 + index / 4);
      const float accent = style.Motif && ArpMotifAccents[s] == 'X' ? 1.0f : 0.75f;
      TNote& note = AddNote(w, TPart::Arp, first + s, style.Motif ? 1 : 2, static_cast<float>(pitch),
                            style.Level * accent, style.Tone);
      note.Pan = s % 2 == 0 ? -style.Swing : style.Swing;
    }
  }
}

void WriteChordHit(TScoreWriter& w, TPart part, const TChord& chord, int64_t step, int octaves, float level,
                   float tone, float mod, int steps) {
  for (int k = 0; k < 4; ++k)
    AddNote(w, part, step, steps, static_cast<float>(chord.Tones[k] + 12 * octaves), level, tone, mod);
}

void WritePastelBells(TScoreWriter& w, const TChord& chord, int bar, int64_t first) {
  for (int s = 2; s < StepsPerBar; s += 4)
    AddNote(w, TPart::Bell, first + s, 2, static_cast<float>(chord.Tones[(s / 4 + bar) % 4] + 24), 0.4f, 0.3f);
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
  if (lane == 'p') WritePastelBells(w, chord, bar, first);
  if (lane == 'o') {
    // Short bright chords on the off-beats, an octave up: the finale's
    // harmony filled in between the lead's notes.
    for (int s = 2; s < StepsPerBar; s += 4) WriteChordHit(w, TPart::Stab, chord, first + s, 1, 0.28f, 0.9f, 0, 1);
    WritePastelBells(w, chord, bar, first);
  }
  if (lane == 'f') {
    // The final hit: the chord across three octaves, bright and long, driven
    // past full velocity into the master's limiter so that it stands above
    // the finale's groove, with the clap on the kick.
    WriteChordHit(w, TPart::Stab, chord, first, 0, 1.8f, 1.0f, 1.5f, 12);
    WriteChordHit(w, TPart::Stab, chord, first, 1, 1.6f, 1.0f, 1.5f, 12);
    WriteChordHit(w, TPart::Stab, chord, first, 2, 1.2f, 1.0f, 1.5f, 12);
    WriteChordHit(w, TPart::Bell, chord, first, 1, 0.6f, 1.0f, 0, 1);
    AddNote(w, TPart::Clap, first, 0, 0, 1.0f, 0);
  }
}

void WriteFx(TScoreWriter& w, char lane, int64_t first) {
  if (lane == 'c' || lane == 'h') AddNote(w, TPart::Crash, first, 0, 0, lane == 'h' ? 1.0f : 0.8f, 0);
  if (lane == 'r') AddNote(w, TPart::Riser, first, StepsPerBar, 0, 0.8f, 0);
  if (lane == 'R') AddNote(w, TPart::Riser, first, 2 * StepsPerBar, 0, 0.8f, 0);
  // The swell takes the last two beats and stops on the next downbeat.
  if (lane == 'v') AddNote(w, TPart::ReverseCrash, first + StepsPerBar / 2, StepsPerBar / 2, 0, 0.9f, 0);
}

void WriteLead(TScoreWriter& w, const TPatternPlan& plan, int64_t first) {
  if (!plan.Lead) return;
  if (plan.LeadStyle == 's') WriteMelody(w, plan.Lead, first, {TPart::Lead, 0.8f, 0.7f, 0, 0, 0});
  if (plan.LeadStyle == 'd') {
    WriteMelody(w, plan.Lead, first, {TPart::Lead, 0.8f, 0.85f, 0, 0, 1});
    WriteMelody(w, plan.Lead, first, {TPart::Lead, 0.35f, 0.6f, 12, -0.3f, 1});
  }
}

void WritePluck(TScoreWriter& w, const TPatternPlan& plan, int64_t first) {
  if (plan.PluckStyle == 'h') WriteMelody(w, plan.Pluck, first, {TPart::Pluck, 0.8f, 0.3f, 0, -0.2f, 0});
  if (plan.PluckStyle == 'c') WriteMelody(w, plan.Pluck, first, {TPart::Pluck, 0.6f, 0.8f, 0, 0.3f, 0});
}

// ---------------------------------------------------------------------------
// The pad: passages of bars in one style, voiced by voice leading from chord
// to chord. A voice that keeps its note across the bar line is held, so only
// the voices that move speak again.

struct TPadStyle {
  char Lane;
  float FromTone;  // brightness at the start of the passage and at its end
  float ToTone;
  float Wave;      // the slow filter wave, in octaves
  bool Doubled;    // the upper two voices also an octave higher
};

constexpr TPadStyle PadStyles[] = {
    {'d', 0.10f, 0.10f, 0.15f, false}, {'u', 0.15f, 0.60f, 0.2f, false}, {'p', 0.45f, 0.45f, 0.3f, false},
    {'b', 0.62f, 0.62f, 0.3f, false},  {'w', 0.30f, 0.30f, 1.0f, false}, {'B', 0.70f, 0.70f, 0.3f, true},
    {'f', 0.55f, 0.55f, 0.0f, false},
};

const TPadStyle& FindPadStyle(char lane) {
  for (const TPadStyle& style : PadStyles)
    if (style.Lane == lane) return style;
  return PadStyles[0];
}

struct TPadBar {
  int64_t FirstStep;
  char Style;
  TVoicing Voices;
};

// Every bar with a pad, in order, voiced from the bar before.
std::vector<TPadBar> PadBars() {
  std::vector<TPadBar> bars;
  for (int p = 0; p < PatternCount; ++p) {
    const std::vector<std::string> names = Words(Arrangement[p].Chords);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
      const char style = Arrangement[p].Pad[bar];
      if (style == '-') continue;
      const TChord& chord = FindChord(names[static_cast<size_t>(bar)]);
      const TVoicing voices = bars.empty() ? RootVoicing(chord) : LeadVoices(bars.back().Voices, chord);
      bars.push_back({GlobalStep(p, bar, 0), style, voices});
    }
  }
  return bars;
}

// One voice of a passage [first, end) of pad bars, held while its note stays.
void WritePadVoice(TScoreWriter& w, const std::vector<TPadBar>& bars, size_t first, size_t end, size_t voice) {
  const TPadStyle& style = FindPadStyle(bars[first].Style);
  const float span = static_cast<float>(end - first);
  for (size_t b = first; b < end;) {
    size_t next = b + 1;
    while (next < end && bars[next].Voices[voice] == bars[b].Voices[voice]) ++next;
    const int64_t steps = style.Lane == 'f' ? 3 * StepsPerBar : static_cast<int64_t>(next - b) * StepsPerBar;
    const float from = static_cast<float>(b - first) / span, to = static_cast<float>(next - first) / span;
    const float tone = style.FromTone + (style.ToTone - style.FromTone) * from;
    const float sweep = (style.ToTone - style.FromTone) * (to - from);
    const float pitch = static_cast<float>(bars[b].Voices[voice]);
    TNote& note = AddNote(w, TPart::Pad, bars[b].FirstStep, steps, pitch, 0.5f, tone, style.Wave);
    note.Sweep = sweep;
    if (style.Doubled && voice >= 2) {
      TNote& high = AddNote(w, TPart::Pad, bars[b].FirstStep, steps, pitch + 12, 0.25f, tone, style.Wave);
      high.Sweep = sweep;
    }
    b = next;
  }
}

void WritePad(TScoreWriter& w) {
  const std::vector<TPadBar> bars = PadBars();
  // A passage ends where the style changes or a bar without pad comes between.
  for (size_t first = 0; first < bars.size();) {
    size_t end = first + 1;
    while (end < bars.size() && bars[end].Style == bars[first].Style &&
           bars[end].FirstStep == bars[end - 1].FirstStep + StepsPerBar)
      ++end;
    for (size_t voice = 0; voice < 4; ++voice) WritePadVoice(w, bars, first, end, voice);
    first = end;
  }
}

// The drone and the final bass note hold across bars while the chord stays.
void WriteLongBass(TScoreWriter& w) {
  const TChord* held = nullptr;
  for (int p = 0; p < PatternCount; ++p) {
    const std::vector<std::string> names = Words(Arrangement[p].Chords);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
      const char lane = Arrangement[p].Bass[bar];
      const TChord* chord = &FindChord(names[static_cast<size_t>(bar)]);
      const int64_t step = GlobalStep(p, bar, 0);
      if (lane == 'd' && held == chord && !w.Notes.empty()) {
        w.Notes.back().Gate = StepSample(step + StepsPerBar) - w.Notes.back().Start;
        continue;
      }
      held = lane == 'd' ? chord : nullptr;
      if (lane == 'd') AddNote(w, TPart::Drone, step, StepsPerBar, static_cast<float>(chord->Root + 12), 0.55f, 0);
      if (lane == 'f') AddNote(w, TPart::Bass, step, 3 * StepsPerBar, static_cast<float>(chord->Root), 0.6f, 0.3f);
    }
  }
}

// Silences everything sounding at the stop: notes that start inside it are
// dropped, notes that ring into it are cut there. A note held into the stop
// is released there (a riser peaks there); one released before it keeps its
// own release up to the stop.
void ApplyStop(std::vector<TNote>& notes, int64_t stopStep, int64_t endStep) {
  const int64_t stop = StepSample(stopStep);
  const int64_t end = StepSample(endStep);
  const int64_t ringing = 3 * SampleRate;  // a released note may still sound this long
  std::vector<TNote> kept;
  for (TNote n : notes) {
    if (n.Start >= stop && n.Start < end) continue;
    if (n.Start < stop && n.Start + n.Gate + ringing > stop) {
      n.Gate = std::min(n.Gate, stop - n.Start);
      n.Cut = stop - n.Start;
    }
    kept.push_back(n);
  }
  notes.swap(kept);
}

// ---------------------------------------------------------------------------
// Checking the notation before it unfolds.

// The letters of a lane whose styles are in a table, and '-' for none.
template <typename TStyle, size_t Count>
std::string StyleLetters(const TStyle (&styles)[Count]) {
  std::string letters;
  for (const TStyle& style : styles) letters += style.Lane;
  return letters + '-';
}

std::string ChordsError(const char* chords) {
  if (!chords) return "is missing";
  const std::vector<std::string> names = Words(chords);
  if (names.size() != BarsPerPattern)
    return '"' + std::string(chords) + "\" has " + std::to_string(names.size()) + " chords, not " +
           std::to_string(BarsPerPattern);
  for (size_t bar = 0; bar < names.size(); ++bar)
    if (!IsChord(names[bar])) return "bar " + std::to_string(bar) + " \"" + names[bar] + "\" is an unknown chord";
  return "";
}

std::string BarLanesError(const TPatternPlan& plan) {
  const struct {
    const char* Name;
    const char* Lane;
    std::string Letters;
  } lanes[] = {{"drums", plan.Drums, GrooveLetters()},
               {"fill", plan.Fill, FillLetters},
               {"fx", plan.Fx, "crRvh-"},
               {"bass", plan.Bass, "domrf-"},
               {"pad", plan.Pad, StyleLetters(PadStyles)},
               {"arp", plan.Arp, StyleLetters(ArpStyles)},
               {"hits", plan.Hits, "srpof-"}};
  for (const auto& lane : lanes) {
    const std::string error = AtPlace(lane.Name, LettersError(lane.Lane, BarsPerPattern, lane.Letters.c_str(), "bar"));
    if (!error.empty()) return error;
  }
  return "";
}

// A melody lane: one of `styles` plays the melody, '-' none.
std::string MelodyLaneError(const char* lane, const char* melody, char style, const char* styles) {
  const std::string place = std::string(lane) + " style '" + style + "'";
  if (style == '-') return melody ? place + " leaves its melody unplayed" : "";
  if (style == '\0' || !std::strchr(styles, style)) return place + " is none of \"" + styles + "-\"";
  if (!melody) return place + " has no melody";
  return AtPlace(lane, MelodyError(melody));
}

std::string StopError(int stopStep) {
  if (stopStep >= 0 && stopStep <= StepsPerPattern) return "";
  return "stop " + std::to_string(stopStep) + " is not a step 0-" + std::to_string(StepsPerPattern);
}

// The first typo anywhere in the score.
std::string ScoreError() {
  for (int p = 0; p < PatternCount; ++p) {
    const std::string error = PatternError(Arrangement[p], p);
    if (!error.empty()) return error;
  }
  const struct {
    const char* Name;
    std::string Error;
  } bars[] = {
      {"off-beat bass bar", BassBarError(BassOffBeat)},
      {"main bass bar", BassBarError(BassMain)},
      {"rolling bass bar", BassBarError(BassRolling)},
      {"arp motif", LettersError(ArpMotif, StepsPerBar, "01234567.", "step")},
      {"arp motif accents", LettersError(ArpMotifAccents, StepsPerBar, "X.", "step")},
      {"arp eighths", LettersError(ArpEighths, StepsPerBar, "01234567.", "step")},
  };
  for (const auto& bar : bars)
    if (!bar.Error.empty()) return AtPlace(bar.Name, bar.Error);
  return DrumBarsError();
}

}  // namespace

std::string PatternError(const TPatternPlan& plan, int pattern) {
  std::string error = AtPlace("chords", ChordsError(plan.Chords));
  if (error.empty()) error = BarLanesError(plan);
  if (error.empty()) error = MelodyLaneError("lead", plan.Lead, plan.LeadStyle, "sd");
  if (error.empty()) error = MelodyLaneError("pluck", plan.Pluck, plan.PluckStyle, "hc");
  if (error.empty() && plan.Bells) error = AtPlace("bells", MelodyError(plan.Bells));
  if (error.empty()) error = StopError(plan.StopStep);
  return AtPlace("pattern " + std::to_string(pattern), error);
}

std::string BassBarError(const char* bar) {
  if (!bar) return "is missing";
  const std::vector<std::string> steps = Words(bar);
  if (steps.size() != StepsPerBar)
    return "has " + std::to_string(steps.size()) + " steps, not " + std::to_string(StepsPerBar);
  for (size_t s = 0; s < steps.size(); ++s)
    if (steps[s].size() != 1 || !std::strchr("RO5-.", steps[s][0]))
      return "step " + std::to_string(s) + " \"" + steps[s] + "\" is none of \"RO5-.\"";
  return "";
}

std::vector<TNote> BuildScore() {
  StopOnScoreError(ScoreError());
  TScoreWriter w{{}, 1};
  for (int p = 0; p < PatternCount; ++p) {
    const TPatternPlan& plan = Arrangement[p];
    const std::vector<std::string> names = Words(plan.Chords);
    for (int bar = 0; bar < BarsPerPattern; ++bar) {
      const TChord& chord = FindChord(names[static_cast<size_t>(bar)]);
      const int64_t first = GlobalStep(p, bar, 0);
      WriteGroove(w, plan.Drums[bar], first);
      WriteFill(w, plan.Fill[bar], first);
      WriteBass(w, plan.Bass[bar], chord, first);
      WriteArp(w, plan.Arp[bar], chord, first);
      WriteHits(w, plan.Hits[bar], chord, bar, first);
      WriteFx(w, plan.Fx[bar], first);
    }
    const int64_t first = GlobalStep(p, 0, 0);
    WriteLead(w, plan, first);
    WritePluck(w, plan, first);
    if (plan.Bells) WriteMelody(w, plan.Bells, first, {TPart::Bell, 0.6f, 0.8f, 0, 0, 0});
  }
  WritePad(w);
  WriteLongBass(w);
  for (int p = 0; p < PatternCount; ++p)
    if (Arrangement[p].StopStep < StepsPerPattern)
      ApplyStop(w.Notes, GlobalStep(p, 0, Arrangement[p].StopStep), GlobalStep(p + 1, 0, 0));
  return w.Notes;
}
