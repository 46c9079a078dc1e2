// The developer controls: edit mode, the effect and overlay switches and the
// thirteen tuning parameters of the effect banks. Changed by the key table,
// read by the effect banks and the overlays.
#pragma once

#include <cstdint>

constexpr int TuningParamCount = 13;

struct TControls {
  bool EditMode = false;
  bool EffectsEnabled = true;
  bool InfoOverlay = false;
  bool ParamOverlay = false;
  int32_t SelectedParam = 0;  // 0..12
  int32_t TuningParams[TuningParamCount] = {};  // each 0..100
};

extern TControls Controls;

// The defaults 100, 100, 100, 0, 10, 45, 55, 70, 8, 10, 50, 4, 1.
void SetDefaultTuningParams(TControls& controls);
