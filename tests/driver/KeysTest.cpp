// The key table as a pure function of (controls, key); the keys that type a
// character are that character in lower case, whatever the shift state.
#include <gtest/gtest.h>

#include <vector>

#include "driver/Keys.h"

namespace {

// Feeds key presses to HandleKey and checks the controls and the action it returns. Controls go in
// and come back as values, so each test builds its own state from DefaultControls and passes it
// along. Press chains several keys where only the final controls matter; tests of an action call
// HandleKey directly. Most cases press E first, because the editing keys are ignored until edit
// mode is on.
TControls DefaultControls() {
  TControls c;
  SetDefaultTuningParams(c);
  return c;
}

// Each key acts on the controls the previous one returned, in list order, and the actions are
// dropped. The parameter is a copy, so the caller's controls stay usable as a starting point.
TControls Press(TControls c, std::initializer_list<TKey> keys) {
  for (TKey key : keys) c = HandleKey(c, key).Controls;
  return c;
}

// A field added to TControls must be compared here too, or the tests that expect no change cannot
// notice it changing.
bool SameControls(const TControls& a, const TControls& b) {
  if (a.EditMode != b.EditMode || a.EffectsEnabled != b.EffectsEnabled || a.InfoOverlay != b.InfoOverlay ||
      a.ParamOverlay != b.ParamOverlay || a.SelectedParam != b.SelectedParam)
    return false;
  for (int i = 0; i < TuningParamCount; ++i)
    if (a.TuningParams[i] != b.TuningParams[i]) return false;
  return true;
}

TEST(Keys, DefaultsAreTheDocumentedValues) {
  const TControls c = DefaultControls();
  // If TuningParamCount grows, the entries not listed here become 0 and are compared as such; if
  // it shrinks, the list no longer compiles.
  const int32_t expected[TuningParamCount] = {100, 100, 100, 0, 10, 45, 55, 70, 8, 10, 50, 4, 1};
  for (int i = 0; i < TuningParamCount; ++i) EXPECT_EQ(c.TuningParams[i], expected[i]) << i;
  EXPECT_FALSE(c.EditMode);
  EXPECT_TRUE(c.EffectsEnabled);
  EXPECT_FALSE(c.InfoOverlay);
  EXPECT_FALSE(c.ParamOverlay);
  EXPECT_EQ(c.SelectedParam, 0);
}

TEST(Keys, EditKeysDoNothingOutsideEditMode) {
  const TControls start = DefaultControls();
  // E and Escape are absent because they act outside edit mode as well.
  for (TKey key : {TKey::R, TKey::I, TKey::F, TKey::Up, TKey::Down, TKey::Left,
                      TKey::Right, TKey::Digit0, TKey::Space, TKey::PageUp, TKey::PageDown}) {
    SCOPED_TRACE(static_cast<int32_t>(key));
    const TKeyResult r = HandleKey(start, key);
    EXPECT_TRUE(SameControls(r.Controls, start));
    EXPECT_EQ(r.Action, TKeyAction::None);
  }
}

TEST(Keys, UnknownKeysDoNothingInEditMode) {
  const TControls edit = Press(DefaultControls(), {TKey::E});
  // A key the platform does not name, the letter a, the digit 1.
  for (TKey key : {TKey::Other, KeyForCharacter('a'), KeyForCharacter('1')}) {
    const TKeyResult r = HandleKey(edit, key);
    EXPECT_TRUE(SameControls(r.Controls, edit)) << static_cast<int32_t>(key);
    EXPECT_EQ(r.Action, TKeyAction::None);
  }
}

TEST(Keys, SwitchesToggleOnlyInEditModeAndSurviveLeavingIt) {
  TControls c = Press(DefaultControls(), {TKey::E});
  EXPECT_TRUE(c.EditMode);
  EXPECT_FALSE(c.ParamOverlay) << "the press that turns edit mode on does nothing else";
  c = Press(c, {TKey::F});
  EXPECT_TRUE(c.ParamOverlay);
  c = Press(c, {TKey::E});
  EXPECT_FALSE(c.EditMode);
  EXPECT_TRUE(c.ParamOverlay) << "leaving edit mode keeps the overlay";
  c = Press(c, {TKey::F});
  EXPECT_TRUE(c.ParamOverlay) << "f is locked again";
  c = Press(c, {TKey::E, TKey::R, TKey::I});
  EXPECT_FALSE(c.EffectsEnabled);
  EXPECT_TRUE(c.InfoOverlay);
}

TEST(Keys, ArrowsWrapAround) {
  struct TCase {
    int32_t Selected, Entry;
    TKey Key;
    int32_t WantSelected, WantEntry;
  };
  // Entries run from 0 to 100 and the selection from 0 to 12, both wrapping: Right takes 100 to 0,
  // Left takes 0 to 100, Up takes parameter 0 to 12.
  const TCase cases[] = {
      {0, 99, TKey::Right, 0, 100}, {0, 100, TKey::Right, 0, 0}, {0, 0, TKey::Right, 0, 1},
      {0, 0, TKey::Left, 0, 100},   {0, 57, TKey::Left, 0, 56},  {0, 57, TKey::Digit0, 0, 0},
      {0, 5, TKey::Up, 12, 5},       {12, 5, TKey::Down, 0, 5},   {3, 5, TKey::Down, 4, 5},
  };
  for (const TCase& t : cases) {
    TControls c = Press(DefaultControls(), {TKey::E});
    // Set directly, after E, so that the one key pressed next starts from exactly this state.
    c.SelectedParam = t.Selected;
    c.TuningParams[t.Selected] = t.Entry;
    c = Press(c, {t.Key});
    EXPECT_EQ(c.SelectedParam, t.WantSelected);
    // Looks at the parameter selected before the press: Up and Down move the selection but must
    // leave that entry at 5.
    EXPECT_EQ(c.TuningParams[t.Selected], t.WantEntry);
  }
}

TEST(Keys, MusicKeysAskForTheirActionInEditMode) {
  const TControls edit = Press(DefaultControls(), {TKey::E});
  EXPECT_EQ(HandleKey(edit, TKey::Space).Action, TKeyAction::ToggleMusicPause);
  EXPECT_EQ(HandleKey(edit, TKey::PageDown).Action, TKeyAction::SeekMusicBack);
  EXPECT_EQ(HandleKey(edit, TKey::PageUp).Action, TKeyAction::SeekMusicForward);
}

TEST(Keys, TypedCharactersAreTheirKeysInLowerCase) {
  // The codes are int32_t, as 0x40000052 would not fit in a char.
  const std::pair<int32_t, TKey> cases[] = {{'e', TKey::E}, {'E', TKey::E}, {'R', TKey::R}, {'0', TKey::Digit0},
                                            {' ', TKey::Space}, {'\t', TKey::Other}, {127, TKey::Other},
                                            {0x40000052, TKey::Other}};
  for (const auto& [c, key] : cases) EXPECT_EQ(KeyForCharacter(c), key) << c;
}

TEST(Keys, EscapeQuitsInAndOutOfEditMode) {
  const TControls normal = DefaultControls();
  EXPECT_EQ(HandleKey(normal, TKey::Escape).Action, TKeyAction::Quit);
  EXPECT_EQ(HandleKey(Press(normal, {TKey::E}), TKey::Escape).Action, TKeyAction::Quit);
}

}  // namespace
