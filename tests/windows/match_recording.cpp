// match_recording: the Windows program's sound checked against the song as
// the Linux program decodes it (libmpg123).
//
//   match_recording --decode MUSIC.mp3 OUT.raw
//       writes the Linux decode as raw interleaved 16-bit stereo.
//   match_recording --compare-decode MUSIC.mp3 OTHER.raw
//       compares another decode of the song with the Linux one: the same
//       number of samples, aligned (no shift of up to MaxShift frames matches
//       better) and no sample more than MaxDecodeDifference apart (two
//       decoders' synthesis filters round differently). Status 0 when so.
//   match_recording [--min-seconds S] [--allow-gaps] MUSIC.mp3 RECORDING.raw
//       follows a recording of the sink (raw 16-bit stereo at 44100 Hz, as
//       parec writes it) through the song from its first sound, block by
//       block: prints the recorded length, the normalized cross-correlation of
//       the blocks with the song, how far the song's place moved, and every
//       gap (a run of at least 5 ms of digital silence between the first and
//       the last sound) and every jump (after a poor block, the song going on
//       elsewhere within a second of where it should be). Exit status 0 when
//       the sound lasts at least S seconds (default 10), the mean correlation
//       is at least 0.99 with at most 2 % of the blocks below it, and there is
//       no gap and no jump (these are only listed with --allow-gaps: a busy
//       machine may starve the sound server); 1 otherwise; 2 on a bad argument
//       or an unreadable file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../assets/music/SongDecoder.h"

namespace {

constexpr int GapFrames = SongRate * 5 / 1000;  // 5 ms
constexpr int BlockFrames = 4096;               // the recording is followed through the song in blocks
constexpr long BlockSearch = 32;                // frames each block may lie from where the song should be
constexpr int Decimation = 16;                  // the first search runs on the mono sum of every 16 frames
constexpr int LocateFrames = 8192;              // frames of the recording that are looked for in the whole song
constexpr long RelocateFrames = SongRate;       // after a poor block the song is looked for this far either way
constexpr int MaxPoorBlockPercent = 2;
constexpr double MinCorrelation = 0.99;
constexpr int MaxDecodeDifference = 2;
constexpr int MaxShift = 1152;

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool DecodeFile(const char* path, std::vector<int16_t>& pcm) {
  std::vector<uint8_t> mp3;
  std::string error;
  if (!ReadFile(path, mp3)) {
    std::fprintf(stderr, "match_recording: cannot read %s\n", path);
    return false;
  }
  if (!DecodeSong(mp3.data(), mp3.size(), pcm, error)) {
    std::fprintf(stderr, "match_recording: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

int WriteDecode(const char* mp3, const char* out) {
  std::vector<int16_t> pcm;
  if (!DecodeFile(mp3, pcm)) return 2;
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(int16_t)));
  if (!file) {
    std::fprintf(stderr, "match_recording: cannot write %s\n", out);
    return 2;
  }
  return 0;
}

bool SilentFrame(const int16_t* frame) { return frame[0] == 0 && frame[1] == 0; }

size_t FirstSoundOf(const std::vector<int16_t>& pcm) {
  size_t i = 0;
  while (2 * i < pcm.size() && SilentFrame(&pcm[2 * i])) ++i;
  return i;
}

// The normalized cross-correlation of `frames` recorded frames from rec[at]
// with the song from song frame `from` (wrapping, as the music loops).
double CorrelationAt(const std::vector<int16_t>& song, const std::vector<int16_t>& rec, size_t at, size_t from,
                     size_t frames) {
  const size_t songFrames = song.size() / 2;
  double sr = 0, ss = 0, rr = 0;
  for (size_t k = 0; k < frames; ++k) {
    const int16_t* r = &rec[2 * (at + k)];
    const int16_t* t = &song[2 * ((from + k) % songFrames)];
    for (int c = 0; c < 2; ++c) {
      sr += static_cast<double>(t[c]) * r[c];
      ss += static_cast<double>(t[c]) * t[c];
      rr += static_cast<double>(r[c]) * r[c];
    }
  }
  return ss > 0 && rr > 0 ? sr / std::sqrt(ss * rr) : 0.0;
}

// The sum of the two channels over every Decimation frames from `at`.
std::vector<float> Decimated(const std::vector<int16_t>& pcm, size_t at, size_t frames) {
  std::vector<float> out(frames / Decimation);
  for (size_t i = 0; i < out.size(); ++i)
    for (int k = 0; k < Decimation; ++k) {
      const size_t f = at + i * Decimation + k;
      out[i] += static_cast<float>(pcm[2 * f]) + static_cast<float>(pcm[2 * f + 1]);
    }
  return out;
}

// The song frame that the recording's frame `at` plays: the best normalized
// correlation of LocateFrames from there, first at a sixteenth of the rate
// over the song frames [from, to), then frame by frame around the best place.
size_t LocateInSong(const std::vector<int16_t>& song, const std::vector<float>& songCoarse,
                    const std::vector<int16_t>& rec, size_t at, size_t from = 0, size_t to = SIZE_MAX) {
  const std::vector<float> probe = Decimated(rec, at, LocateFrames);
  double best = -2.0;
  size_t bestAt = 0;
  for (size_t i = from / Decimation; i + probe.size() <= songCoarse.size() && i * Decimation < to; ++i) {
    double sr = 0, ss = 0;
    for (size_t k = 0; k < probe.size(); ++k) {
      sr += static_cast<double>(songCoarse[i + k]) * probe[k];
      ss += static_cast<double>(songCoarse[i + k]) * songCoarse[i + k];
    }
    const double c = ss > 0 ? sr / std::sqrt(ss) : 0.0;
    if (c > best) best = c, bestAt = i * Decimation;
  }
  double fine = -2.0;
  size_t fineAt = bestAt;
  for (long shift = -2 * Decimation; shift <= 2 * Decimation; ++shift) {
    const long from = static_cast<long>(bestAt) + shift;
    if (from < 0) continue;
    const double c = CorrelationAt(song, rec, at, static_cast<size_t>(from), LocateFrames);
    if (c > fine) fine = c, fineAt = static_cast<size_t>(from);
  }
  return fineAt;
}

struct TFigures {
  size_t FirstSound = 0, LastSound = 0;
  std::vector<std::pair<size_t, size_t>> Gaps;  // start frame, length in frames
  size_t Blocks = 0, PoorBlocks = 0;
  double MeanCorrelation = 0.0, MinCorrelation = 1.0;
  size_t SongStart = 0;  // the song frame of the recording's first sound
  long LastShift = 0;    // the last block's song frame minus where the song should have been
  std::vector<std::pair<size_t, long>> Jumps;  // where the song went on elsewhere after a poor block: frame, frames
};

// The gaps: runs of at least 5 ms of digital silence between the first and
// the last sound.
void FindGaps(const std::vector<int16_t>& rec, TFigures& f) {
  size_t run = 0;
  for (size_t i = f.FirstSound; i <= f.LastSound; ++i) {
    if (SilentFrame(&rec[2 * i])) {
      ++run;
      continue;
    }
    if (run >= GapFrames) f.Gaps.push_back({i - run, run});
    run = 0;
  }
}

// Follows the recording through the song block by block. The first sound is
// located in the whole song, and again after every gap; each other block is
// matched where the song should be (it does not advance during a gap) within
// BlockSearch frames, so that a sound server that plays a little fast or slow
// for a moment does not count against the sound itself. After a poor block
// the song is looked for within RelocateFrames of where it should be: a
// drop-out shorter than a gap (a few milliseconds of silence, or samples
// lost) moves the song further than BlockSearch, and without that every
// block after it would count as poor. Where the song goes on elsewhere, that
// is a jump, listed like a gap.
void FollowSong(const std::vector<int16_t>& song, const std::vector<int16_t>& rec, TFigures& f) {
  const std::vector<float> songCoarse = Decimated(song, 0, song.size() / 2);
  size_t songAt = 0;
  size_t gapIndex = 0;
  bool locate = true, relocate = false;
  long expectedAt = -1;  // where the song should be in a relocated block
  double sum = 0.0;
  for (size_t at = f.FirstSound; at + std::max(BlockFrames, LocateFrames) <= f.LastSound; at += BlockFrames) {
    size_t silent = 0;
    while (gapIndex < f.Gaps.size() && f.Gaps[gapIndex].first < at + BlockFrames) silent += f.Gaps[gapIndex++].second;
    if (silent > 0) {  // a block with a gap in it is not judged
      locate = true;
      continue;
    }
    if (locate) {
      songAt = LocateInSong(song, songCoarse, rec, at);
      if (f.Blocks == 0) f.SongStart = songAt;
      locate = relocate = false;
    } else if (relocate) {
      const size_t near = static_cast<size_t>(std::max(0L, static_cast<long>(songAt) - RelocateFrames));
      expectedAt = static_cast<long>(songAt);
      songAt = LocateInSong(song, songCoarse, rec, at, near, songAt + RelocateFrames);
      relocate = false;
    }
    double best = -1.0;
    long bestShift = 0;
    for (long shift = -BlockSearch; shift <= BlockSearch; ++shift) {
      if (static_cast<long>(songAt) + shift < 0) continue;
      const double c = CorrelationAt(song, rec, at, static_cast<size_t>(static_cast<long>(songAt) + shift), BlockFrames);
      if (c > best) best = c, bestShift = shift;
    }
    f.LastShift = bestShift;
    if (expectedAt >= 0) {
      const long moved = static_cast<long>(songAt) + bestShift - expectedAt;
      if (std::labs(moved) > BlockSearch) f.Jumps.push_back({at, moved});
      expectedAt = -1;
    }
    // A poor block's best shift is no guide to where the song goes on.
    songAt = static_cast<size_t>(static_cast<long>(songAt) + (best < MinCorrelation ? 0 : bestShift)) + BlockFrames;
    ++f.Blocks;
    sum += best;
    f.MinCorrelation = std::min(f.MinCorrelation, best);
    if (best < MinCorrelation) ++f.PoorBlocks, relocate = true;
  }
  f.MeanCorrelation = f.Blocks ? sum / f.Blocks : 0.0;
}

int CheckRecording(double minSeconds, bool allowGaps, const char* mp3, const char* recordingPath) {
  std::vector<int16_t> song;
  if (!DecodeFile(mp3, song)) return 2;
  std::vector<uint8_t> bytes;
  if (!ReadFile(recordingPath, bytes)) {
    std::fprintf(stderr, "match_recording: cannot read %s\n", recordingPath);
    return 2;
  }
  std::vector<int16_t> rec(bytes.size() / 4 * 2);
  std::memcpy(rec.data(), bytes.data(), rec.size() * sizeof(int16_t));
  const size_t frames = rec.size() / 2;
  TFigures f;
  f.FirstSound = FirstSoundOf(rec);
  if (f.FirstSound == frames) {
    std::printf("recording: %.2f s of silence\nFAIL: no sound was recorded\n", frames / double{SongRate});
    return 1;
  }
  f.LastSound = frames - 1;
  while (SilentFrame(&rec[2 * f.LastSound])) --f.LastSound;
  const double soundSeconds = (f.LastSound - f.FirstSound + 1) / double{SongRate};
  std::printf("recording: %.2f s, sound from %.3f s for %.2f s\n", frames / double{SongRate},
              f.FirstSound / double{SongRate}, soundSeconds);
  FindGaps(rec, f);
  FollowSong(song, rec, f);
  std::printf("cross-correlation with the song in %zu blocks of %d frames: mean %.5f, lowest %.5f, %zu below %.2f\n",
              f.Blocks, BlockFrames, f.MeanCorrelation, f.MinCorrelation, f.PoorBlocks, MinCorrelation);
  std::printf("the first sound plays song time %.3f s; the last block lay %+ld frames from where it should\n",
              f.SongStart / double{SongRate}, f.LastShift);
  for (const auto& [start, length] : f.Gaps)
    std::printf("gap at %.3f s: %.1f ms of silence\n", start / double{SongRate}, length * 1000.0 / SongRate);
  std::printf("gaps of 5 ms or more: %zu\n", f.Gaps.size());
  for (size_t i = 0; i < std::min<size_t>(f.Jumps.size(), 10); ++i)
    std::printf("jump at %.3f s: the song goes on %+ld frames from where it should\n",
                f.Jumps[i].first / double{SongRate}, f.Jumps[i].second);
  std::printf("jumps: %zu\n", f.Jumps.size());
  bool ok = true;
  if (soundSeconds < minSeconds) ok = false, std::printf("FAIL: less than %.1f s of sound\n", minSeconds);
  if (f.Blocks == 0 || f.MeanCorrelation < MinCorrelation)
    ok = false, std::printf("FAIL: the mean correlation is below %.2f\n", MinCorrelation);
  if (f.PoorBlocks * 100 > f.Blocks * MaxPoorBlockPercent)
    ok = false, std::printf("FAIL: more than %d %% of the blocks correlate below %.2f\n", MaxPoorBlockPercent, MinCorrelation);
  if (!f.Gaps.empty() && !allowGaps) ok = false, std::printf("FAIL: the sound has gaps\n");
  if (!f.Jumps.empty() && !allowGaps) ok = false, std::printf("FAIL: the sound jumps\n");
  return ok ? 0 : 1;
}

// The sum of absolute differences over the first ten seconds when `other`
// is shifted by `shift` frames against `song`.
double DifferenceAtShift(const std::vector<int16_t>& song, const std::vector<int16_t>& other, int shift) {
  double sum = 0.0;
  const size_t frames = std::min<size_t>(10 * SongRate, std::min(song.size(), other.size()) / 2 - MaxShift);
  for (size_t i = MaxShift; i < frames; ++i)
    for (int c = 0; c < 2; ++c) sum += std::abs(song[2 * i + c] - other[2 * (i + shift) + c]);
  return sum;
}

int CompareDecode(const char* mp3, const char* otherPath) {
  std::vector<int16_t> song;
  if (!DecodeFile(mp3, song)) return 2;
  std::vector<uint8_t> bytes;
  if (!ReadFile(otherPath, bytes)) {
    std::fprintf(stderr, "match_recording: cannot read %s\n", otherPath);
    return 2;
  }
  std::vector<int16_t> other(bytes.size() / 2);
  std::memcpy(other.data(), bytes.data(), other.size() * sizeof(int16_t));
  std::printf("sample frames: %zu here, %zu there\n", song.size() / 2, other.size() / 2);
  if (song.size() != other.size() || song.size() < 2 * (20 * SongRate)) {
    std::printf("FAIL: the decodes differ in length\n");
    return 1;
  }
  int best = 0;
  double bestDifference = DifferenceAtShift(song, other, 0);
  for (int shift = -MaxShift; shift <= MaxShift; ++shift) {
    const double d = DifferenceAtShift(song, other, shift);
    if (d < bestDifference) best = shift, bestDifference = d;
  }
  int largest = 0;
  size_t equal = 0;
  for (size_t i = 0; i < song.size(); ++i) {
    largest = std::max(largest, std::abs(song[i] - other[i]));
    equal += song[i] == other[i];
  }
  std::printf("best alignment: %d frames; largest difference %d; %.2f %% of the samples equal\n", best, largest,
              100.0 * equal / song.size());
  const bool ok = best == 0 && largest <= MaxDecodeDifference;
  if (!ok) std::printf("FAIL: not the same song from the same first sample\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) return WriteDecode(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--compare-decode") == 0) return CompareDecode(argv[2], argv[3]);
  double minSeconds = 10.0;
  bool allowGaps = false;
  bool ok = true;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--allow-gaps") == 0) {
      allowGaps = true;
    } else if (std::strcmp(argv[i], "--min-seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      minSeconds = std::strtod(argv[++i], &end);
      ok = ok && *end == '\0' && minSeconds >= 0;
    } else {
      ok = false;
    }
  }
  if (!ok || argc - i != 2) {
    std::fprintf(stderr,
                 "usage: match_recording --decode MUSIC.mp3 OUT.raw\n"
                 "       match_recording --compare-decode MUSIC.mp3 OTHER.raw\n"
                 "       match_recording [--min-seconds S] [--allow-gaps] MUSIC.mp3 RECORDING.raw\n");
    return 2;
  }
  return CheckRecording(minSeconds, allowGaps, argv[i], argv[i + 1]);
}
