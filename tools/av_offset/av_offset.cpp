// av_offset: how far the picture of a live run is ahead of its sound.
//
//   av_offset reference --log FILE [--seconds S] [--buffer-ms B]
//   av_offset record --window ID --out DIR [--seconds S] [--poll-ms P] [--fragment-ms F]
//   av_offset analyse [--calibration DIR] [--verbose] DIR...
//
// record watches a window showing the info overlay (the song time of the
// shown frame, TimeMs) and the sink's monitor at once, both on
// CLOCK_MONOTONIC: each look at the window lies between the clock readings
// taken before and after the grab; the sound is placed by the server's raw
// timing snapshots (every 10 ms: which frame the sink plays at that moment),
// through which a line is fitted.
//
// analyse finds which song time is heard at every moment (each 46 ms window
// of the recorded sound is looked up in the song) and which song time the
// picture shows, and prints picture minus sound (positive: the picture is
// ahead): at each change of the picture, and over time. It also checks the
// monitor's timing against the sink itself: a null sink renders a block when
// the previous one has been played out, so the first frame of each block is
// played when the block reaches the recorder, less the delivery time.
//
// The recorder's own bias (the grab, the polling, the server's timing) is
// measured with reference: it plays the song into the sink and prints, in
// the overlay's digits, each song time when the sink begins to play it, timed
// by its own stream's snapshots, and logs the audible position and the clock
// just before and after each picture. Analysed with that log (--calibration),
// its recording gives the bias end to end, split into the picture's part (the
// recorder's location of a picture against its drawing) and the sound's (the
// reference's stream against the monitor, sample by sample); the calibrated
// figures of the other recordings have the bias subtracted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Assets.h"
#include "assets/music/SongDecoder.h"
#include "AvAnalysis.h"
#include "AvCapture.h"
#include "AvFiles.h"
#include "tools/CommandLine.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitBadArguments = 2;

// Blocks of the monitor received after a longer pause begin a rendering of
// the sink (the blocks of one rendering come together).
constexpr double RenderingPauseUs = 1000.0;
// The reference's stamps within a quarter of a second say when a sample of it plays.
constexpr int64_t NearStampFrames = 11025;

bool Verbose = false;  // analyse --verbose

constexpr const char* Usage =
    "usage: av_offset reference --log FILE [--seconds S] [--buffer-ms B]\n"
    "       av_offset record --window ID --out DIR [--seconds S] [--poll-ms P] [--fragment-ms F]\n"
    "       av_offset analyse [--calibration DIR] [--verbose] DIR...\n"
    "reference  plays the song into the default sink and prints, in a 640x320 window where the demo's\n"
    "           info overlay prints TimeMs, each song time when the sink begins to play it; prints\n"
    "           'window ID' once the window is up; logs every picture to FILE (default 20 s, stream\n"
    "           buffer 200 ms)\n"
    "record     looks at window ID every P ms (default 2) and records the default sink's monitor in\n"
    "           blocks of F ms (default 2) for S seconds (default 20) into DIR\n"
    "analyse    prints picture minus sound of each recording (positive: the picture is ahead); with\n"
    "           --calibration, a recording of 'reference' (its log in DIR/reference.tsv), also the\n"
    "           recorder's own bias and the calibrated figures; --verbose: one line per picture change\n"
    "The sound and display servers are those of PULSE_SERVER and DISPLAY.\n";

int BadArguments(const std::string& message) {
  std::fprintf(stderr, "av_offset: %s\n%s", message.c_str(), Usage);
  return ExitBadArguments;
}

int Failed(const std::string& message) {
  std::fprintf(stderr, "av_offset: %s\n", message.c_str());
  return ExitFailed;
}

bool ParseWindowId(std::string_view text, unsigned long& id) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 2, end, id, 16);
    return ec == std::errc() && ptr == end && id != 0;
  }
  return ParseNumber(text, id) && id != 0;
}

// The most a recording may last, and the longest buffer, poll or fragment.
constexpr double MaxSeconds = 3600.0;
constexpr double MaxMs = 10000.0;

// A finite number above 0 and at most max: no nan, no inf, no 1e20.
bool ParseBounded(std::string_view text, double max, double& value) {
  return ParseNumber(text, value) && std::isfinite(value) && value > 0 && value <= max;
}

std::string BoundedValueMessage(std::string_view name, std::string_view value) {
  const bool seconds = name == "--seconds";
  return BadValueMessage(name, value) + " (a number above 0 and at most " +
         std::to_string(static_cast<int>(seconds ? MaxSeconds : MaxMs)) + (seconds ? " seconds)" : " ms)");
}

bool DecodeEmbeddedSong(std::vector<int16_t>& pcm, std::string& error) {
  return DecodeSong(MusicData, MusicDataSize, pcm, error);
}

// ---- reference ----

struct TReferenceArguments {
  TReferenceOptions Options;
  std::string Log;
};

bool ParseReference(int argc, char** argv, TReferenceArguments& a, std::string& error) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (!TakeOptionValue(argc, argv, i, value, error)) return false;
    bool ok = true;
    if (arg == "--log") a.Log = value;
    else if (arg == "--seconds") ok = ParseBounded(value, MaxSeconds, a.Options.Seconds);
    else if (arg == "--buffer-ms") ok = ParseBounded(value, MaxMs, a.Options.BufferMs);
    else return (error = "unknown option " + std::string(arg), false);
    if (!ok) return (error = BoundedValueMessage(arg, value), false);
  }
  if (a.Log.empty()) return (error = "reference needs --log FILE", false);
  return true;
}

void PrintReferenceSummary(const TReferenceResult& result) {
  std::vector<double> misses;
  for (const TReferenceDraw& d : result.Draws)
    misses.push_back(0.5 * (d.AudibleBeforeMs + d.AudibleAfterMs) - d.TargetMs);
  const TSpread s = Summarize(misses);
  std::fprintf(stderr,
               "reference: %lld pictures; drawn at the audible time of their number %+.3f ms (median, p95 %+.3f), "
               "%lld underflows\n",
               static_cast<long long>(s.Count), s.Median, s.P95, static_cast<long long>(result.Underflows));
}

int RunReference(int argc, char** argv) {
  TReferenceArguments a;
  std::string error;
  if (!ParseReference(argc, argv, a, error)) return BadArguments(error);
  std::vector<int16_t> song;
  if (!DecodeEmbeddedSong(song, error)) return Failed(error);
  unsigned long window = 0;
  if (!OpenReferenceWindow(window, error)) return Failed(error);
  std::printf("window %lu\n", window);
  std::fflush(stdout);
  TReferenceResult result;
  const bool played = PlayReference(window, a.Options, song, result, error);
  CloseReferenceWindow();
  if (!played) return Failed(error);
  if (!WriteReferenceLog(a.Log, result.Draws, error) || !WriteStamps(a.Log + ".stamps", result.Stamps, error))
    return Failed(error);
  PrintReferenceSummary(result);
  return ExitOk;
}

// ---- record ----

struct TRecordArguments {
  TRecorderOptions Options;
  std::string Out;
};

bool ParseRecord(int argc, char** argv, TRecordArguments& a, std::string& error) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (!TakeOptionValue(argc, argv, i, value, error)) return false;
    bool ok = true;
    if (arg == "--out") a.Out = value;
    else if (arg == "--window") ok = ParseWindowId(value, a.Options.Window);
    else if (arg == "--seconds") ok = ParseBounded(value, MaxSeconds, a.Options.Seconds);
    else if (arg == "--poll-ms") ok = ParseBounded(value, MaxMs, a.Options.PollMs);
    else if (arg == "--fragment-ms") ok = ParseBounded(value, MaxMs, a.Options.FragmentMs);
    else return (error = "unknown option " + std::string(arg), false);
    if (!ok) return (error = arg == "--window" ? BadValueMessage(arg, value) : BoundedValueMessage(arg, value), false);
  }
  if (a.Options.Window == 0) return (error = "record needs --window ID", false);
  if (a.Out.empty()) return (error = "record needs --out DIR", false);
  return true;
}

int RunRecord(int argc, char** argv) {
  TRecordArguments a;
  std::string error;
  if (!ParseRecord(argc, argv, a, error)) return BadArguments(error);
  TRecording recording;
  if (!Record(a.Options, recording, error)) return Failed(error);
  if (!WriteRecording(a.Out, recording, error)) return Failed(error);
  int64_t readable = 0;
  for (const TPicturePoll& p : recording.Polls) readable += p.ShownMs >= 0;
  std::fprintf(stderr, "record: %zu looks (%lld readable), %.1f s of sound, %zu timing stamps, %lld overflows\n",
               recording.Polls.size(), static_cast<long long>(readable),
               static_cast<double>(recording.Sound.size()) / SongChannels / SongRate, recording.SoundStamps.size(),
               static_cast<long long>(recording.Overflows));
  return ExitOk;
}

// ---- analyse ----

struct TRunFigures {
  TSpread AtChange;
  TSpread OverTime;
  TSpread PollInterval;  // ms between looks
  TSpread SinkLatency;   // ms
  TSpread ArrivalLead;   // ms, see ArrivalLeads
  TSpread PictureDelay;  // ms, reference recordings only
  TPlayTimeLine Line;
  TSongMatches Matches;
  double MinCorrelation = 1.0;
  int64_t Polls = 0;
  int64_t Readable = 0;
  int64_t Changes = 0;
  int64_t Blurred = 0;
  int64_t Unmatched = 0;
  int64_t UnknownReference = 0;
  int64_t Overflows = 0;
};

TSpread PollIntervals(const std::vector<TPicturePoll>& polls) {
  std::vector<double> gaps;
  for (size_t i = 1; i < polls.size(); ++i) gaps.push_back((polls[i].AfterUs - polls[i - 1].AfterUs) / 1000.0);
  return Summarize(gaps);
}

TSpread SinkLatencies(const std::vector<TSinkLatency>& samples) {
  std::vector<double> ms;
  for (const TSinkLatency& s : samples) ms.push_back(s.LatencyUs / 1000.0);
  return Summarize(ms);
}

bool CheckRecording(const std::string& dir, const TRunFigures& f, std::string& error) {
  if (f.Line.Stamps == 0) error = dir + ": the sound server gave no timing for the recorded sound";
  else if (f.Readable == 0) error = dir + ": the overlay was never readable (see " + dir + "/strip.ppm)";
  else if (f.Matches.Matches.empty() || f.Matches.GaveUp)
    error = dir + ": the recorded sound was not found in the song (is it this build's song, and was it playing?)";
  else if (f.AtChange.Count == 0) error = dir + ": the shown time never changed while the song was heard";
  return error.empty();
}

// One line per change of the picture: when (s from the first look), the time
// shown, the time heard, picture minus sound and how sharply it is located.
void PrintChanges(const std::vector<TPictureChange>& changes, const TRunFigures& f, double startUs) {
  for (const TPictureChange& c : changes) {
    double heard = 0.0;
    if (!HeardSongMs(f.Matches, f.Line, SongRate, c.TimeUs, TOffsetOptions{}.MaxGapFrames, heard)) continue;
    std::printf("    %9.4f s  shown %10.2f  heard %10.2f  %+8.2f ms  (within %.2f ms)\n", (c.TimeUs - startUs) / 1e6,
                c.ShownMs, heard, c.ShownMs - heard, c.WidthUs / 1000.0);
  }
}

// The recording, and the changes of its picture; for the reference, each
// with the song time truly audible when it was drawn.
bool ReadRun(const std::string& dir, bool reference, TRecording& r, std::vector<TPictureChange>& changes,
             TRunFigures& f, std::string& error) {
  if (!ReadRecording(dir, r, error)) return false;
  changes = FindPictureChanges(r.Polls);
  if (!reference) return true;
  std::vector<TReferenceDraw> draws;
  if (!ReadReferenceLog(dir + "/reference.tsv", draws, error)) return false;
  f.PictureDelay = Summarize(PictureDelays(changes, draws));
  changes = ApplyReferenceLog(changes, draws, f.UnknownReference);
  return true;
}

void MeasureRun(const TRecording& r, const std::vector<TPictureChange>& changes, const std::vector<float>& song,
                TRunFigures& f) {
  f.Line = FitPlayTimes(r.SoundStamps, SongRate);
  f.ArrivalLead = Summarize(ArrivalLeads(r.Arrivals, f.Line, RenderingPauseUs));
  f.Matches = MatchSong(MonoOf(r.Sound), song, TMatchOptions{});
  for (const TSongMatch& m : f.Matches.Matches) f.MinCorrelation = std::min(f.MinCorrelation, m.Correlation);
  const TOffsets offsets = ComputeOffsets(changes, f.Matches, f.Line, SongRate, TOffsetOptions{});
  f.AtChange = Summarize(offsets.AtChange);
  f.OverTime = Summarize(offsets.OverTime);
  f.Blurred = offsets.Blurred;
  f.Unmatched = offsets.Unmatched;
  f.PollInterval = PollIntervals(r.Polls);
  f.SinkLatency = SinkLatencies(r.SinkLatency);
  f.Polls = static_cast<int64_t>(r.Polls.size());
  for (const TPicturePoll& p : r.Polls) f.Readable += p.ShownMs >= 0;
  f.Changes = static_cast<int64_t>(changes.size());
  f.Overflows = r.Overflows;
}

bool AnalyseRun(const std::string& dir, const std::vector<float>& song, bool reference, TRunFigures& f,
                std::string& error) {
  TRecording r;
  std::vector<TPictureChange> changes;
  if (!ReadRun(dir, reference, r, changes, f, error)) return false;
  MeasureRun(r, changes, song, f);
  if (Verbose && !r.Polls.empty()) PrintChanges(changes, f, static_cast<double>(r.Polls.front().BeforeUs));
  return CheckRecording(dir, f, error);
}

void PrintConditions(const TRunFigures& f) {
  std::printf("  looks every %.2f ms (median, p95 %.2f), %.1f %% readable; %lld picture changes (%lld too blurred, "
              "%lld without sound)\n",
              f.PollInterval.Median, f.PollInterval.P95, 100.0 * f.Readable / std::max<int64_t>(f.Polls, 1),
              static_cast<long long>(f.Changes), static_cast<long long>(f.Blurred),
              static_cast<long long>(f.Unmatched));
  std::printf("  sound: %lld of %lld windows found in the song (correlation >= %.4f, %lld jumps), %lld overflows; "
              "sink latency %.1f ms (median)\n",
              static_cast<long long>(f.Matches.Matches.size()), static_cast<long long>(f.Matches.Windows),
              f.MinCorrelation, static_cast<long long>(f.Matches.ShiftChanges), static_cast<long long>(f.Overflows),
              f.SinkLatency.Median);
  std::printf("  sound timing: %lld stamps, %lld late ones set aside, the rest within %.3f ms of the line (median), "
              "sink clock %+.0f ppm off its rate (+: slower)\n",
              static_cast<long long>(f.Line.Stamps), static_cast<long long>(f.Line.Outliers),
              f.Line.MedianAbsResidualUs / 1000.0, f.Line.RateErrorPpm);
  std::printf("  monitor check: the first block of each rendering arrived %+.2f ms after the line says it played "
              "(p5; median %+.2f, n = %lld; never below 0 when the line is right)\n",
              f.ArrivalLead.P05, f.ArrivalLead.Median, static_cast<long long>(f.ArrivalLead.Count));
}

void PrintSpread(const char* label, const TSpread& s, double bias) {
  std::printf("  %s: median %+.1f ms, mean %+.1f, p5 %+.1f, p25 %+.1f, p75 %+.1f, p95 %+.1f (n = %lld)\n", label,
              s.Median - bias, s.Mean - bias, s.P05 - bias, s.P25 - bias, s.P75 - bias, s.P95 - bias,
              static_cast<long long>(s.Count));
}

// Where the reference's stream and the monitor disagree on when one sample
// of the song is played (reference minus monitor, ms): the sound's share of
// the recorder's bias, measured without the picture.
bool SoundPathDisagreement(const std::string& dir, const TRunFigures& f, TSpread& disagreement, std::string& error) {
  std::vector<TSoundStamp> stamps;
  if (!ReadStamps(dir + "/reference.tsv.stamps", stamps, error)) return false;
  std::vector<double> differences;
  double referenceUs = 0.0;
  for (const TSongMatch& m : f.Matches.Matches) {
    const double monitorUs = f.Line.InterceptUs + m.CentreFrame * f.Line.UsPerFrame;
    // One sink plays both streams, at the rate the monitor's line found.
    if (LocalPlayTimeUs(stamps, f.Line.UsPerFrame, m.CentreFrame + m.Shift, NearStampFrames, referenceUs))
      differences.push_back((referenceUs - monitorUs) / 1000.0);
  }
  disagreement = Summarize(differences);
  return true;
}

struct TBias {
  bool Known = false;
  double Ms = 0.0;
  double ErrorMs = 0.0;
};

bool AnalyseCalibration(const std::string& dir, const std::vector<float>& song, TBias& bias, std::string& error) {
  TRunFigures f;
  if (!AnalyseRun(dir, song, true, f, error)) return false;
  bias = {true, f.AtChange.Median, f.AtChange.MedianError};
  std::printf("calibration %s\n", dir.c_str());
  PrintConditions(f);
  std::printf("  recorder bias (seen minus heard for pictures drawn when their sound played): %+.2f ms, "
              "standard error %.2f; sd %.2f, p5 %+.2f, p95 %+.2f (n = %lld, %lld changes not in the log)\n",
              f.AtChange.Median, f.AtChange.MedianError, f.AtChange.StdDev, f.AtChange.P05, f.AtChange.P95,
              static_cast<long long>(f.AtChange.Count), static_cast<long long>(f.UnknownReference));
  TSpread sound;
  if (!SoundPathDisagreement(dir, f, sound, error)) return false;
  std::printf("  picture part: the recorder locates a picture %+.2f ms after the middle of its drawing (median; p5 "
              "%+.2f, p95 %+.2f)\n",
              f.PictureDelay.Median, f.PictureDelay.P05, f.PictureDelay.P95);
  std::printf("  sound part: the reference's stream says a sample plays %+.2f ms after the monitor says (median "
              "over the song windows; p5 %+.2f, p95 %+.2f)\n",
              sound.Median, sound.P05, sound.P95);
  return true;
}

bool AnalyseShow(const std::string& dir, const std::vector<float>& song, const TBias& bias, double& offset,
                 double& uncertainty, std::string& error) {
  TRunFigures f;
  if (!AnalyseRun(dir, song, false, f, error)) return false;
  std::printf("run %s\n", dir.c_str());
  PrintConditions(f);
  const char* kind = bias.Known ? "calibrated" : "uncalibrated";
  std::printf("  picture minus sound, %s (raw median at changes %+.1f ms):\n", kind, f.AtChange.Median);
  PrintSpread("at picture changes", f.AtChange, bias.Ms);
  PrintSpread("over time         ", f.OverTime, bias.Ms);
  offset = f.AtChange.Median - bias.Ms;
  uncertainty = std::hypot(f.AtChange.MedianError, bias.ErrorMs);
  std::printf("  offset at picture changes: %+.1f ms +- %.1f (standard error of the median%s)\n", offset,
              uncertainty, bias.Known ? " and of the bias" : "; no calibration");
  return true;
}

bool ParseAnalyse(int argc, char** argv, std::string& calibration, std::vector<std::string>& runs,
                  std::string& error) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--calibration") {
      if (!TakeOptionValue(argc, argv, i, value, error)) return false;
      calibration = value;
    } else if (arg == "--verbose") {
      Verbose = true;
    } else if (arg.substr(0, 2) == "--") {
      return (error = "unknown option " + std::string(arg), false);
    } else {
      runs.emplace_back(arg);
    }
  }
  if (runs.empty() && calibration.empty()) return (error = "analyse needs a recording", false);
  return true;
}

void PrintAcrossRuns(const std::vector<double>& offsets, const std::vector<double>& uncertainties) {
  if (offsets.size() < 2) return;
  const TSpread s = Summarize(offsets);
  const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
  const double worst = *std::max_element(uncertainties.begin(), uncertainties.end());
  std::printf("over %zu runs: offset at picture changes %+.1f ms (median of the runs), runs from %+.1f to %+.1f, "
              "largest single-run uncertainty %.1f\n",
              offsets.size(), s.Median, *low, *high, worst);
}

int RunAnalyse(int argc, char** argv) {
  std::string calibration, error;
  std::vector<std::string> runs;
  if (!ParseAnalyse(argc, argv, calibration, runs, error)) return BadArguments(error);
  std::vector<int16_t> pcm;
  if (!DecodeEmbeddedSong(pcm, error)) return Failed(error);
  const std::vector<float> song = MonoOf(pcm);
  TBias bias;
  if (!calibration.empty() && !AnalyseCalibration(calibration, song, bias, error)) return Failed(error);
  std::vector<double> offsets, uncertainties;
  for (const std::string& run : runs) {
    double offset = 0.0, uncertainty = 0.0;
    if (!AnalyseShow(run, song, bias, offset, uncertainty, error)) return Failed(error);
    offsets.push_back(offset);
    uncertainties.push_back(uncertainty);
  }
  PrintAcrossRuns(offsets, uncertainties);
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || AsksForHelp(argc, argv)) {
    std::fputs(Usage, argc < 2 ? stderr : stdout);
    return argc < 2 ? ExitBadArguments : ExitOk;
  }
  const std::string_view mode = argv[1];
  if (mode == "reference") return RunReference(argc, argv);
  if (mode == "record") return RunRecord(argc, argv);
  if (mode == "analyse") return RunAnalyse(argc, argv);
  return BadArguments("unknown mode " + std::string(mode));
}
