// Writes 16-bit samples to a new file, as they are in memory. The file is
// closed whether or not the write succeeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

inline bool WriteSamples(const char* path, const std::vector<int16_t>& samples) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), out) == samples.size();
  const bool closed = std::fclose(out) == 0;
  return written && closed;
}
