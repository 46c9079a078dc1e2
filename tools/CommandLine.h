// Small pieces of command-line handling shared by the offline tools.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The whole text as a number of type T; false for anything else.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// True when any argument is --help or -h.
inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") return true;
  return false;
}

// The value after the option argv[i] (i moves on to it); false with the
// reason in error when the command line ends first.
inline bool TakeOptionValue(int argc, char** argv, int& i, std::string_view& value, std::string& error) {
  if (i + 1 >= argc) {
    error = "option " + std::string(argv[i]) + " needs a value";
    return false;
  }
  value = argv[++i];
  return true;
}

inline std::string BadValueMessage(std::string_view name, std::string_view value) {
  return "bad value '" + std::string(value) + "' for " + std::string(name);
}

// A frame range inside the show: 0 <= from <= to <= lastFrame.
inline bool CheckFrameRange(int32_t from, int32_t to, int32_t lastFrame, std::string& error) {
  if (from >= 0 && to <= lastFrame && from <= to) return true;
  error = "the frames must satisfy 0 <= from <= to <= " + std::to_string(lastFrame) + " (the show's last frame)";
  return false;
}

// The one optional FRAMES argument of a benchmark: a whole number from 1 to
// 1,000,000 (frames keeps its default without one). False, after the reason
// and the usage on standard error, for anything else.
inline bool ReadFramesArgument(int argc, char** argv, const char* tool, int32_t& frames) {
  const char* why = nullptr;
  if (argc > 2) why = "too many arguments";
  else if (argc == 2 && !(ParseNumber(std::string_view(argv[1]), frames) && frames >= 1 && frames <= 1000000))
    why = "FRAMES must be a whole number from 1 to 1000000";
  if (why) std::fprintf(stderr, "%s: %s\nusage: %s [FRAMES]\n", tool, why, tool);
  return why == nullptr;
}
