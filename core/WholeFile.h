// Files that are whole or absent. The bytes go to a temporary name beside the
// final one (the final name with ".part" after it), which is renamed into
// place once every byte is written and the file closed, so no reader and no
// later run finds part of a file under the final name. A failed write removes
// the temporary file; a file already under the final name stays as it was
// until the new one replaces it whole.
#pragma once

#include <cstddef>
#include <string>

// The name a file has while it is written.
std::string PartialFileName(const std::string& path);

// Writes size bytes as the file path, replacing any file of that name. On
// failure returns false with the system's reason in error, and neither the
// partial file nor a new file under path is left.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

// For a program that a signal may end while it writes: SIGINT and SIGTERM
// remove the partial file being written (if any), then end the program as
// the signal would have.
void RemovePartialFileOnSignals();
