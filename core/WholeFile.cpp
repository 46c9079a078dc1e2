/*
 * Writes bytes to a partial file beside the target, closes it and renames it into place, so the
 * target changes only after a complete write. PartialPath and Writing tell the signal handler what
 * to remove; they hold one name, so writes must not overlap.
 */
#include "WholeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The partial file being written, for the signal handler: a fixed buffer,
// filled before the file is created and emptied once it is gone.
constexpr size_t MaxPartialPath = 4096;
char PartialPath[MaxPartialPath] = {};
std::atomic<bool> Writing{false};

extern "C" void RemovePartialAndEnd(int signal) {
  if (Writing.load()) std::remove(PartialPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void NoteWriting(const std::string& partial) {
  if (partial.size() >= MaxPartialPath) return;
  std::memcpy(PartialPath, partial.c_str(), partial.size() + 1);
  // Set after the copy, so the handler never reads a half-copied path.
  Writing = true;
}

bool WriteAndClose(std::FILE* file, const void* data, size_t size, std::string& error) {
  const bool written = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
  // Saved at once, because fclose may overwrite errno before the message is made.
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  error = std::strerror(written ? errno : writeErrno);
  return false;
}

}  // namespace

std::string PartialFileName(const std::string& path) { return path + ".part"; }

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
  const std::string partial = PartialFileName(path);
  NoteWriting(partial);
  bool ok = false;
  if (std::FILE* file = std::fopen(partial.c_str(), "wb")) {
    ok = WriteAndClose(file, data, size, error);
  } else {
    error = std::strerror(errno);
  }
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);  // replaces an existing file, also on Windows
    ok = !ec;
    if (ec) error = ec.message();
  }
  if (!ok) std::remove(partial.c_str());
  // Cleared only after the partial file has been renamed or removed, so a signal before that still
  // finds its name.
  Writing = false;
  return ok;
}

void RemovePartialFileOnSignals() {
  std::signal(SIGINT, RemovePartialAndEnd);
  std::signal(SIGTERM, RemovePartialAndEnd);
}
