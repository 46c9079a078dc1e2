// Other programs run as child processes and fed or read through pipes: the
// video tools drive ffmpeg and ffprobe this way. No SDL here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Which of the child's descriptors become pipes to this process; the others
// are inherited.
struct TChildPipes {
  bool Input = false;          // the child's standard input, written by us
  bool ExtraInput = false;     // the child's descriptor 3, written by us
  bool Output = false;         // the child's standard output, read by us
  bool ErrorToOutput = false;  // with Output: standard error goes into the same pipe
};

struct TChildProcess {
  int Pid = -1;
  int InputFd = -1;       // our end of the child's standard input
  int ExtraInputFd = -1;  // our end of the child's descriptor 3
  int OutputFd = -1;      // our end of the child's standard output
};

enum class TStartResult { Started, NotFound, Failed };

// How a child ended.
struct TChildExit {
  bool Exited = false;  // ended by exit with Status; otherwise killed by Signal
  int Status = -1;
  int Signal = 0;

  bool Succeeded() const { return Exited && Status == 0; }
};

// Starts command[0], looked up in PATH, with the arguments command[1...].
// environment holds "NAME=value" entries that replace or add to this
// process's environment for the child (PATH among them is also used for the
// look-up). NotFound means no such program; error then names it.
TStartResult StartChildProcess(const std::vector<std::string>& command, const TChildPipes& pipes,
                               TChildProcess& child, std::string& error,
                               const std::vector<std::string>& environment = {});

// Writes all bytes to our end of a pipe. False with the reason in error when
// the child no longer reads (it closed the pipe or ended) or the write fails.
bool WriteToChild(int fd, const void* data, size_t size, std::string& error);

// Closes our end of a pipe (no-op for -1) and sets fd to -1.
void ClosePipe(int& fd);

// Closes every pipe still open, waits for the child and tells how it ended.
TChildExit WaitForChild(TChildProcess& child);

// Asks the child to end (terminate signal) and waits for it.
TChildExit StopChildProcess(TChildProcess& child);

// "exited with status 1", "was killed by signal 9 (Killed)".
std::string DescribeExit(const TChildExit& exit);

// Runs a command to its end and collects its standard output (and standard
// error when mergeErrors). False only when it could not be started.
bool RunCommand(const std::vector<std::string>& command, std::string& output, TChildExit& exit,
                std::string& error, bool mergeErrors = false, const std::vector<std::string>& environment = {});

// A child that stops reading makes writes fail with an error instead of
// killing this process.
void IgnoreBrokenPipes();

// From now on an interrupt (Ctrl-C) or terminate request only sets a flag,
// so a long run can clean up before it ends.
void WatchInterrupts();
bool InterruptRequested();
