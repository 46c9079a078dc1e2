// The arithmetic of av_offset: from a recording of the screen and of the
// sound server, both stamped with one monotonic clock, to the offset between
// the song time the picture shows and the song time being heard.
//
// Times of day are microseconds of CLOCK_MONOTONIC; song times are
// milliseconds; sound positions are sample frames of the recording (one frame
// = one sample per channel).
#pragma once

#include <cstdint>
#include <vector>

// One look at the screen: the picture was grabbed between BeforeUs and
// AfterUs; ShownMs is the song time its overlay printed, or -1 when the
// overlay could not be read.
struct TPicturePoll {
  int64_t BeforeUs;
  int64_t AfterUs;
  int64_t ShownMs;
};

// The moment the shown song time changed: between the last look that saw the
// old value and the first look that saw the new one. TimeUs is the middle of
// the two grabs, WidthUs the distance between them.
struct TPictureChange {
  double TimeUs;
  double WidthUs;
  double ShownMs;
};

// Every change of the shown time, in order. Looks that could not read the
// overlay are passed over, so such a change is only located to within the
// gap they leave (its WidthUs).
std::vector<TPictureChange> FindPictureChanges(const std::vector<TPicturePoll>& polls);

// The sound server's word on a stream: its frame Frame is played by the sink
// at PlayedUs.
struct TSoundStamp {
  int64_t Frame;
  int64_t PlayedUs;
};

// Play time of frame f: InterceptUs + f * UsPerFrame. The slope is fitted
// because a virtual sink's clock may run a little off its nominal rate. The
// server answers some requests late, which makes a stamp's time late by up
// to milliseconds; such stamps are set aside (more than four robust
// deviations, and at least MinOutlierUs, from a first line that they cannot
// pull) before a least squares fit of the rest.
struct TPlayTimeLine {
  double InterceptUs = 0.0;
  double UsPerFrame = 0.0;
  double RateErrorPpm = 0.0;  // how much slower than nominal the sink plays
  double MedianAbsResidualUs = 0.0;
  double MaxAbsResidualUs = 0.0;
  int64_t Stamps = 0;
  int64_t Outliers = 0;
};

constexpr double MinOutlierUs = 50.0;

TPlayTimeLine FitPlayTimes(const std::vector<TSoundStamp>& stamps, int32_t rate);

// Where one window of the recording was found in the song: recorded frame r
// of the window holds song frame r + Shift.
struct TSongMatch {
  int64_t CentreFrame;  // the middle of the window, recorded frames
  int64_t Shift;
  double Correlation;  // normalized, 1 for identical shapes
};

struct TMatchOptions {
  int32_t Window = 2048;
  int32_t Hop = 1024;
  int32_t LocalRange = 32;      // frames searched around the last shift first
  int32_t NearRange = 88200;    // then this far around it, before the whole song
  double MinCorrelation = 0.9;  // weaker matches are not taken
  double MinRms = 1e-3;         // quieter windows are skipped
  int32_t MaxMissesInRow = 8;   // then the recording is taken not to hold the song
};

struct TSongMatches {
  std::vector<TSongMatch> Matches;
  int64_t Windows = 0;       // windows loud enough to be looked up
  int64_t ShiftChanges = 0;  // times the song jumped against the recording
  bool GaveUp = false;       // MaxMissesInRow windows in a row were not found
};

// Finds every window of the recording (mono, full scale 1) in the song. Both
// are at the same rate.
TSongMatches MatchSong(const std::vector<float>& recorded, const std::vector<float>& song,
                       const TMatchOptions& options);

// Normalized cross-correlation of the window against every start position
// in [lo, hi] of the song: the best position and its correlation (position
// -1 when none is valid). Made public for the tests.
struct TLagScore {
  int64_t Lag = -1;
  double Correlation = -2.0;
};
TLagScore BestLagDirect(const float* window, int32_t size, const std::vector<float>& song, int64_t lo, int64_t hi);
TLagScore BestLagFft(const float* window, int32_t size, const std::vector<float>& song, int64_t lo, int64_t hi);

// The song time heard at a moment, in ms, from the play-time line and the
// nearest match; false when no match lies within maxGapFrames.
bool HeardSongMs(const TSongMatches& matches, const TPlayTimeLine& line, int32_t rate, double timeUs,
                 int64_t maxGapFrames, double& songMs);

// Picture minus sound: at each change of the shown time (how far ahead a
// fresh picture is), and every millisecond between the first and the last
// change (what a viewer sees, including the age of the picture on screen).
// A change located less sharply than MaxChangeWidthUs (a stall of the
// poller, or unreadable pictures around it) is left out of AtChange; the
// shown time still counts over time.
struct TOffsetOptions {
  int64_t MaxGapFrames = 4096;
  double MaxChangeWidthUs = 10000.0;
};

struct TOffsets {
  std::vector<double> AtChange;
  std::vector<double> OverTime;
  int64_t Unmatched = 0;  // moments with no heard time nearby
  int64_t Blurred = 0;    // changes wider than MaxChangeWidthUs
};

TOffsets ComputeOffsets(const std::vector<TPictureChange>& changes, const TSongMatches& matches,
                        const TPlayTimeLine& line, int32_t rate, const TOffsetOptions& options);

// One picture of the reference source: it printed TargetMs and drew it
// between DrawnBeforeUs and DrawnAfterUs, while its own stream's audible
// position went from AudibleBeforeMs to AudibleAfterMs.
struct TReferenceDraw {
  int64_t TargetMs;
  double AudibleBeforeMs;
  double AudibleAfterMs;
  int64_t DrawnBeforeUs;
  int64_t DrawnAfterUs;
};

// How late the recorder locates the reference's pictures: the change's time
// minus the middle of its drawing, for every change the log holds (ms).
std::vector<double> PictureDelays(const std::vector<TPictureChange>& changes,
                                  const std::vector<TReferenceDraw>& draws);

// A check of the monitor's timing that does not rest on the server's latency
// figures. A null sink renders a block when the previous one has been played
// out, so the block's first frame is played the moment the monitor hands it
// out, and the recorder receives it a little later. For every block received
// after a pause of more than pauseUs (the first of a rendering), arrival
// minus the play time the line gives (ms): never below zero if the line is
// right, and near zero when the recorder was quick.
std::vector<double> ArrivalLeads(const std::vector<TSoundStamp>& arrivals, const TPlayTimeLine& line,
                                 double pauseUs);

// The reference's changes with the song time truly audible when each was
// drawn in place of the printed one; changes to a value the log does not hold
// are dropped and counted in unknown.
std::vector<TPictureChange> ApplyReferenceLog(const std::vector<TPictureChange>& changes,
                                              const std::vector<TReferenceDraw>& draws, int64_t& unknown);

// Play time of frame f by the stamps near it only (those within
// rangeFrames): the median of their intercepts at the given slope. A stream
// that ran dry plays its later frames later, which one line over the whole
// stream would not follow. False when no stamp is near.
bool LocalPlayTimeUs(const std::vector<TSoundStamp>& stamps, double usPerFrame, int64_t frame, int64_t rangeFrames,
                     double& playedUs);

struct TSpread {
  int64_t Count = 0;
  double Median = 0.0;
  double P05 = 0.0;
  double P25 = 0.0;
  double P75 = 0.0;
  double P95 = 0.0;
  double Mean = 0.0;
  double StdDev = 0.0;
  // Standard error of the median, 1.2533 sigma / sqrt(n), with sigma taken
  // from the interquartile range so that a few wild values do not swell it.
  double MedianError = 0.0;
};

TSpread Summarize(std::vector<double> values);

// Percentile p (0..100) of sorted values, linearly interpolated.
double Percentile(const std::vector<double>& sorted, double p);
