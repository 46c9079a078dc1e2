/*
 * Holds the one shared set of developer controls and fills in tuning defaults, which a fresh
 * TControls leaves at 0.
 */
#include "Controls.h"

TControls Controls;

void SetDefaultTuningParams(TControls& controls) {
  static constexpr int32_t Defaults[TuningParamCount] = {100, 100, 100, 0, 10, 45, 55,
                                                         70,  8,   10,  50, 4,  1};
  for (int i = 0; i < TuningParamCount; ++i) controls.TuningParams[i] = Defaults[i];
}
