// The Windows backend of the platform interface: a plain Win32 window that
// GDI draws the picture into, the keyboard messages, and the music of
// Win32Music.cpp. Every failure prints one line on standard output: a fixed
// message followed by the system's error text.
#include "../../driver/Platform.h"

#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "Win32Music.h"

namespace {

constexpr const wchar_t* WindowClassName = L"QuicksilverHour";
constexpr const wchar_t* WindowTitle = L"Demo";

HWND Window = nullptr;
bool FullScreen = true;
bool CursorHidden = false;
int PictureWidth = 0;
int PictureHeight = 0;
std::vector<uint8_t> Pixels;  // the last picture, blue, green, red, rows top to bottom, each padded to 4 bytes
int PixelStride = 0;
std::deque<TPlatformEvent> Events;
std::wstring DecimalPoint = L".";

// The system's text for its last error, on one line.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
  std::string shown = n ? std::string(text, n) : "error " + std::to_string(code);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' ')) shown.pop_back();
  return shown;
}

void ReportFailure(const char* message) {
  std::printf("%s%s\n", message, LastErrorText().c_str());
  std::fflush(stdout);
}

// The decimal separator of the user's locale.
std::wstring UserDecimalPoint() {
  wchar_t point[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, point, 8) > 1) return point;
  return L".";
}

// Letters and digits have the virtual key of their upper-case character; the
// other keys that type a character are found through the keyboard layout.
TKey KeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE: return TKey::Escape;
    case VK_UP: return TKey::Up;
    case VK_DOWN: return TKey::Down;
    case VK_LEFT: return TKey::Left;
    case VK_RIGHT: return TKey::Right;
    case VK_PRIOR: return TKey::PageUp;
    case VK_NEXT: return TKey::PageDown;
    default: break;
  }
  // The high bit marks a dead key, which types nothing by itself.
  const UINT character = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR);
  if (character == 0 || (character & 0x80000000u)) return TKey::Other;
  return KeyForCharacter(static_cast<int32_t>(character));
}

// The largest rectangle of the picture's shape that fits the client area,
// centred.
RECT PictureRect(const RECT& client) {
  const LONG width = client.right - client.left;
  const LONG height = client.bottom - client.top;
  LONG w = width;
  LONG h = width * PictureHeight / PictureWidth;
  if (h > height) {
    h = height;
    w = height * PictureWidth / PictureHeight;
  }
  const LONG x = (width - w) / 2;
  const LONG y = (height - h) / 2;
  return RECT{x, y, x + w, y + h};
}

// Draws the last picture with hard pixel edges (each screen pixel takes the
// nearest picture pixel) and the bars around it black.
void DrawPicture(HDC dc) {
  RECT client;
  GetClientRect(Window, &client);
  const RECT picture = PictureRect(client);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT bars[4] = {{client.left, client.top, client.right, picture.top},
                        {client.left, picture.bottom, client.right, client.bottom},
                        {client.left, picture.top, picture.left, picture.bottom},
                        {picture.right, picture.top, client.right, picture.bottom}};
  for (const RECT& bar : bars)
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  if (Pixels.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = PictureWidth;
  info.bmiHeader.biHeight = -PictureHeight;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top, 0, 0,
                PictureWidth, PictureHeight, Pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Events.push_back({TPlatformEventKind::Quit, TKey::Other});
      return 0;
    case WM_KEYDOWN:
      Events.push_back({TPlatformEventKind::KeyDown, KeyOf(wParam)});
      return 0;
    case WM_SYSKEYDOWN:
      // Alt with a key: the system's own shortcuts (Alt+F4 closes) still work.
      Events.push_back({TPlatformEventKind::KeyDown, KeyOf(wParam)});
      break;
    case WM_SETCURSOR:
      if (CursorHidden && LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the picture and its bars cover the whole client area
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      DrawPicture(dc);
      EndPaint(window, &paint);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A window whose client area is twice the picture's size, or a borderless
// window over the whole primary monitor.
bool OpenWindow(bool fullScreen, int pictureWidth, int pictureHeight) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = WindowClassName;
  if (!RegisterClassW(&windowClass)) return false;
  DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame{0, 0, 2 * pictureWidth, 2 * pictureHeight};
  if (fullScreen) {
    style = WS_POPUP;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    frame = monitor.rcMonitor;
  } else {
    AdjustWindowRect(&frame, style, FALSE);
  }
  const int x = fullScreen ? frame.left : CW_USEDEFAULT;
  const int y = fullScreen ? frame.top : CW_USEDEFAULT;
  Window = CreateWindowExW(0, WindowClassName, WindowTitle, style, x, y, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!Window) {
    const DWORD code = GetLastError();
    UnregisterClassW(WindowClassName, windowClass.hInstance);
    SetLastError(code);
    return false;
  }
  ShowWindow(Window, SW_SHOW);
  SetForegroundWindow(Window);
  UpdateWindow(Window);
  return true;
}

void CloseWindow() {
  if (Window) DestroyWindow(Window);
  Window = nullptr;
  UnregisterClassW(WindowClassName, GetModuleHandleW(nullptr));
}

}  // namespace

bool InitPlatform(bool fullScreen, int pictureWidth, int pictureHeight) {
  // Pictures are drawn at the screen's own pixels, not scaled up by the
  // system for a high-density display.
  SetProcessDPIAware();
  // The window paints as soon as it is shown, so the picture's size comes
  // first.
  FullScreen = fullScreen;
  CursorHidden = false;
  PictureWidth = pictureWidth;
  PictureHeight = pictureHeight;
  PixelStride = (3 * pictureWidth + 3) / 4 * 4;
  Pixels.clear();
  Events.clear();
  DecimalPoint = UserDecimalPoint();
  if (!OpenAudioDevice()) return false;
  if (!OpenWindow(fullScreen, pictureWidth, pictureHeight)) {
    ReportFailure("Window could not be created! Win32 error: ");
    CloseAudioDevice();
    return false;
  }
  return true;
}

void ShutdownPlatform() {
  CloseAudioDevice();
  CloseWindow();
  Pixels.clear();
  Events.clear();
}

void PresentFrame(const uint8_t* picture) {
  Pixels.resize(static_cast<size_t>(PixelStride) * PictureHeight);
  for (int y = 0; y < PictureHeight; ++y) {
    const uint8_t* from = picture + static_cast<size_t>(3 * PictureWidth) * y;
    uint8_t* to = Pixels.data() + static_cast<size_t>(PixelStride) * y;
    for (int x = 0; x < PictureWidth; ++x) {
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  HDC dc = GetDC(Window);
  DrawPicture(dc);
  ReleaseDC(Window, dc);
  ValidateRect(Window, nullptr);
}

void UpdateFpsTitle(double fps) {
  if (FullScreen) return;
  wchar_t rate[64];
  std::swprintf(rate, 64, L"%.1f", fps);
  std::wstring shown = rate;
  const size_t point = shown.find(L'.');
  if (point != std::wstring::npos) shown.replace(point, 1, DecimalPoint);
  const std::wstring title = std::to_wstring(PlatformProcessorCount()) + L" cores  FPS: " + shown;
  SetWindowTextW(Window, title.c_str());
}

bool PollPlatformEvent(TPlatformEvent& event) {
  MSG message;
  while (Events.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (Events.empty()) return false;
  event = Events.front();
  Events.pop_front();
  return true;
}

void HideMouseCursor() {
  CursorHidden = true;
  ShowCursor(FALSE);
}

// The performance counter: GetTickCount64 moves only every 15.6 ms, far too
// coarse for the live clock between the music's reports.
double PlatformClockMs() {
  LARGE_INTEGER counter;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void PlatformSleepMs(int32_t ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

// One worker per logical processor, created for every frame.
TRenderWorkers PlatformRenderWorkers() { return {PlatformProcessorCount(), false}; }
