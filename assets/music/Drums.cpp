#include "Drums.h"

#include <cstdio>
#include <cstdlib>

#include "Timing.h"

namespace {

// One bar of each drum, a character per step: 'X' accent, 'x' normal,
// 'o' soft, '.' none. Where the open hat plays, the closed hat is silent.
struct TGroove {
  char Letter;
  float KickTone;  // 0 the soft intro kick, 1 the punchy one
  const char* Kick;
  const char* Clap;
  const char* Snare;
  const char* Hat;
  const char* OpenHat;
  const char* Ride;
  const char* Rim;
};

// clang-format off
constexpr TGroove Grooves[] = {
    //   kick tone  kick                clap                snare               closed hat          open hat            ride                rim
    // The intro: the soft kick alone, then with soft off-beat hats.
    {'i', 0, "x...x...x...x...", "................", "................", "................", "................", "................", "................"},
    {'j', 0, "x...x...x...x...", "................", "................", "..o...o...o...o.", "................", "................", "................"},
    // The build: off-beat hats, then the clap and sixteenths.
    {'b', 1, "X...X...X...X...", "................", "................", "..x...x...x...x.", "................", "................", "................"},
    {'c', 1, "X...X...X...X...", "....X.......X...", "................", "xoXoxoXoxoXoxoXo", "................", "................", "................"},
    // The kick alone: a breath before a new section, under a fill.
    {'k', 1, "X...X...X...X...", "................", "................", "................", "................", "................", "................"},
    // The logo: the full groove, open hats on the off-beats.
    {'g', 1, "X...X...X...X...", "....X.......X...", "................", "xoXoxoXoxoXoxoXo", "..x...x...x...x.", "................", "................"},
    // The ring room: the ride's eighths and rim shots on the 3-3-2 of the
    // arpeggio instead of the hats, the clap only on the fourth beat.
    {'r', 1, "X...X...X...X...", "............X...", "................", "................", "................", "X.x.X.x.X.x.X.x.", "...x..x....x..x."},
    // The theme: clap and snare together on the backbeat, hats driving.
    {'d', 1, "X...X...X...X...", "....X.......X...", "....x.......x...", "xoXoxoXoxoXoxoXo", "..x...x...x...x.", "................", "................"},
    // The answer: a snare backbeat with ghost notes under the ride.
    {'a', 1, "X...X...X...X...", "................", "....X..o....X.o.", "..o...o...o...o.", "................", "X.x.X.x.X.x.X.x.", "................"},
    // The wave sheet: no kick, a shaker and one distant clap.
    {'w', 1, "................", "............o...", "................", "o.xoo.xoo.xoo.xo", "................", "................", "................"},
    // Half time: the kick on the first and third beats, the clap on the third.
    {'h', 1, "X.......X.......", "........X.......", "................", "o.xoo.xoo.xoo.xo", "................", "................", "................"},
    // The mixed grid: hats and rim shots in the grid's 3-3-2.
    {'m', 1, "X...X...X...X...", "....X.......X...", "................", "xoxoxoxoxoxoxoxo", "................", "................", "X..x..x.X..x..x."},
    // The fountain: everything, the ride's bell on the beats above the hats.
    {'f', 1, "X...X...X...X...", "....X.......X...", "....x.......x...", "xoXoxoXoxoXoxoXo", "..x...x...x...x.", "X...X...X...X...", "................"},
    // The title card: one hit.
    {'H', 1, "X...............", "................", "................", "................", "................", "................", "................"},
};
// clang-format on

const TGroove& FindGroove(char letter) {
  for (const TGroove& g : Grooves)
    if (g.Letter == letter) return g;
  std::fprintf(stderr, "make_music: unknown groove %c\n", letter);
  std::abort();
}

// The closed hats, leaving out the steps where the open hat rings.
void WriteClosedHats(TScoreWriter& w, const TGroove& g, int64_t first) {
  for (int s = 0; s < StepsPerBar; ++s)
    if (g.Hat[s] != '.' && g.OpenHat[s] == '.')
      AddNote(w, TPart::ClosedHat, first + s, 0, 0, DrumVelocity(g.Hat[s]), 0);
}

constexpr const char* SnareFill = "........x.x.xxxX";
constexpr const char* TomFill = "........XxXxXxXx";  // down from the high tom to the floor tom

}  // namespace

std::string GrooveLetters() {
  std::string letters;
  for (const TGroove& g : Grooves) letters += g.Letter;
  return letters + '-';
}

void WriteGroove(TScoreWriter& w, char letter, int64_t first) {
  if (letter == '-') return;
  const TGroove& g = FindGroove(letter);
  WriteDrumBar(w, TPart::Kick, g.Kick, first, g.KickTone > 0.5f ? 1.0f : 0.7f, g.KickTone);
  WriteDrumBar(w, TPart::Clap, g.Clap, first, 1.0f);
  WriteDrumBar(w, TPart::Snare, g.Snare, first, 0.8f);
  WriteClosedHats(w, g, first);
  WriteDrumBar(w, TPart::OpenHat, g.OpenHat, first, 0.8f);
  // The ride's bell speaks on its accents.
  for (int s = 0; s < StepsPerBar; ++s)
    if (g.Ride[s] != '.') AddNote(w, TPart::Ride, first + s, 0, 0, DrumVelocity(g.Ride[s]), g.Ride[s] == 'X' ? 1 : 0);
  WriteDrumBar(w, TPart::Rim, g.Rim, first, 1.0f);
}

void WriteFill(TScoreWriter& w, char fill, int64_t first) {
  if (fill == 'r')
    for (int s = 0; s < StepsPerBar; ++s)
      AddNote(w, TPart::Snare, first + s, 0, 0, 0.25f + 0.75f * static_cast<float>(s) / 15, 0);
  if (fill == 'f') WriteDrumBar(w, TPart::Snare, SnareFill, first, 0.8f);
  if (fill == 't') {
    static constexpr float Toms[8] = {57, 55, 52, 50, 47, 45, 43, 40};  // A3 down to E2
    for (int s = 8; s < StepsPerBar; ++s)
      AddNote(w, TPart::Tom, first + s, 0, Toms[s - 8], DrumVelocity(TomFill[s]), 0);
  }
}

std::string DrumBarsError() {
  for (const TGroove& g : Grooves) {
    const std::string groove = std::string("groove '") + g.Letter + "' ";
    const struct {
      const char* Name;
      const char* Bar;
    } drums[] = {{"kick", g.Kick},        {"clap", g.Clap}, {"snare", g.Snare}, {"closed hat", g.Hat},
                 {"open hat", g.OpenHat}, {"ride", g.Ride}, {"rim", g.Rim}};
    for (const auto& drum : drums) {
      const std::string error = AtPlace(groove + drum.Name, LettersError(drum.Bar, StepsPerBar, DrumHits, "step"));
      if (!error.empty()) return error;
    }
  }
  const std::string error = AtPlace("snare fill", LettersError(SnareFill, StepsPerBar, DrumHits, "step"));
  return error.empty() ? AtPlace("tom fill", LettersError(TomFill, StepsPerBar, DrumHits, "step")) : error;
}
