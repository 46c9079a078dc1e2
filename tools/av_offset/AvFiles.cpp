/*
 * Saves a recording as a directory of tab-separated tables and raw samples, and loads it back into
 * the same structures. Writers build a file's whole content in memory and hand it to
 * WriteWholeFile in one call. Readers parse each table into rows of doubles, check the column
 * count, and then convert the rows to typed records. Column order is the contract between the two
 * sides, so a change to a writer's format needs the same change in its reader. Failures return
 * false with the reason in error.
 */
#include "AvFiles.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "../../core/WholeFile.h"

namespace {

// Closes the handle on each return path of the readers. It must be passed by reference, since a
// copy would close the same handle twice.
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

// Every file is written whole or not at all (WholeFile.h).
bool WriteText(const std::string& path, const void* data, size_t size, std::string& error) {
  std::string reason;
  if (WriteWholeFile(path, data, size, reason)) return true;
  error = "cannot write " + path + ": " + reason;
  return false;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  return WriteText(path, text.data(), text.size(), error);
}

// One line of numbers in printf's format, added to text.
template <typename... TArgs>
void AddLine(std::string& text, const char* format, TArgs... args) {
  // snprintf returns the length the full text would have had, so the count is capped: a
  // 300-character result adds the 255 characters that fit, without the terminating zero.
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, args...);
  if (n > 0) text.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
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
    // strtod skips leading white space and leaves end equal to at when it finds no number, which
    // ends the loop. For "12\t34\n" it yields 12 and 34, then stops at the newline.
    for (double v = std::strtod(at, &end); end != at; v = std::strtod(at, &end)) {
      row.push_back(v);
      at = end;
    }
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
    // Anything but white space after the last number is an error too, and so is a blank line,
    // which holds zero numbers. An empty file has no lines to check and succeeds with no rows.
    if (static_cast<int>(row.size()) != columns || *at != '\0') {
      error = path + " line " + std::to_string(number) + ": expected " + std::to_string(columns) + " numbers";
      return false;
    }
    rows.push_back(row);
  }
  return true;
}

bool WriteSound(const std::string& path, const std::vector<int16_t>& sound, std::string& error) {
  return WriteText(path, sound.data(), sound.size() * sizeof(int16_t), error);
}

bool ReadSound(const std::string& path, std::vector<int16_t>& sound, std::string& error) {
  TFile file;
  if (!Open(path, "rb", file, error)) return false;
  // Holds 4096 stereo frames per read. Samples are appended to sound, so the caller must pass it
  // in empty.
  int16_t block[8192];
  size_t n;
  while ((n = std::fread(block, sizeof(int16_t), 8192, file.Handle)) > 0) sound.insert(sound.end(), block, block + n);
  return true;
}

bool WriteStrip(const std::string& path, const TRecording& r, std::string& error) {
  std::string text;
  AddLine(text, "P6\n%d %d\n255\n", r.StripWidth, r.StripHeight);
  // The length is passed explicitly because pixel bytes may be zero. Binary PPM with maximum 255
  // takes rgb24 data as it is.
  text.append(reinterpret_cast<const char*>(r.FirstStrip.data()), r.FirstStrip.size());
  return WriteText(path, text, error);
}

bool WriteTables(const std::string& dir, const TRecording& r, std::string& error) {
  std::string stamps, arrivals, picture, sink, summary;
  for (const TSoundStamp& s : r.SoundStamps) AddLine(stamps, "%" PRId64 "\t%" PRId64 "\n", s.Frame, s.PlayedUs);
  for (const TSoundStamp& s : r.Arrivals) AddLine(arrivals, "%" PRId64 "\t%" PRId64 "\n", s.Frame, s.PlayedUs);
  for (const TPicturePoll& p : r.Polls)
    AddLine(picture, "%" PRId64 "\t%" PRId64 "\t%" PRId64 "\n", p.BeforeUs, p.AfterUs, p.ShownMs);
  for (const TSinkLatency& s : r.SinkLatency)
    AddLine(sink, "%" PRId64 "\t%" PRId64 "\t%" PRId64 "\n", s.TimeUs, s.LatencyUs, s.ConfiguredUs);
  AddLine(summary, "%" PRId64 "\t%" PRId64 "\n", r.Overflows, r.HoleFrames);
  // The chain stops at the first failure, so error names that table and the later ones are not
  // written.
  return WriteText(dir + "/sound_stamps.tsv", stamps, error) && WriteText(dir + "/sound_arrivals.tsv", arrivals, error) &&
         WriteText(dir + "/picture.tsv", picture, error) && WriteText(dir + "/sink_latency.tsv", sink, error) &&
         WriteText(dir + "/recording.tsv", summary, error);
}

// Drops any fraction. A double holds integers exactly up to 2^53, so microsecond stamps of that
// size and the -1 of an unreadable picture come back unchanged.
int64_t AsInt(double v) { return static_cast<int64_t>(v); }

}  // namespace

bool WriteRecording(const std::string& dir, const TRecording& recording, std::string& error) {
  std::error_code code;
  // A directory that already exists is not an error here.
  std::filesystem::create_directories(dir, code);
  if (code) {
    error = "cannot create " + dir + ": " + code.message();
    return false;
  }
  return WriteSound(dir + "/sound.s16", recording.Sound, error) && WriteTables(dir, recording, error) &&
         (recording.FirstStrip.empty() || WriteStrip(dir + "/strip.ppm", recording, error));
}

bool ReadRecording(const std::string& dir, TRecording& recording, std::string& error) {
  // Starts from defaults so nothing of an earlier recording remains. The strip is not read back,
  // so its size stays 0 and its pixels empty.
  recording = TRecording{};
  std::vector<std::vector<double>> stamps, arrivals, polls, sink, summary;
  if (!ReadSound(dir + "/sound.s16", recording.Sound, error) ||
      !ReadTable(dir + "/sound_stamps.tsv", 2, stamps, error) ||
      !ReadTable(dir + "/sound_arrivals.tsv", 2, arrivals, error) || !ReadTable(dir + "/picture.tsv", 3, polls, error) ||
      !ReadTable(dir + "/sink_latency.tsv", 3, sink, error) || !ReadTable(dir + "/recording.tsv", 2, summary, error))
    return false;
  // Braced values fill the members in declaration order, which must match the column order of
  // WriteTables.
  for (const auto& row : stamps) recording.SoundStamps.push_back({AsInt(row[0]), AsInt(row[1])});
  for (const auto& row : arrivals) recording.Arrivals.push_back({AsInt(row[0]), AsInt(row[1])});
  for (const auto& row : polls) recording.Polls.push_back({AsInt(row[0]), AsInt(row[1]), AsInt(row[2])});
  for (const auto& row : sink) recording.SinkLatency.push_back({AsInt(row[0]), AsInt(row[1]), AsInt(row[2])});
  // With an empty table both counts keep the zeros of the reset above.
  if (!summary.empty()) {
    recording.Overflows = AsInt(summary[0][0]);
    recording.HoleFrames = AsInt(summary[0][1]);
  }
  return true;
}

bool WriteStamps(const std::string& path, const std::vector<TSoundStamp>& stamps, std::string& error) {
  std::string text;
  for (const TSoundStamp& s : stamps) AddLine(text, "%" PRId64 "\t%" PRId64 "\n", s.Frame, s.PlayedUs);
  return WriteText(path, text, error);
}

bool ReadStamps(const std::string& path, std::vector<TSoundStamp>& stamps, std::string& error) {
  std::vector<std::vector<double>> rows;
  if (!ReadTable(path, 2, rows, error)) return false;
  // Cleared only after the table parsed, so a failed read leaves the caller's stamps as they were.
  stamps.clear();
  for (const auto& row : rows) stamps.push_back({AsInt(row[0]), AsInt(row[1])});
  return true;
}

bool WriteReferenceLog(const std::string& path, const std::vector<TReferenceDraw>& draws, std::string& error) {
  std::string text;
  // Audible positions are fractional milliseconds, and three decimals keep them to the
  // microsecond: 1.23456 is stored as 1.235.
  for (const TReferenceDraw& d : draws)
    AddLine(text, "%" PRId64 "\t%.3f\t%.3f\t%" PRId64 "\t%" PRId64 "\n", d.TargetMs, d.AudibleBeforeMs,
            d.AudibleAfterMs, d.DrawnBeforeUs, d.DrawnAfterUs);
  return WriteText(path, text, error);
}

bool ReadReferenceLog(const std::string& path, std::vector<TReferenceDraw>& draws, std::string& error) {
  std::vector<std::vector<double>> rows;
  if (!ReadTable(path, 5, rows, error)) return false;
  draws.clear();
  // The two audible positions stay doubles, while the target and the draw times become integers
  // again.
  for (const auto& row : rows) draws.push_back({AsInt(row[0]), row[1], row[2], AsInt(row[3]), AsInt(row[4])});
  return true;
}
