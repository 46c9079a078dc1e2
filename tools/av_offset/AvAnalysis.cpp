/*
 * Combines two mappings to find which song time was heard at a moment: FitPlayTimes ties recorded
 * frames to clock time, and MatchSong ties them to song frames by normalized correlation.
 * HeardSongMs chains them, from clock time to recorded frame to song time, and ComputeOffsets
 * subtracts the result from the times found by FindPictureChanges. The other functions check the
 * timing against a reference log or block arrivals, or summarize the values. No state is shared
 * between calls, but Percentile needs sorted input and HeardSongMs needs matches in frame order.
 */
#include "AvAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>

#include "assets/music/Fft.h"

namespace {

using TComplex = std::complex<double>;

constexpr int32_t FftBlock = 65536;
constexpr int32_t WholeSongAfterMisses = 3;
constexpr double MedianErrorFactor = 1.2533;  // sqrt(pi / 2)
constexpr double RobustSigma = 1.4826;        // sd of a normal distribution per median absolute deviation
constexpr double IqrPerSigma = 1.349;         // interquartile range of a normal distribution per sd

double PollMiddleUs(const TPicturePoll& poll) { return 0.5 * static_cast<double>(poll.BeforeUs + poll.AfterUs); }

// Summed in double to keep precision over long windows. Dividing a dot product by the root of two
// such energies makes the score independent of loudness.
double Energy(const float* x, int32_t size) {
  double sum = 0.0;
  for (int32_t i = 0; i < size; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum;
}

double Dot(const float* x, const float* y, int32_t size) {
  double sum = 0.0;
  for (int32_t i = 0; i < size; ++i) sum += static_cast<double>(x[i]) * y[i];
  return sum;
}

// Keeps the better of two scores (the earlier lag on a tie).
void KeepBest(TLagScore& best, int64_t lag, double correlation) {
  if (correlation > best.Correlation) best = {lag, correlation};
}

// The valid window starts of the song within [lo, hi]; false when none.
bool ClampLags(int64_t& lo, int64_t& hi, int32_t size, const std::vector<float>& song) {
  lo = std::max<int64_t>(lo, 0);
  // The last valid start leaves a whole window inside the song. A song shorter than the window
  // makes hi negative, so the caller gets false and reads nothing.
  hi = std::min<int64_t>(hi, static_cast<int64_t>(song.size()) - size);
  return size > 0 && lo <= hi;
}

// Scores of one FFT block: song positions start .. start + count - 1.
void ScoreFftBlock(const std::vector<TComplex>& windowSpectrum, double windowEnergy, int32_t size,
                   const std::vector<float>& song, int64_t start, int64_t count, TLagScore& best) {
  const size_t n = windowSpectrum.size();
  std::vector<TComplex> block(n);
  // The energy of the window at k is prefix[k + size] - prefix[k], which spares a sum over the
  // window for each position.
  std::vector<double> prefix(n + 1, 0.0);  // running energy of the block
  for (size_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(start) + i;
    // A block may reach past the song's end; zeros fill the rest.
    const double v = at < song.size() ? song[at] : 0.0;
    block[i] = v;
    prefix[i + 1] = prefix[i] + v * v;
  }
  Fft(block, false);
  // The conjugate makes the product a correlation rather than a convolution, so block[k] becomes
  // the dot product of the window with the song from start + k.
  for (size_t i = 0; i < n; ++i) block[i] *= std::conj(windowSpectrum[i]);
  Fft(block, true);
  for (int64_t k = 0; k < count; ++k) {
    const double energy = prefix[k + size] - prefix[k];
    if (energy <= 0.0) continue;
    // The division by n counts on Fft leaving the inverse transform unscaled.
    KeepBest(best, start + k, block[k].real() / n / std::sqrt(windowEnergy * energy));
  }
}

// The search for one window: near the last shift first, then further out;
// the whole song only while the shift is unknown or after windows in a row
// were not found (one window alone may straddle a gap in the sound).
bool FindWindow(const float* window, int32_t size, const std::vector<float>& song, int64_t start, bool known,
                int64_t shift, int32_t misses, const TMatchOptions& options, TLagScore& found) {
  const int64_t expected = start + shift;
  if (known) {
    // With the default range of 32 this tries 65 starts, which is cheap enough to do directly
    // while the shift holds steady.
    found = BestLagDirect(window, size, song, expected - options.LocalRange, expected + options.LocalRange);
    if (found.Correlation >= options.MinCorrelation) return true;
    found = BestLagFft(window, size, song, expected - options.NearRange, expected + options.NearRange);
    if (found.Correlation >= options.MinCorrelation) return true;
    // misses counts the failed windows before this one, so the fourth failure in a row is the
    // first to search the whole song.
    if (misses < WholeSongAfterMisses) return false;
  }
  found = BestLagFft(window, size, song, 0, static_cast<int64_t>(song.size()));
  return found.Correlation >= options.MinCorrelation;
}

// The median of the slopes between stamp i and stamp i + n / 2.
double MedianPairSlope(const std::vector<TSoundStamp>& stamps, double fallback) {
  const size_t half = stamps.size() / 2;
  std::vector<double> slopes;
  // Pairing across half the list gives each slope a long baseline, so one stamp's error is spread
  // over many frames. Ten stamps give five pairs, 0-5 to 4-9; a single stamp gives none and the
  // fallback is used.
  for (size_t i = 0; i + half < stamps.size() && half > 0; ++i) {
    const double frames = static_cast<double>(stamps[i + half].Frame - stamps[i].Frame);
    if (frames > 0) slopes.push_back((stamps[i + half].PlayedUs - stamps[i].PlayedUs) / frames);
  }
  if (slopes.empty()) return fallback;
  std::sort(slopes.begin(), slopes.end());
  return Percentile(slopes, 50.0);
}

// Least squares over the kept stamps, about the first stamp to keep precision.
void FitLeastSquares(const std::vector<TSoundStamp>& stamps, const std::vector<bool>& kept, TPlayTimeLine& line) {
  const double f0 = static_cast<double>(stamps.front().Frame);
  const double t0 = static_cast<double>(stamps.front().PlayedUs);
  double n = 0, sf = 0, st = 0, sff = 0, sft = 0;
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (!kept[i]) continue;
    const double f = stamps[i].Frame - f0, t = stamps[i].PlayedUs - t0;
    n += 1;
    sf += f;
    st += t;
    sff += f * f;
    sft += f * t;
  }
  if (n == 0) return;
  // Zero when the kept stamps share one frame; the slope the caller has already set then stays.
  const double denominator = n * sff - sf * sf;
  if (denominator > 0) line.UsPerFrame = (n * sft - sf * st) / denominator;
  // The sums are relative to f0 and t0, so the last term carries the intercept back to frame 0.
  line.InterceptUs = t0 + (st - line.UsPerFrame * sf) / n - line.UsPerFrame * f0;
}

// Needs matches sorted by CentreFrame and a caller that has ruled out an empty list, for which it
// also returns 0. A tie goes to the earlier match: with centres 1024 and 2048, frame 1536 gives
// index 0.
int64_t NearestMatch(const std::vector<TSongMatch>& matches, double frame) {
  const auto after = std::lower_bound(matches.begin(), matches.end(), frame,
                                      [](const TSongMatch& m, double f) { return m.CentreFrame < f; });
  if (after == matches.begin()) return 0;
  if (after == matches.end()) return static_cast<int64_t>(matches.size()) - 1;
  const auto before = after - 1;
  return (frame - before->CentreFrame <= after->CentreFrame - frame ? before : after) - matches.begin();
}

}  // namespace

std::vector<TPictureChange> FindPictureChanges(const std::vector<TPicturePoll>& polls) {
  std::vector<TPictureChange> changes;
  // Points into polls, so the loop has to iterate by reference.
  const TPicturePoll* last = nullptr;  // the last look that read a time
  for (const TPicturePoll& poll : polls) {
    if (poll.ShownMs < 0) continue;
    if (last && poll.ShownMs != last->ShownMs) {
      // Looks centred at 1000 and 3000 us that read 40 and 50 give a change at 2000 us, 2000 us
      // wide, to 50. The first reading is no change, as nothing precedes it.
      const double a = PollMiddleUs(*last);
      const double b = PollMiddleUs(poll);
      changes.push_back({0.5 * (a + b), b - a, static_cast<double>(poll.ShownMs)});
    }
    last = &poll;
  }
  return changes;
}

TPlayTimeLine FitPlayTimes(const std::vector<TSoundStamp>& stamps, int32_t rate) {
  TPlayTimeLine line;
  const double nominal = 1e6 / rate;
  line.UsPerFrame = nominal;
  line.Stamps = static_cast<int64_t>(stamps.size());
  if (stamps.empty()) return line;
  // A first line that late stamps cannot pull: the median slope between
  // stamps half the recording apart, then the median intercept.
  const double slope0 = MedianPairSlope(stamps, nominal);
  std::vector<double> intercepts;
  for (const TSoundStamp& s : stamps) intercepts.push_back(s.PlayedUs - s.Frame * slope0);
  // A sorted copy, because intercepts must stay in stamp order to line up with kept below.
  std::vector<double> sorted = intercepts;
  std::sort(sorted.begin(), sorted.end());
  const double median = Percentile(sorted, 50.0);
  std::vector<double> deviations;
  for (double v : intercepts) deviations.push_back(std::abs(v - median));
  std::sort(deviations.begin(), deviations.end());
  // A median deviation of 20 us gives a limit of about 119 us. The floor matters when the stamps
  // agree closely: with a median deviation of 0, the slightest difference would otherwise be an
  // outlier.
  const double limit = std::max(4.0 * RobustSigma * Percentile(deviations, 50.0), MinOutlierUs);
  std::vector<bool> kept(stamps.size());
  for (size_t i = 0; i < stamps.size(); ++i) {
    kept[i] = std::abs(intercepts[i] - median) <= limit;
    line.Outliers += !kept[i];
  }
  FitLeastSquares(stamps, kept, line);
  // Positive when a frame takes longer than nominal: 20.002 us against 20 us is 100 ppm.
  line.RateErrorPpm = (line.UsPerFrame / nominal - 1.0) * 1e6;
  // Taken over all stamps, outliers included, so the maximum shows how far off the worst one was.
  std::vector<double> residuals;
  for (const TSoundStamp& s : stamps)
    residuals.push_back(std::abs(s.PlayedUs - (line.InterceptUs + s.Frame * line.UsPerFrame)));
  std::sort(residuals.begin(), residuals.end());
  line.MedianAbsResidualUs = Percentile(residuals, 50.0);
  line.MaxAbsResidualUs = residuals.back();
  return line;
}

TLagScore BestLagDirect(const float* window, int32_t size, const std::vector<float>& song, int64_t lo, int64_t hi) {
  // The default correlation of -2 is below any real score, so the first scored lag replaces it. It
  // is also what a silent window returns.
  TLagScore best;
  if (!ClampLags(lo, hi, size, song)) return best;
  const double windowEnergy = Energy(window, size);
  if (windowEnergy <= 0.0) return best;
  for (int64_t lag = lo; lag <= hi; ++lag) {
    const double energy = Energy(song.data() + lag, size);
    if (energy > 0.0) KeepBest(best, lag, Dot(window, song.data() + lag, size) / std::sqrt(windowEnergy * energy));
  }
  return best;
}

TLagScore BestLagFft(const float* window, int32_t size, const std::vector<float>& song, int64_t lo, int64_t hi) {
  TLagScore best;
  if (!ClampLags(lo, hi, size, song)) return best;
  const double windowEnergy = Energy(window, size);
  if (windowEnergy <= 0.0) return best;
  // Doubling keeps the size a power of two, and room for two windows leaves more than one window's
  // length of starts per block.
  size_t n = FftBlock;
  while (n < 2 * static_cast<size_t>(size)) n <<= 1;
  std::vector<TComplex> spectrum(n);
  for (int32_t i = 0; i < size; ++i) spectrum[i] = window[i];
  Fft(spectrum, false);
  // Later starts would wrap round to the front of the block. A window of 2048 in a block of 65536
  // leaves 63489 usable starts.
  const int64_t perBlock = static_cast<int64_t>(n) - size + 1;
  // Consecutive blocks overlap by size - 1 frames, so no start is lost at a seam.
  for (int64_t start = lo; start <= hi; start += perBlock)
    ScoreFftBlock(spectrum, windowEnergy, size, song, start, std::min(perBlock, hi - start + 1), best);
  return best;
}

TSongMatches MatchSong(const std::vector<float>& recorded, const std::vector<float>& song,
                       const TMatchOptions& options) {
  TSongMatches result;
  bool known = false;
  int64_t shift = 0;
  int32_t misses = 0;
  const int64_t size = options.Window;
  // Hop must be positive for the loop to advance. A remainder shorter than a window is not
  // searched.
  for (int64_t start = 0; start + size <= static_cast<int64_t>(recorded.size()); start += options.Hop) {
    const float* window = recorded.data() + start;
    // Quiet windows leave misses and shift as they are, so silence neither counts towards giving
    // up nor loses the position.
    if (std::sqrt(Energy(window, options.Window) / size) < options.MinRms) continue;
    ++result.Windows;
    TLagScore found;
    if (!FindWindow(window, options.Window, song, start, known, shift, misses, options, found)) {
      result.GaveUp = ++misses >= options.MaxMissesInRow;
      // Matches found before giving up are still returned.
      if (result.GaveUp) return result;
      continue;
    }
    misses = 0;
    if (known && found.Lag - start != shift) ++result.ShiftChanges;
    known = true;
    shift = found.Lag - start;
    // start only grows, which keeps Matches in the order NearestMatch relies on. A window at
    // recorded frame 10240 found at song frame 3072 has shift -7168.
    result.Matches.push_back({start + size / 2, shift, found.Correlation});
  }
  return result;
}

bool HeardSongMs(const TSongMatches& matches, const TPlayTimeLine& line, int32_t rate, double timeUs,
                 int64_t maxGapFrames, double& songMs) {
  if (matches.Matches.empty() || line.UsPerFrame <= 0.0) return false;
  // Inverts the play-time line. With an intercept of 1000000 us, 20 us per frame and a rate of
  // 50000, time 1200000 is frame 10000; a shift of -5000 then gives 100 ms.
  const double frame = (timeUs - line.InterceptUs) / line.UsPerFrame;
  const TSongMatch& match = matches.Matches[NearestMatch(matches.Matches, frame)];
  if (std::abs(frame - match.CentreFrame) > maxGapFrames) return false;
  songMs = (frame + match.Shift) * 1000.0 / rate;
  return true;
}

TOffsets ComputeOffsets(const std::vector<TPictureChange>& changes, const TSongMatches& matches,
                        const TPlayTimeLine& line, int32_t rate, const TOffsetOptions& options) {
  TOffsets offsets;
  double heard = 0.0;
  for (const TPictureChange& change : changes) {
    if (change.WidthUs > options.MaxChangeWidthUs) {
      ++offsets.Blurred;
    } else if (HeardSongMs(matches, line, rate, change.TimeUs, options.MaxGapFrames, heard)) {
      offsets.AtChange.push_back(change.ShownMs - heard);
    } else {
      // Counts changes only; a moment without a heard time in the loop below is just left out of
      // OverTime.
      ++offsets.Unmatched;
    }
  }
  if (changes.empty()) return offsets;
  size_t shown = 0;
  // Both t and the changes ascend, so shown only moves forward. The end is exclusive: changes at 0
  // and 20000 us give 20 samples, and a single change gives none.
  for (double t = changes.front().TimeUs; t < changes.back().TimeUs; t += 1000.0) {
    while (shown + 1 < changes.size() && changes[shown + 1].TimeUs <= t) ++shown;
    if (HeardSongMs(matches, line, rate, t, options.MaxGapFrames, heard))
      offsets.OverTime.push_back(changes[shown].ShownMs - heard);
  }
  return offsets;
}

std::vector<TPictureChange> ApplyReferenceLog(const std::vector<TPictureChange>& changes,
                                              const std::vector<TReferenceDraw>& draws, int64_t& unknown) {
  std::map<int64_t, double> audible;
  // If a target was drawn twice, the later entry wins.
  for (const TReferenceDraw& d : draws) audible[d.TargetMs] = 0.5 * (d.AudibleBeforeMs + d.AudibleAfterMs);
  std::vector<TPictureChange> result;
  unknown = 0;
  for (TPictureChange change : changes) {
    const auto found = audible.find(std::llround(change.ShownMs));
    if (found == audible.end()) {
      ++unknown;
      continue;
    }
    // This replaces the printed time that PictureDelays looks up, so that function needs the
    // changes from before this step.
    change.ShownMs = found->second;
    result.push_back(change);
  }
  return result;
}

std::vector<double> PictureDelays(const std::vector<TPictureChange>& changes,
                                  const std::vector<TReferenceDraw>& draws) {
  std::map<int64_t, double> drawn;
  for (const TReferenceDraw& d : draws) drawn[d.TargetMs] = 0.5 * static_cast<double>(d.DrawnBeforeUs + d.DrawnAfterUs);
  std::vector<double> delays;
  for (const TPictureChange& change : changes) {
    const auto found = drawn.find(std::llround(change.ShownMs));
    // A picture drawn between 1000 and 3000 us and located at 7000 us is 5 ms late. Changes
    // missing from the log are skipped, so there may be fewer delays than changes.
    if (found != drawn.end()) delays.push_back((change.TimeUs - found->second) / 1000.0);
  }
  return delays;
}

std::vector<double> ArrivalLeads(const std::vector<TSoundStamp>& arrivals, const TPlayTimeLine& line,
                                 double pauseUs) {
  std::vector<double> leads;
  // Starts at 1 because the first arrival has no earlier one to measure a pause from. PlayedUs
  // holds the time of receipt here, not of play.
  for (size_t i = 1; i < arrivals.size(); ++i) {
    if (arrivals[i].PlayedUs - arrivals[i - 1].PlayedUs <= pauseUs) continue;
    const double playedUs = line.InterceptUs + arrivals[i].Frame * line.UsPerFrame;
    leads.push_back((arrivals[i].PlayedUs - playedUs) / 1000.0);
  }
  return leads;
}

bool LocalPlayTimeUs(const std::vector<TSoundStamp>& stamps, double usPerFrame, int64_t frame, int64_t rangeFrames,
                     double& playedUs) {
  std::vector<double> intercepts;
  for (const TSoundStamp& s : stamps)
    if (std::abs(s.Frame - frame) <= rangeFrames) intercepts.push_back(s.PlayedUs - s.Frame * usPerFrame);
  if (intercepts.empty()) return false;
  std::sort(intercepts.begin(), intercepts.end());
  // Each nearby stamp was carried along the slope to frame 0 to make them comparable; this carries
  // their median back to the wanted frame.
  playedUs = Percentile(intercepts, 50.0) + frame * usPerFrame;
  return true;
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  // For 10, 20, 30, 40 and p = 50, at is 1.5 and the result 25. At p = 100 the index above is
  // capped to the last element.
  const double at = p / 100.0 * static_cast<double>(sorted.size() - 1);
  const size_t below = static_cast<size_t>(std::floor(at));
  const size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (at - below) * (sorted[above] - sorted[below]);
}

// Takes a copy because it sorts. Empty input returns all zeros before any division by the count.
TSpread Summarize(std::vector<double> values) {
  TSpread s;
  s.Count = static_cast<int64_t>(values.size());
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.Median = Percentile(values, 50.0);
  s.P05 = Percentile(values, 5.0);
  s.P25 = Percentile(values, 25.0);
  s.P75 = Percentile(values, 75.0);
  s.P95 = Percentile(values, 95.0);
  double sum = 0.0;
  for (double v : values) sum += v;
  s.Mean = sum / s.Count;
  double squares = 0.0;
  for (double v : values) squares += (v - s.Mean) * (v - s.Mean);
  s.StdDev = s.Count > 1 ? std::sqrt(squares / (s.Count - 1)) : 0.0;
  // With 100 values and quartiles 2.698 apart, sigma is 2 and the error about 0.25.
  s.MedianError = MedianErrorFactor * (s.P75 - s.P25) / IqrPerSigma / std::sqrt(static_cast<double>(s.Count));
  return s;
}
