/*
 * Turns one key press into a changed copy of the controls and an action for the caller to carry
 * out. Escape and E work in either mode; other keys have an effect only while edit mode is on.
 */
#include "Keys.h"

namespace {

// The keys that act only in edit mode.
TKeyAction HandleEditKey(TControls& c, TKey key) {
  // Bound for every key, even those that leave the entry alone, so SelectedParam must already be a
  // valid index.
  int32_t& entry = c.TuningParams[c.SelectedParam];
  switch (key) {
    case TKey::R: c.EffectsEnabled = !c.EffectsEnabled; break;
    case TKey::I: c.InfoOverlay = !c.InfoOverlay; break;
    case TKey::F: c.ParamOverlay = !c.ParamOverlay; break;
    case TKey::Down: c.SelectedParam = (c.SelectedParam + 1) % TuningParamCount; break;
    case TKey::Up: c.SelectedParam = c.SelectedParam > 0 ? c.SelectedParam - 1 : TuningParamCount - 1; break;
    // Entries stay within 0 to 100 and wrap: Right at 100 gives 101 % 101 = 0, Left at 0 gives
    // 100.
    case TKey::Right: entry = (entry + 1) % 101; break;
    case TKey::Left: entry = entry > 0 ? entry - 1 : 100; break;
    case TKey::Digit0: entry = 0; break;
    case TKey::Space: return TKeyAction::ToggleMusicPause;
    case TKey::PageDown: return TKeyAction::SeekMusicBack;
    case TKey::PageUp: return TKeyAction::SeekMusicForward;
    default: break;
  }
  return TKeyAction::None;
}

}  // namespace

TKeyResult HandleKey(const TControls& controls, TKey key) {
  TKeyResult result{controls, TKeyAction::None};
  if (key == TKey::Escape) {
    result.Action = TKeyAction::Quit;
  } else if (key == TKey::E) {
    // Tested before the edit-mode lock: the press that turns edit mode on does
    // nothing else.
    result.Controls.EditMode = !controls.EditMode;
  } else if (result.Controls.EditMode) {
    result.Action = HandleEditKey(result.Controls, key);
  }
  return result;
}
