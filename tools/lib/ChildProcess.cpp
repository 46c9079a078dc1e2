/*
 * Runs other programs as child processes joined to this one by pipes. StartChildProcess builds the
 * child's environment, looks the program up in that environment's PATH, makes the requested pipes
 * and spawns; the caller then writes or reads through the descriptors left in the TChildProcess.
 * WaitForChild closes those descriptors and reaps the child, and StopChildProcess asks it to
 * terminate first. RunCommand joins these steps for a child whose output is wanted as a string.
 * Interrupts only set a flag, which callers have to poll.
 */
#include "ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Descriptors 0 to 3 are the ones handed to children; our own pipe ends stay
// above them so that a child-side end is never already in its final place.
constexpr int FirstPrivateFd = 4;

// Written by the signal handler, hence the type that can be stored to from one. Nothing resets it,
// so an interrupt stays requested until the process ends.
volatile std::sig_atomic_t Interrupted = 0;

void NoteInterrupt(int) { Interrupted = 1; }

// A pipe whose two ends close on exec and lie above the child's descriptors.
bool MakePipe(int (&ends)[2], std::string& error) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    // Takes the lowest free number from 4 up. With raw ends 3 and 4 and the numbers above free, 3
    // becomes 5 and 4 becomes 6.
    ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, FirstPrivateFd);
    close(raw[i]);
  }
  if (ends[0] < 0 || ends[1] < 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return false;
  }
  return true;
}

std::string EnvironmentName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with the given entries replacing or added.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Only the names are compared, so an override PATH=/opt/bin drops the inherited PATH entry
    // whatever its value.
    for (const std::string& o : overrides) replaced = replaced || EnvironmentName(o) == EnvironmentName(entry);
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), overrides.begin(), overrides.end());
  return result;
}

std::string EnvironmentValue(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment)
    if (EnvironmentName(entry) == name) return entry.substr(name.size() + 1);
  return "";
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // The regular-file test is needed because directories can pass the X_OK check too.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path: a name with a slash as it is, otherwise the first
// executable of that name in the directories of path. Empty when none.
std::string FindProgram(const std::string& name, const std::string& path) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry, as between the colons of /bin::/usr/bin, stands for the current directory.
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

// The pointers lead into the given strings, which must outlive the list and stay unchanged while
// it is used. The closing null ends the list, as posix_spawn expects for arguments and
// environment.
std::vector<char*> PointerList(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseBoth(int (&ends)[2]) {
  for (int& fd : ends) ClosePipe(fd);
}

// Reads until size bytes or the end of the stream; returns the bytes read.
size_t ReadFromChild(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t total = 0;
  while (total < size) {
    const ssize_t got = read(fd, bytes + total, size - total);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the loop just like the end of the stream, so the caller sees only a
    // shorter count.
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

}  // namespace

TStartResult StartChildProcess(const std::vector<std::string>& command, const TChildPipes& pipes,
                               TChildProcess& child, std::string& error,
                               const std::vector<std::string>& environment) {
  child = TChildProcess{};
  if (command.empty()) {
    error = "no program given";
    return TStartResult::Failed;
  }
  std::vector<std::string> env = ChildEnvironment(environment);
  // The search uses the child's PATH, so an override of PATH also decides which program is found.
  const std::string program = FindProgram(command[0], EnvironmentValue(env, "PATH"));
  if (program.empty()) {
    error = "'" + command[0] + "' was not found";
    return TStartResult::NotFound;
  }

  int input[2] = {-1, -1}, extra[2] = {-1, -1}, output[2] = {-1, -1};
  const bool piped = (!pipes.Input || MakePipe(input, error)) && (!pipes.ExtraInput || MakePipe(extra, error)) &&
                     (!pipes.Output || MakePipe(output, error));
  if (!piped) {
    CloseBoth(input);
    CloseBoth(extra);
    CloseBoth(output);
    return TStartResult::Failed;
  }

  // dup2 clears close-on-exec on the copy, so the child keeps the pipes only as descriptors 0, 1,
  // 2 and 3. As the sources are 4 or higher, no step overwrites the source of a later one.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes.Input) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  if (pipes.ExtraInput) posix_spawn_file_actions_adddup2(&actions, extra[0], 3);
  if (pipes.Output) {
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (pipes.ErrorToOutput) posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  }
  // The child starts with the usual signal behaviour even when this process
  // ignores broken pipes.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = command;
  const std::vector<char*> argv = PointerList(args);
  const std::vector<char*> envp = PointerList(env);
  pid_t pid = -1;
  // The error number is the return value; errno is not used for it.
  const int failure = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  // The child's ends must be closed here. If this process kept output[1], reading the output would
  // never reach its end; if it kept input[0], writing to a dead child would block instead of
  // failing.
  ClosePipe(input[0]);
  ClosePipe(extra[0]);
  ClosePipe(output[1]);
  if (failure != 0) {
    ClosePipe(input[1]);
    ClosePipe(extra[1]);
    ClosePipe(output[0]);
    error = "cannot start '" + program + "': " + std::strerror(failure);
    return failure == ENOENT ? TStartResult::NotFound : TStartResult::Failed;
  }
  child.Pid = pid;
  child.InputFd = input[1];
  child.ExtraInputFd = extra[1];
  child.OutputFd = output[0];
  return TStartResult::Started;
}

// Loops because write may accept only part of the data. EPIPE is seen here only after
// IgnoreBrokenPipes; otherwise SIGPIPE ends the process first. An interrupt does not stop the
// loop.
bool WriteToChild(int fd, const void* data, size_t size, std::string& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error = errno == EPIPE ? "it stopped reading its input" : std::string("writing to it failed: ") + std::strerror(errno);
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Setting the caller's variable to -1 makes a second call harmless.
void ClosePipe(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

TChildExit WaitForChild(TChildProcess& child) {
  // Closed before waiting: a child that reads to the end of its input would otherwise never exit.
  // Output not read by now is lost.
  ClosePipe(child.InputFd);
  ClosePipe(child.ExtraInputFd);
  ClosePipe(child.OutputFd);
  TChildExit result;
  if (child.Pid < 0) return result;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child.Pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A reaped process number can be reused, so it is forgotten before a later stop could signal a
  // stranger.
  child.Pid = -1;
  if (waited < 0) return result;
  result.Exited = WIFEXITED(status);
  result.Status = result.Exited ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

TChildExit StopChildProcess(TChildProcess& child) {
  // The test matters: kill with -1 would signal every process this one may signal. The wait that
  // follows has no time limit.
  if (child.Pid > 0) kill(child.Pid, SIGTERM);
  return WaitForChild(child);
}

std::string DescribeExit(const TChildExit& exit) {
  if (exit.Exited) return "exited with status " + std::to_string(exit.Status);
  if (exit.Signal != 0) return "was killed by signal " + std::to_string(exit.Signal) + " (" + strsignal(exit.Signal) + ")";
  return "ended in an unknown way";
}

// True means that the command ran, not that it succeeded; exit tells that. Output is drained
// before waiting, since a child blocked on a full pipe would never exit.
bool RunCommand(const std::vector<std::string>& command, std::string& output, TChildExit& exit, std::string& error,
                bool mergeErrors, const std::vector<std::string>& environment) {
  TChildPipes pipes;
  pipes.Output = true;
  pipes.ErrorToOutput = mergeErrors;
  TChildProcess child;
  output.clear();
  if (StartChildProcess(command, pipes, child, error, environment) != TStartResult::Started) return false;
  char buffer[65536];
  size_t got;
  while ((got = ReadFromChild(child.OutputFd, buffer, sizeof buffer)) > 0) output.append(buffer, got);
  exit = WaitForChild(child);
  return true;
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void WatchInterrupts() {
  struct sigaction action;
  // Zeroed flags leave SA_RESTART off, so a blocked read, write or waitpid can return EINTR, which
  // the loops above retry.
  std::memset(&action, 0, sizeof action);
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return Interrupted != 0; }
