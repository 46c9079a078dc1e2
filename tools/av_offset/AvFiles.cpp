/*
 * Saves a recording to a directory as raw samples, tab-separated tables and an optional image, and
 * loads the samples and tables back for analysis. Each writer opens a TFile, prints rows in a
 * fixed column order and ends with Close, so that a failed flush reaches the caller. The table
 * readers go through ReadTable, which parses a line into doubles, and then turn the columns back
 * into struct fields. Column order and count therefore have to change in writer and reader
 * together. Failures come back as false with the reason in error.
 */
#include "AvFiles.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Owns the handle, so an early return still closes the file. The result of that fclose is dropped,
// which is why the writers call Close on their success path.
struct TFile {
  std::FILE* Handle = nullptr;
  ~TFile() {
    if (Handle) std::fclose(Handle);
  }
};

bool Open(const std::string& path, const char* mode, TFile& file, std::string& error) {
  file.Handle = std::fopen(path.c_str(), mode);
  if (!file.Handle) error = "cannot open " + path + ": " + std::strerror(errno);
  return file.Handle != nullptr;
}

// fclose flushes what stdio still buffers, so a failure of that last write shows up here. The
// handle is cleared even on failure, because the stream is gone either way and the destructor must
// not close it again. The file must be open.
bool Close(const std::string& path, TFile& file, std::string& error) {
  const bool ok = std::fclose(file.Handle) == 0;
  file.Handle = nullptr;
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

// Reads lines of `columns` numbers into rows; a line that does not hold
// exactly that many numbers is an error naming the file and line.
bool ReadTable(const std::string& path, int columns, std::vector<std::vector<double>>& rows, std::string& error) {
  TFile file;
  if (!Open(path, "r", file, error)) return false;
  char line[512];
  for (int number = 1; std::fgets(line, sizeof line, file.Handle); ++number) {
    std::vector<double> row;
    char* at = line;
    char* end = nullptr;
    // strtod skips leading blanks and leaves end at its start when no number follows, which ends
    // the loop. With two columns, "12\t34\n" yields 12 and 34 and stops at the newline.
    for (double v = std::strtod(at, &end); end != at; v = std::strtod(at, &end)) {
      row.push_back(v);
      at = end;
    }
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
    // Whatever is left after the trailing blanks must be the end of the string, so "12\tx" fails,
    // and so does a blank line, with zero numbers.
    if (static_cast<int>(row.size()) != columns || *at != '\0') {
      error = path + " line " + std::to_string(number) + ": expected " + std::to_string(columns) + " numbers";
      return false;
    }
    rows.push_back(row);
  }
  return true;
}

bool WriteSound(const std::string& path, const std::vector<int16_t>& sound, std::string& error) {
  TFile file;
  if (!Open(path, "wb", file, error)) return false;
  if (std::fwrite(sound.data(), sizeof(int16_t), sound.size(), file.Handle) != sound.size()) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return Close(path, file, error);
}

// Appends to sound, so the caller passes it empty; ReadRecording resets the recording first.
bool ReadSound(const std::string& path, std::vector<int16_t>& sound, std::string& error) {
  TFile file;
  if (!Open(path, "rb", file, error)) return false;
  int16_t block[8192];
  size_t n;
  while ((n = std::fread(block, sizeof(int16_t), 8192, file.Handle)) > 0) sound.insert(sound.end(), block, block + n);
  return true;
}

// Binary PPM: a text header followed directly by the raw rgb24 bytes, hence the binary mode.
bool WriteStrip(const std::string& path, const TRecording& r, std::string& error) {
  TFile file;
  if (!Open(path, "wb", file, error)) return false;
  std::fprintf(file.Handle, "P6\n%d %d\n255\n", r.StripWidth, r.StripHeight);
  std::fwrite(r.FirstStrip.data(), 1, r.FirstStrip.size(), file.Handle);
  return Close(path, file, error);
}

bool WriteTables(const std::string& dir, const TRecording& r, std::string& error) {
  TFile stamps, arrivals, picture, sink, summary;
  if (!Open(dir + "/sound_stamps.tsv", "w", stamps, error) || !Open(dir + "/sound_arrivals.tsv", "w", arrivals, error) || !Open(dir + "/picture.tsv", "w", picture, error) ||
      !Open(dir + "/sink_latency.tsv", "w", sink, error) || !Open(dir + "/recording.tsv", "w", summary, error))
    return false;
  for (const TSoundStamp& s : r.SoundStamps) std::fprintf(stamps.Handle, "%" PRId64 "\t%" PRId64 "\n", s.Frame, s.PlayedUs);
  for (const TSoundStamp& s : r.Arrivals)
    std::fprintf(arrivals.Handle, "%" PRId64 "\t%" PRId64 "\n", s.Frame, s.PlayedUs);
  for (const TPicturePoll& p : r.Polls)
    std::fprintf(picture.Handle, "%" PRId64 "\t%" PRId64 "\t%" PRId64 "\n", p.BeforeUs, p.AfterUs, p.ShownMs);
  for (const TSinkLatency& s : r.SinkLatency)
    std::fprintf(sink.Handle, "%" PRId64 "\t%" PRId64 "\t%" PRId64 "\n", s.TimeUs, s.LatencyUs, s.ConfiguredUs);
  std::fprintf(summary.Handle, "%" PRId64 "\t%" PRId64 "\n", r.Overflows, r.HoleFrames);
  // The chain stops at the first failed close; the destructors close the remaining files.
  return Close(dir + "/sound_stamps.tsv", stamps, error) && Close(dir + "/sound_arrivals.tsv", arrivals, error) && Close(dir + "/picture.tsv", picture, error) &&
         Close(dir + "/sink_latency.tsv", sink, error) && Close(dir + "/recording.tsv", summary, error);
}

// Table values pass through double, which holds integers exactly up to 2^53. Counted in
// microseconds that is about 285 years, so the stamps survive the round trip. A shown time of -1
// also comes back as -1.
int64_t AsInt(double v) { return static_cast<int64_t>(v); }

}  // namespace

bool WriteRecording(const std::string& dir, const TRecording& recording, std::string& error) {
  std::error_code code;
  // With an error code this reports failure instead of throwing, and a directory that already
  // exists is no error.
  std::filesystem::create_directories(dir, code);
  if (code) {
    error = "cannot create " + dir + ": " + code.message();
    return false;
  }
  // Files are written in turn and the first failure stops the rest, leaving those already written
  // in place. Without a first strip no image is written.
  return WriteSound(dir + "/sound.s16", recording.Sound, error) && WriteTables(dir, recording, error) &&
         (recording.FirstStrip.empty() || WriteStrip(dir + "/strip.ppm", recording, error));
}

bool ReadRecording(const std::string& dir, TRecording& recording, std::string& error) {
  // Clears old contents, since the sound and rows below are appended. The strip is not loaded, so
  // its fields keep their defaults.
  recording = TRecording{};
  std::vector<std::vector<double>> stamps, arrivals, polls, sink, summary;
  if (!ReadSound(dir + "/sound.s16", recording.Sound, error) ||
      !ReadTable(dir + "/sound_stamps.tsv", 2, stamps, error) ||
      !ReadTable(dir + "/sound_arrivals.tsv", 2, arrivals, error) || !ReadTable(dir + "/picture.tsv", 3, polls, error) ||
      !ReadTable(dir + "/sink_latency.tsv", 3, sink, error) || !ReadTable(dir + "/recording.tsv", 2, summary, error))
    return false;
  for (const auto& row : stamps) recording.SoundStamps.push_back({AsInt(row[0]), AsInt(row[1])});
  for (const auto& row : arrivals) recording.Arrivals.push_back({AsInt(row[0]), AsInt(row[1])});
  for (const auto& row : polls) recording.Polls.push_back({AsInt(row[0]), AsInt(row[1]), AsInt(row[2])});
  for (const auto& row : sink) recording.SinkLatency.push_back({AsInt(row[0]), AsInt(row[1]), AsInt(row[2])});
  // Without a summary row both counters stay at the zero set by the reset.
  if (!summary.empty()) {
    recording.Overflows = AsInt(summary[0][0]);
    recording.HoleFrames = AsInt(summary[0][1]);
  }
  return true;
}

bool WriteStamps(const std::string& path, const std::vector<TSoundStamp>& stamps, std::string& error) {
  TFile file;
  if (!Open(path, "w", file, error)) return false;
  for (const TSoundStamp& s : stamps) std::fprintf(file.Handle, "%" PRId64 "\t%" PRId64 "\n", s.Frame, s.PlayedUs);
  return Close(path, file, error);
}

bool ReadStamps(const std::string& path, std::vector<TSoundStamp>& stamps, std::string& error) {
  std::vector<std::vector<double>> rows;
  if (!ReadTable(path, 2, rows, error)) return false;
  // Cleared only after the table parsed in full, so a failed read leaves the caller's stamps
  // untouched.
  stamps.clear();
  for (const auto& row : rows) stamps.push_back({AsInt(row[0]), AsInt(row[1])});
  return true;
}

// Audible positions are milliseconds with three decimals, so they are kept to the microsecond:
// 317.0424 is stored as 317.042.
bool WriteReferenceLog(const std::string& path, const std::vector<TReferenceDraw>& draws, std::string& error) {
  TFile file;
  if (!Open(path, "w", file, error)) return false;
  for (const TReferenceDraw& d : draws)
    std::fprintf(file.Handle, "%" PRId64 "\t%.3f\t%.3f\t%" PRId64 "\t%" PRId64 "\n", d.TargetMs, d.AudibleBeforeMs,
                 d.AudibleAfterMs, d.DrawnBeforeUs, d.DrawnAfterUs);
  return Close(path, file, error);
}

bool ReadReferenceLog(const std::string& path, std::vector<TReferenceDraw>& draws, std::string& error) {
  std::vector<std::vector<double>> rows;
  if (!ReadTable(path, 5, rows, error)) return false;
  draws.clear();
  // Columns 1 and 2 stay doubles because they carry fractions of a millisecond; the others are
  // whole numbers.
  for (const auto& row : rows) draws.push_back({AsInt(row[0]), row[1], row[2], AsInt(row[3]), AsInt(row[4])});
  return true;
}
