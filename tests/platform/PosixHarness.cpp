/*
 * Swaps descriptor 1 for a temporary file and back, and sets the calling thread's affinity mask.
 * Both keep their state in file-level variables, so captures cannot nest.
 */
#include "PosixHarness.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>

namespace {

int SavedStdout = -1;
std::FILE* Captured = nullptr;
cpu_set_t Allowed;
bool Narrowed = false;

}  // namespace

void BeginPosixCapture() {
  std::fflush(stdout);
  Captured = std::tmpfile();
  SavedStdout = dup(1);
  dup2(fileno(Captured), 1);
}

std::string EndPosixCapture() {
  // Text still buffered in stdio must reach the file before descriptor 1 moves back, or it would
  // go to the real output.
  std::fflush(stdout);
  dup2(SavedStdout, 1);
  close(SavedStdout);
  std::string text;
  std::rewind(Captured);
  char piece[512];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, Captured)) > 0) text.append(piece, n);
  std::fclose(Captured);
  Captured = nullptr;
  return text;
}

bool UseOnePosixProcessor(bool one) {
  if (!one) {
    if (!Narrowed) return false;
    Narrowed = false;
    return sched_setaffinity(0, sizeof Allowed, &Allowed) == 0;
  }
  if (sched_getaffinity(0, sizeof Allowed, &Allowed) != 0) return false;
  // With processors 2 and 3 allowed, first stops at 2.
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &Allowed)) ++first;
  cpu_set_t single;
  CPU_ZERO(&single);
  CPU_SET(first, &single);
  Narrowed = sched_setaffinity(0, sizeof single, &single) == 0;
  return Narrowed;
}
