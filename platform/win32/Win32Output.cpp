#include "Win32Output.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const wchar_t* MessageTitle = L"Quicksilver Hour";

bool SetUp = false;
// The lines nobody else can read, kept in a temporary file of this run: a
// file takes whatever the program writes, where a pipe that nobody reads
// during the run would hold the program up once it is full. The system
// deletes the file when the program ends.
HANDLE KeptLines = nullptr;
std::vector<std::string> Noticed;  // lines the viewer has seen on the window
std::wstring Notice;
ULONGLONG NoticeUntil = 0;

// A handle the starter gave for the stream: a file, a pipe or a console.
bool Redirected(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

// Points a C stream and the system's standard handle at a handle of ours
// (a duplicate of it), unbuffered. A program of the windows subsystem starts
// with its C streams on no descriptor at all (not even 1 and 2), so the
// stream is rebuilt on the descriptor once that holds the handle. (Reopening
// the stream on the null device first, to give it a descriptor without
// copying a FILE, left such a program without its message box under Wine.)
bool PointStreamAt(HANDLE target, DWORD stream, std::FILE* file, int descriptor) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), target, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return false;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_TEXT | _O_WRONLY);
  if (fd < 0) {
    CloseHandle(copy);
    return false;
  }
  const bool moved = _dup2(fd, descriptor) == 0;
  _close(fd);
  if (!moved) return false;
  if (_fileno(file) != descriptor) {
    std::FILE* opened = _fdopen(descriptor, "w");
    if (!opened) return false;
    *file = *opened;
  }
  SetStdHandle(stream, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  std::setvbuf(file, nullptr, _IONBF, 0);
  return true;
}

// The console of the program that started this one (a command prompt).
bool AttachToStartersConsole(bool outRedirected, bool errRedirected) {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  if (!outRedirected) PointStreamAt(console, STD_OUTPUT_HANDLE, stdout, 1);
  if (!errRedirected) PointStreamAt(console, STD_ERROR_HANDLE, stderr, 2);
  CloseHandle(console);
  return true;
}

// Everything the kept file holds, read from its start (the streams' copies
// of the handle share its position, at the end of what was written).
std::string ReadKeptLines() {
  std::string text;
  char piece[4096];
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(text.size());
    DWORD got = 0;
    if (!ReadFile(KeptLines, piece, sizeof piece, &got, &at) || got == 0) break;
    text.append(piece, got);
  }
  return text;
}

// A file of this run's own in the temporary folder, gone when the program
// ends; nullptr when there is none to be had.
HANDLE OpenKeptFile() {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t path[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"qsh", 0, path)) return nullptr;
  const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// The kept lines that the viewer has not seen yet, one per line.
std::string UnseenLines(const std::string& text) {
  std::string unseen;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    bool seen = line.empty();
    for (const std::string& noticed : Noticed) seen = seen || noticed == line;
    if (!seen) unseen += (unseen.empty() ? "" : "\n") + line;
  }
  return unseen;
}

// At the program's end (returning from main or std::exit): the lines nobody
// has read, in a message box.
void ShowKeptLines() {
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string unseen = UnseenLines(ReadKeptLines());
  if (!unseen.empty()) MessageBoxW(nullptr, WideText(unseen).c_str(), MessageTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

std::wstring WideText(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring(text.begin(), text.end());
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

void SetUpOutput() {
  if (SetUp) return;
  SetUp = true;
  const bool outRedirected = Redirected(STD_OUTPUT_HANDLE);
  const bool errRedirected = Redirected(STD_ERROR_HANDLE);
  if (outRedirected && errRedirected) return;
  if (AttachToStartersConsole(outRedirected, errRedirected)) return;
  KeptLines = OpenKeptFile();
  if (!KeptLines) return;
  bool kept = true;
  if (!outRedirected) kept = PointStreamAt(KeptLines, STD_OUTPUT_HANDLE, stdout, 1) && kept;
  if (!errRedirected) kept = PointStreamAt(KeptLines, STD_ERROR_HANDLE, stderr, 2) && kept;
  if (kept) std::atexit(ShowKeptLines);
}

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void PrintAdvice(const std::string& words) {
  std::fprintf(stderr, "%s\n", words.c_str());
  std::fflush(stderr);
}

void PrintNotice(const std::string& line) {
  PrintLine(line);
  Noticed.push_back(line);
  Notice = WideText(line);
  NoticeUntil = GetTickCount64() + NoticeSeconds * 1000ull;
}

std::wstring CurrentNotice() {
  if (Notice.empty() || GetTickCount64() >= NoticeUntil) return {};
  return Notice;
}
