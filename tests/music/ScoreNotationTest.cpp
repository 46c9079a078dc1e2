// Typos in the score's notation: each is caught before it is read past its
// end or as something else, with a message that names the place and the
// text found; a typo stops the music's build.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assets/music/Score.h"
#include "assets/music/ScoreWriter.h"

namespace {

// The numbers follow 12·(octave + 1) + semitone: G0 is 12 + 7 = 19, E9 is 120 + 4 = 124. An
// accidental shifts the pitch but leaves the written octave alone, so Cb4 is 60 - 1 = 59, below
// C4, and B#3 is 59 + 1 = 60, the same key as C4.
TEST(NoteNames, ReadLetterAccidentalAndOctave) {
  const struct {
    const char* Name;
    int Midi;
  } cases[] = {{"C4", 60}, {"A4", 69}, {"C#5", 73}, {"Bb3", 58}, {"Cb4", 59}, {"B#3", 60}, {"G0", 19}, {"E9", 124}};
  for (const auto& c : cases) EXPECT_EQ(ParseNoteName(c.Name), c.Midi) << c.Name;
}

// -1 can stand for a rejected name because no valid one comes near it: the lowest, Cb0, is 11. The
// name has to match to its last character, so a second octave digit or a trailing space fails as
// well as a lower-case letter, a doubled accidental or a missing octave.
TEST(NoteNames, RejectEverythingElse) {
  const char* const typos[] = {"",    "H4",  "a4",  "E",   "#4",  "A#", "Ab", "E#b5", "Ebb5",
                               "Ex5", "A44", "A4 ", "A4-", "C-1", "-",  ".",  "4A"};
  for (const char* typo : typos) EXPECT_EQ(ParseNoteName(typo), -1) << '"' << typo << '"';
}

// Four bars of a melody, joined by the bar lines.
std::string Melody(const std::string& bar0, const std::string& bar1, const std::string& bar2, const std::string& bar3) {
  // The bars are joined unchecked, so a case can put a faulty bar at a chosen place.
  return bar0 + "|" + bar1 + "|" + bar2 + "|" + bar3;
}

// Sixteen steps set apart by spaces: a note name starts a note, "-" holds it and "." rests. The
// trailing spaces are deliberate padding before the bar line and must not count as a step.
const std::string Bar = "E5 -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .  .  ";
// Built from Bar, so it has to be defined after it. ValidPlan hands out a pointer into this
// string, which therefore must live as long as the program and stay unmodified.
const std::string ValidMelody = Melody(Bar, Bar, Bar, Bar);

// Bars and steps are counted from 0, so "bar 3 step 5" is the sixth step of the last bar. The bar
// count is judged first: a closing "|" adds an empty fifth bar, and the error is the count, not a
// bar with 0 steps. A hold needs a sounding note before it; a bar line does not end that note, but
// a rest does.
TEST(MelodyNotation, NamesTheBarStepAndTextOfATypo) {
  const std::string NoteForm = "is not a note name (a letter A-G, # or b, an octave 0-9)";
  const struct {
    std::string Melody;
    std::string Error;
  } cases[] = {
      {ValidMelody, ""},
      // A note held across the bar line.
      {Melody(Bar, "E5 -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .  C5", "-  -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .  .",
              Bar),
       ""},
      {Bar + "|" + Bar + "|" + Bar, "has 3 bars, not 4"},
      {ValidMelody + "|", "has 5 bars, not 4"},
      {Melody(Bar, "E5 -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .", Bar, Bar),
       "bar 1 \"E5 -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .\" has 15 steps, not 16"},
      {Melody(Bar, Bar, Bar + " .", Bar),
       "bar 2 \"E5 -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .  .   .\" has 17 steps, not 16"},
      {Melody(Bar, "E5 -  -  H5 -  C5 -  -  A4 -  -  -  .  .  .  .", Bar, Bar), "bar 1 step 3 \"H5\" " + NoteForm},
      {Melody(Bar, Bar, Bar, "E5 -  -  D5 -  C  -  -  A4 -  -  -  .  .  .  ."), "bar 3 step 5 \"C\" " + NoteForm},
      {Melody("E#b5 - -  D5 -  C5 -  -  A4 -  -  -  .  .  .  .", Bar, Bar, Bar), "bar 0 step 0 \"E#b5\" " + NoteForm},
      {Melody(Bar, Bar, "E5 -  -  D5 -  C5 -  -  Ax4 -  -  -  .  .  .  .", Bar), "bar 2 step 8 \"Ax4\" " + NoteForm},
      {Melody("-  -  -  D5 -  C5 -  -  A4 -  -  -  .  .  .  .", Bar, Bar, Bar), "bar 0 step 0 \"-\" holds no note"},
      {Melody(Bar, Bar, Bar, "E5 -  -  D5 -  C5 -  -  A4 -  -  -  .  -  .  ."), "bar 3 step 13 \"-\" holds no note"},
  };
  for (const auto& c : cases) EXPECT_EQ(MelodyError(c.Melody.c_str()), c.Error) << c.Melody;
  // The messages have no subject because PatternError puts the pattern and lane in front of them.
  EXPECT_EQ(MelodyError(nullptr), "is missing");
}

// In this notation one character is one unit, without separators, so the string's length is the
// count and the index is the position: in "dd-z" the 'z' has index 3 and is reported as bar 3.
// Unit supplies the word for the message. Letters are case-sensitive, which is why 'O' fails where
// 'o' passes.
TEST(LetterNotation, NamesThePositionAndTextOfATypo) {
  const struct {
    const char* Text;
    int Count;
    const char* Letters;
    const char* Unit;
    std::string Error;
  } cases[] = {
      {"dd-d", 4, "d-", "bar", ""},
      {"ddd", 4, "d-", "bar", "\"ddd\" has 3 bars, not 4"},
      {"ddddd", 4, "d-", "bar", "\"ddddd\" has 5 bars, not 4"},
      {"", 1, "d-", "bar", "\"\" has 0 bars, not 1"},
      {"dd-z", 4, "d-", "bar", "bar 3 'z' is none of \"d-\""},
      {"X...x...o...x...", 16, DrumHits, "step", ""},
      {"X...x...o...x..", 16, DrumHits, "step", "\"X...x...o...x..\" has 15 steps, not 16"},
      {"X...x...O...x...", 16, DrumHits, "step", "step 8 'O' is none of \"Xxo.\""},
      {nullptr, 4, "d-", "bar", "is missing"},
  };
  // The null case has no text to print, so a placeholder labels it.
  for (const auto& c : cases)
    EXPECT_EQ(LettersError(c.Text, c.Count, c.Letters, c.Unit), c.Error) << (c.Text ? c.Text : "(none)");
}

// Steps are split at spaces and compared whole. "RO 5" shows why that matters: the two letters run
// together while the bar still has 16 steps, so the count alone would not reveal the slip.
TEST(BassBarNotation, NamesTheStepAndTextOfATypo) {
  const struct {
    const char* Bar;
    std::string Error;
  } cases[] = {
      {"R  .  O  5  -  .  R  .  .  .  R  .  .  .  R  .", ""},
      {"R  .  O  5  -  .  R  .  .  .  R  .  .  .  R", "has 15 steps, not 16"},
      {"R  .  O  5  -  .  R  .  .  .  R  .  .  .  R  .  .", "has 17 steps, not 16"},
      {"R  .  O  5  -  .  R  .  Q  .  R  .  .  .  R  .", "step 8 \"Q\" is none of \"RO5-.\""},
      {"R  .  RO 5  -  .  R  .  .  .  R  .  .  .  R  .", "step 2 \"RO\" is none of \"RO5-.\""},
      {nullptr, "is missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(BassBarError(c.Bar), c.Error) << (c.Bar ? c.Bar : "(none)");
}

// A plan without errors that the cases below spoil in one place. The text pointers refer to
// literals or to ValidMelody, so they outlast the returned copy. A null melody goes with style
// '-', and StopStep 64 is the end of the pattern, 4 bars of 16 steps.
TPatternPlan ValidPlan() {
  return {.Chords = "Am F C G",
          .Drums = "dddd",
          .Fill = "---t",
          .Fx = "c--v",
          .Bass = "mmmm",
          .Pad = "pppp",
          .Arp = "qqqq",
          .Hits = "----",
          .Lead = ValidMelody.c_str(),
          .LeadStyle = 's',
          .Pluck = nullptr,
          .PluckStyle = '-',
          .Bells = nullptr,
          .StopStep = 64};
}

TEST(ArrangementNotation, NamesThePatternLaneBarAndTextOfATypo) {
  // These two strings must outlive the loop below, since the lambdas capture them by reference and
  // store their c_str() in the plan.
  const std::string ThreeBars = Bar + "|" + Bar + "|" + Bar;
  const std::string BadNote = Melody(Bar, "E5 -  -  H5 -  C5 -  -  A4 -  -  -  .  .  .  .", Bar, Bar);
  const struct {
    // std::function lets lambdas with and without captures share one table.
    std::function<void(TPatternPlan&)> Typo;
    std::string Error;
  } cases[] = {
      {[](TPatternPlan&) {}, ""},
      {[](TPatternPlan& p) { p.StopStep = 0; }, ""},
      {[](TPatternPlan& p) { p.Chords = "Am F C"; }, "pattern 3 chords \"Am F C\" has 3 chords, not 4"},
      {[](TPatternPlan& p) { p.Chords = "Am F Hm G"; }, "pattern 3 chords bar 2 \"Hm\" is an unknown chord"},
      {[](TPatternPlan& p) { p.Chords = nullptr; }, "pattern 3 chords is missing"},
      {[](TPatternPlan& p) { p.Drums = "ddd"; }, "pattern 3 drums \"ddd\" has 3 bars, not 4"},
      {[](TPatternPlan& p) { p.Drums = "ddzd"; }, "pattern 3 drums bar 2 'z' is none of \"ijbckgrdawhmfH-\""},
      {[](TPatternPlan& p) { p.Fill = "--x-"; }, "pattern 3 fill bar 2 'x' is none of \"rft-\""},
      {[](TPatternPlan& p) { p.Fx = "c---c"; }, "pattern 3 fx \"c---c\" has 5 bars, not 4"},
      {[](TPatternPlan& p) { p.Bass = "mmxm"; }, "pattern 3 bass bar 2 'x' is none of \"domrf-\""},
      {[](TPatternPlan& p) { p.Pad = "ppqp"; }, "pattern 3 pad bar 2 'q' is none of \"dupbwBf-\""},
      {[](TPatternPlan& p) { p.Arp = "qqqz"; }, "pattern 3 arp bar 3 'z' is none of \"mqfMew-\""},
      {[](TPatternPlan& p) { p.Hits = "--S-"; }, "pattern 3 hits bar 2 'S' is none of \"srpof-\""},
      {[](TPatternPlan& p) { p.Hits = nullptr; }, "pattern 3 hits is missing"},
      {[](TPatternPlan& p) { p.LeadStyle = 'x'; }, "pattern 3 lead style 'x' is none of \"sd-\""},
      {[](TPatternPlan& p) { p.Lead = nullptr; }, "pattern 3 lead style 's' has no melody"},
      {[](TPatternPlan& p) { p.LeadStyle = '-'; }, "pattern 3 lead style '-' leaves its melody unplayed"},
      {[&](TPatternPlan& p) { p.Lead = BadNote.c_str(); },
       "pattern 3 lead bar 1 step 3 \"H5\" is not a note name (a letter A-G, # or b, an octave 0-9)"},
      {[](TPatternPlan& p) { p.PluckStyle = 'h'; }, "pattern 3 pluck style 'h' has no melody"},
      {[&](TPatternPlan& p) {
         // Melody and style change together, because '-' belongs to an absent melody; this leaves
         // the bar count as the one mistake.
         p.Pluck = ThreeBars.c_str();
         p.PluckStyle = 'c';
       },
       "pattern 3 pluck has 3 bars, not 4"},
      {[&](TPatternPlan& p) { p.Bells = ThreeBars.c_str(); }, "pattern 3 bells has 3 bars, not 4"},
      {[](TPatternPlan& p) { p.StopStep = 65; }, "pattern 3 stop 65 is not a step 0-64"},
      {[](TPatternPlan& p) { p.StopStep = -1; }, "pattern 3 stop -1 is not a step 0-64"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A fresh plan for each case keeps one typo from leaking into the next.
    TPatternPlan plan = ValidPlan();
    cases[i].Typo(plan);
    // The 3 is there to come back in the message as "pattern 3". Lambdas cannot be printed, so the
    // index identifies a failing case.
    EXPECT_EQ(PatternError(plan, 3), cases[i].Error) << "case " << i;
  }
}

TEST(ScoreTypoDeathTest, StopsTheBuildWithThePlaceOnStandardError) {
  // The threadsafe style runs the death test in a newly executed copy of the test program instead
  // of continuing in a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TPatternPlan plan = ValidPlan();
  plan.Drums = "ddzd";
  // The exit happens in a child process, so this test goes on afterwards. Both the status 1 and
  // the text on standard error must match, and the caret ties "make_music:" to the start of that
  // output.
  EXPECT_EXIT(StopOnScoreError(PatternError(plan, 12)), testing::ExitedWithCode(1),
              "^make_music: pattern 12 drums bar 2 'z' is none of");
  // A clean pattern lets the build go on: were it to exit here, the test
  // program would end with status 1.
  StopOnScoreError(PatternError(ValidPlan(), 12));
}

}  // namespace
