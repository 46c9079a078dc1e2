/*
 * Goes through the log line by line and turns the digits after " pts:" into milliseconds, so "] n:
 * 3 pts: 16683" adds 16.683.
 */
#include "ShowinfoLog.h"

#include <algorithm>
#include <cstdint>

std::vector<double> ShowinfoTimesMs(const std::string& log) {
  std::vector<double> times;
  size_t start = 0;
  while (start < log.size()) {
    // A last line without a newline ends at the log's size.
    const size_t end = std::min(log.find('\n', start), log.size());
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    const size_t n = line.find("] n:");
    const size_t pts = n == std::string::npos ? n : line.find(" pts:", n);
    if (pts == std::string::npos) continue;
    const size_t first = line.find_first_not_of(' ', pts + 5);
    const size_t last = line.find_first_not_of("0123456789", first);
    // A value that doesn't start with a digit, a minus sign included, drops the line.
    if (first == std::string::npos || last == first) continue;
    int64_t micro = 0;
    for (size_t i = first; i < std::min(last, line.size()); ++i) micro = micro * 10 + (line[i] - '0');
    times.push_back(static_cast<double>(micro) / 1000.0);
  }
  return times;
}
