#include "Keys.h"

namespace {

// The keys that act only in edit mode.
TKeyAction HandleEditKey(TControls& c, int32_t keyCode) {
  int32_t& entry = c.TuningParams[c.SelectedParam];
  switch (keyCode) {
    case KeyCode::R: c.EffectsEnabled = !c.EffectsEnabled; break;
    case KeyCode::I: c.InfoOverlay = !c.InfoOverlay; break;
    case KeyCode::F: c.ParamOverlay = !c.ParamOverlay; break;
    case KeyCode::Down: c.SelectedParam = (c.SelectedParam + 1) % TuningParamCount; break;
    case KeyCode::Up: c.SelectedParam = c.SelectedParam > 0 ? c.SelectedParam - 1 : TuningParamCount - 1; break;
    case KeyCode::Right: entry = (entry + 1) % 101; break;
    case KeyCode::Left: entry = entry > 0 ? entry - 1 : 100; break;
    case KeyCode::Digit0: entry = 0; break;
    case KeyCode::Space: return TKeyAction::ToggleMusicPause;
    case KeyCode::PageDown: return TKeyAction::SeekMusicBack;
    case KeyCode::PageUp: return TKeyAction::SeekMusicForward;
    default: break;
  }
  return TKeyAction::None;
}

}  // namespace

TKeyResult HandleKey(const TControls& controls, int32_t keyCode) {
  TKeyResult result{controls, TKeyAction::None};
  if (keyCode == KeyCode::Escape) {
    result.Action = TKeyAction::Quit;
  } else if (keyCode == KeyCode::E) {
    // Tested before the edit-mode lock: the press that turns edit mode on does
    // nothing else.
    result.Controls.EditMode = !controls.EditMode;
  } else if (result.Controls.EditMode) {
    result.Action = HandleEditKey(result.Controls, keyCode);
  }
  return result;
}
