// The key table as a pure function of (controls, key code).
#include <gtest/gtest.h>

#include <vector>

#include "driver/Keys.h"

namespace {

TControls DefaultControls() {
  TControls c;
  SetDefaultTuningParams(c);
  return c;
}

TControls Press(TControls c, std::initializer_list<int32_t> keys, TKeyAction* last = nullptr) {
  for (int32_t key : keys) {
    const TKeyResult r = HandleKey(c, key);
    c = r.Controls;
    if (last) *last = r.Action;
  }
  return c;
}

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
  for (int32_t key : {KeyCode::R, KeyCode::I, KeyCode::F, KeyCode::Up, KeyCode::Down, KeyCode::Left,
                      KeyCode::Right, KeyCode::Digit0, KeyCode::Space, KeyCode::PageUp, KeyCode::PageDown}) {
    SCOPED_TRACE(key);
    const TKeyResult r = HandleKey(start, key);
    EXPECT_TRUE(SameControls(r.Controls, start));
    EXPECT_EQ(r.Action, TKeyAction::None);
  }
}

TEST(Keys, UnknownKeysDoNothingInEditMode) {
  const TControls edit = Press(DefaultControls(), {KeyCode::E});
  // Keypad 0 (2^30 + 98), the letter a, F1, the digit 1.
  for (int32_t key : {1073741922, 97, 1073741882, 49}) {
    const TKeyResult r = HandleKey(edit, key);
    EXPECT_TRUE(SameControls(r.Controls, edit)) << key;
    EXPECT_EQ(r.Action, TKeyAction::None);
  }
}

TEST(Keys, SwitchesToggleOnlyInEditModeAndSurviveLeavingIt) {
  TControls c = Press(DefaultControls(), {KeyCode::E});
  EXPECT_TRUE(c.EditMode);
  EXPECT_FALSE(c.ParamOverlay) << "the press that turns edit mode on does nothing else";
  c = Press(c, {KeyCode::F});
  EXPECT_TRUE(c.ParamOverlay);
  c = Press(c, {KeyCode::E});
  EXPECT_FALSE(c.EditMode);
  EXPECT_TRUE(c.ParamOverlay) << "leaving edit mode keeps the overlay";
  c = Press(c, {KeyCode::F});
  EXPECT_TRUE(c.ParamOverlay) << "f is locked again";
  c = Press(c, {KeyCode::E, KeyCode::R, KeyCode::I});
  EXPECT_FALSE(c.EffectsEnabled);
  EXPECT_TRUE(c.InfoOverlay);
}

TEST(Keys, ArrowsWrapAround) {
  struct TCase {
    int32_t Selected, Entry, Key, WantSelected, WantEntry;
  };
  const TCase cases[] = {
      {0, 99, KeyCode::Right, 0, 100}, {0, 100, KeyCode::Right, 0, 0}, {0, 0, KeyCode::Right, 0, 1},
      {0, 0, KeyCode::Left, 0, 100},   {0, 57, KeyCode::Left, 0, 56},  {0, 57, KeyCode::Digit0, 0, 0},
      {0, 5, KeyCode::Up, 12, 5},       {12, 5, KeyCode::Down, 0, 5},   {3, 5, KeyCode::Down, 4, 5},
  };
  for (const TCase& t : cases) {
    TControls c = Press(DefaultControls(), {KeyCode::E});
    c.SelectedParam = t.Selected;
    c.TuningParams[t.Selected] = t.Entry;
    c = Press(c, {t.Key});
    EXPECT_EQ(c.SelectedParam, t.WantSelected);
    EXPECT_EQ(c.TuningParams[t.Selected], t.WantEntry);
  }
}

TEST(Keys, RightArrowHeldOn99CountsOnThroughZero) {
  TControls c = Press(DefaultControls(), {KeyCode::E});
  c.TuningParams[0] = 99;
  std::vector<int32_t> seen;
  for (int i = 0; i < 3; ++i) {
    c = Press(c, {KeyCode::Right});
    seen.push_back(c.TuningParams[0]);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{100, 0, 1}));
}

TEST(Keys, MusicKeysAskForTheirActionInEditMode) {
  const TControls edit = Press(DefaultControls(), {KeyCode::E});
  EXPECT_EQ(HandleKey(edit, KeyCode::Space).Action, TKeyAction::ToggleMusicPause);
  EXPECT_EQ(HandleKey(edit, KeyCode::PageDown).Action, TKeyAction::SeekMusicBack);
  EXPECT_EQ(HandleKey(edit, KeyCode::PageUp).Action, TKeyAction::SeekMusicForward);
}

TEST(Keys, EscapeQuitsInAndOutOfEditMode) {
  const TControls normal = DefaultControls();
  EXPECT_EQ(HandleKey(normal, KeyCode::Escape).Action, TKeyAction::Quit);
  EXPECT_EQ(HandleKey(Press(normal, {KeyCode::E}), KeyCode::Escape).Action, TKeyAction::Quit);
}

}  // namespace
