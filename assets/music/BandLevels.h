// Spectra of a stretch of the mix, for the report's measures of colour:
// third-octave band levels and the share of the energy above a frequency.
// Both come from the power spectrum of both channels averaged over
// Hann-windowed frames of SpectrumFrames samples, half overlapping.
#pragma once

#include <array>
#include <vector>

constexpr int SpectrumFrames = 16384;  // 2.7 Hz per bin at 44.1 kHz

// The power of each bin from 0 Hz to half the sample rate.
std::vector<double> PowerSpectrum(const std::vector<float>& left, const std::vector<float>& right, long first,
                                  long end);

// Third-octave bands centred on 1000·2^(k/3) Hz, from 25 Hz to 16 kHz.
constexpr int ThirdOctaveBands = 29;
using TBandLevels = std::array<double, ThirdOctaveBands>;
double ThirdOctaveCentreHz(int band);
// The level of each band in dB (relative to a full-scale sine), with a floor
// at -120 dB so that silent bands compare as equals.
TBandLevels ThirdOctaveLevels(const std::vector<double>& power);
// How much the colour changes between two stretches: the mean absolute
// difference of their band levels, in dB.
double MeanLevelDifference(const TBandLevels& a, const TBandLevels& b);

// The energy above lowHz relative to all of it, in dB.
double ShareAboveDb(const std::vector<double>& power, double lowHz);
