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
//   match_recording [--min-seconds S] MUSIC.mp3 RECORDING.raw
//       finds where in the song a recording of the sink (raw 16-bit stereo at
//       44100 Hz, as parec writes it) starts, then compares it with the song
//       from there: prints the recorded length, the song time of its first
//       sound, the normalized cross-correlation with the song, the share of
//       samples that are exactly the song's and every gap (a run of at least
//       5 ms of digital silence between the first and the last sound). Exit
//       status 0 when the sound lasts at least S seconds (default 10), the
//       correlation is at least 0.99 and there is no gap; 1 otherwise; 2 on a
//       bad argument or an unreadable file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "SongDecoder.h"

namespace {

constexpr int GapFrames = SongRate * 5 / 1000;  // 5 ms
constexpr int KeyFrames = 16;                   // frames hashed to find the recording in the song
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

uint64_t KeyAt(const int16_t* frames) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < 2 * KeyFrames; ++i) h = (h ^ static_cast<uint16_t>(frames[i])) * 1099511628211ull;
  return h;
}

bool SilentFrame(const int16_t* frame) { return frame[0] == 0 && frame[1] == 0; }

// The song frame that the recording's frame `at` plays: the first place where
// the KeyFrames from there occur in the song; -1 when nowhere.
long FindInSong(const std::unordered_map<uint64_t, long>& index, const std::vector<int16_t>& recording, size_t at) {
  if (2 * (at + KeyFrames) > recording.size()) return -1;
  const auto found = index.find(KeyAt(&recording[2 * at]));
  return found == index.end() ? -1 : found->second;
}

struct TFigures {
  size_t FirstSound = 0, LastSound = 0;
  long SongStart = -1;
  double Correlation = 0.0;
  size_t Compared = 0, Equal = 0;
  std::vector<std::pair<size_t, size_t>> Gaps;  // start frame, length in frames
};

// Compares the recording from its first sound with the song from songStart on,
// frame by frame, the song looping; the recording's gaps are left out of
// the comparison and listed.
void Compare(const std::vector<int16_t>& song, const std::vector<int16_t>& rec, TFigures& f) {
  const size_t songFrames = song.size() / 2;
  double sr = 0, ss = 0, rr = 0;
  size_t silentRun = 0;
  size_t shift = 0;  // frames of gap so far: the song does not advance during a gap
  for (size_t i = f.FirstSound; i <= f.LastSound; ++i) {
    const int16_t* r = &rec[2 * i];
    if (SilentFrame(r)) {
      ++silentRun;
      continue;
    }
    if (silentRun >= GapFrames) f.Gaps.push_back({i - silentRun, silentRun});
    if (silentRun >= GapFrames) shift += silentRun;
    silentRun = 0;
    const int16_t* s = &song[2 * ((static_cast<size_t>(f.SongStart) + i - f.FirstSound - shift) % songFrames)];
    for (int c = 0; c < 2; ++c) {
      sr += static_cast<double>(s[c]) * r[c];
      ss += static_cast<double>(s[c]) * s[c];
      rr += static_cast<double>(r[c]) * r[c];
    }
    ++f.Compared;
    if (s[0] == r[0] && s[1] == r[1]) ++f.Equal;
  }
  f.Correlation = ss > 0 && rr > 0 ? sr / std::sqrt(ss * rr) : 0.0;
}

int CheckRecording(double minSeconds, const char* mp3, const char* recordingPath) {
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
  while (f.FirstSound < frames && SilentFrame(&rec[2 * f.FirstSound])) ++f.FirstSound;
  if (f.FirstSound == frames) {
    std::printf("recording: %.2f s of silence\nFAIL: no sound was recorded\n", frames / double{SongRate});
    return 1;
  }
  f.LastSound = frames - 1;
  while (SilentFrame(&rec[2 * f.LastSound])) --f.LastSound;
  std::unordered_map<uint64_t, long> index;
  for (size_t i = 0; 2 * (i + KeyFrames) <= song.size(); ++i) index.emplace(KeyAt(&song[2 * i]), static_cast<long>(i));
  // The first sound may start in the song's silent lead-in; the first place
  // that can be found fixes where the recording stands.
  for (size_t at = f.FirstSound; at < f.FirstSound + SongRate && f.SongStart < 0; ++at) {
    const long songAt = FindInSong(index, rec, at);
    if (songAt >= static_cast<long>(at - f.FirstSound)) f.SongStart = songAt - static_cast<long>(at - f.FirstSound);
  }
  const double soundSeconds = (f.LastSound - f.FirstSound + 1) / double{SongRate};
  std::printf("recording: %.2f s, sound from %.3f s for %.2f s\n", frames / double{SongRate},
              f.FirstSound / double{SongRate}, soundSeconds);
  if (f.SongStart < 0) {
    std::printf("FAIL: no stretch of the recording is found in the song\n");
    return 1;
  }
  Compare(song, rec, f);
  std::printf("first sound at song time %.3f s\n", f.SongStart / double{SongRate});
  std::printf("cross-correlation with the song: %.5f; %.2f %% of %zu frames exactly the song's\n", f.Correlation,
              100.0 * f.Equal / std::max<size_t>(1, f.Compared), f.Compared);
  for (const auto& [start, length] : f.Gaps)
    std::printf("gap at %.3f s: %.1f ms of silence\n", start / double{SongRate}, length * 1000.0 / SongRate);
  std::printf("gaps of 5 ms or more: %zu\n", f.Gaps.size());
  bool ok = true;
  if (soundSeconds < minSeconds) ok = false, std::printf("FAIL: less than %.1f s of sound\n", minSeconds);
  if (f.Correlation < MinCorrelation) ok = false, std::printf("FAIL: the correlation is below %.2f\n", MinCorrelation);
  if (!f.Gaps.empty()) ok = false, std::printf("FAIL: the sound has gaps\n");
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
  int first = 1;
  if (argc == 5 && std::strcmp(argv[1], "--min-seconds") == 0) {
    char* end = nullptr;
    minSeconds = std::strtod(argv[2], &end);
    if (*end != '\0' || minSeconds < 0) first = argc;
    else first = 3;
  }
  if (argc - first != 2) {
    std::fprintf(stderr,
                 "usage: match_recording --decode MUSIC.mp3 OUT.raw\n"
                 "       match_recording --compare-decode MUSIC.mp3 OTHER.raw\n"
                 "       match_recording [--min-seconds S] MUSIC.mp3 RECORDING.raw\n");
    return 2;
  }
  return CheckRecording(minSeconds, argv[first], argv[first + 1]);
}
