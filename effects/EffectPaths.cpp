/*
 * Picks the effect banks' loops by one processor query.
 */
#include "EffectPaths.h"

#include "../core/CpuFeatures.h"

// Initialisers of other files' globals may still read false.
bool EffectsUseAvx2 = ProcessorHasAvx2();
