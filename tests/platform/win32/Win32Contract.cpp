// The platform contract against the Windows backend, run under Wine (or on
// Windows): a real window that the keys and the close request are posted to,
// the real clock, and the song played through WASAPI. Cross-built with the
// Windows program (tests/windows/CMakeLists.txt) and run by run_contract.py.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/Assets.h"
#include "tests/platform/Contract.h"

namespace {

const char NotAnMp3[] = "these bytes are no MPEG audio stream at all";

HWND OurWindow() { return FindWindowW(L"QuicksilverHour", nullptr); }

// On the performance counter: GetTickCount64 moves in 15.6 ms steps.
void Pass(double ms) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const LONGLONG until = now.QuadPart + static_cast<LONGLONG>(ms * static_cast<double>(frequency.QuadPart) / 1000.0);
  while (QueryPerformanceCounter(&now), now.QuadPart < until) Sleep(1);
}

WPARAM VirtualKeyOf(TKey key) {
  switch (key) {
    case TKey::Other: return VK_F1;
    case TKey::Escape: return VK_ESCAPE;
    case TKey::Up: return VK_UP;
    case TKey::Down: return VK_DOWN;
    case TKey::Left: return VK_LEFT;
    case TKey::Right: return VK_RIGHT;
    case TKey::PageUp: return VK_PRIOR;
    case TKey::PageDown: return VK_NEXT;
    case TKey::Space: return VK_SPACE;
    default: break;
  }
  // Letters and digits: the virtual key is the upper-case character.
  const int c = static_cast<int>(key);
  return static_cast<WPARAM>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string WindowTitle() {
  wchar_t title[256] = {};
  GetWindowTextW(OurWindow(), title, 256);
  return Utf8(title);
}

DWORD_PTR AllowedProcessors = 0;

bool UseOneProcessor(bool one) {
  if (!one) return AllowedProcessors && SetProcessAffinityMask(GetCurrentProcess(), AllowedProcessors);
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &AllowedProcessors, &system) || !AllowedProcessors) return false;
  return SetProcessAffinityMask(GetCurrentProcess(), AllowedProcessors & (~AllowedProcessors + 1));
}

constexpr const char* CaptureFile = "platform-contract-stdout.txt";
int SavedStdout = -1;

void BeginCapture() {
  std::fflush(stdout);
  const int file = _open(CaptureFile, _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  SavedStdout = _dup(1);
  _dup2(file, 1);
  _close(file);
}

std::string EndCapture() {
  std::fflush(stdout);
  _dup2(SavedStdout, 1);
  _close(SavedStdout);
  std::string text;
  if (std::FILE* f = std::fopen(CaptureFile, "rb")) {
    char piece[512];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) text.append(piece, n);
    std::fclose(f);
  }
  std::remove(CaptureFile);
  std::string lines;
  for (char c : text)
    if (c != '\r') lines += c;
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  TContractBackend backend;
  backend.Name = "Win32";
  backend.Reset = [] {};
  backend.Pass = Pass;
  backend.PressKey = [](TKey key) { PostMessageW(OurWindow(), WM_KEYDOWN, VirtualKeyOf(key), 1); };
  backend.CloseWindow = [] { PostMessageW(OurWindow(), WM_CLOSE, 0, 0); };
  backend.WindowTitle = WindowTitle;
  backend.UseOneProcessor = UseOneProcessor;
  backend.BeginCapture = BeginCapture;
  backend.EndCapture = EndCapture;
  backend.MusicBytes = MusicData;
  backend.MusicSize = MusicDataSize;
  // The device's clock starts late and moves in the engine's periods; under
  // Wine it counts what the sound server took.
  backend.PositionToleranceMs = 100.0;
  TContractFailure undecodable;
  undecodable.Call = "undecodable music";
  undecodable.Step = TContractStep::LoadMusic;
  undecodable.Line = "Failed to load music from memory! ACM error: no MPEG-1 layer III frame where the stream starts\n";
  undecodable.MusicBytes = NotAnMp3;
  undecodable.MusicSize = sizeof NotAnMp3;
  backend.Failures = {undecodable};
  // The failures only the system can make: run_contract.py runs the program
  // again in each of them (no sound server, the MP3 codec switched off) and
  // names it here. The texts are Wine's: the error of an audio endpoint that
  // is not found, and ACM's "not possible".
  const char* made = std::getenv("QS_CONTRACT_FAILURE");
  const std::string failure = made ? made : "";
  if (failure == "no audio device")
    backend.Failures = {{failure, TContractStep::Init,
                         "Audio device could not be opened! WASAPI error: GetDefaultAudioEndpoint failed with "
                         "0x80070490\n"}};
  if (failure == "no MP3 codec")
    backend.Failures = {{failure, TContractStep::LoadMusic,
                         "Failed to load music from memory! ACM error: the system has no MP3 codec (acmStreamOpen "
                         "failed with error 512)\n"}};
  backend.ArrangeFailure = [](const TContractFailure&) {};
  return RunPlatformContract(backend, argc, argv);
}
