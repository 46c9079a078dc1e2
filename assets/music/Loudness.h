// A loudness meter after EBU R 128 / ITU-R BS.1770 for 44.1 kHz stereo:
// K-weighting, 400 ms blocks overlapping by 75 %, the absolute gate at
// -70 LUFS and the relative gate 10 LU below; and the true peak from 4x
// oversampling.
#pragma once

#include <vector>

struct TLoudnessReport {
  double IntegratedLufs;  // -inf shown as -200 when everything is gated away
  double TruePeakDb;      // dBTP
  double SamplePeakDb;    // dBFS
};

double IntegratedLoudness(const std::vector<float>& left, const std::vector<float>& right);
// Loudness of the frames [first, end) without gating, in LUFS.
double UngatedLoudness(const std::vector<float>& left, const std::vector<float>& right, long first, long end);
// Loudness of a window of `quarters` 100 ms blocks sliding in 100 ms steps
// over [first, end), in LUFS: 4 blocks is the momentary loudness, 30 the
// short-term loudness. The first value is the window starting at first.
std::vector<double> SlidingLoudness(const std::vector<float>& left, const std::vector<float>& right, long first,
                                    long end, int quarters);
// Loudness range after EBU Tech 3342, in LU: the spread from the 10th to the
// 95th percentile of the short-term loudness, after an absolute gate at
// -70 LUFS and a relative gate 20 LU under the mean of what passed it.
double LoudnessRange(const std::vector<float>& left, const std::vector<float>& right);
double TruePeak(const std::vector<float>& left, const std::vector<float>& right);  // dBTP
double SamplePeak(const std::vector<float>& left, const std::vector<float>& right);  // dBFS
TLoudnessReport MeasureLoudness(const std::vector<float>& left, const std::vector<float>& right);
