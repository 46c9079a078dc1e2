// The Windows backend of the platform interface: a plain Win32 window that
// GDI draws the picture into, the keyboard messages, and the music of
// Win32Music.cpp. Every failure prints one line on standard output: a fixed
// message followed by the system's error text (Win32Output.cpp says where
// standard output goes in a program without a console). Besides the show's
// keys the window knows Alt+Enter, which switches between the window and full
// screen; the display is kept awake while the show runs.
#include "../../driver/Platform.h"

#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "Win32Music.h"
#include "Win32Output.h"

namespace {

constexpr const wchar_t* WindowClassName = L"QuicksilverHour";
// The icon's resource id, as quicksilver.rc numbers it.
constexpr int ProgramIconResource = 1;
constexpr const wchar_t* WindowTitle = L"Demo";

HWND Window = nullptr;
bool FullScreen = true;
RECT WindowedFrame{};  // where the window was before it went full screen; empty before
bool DisplayHeld = false;
bool CursorHidden = false;
int PictureWidth = 0;
int PictureHeight = 0;
std::vector<uint8_t> Pixels;  // the last picture, blue, green, red, rows top to bottom, each padded to 4 bytes
int PixelStride = 0;
std::deque<TPlatformEvent> Events;
std::string DecimalPoint = ".";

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

void ReportFailure(const char* message) { PrintLine(message + LastErrorText()); }

// The decimal separator of the user's locale, in UTF-8.
std::string UserDecimalPoint() {
  wchar_t point[8] = {};
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, point, 8);
  if (n <= 1) return ".";
  char text[32] = {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, point, n - 1, text, sizeof text, nullptr, nullptr);
  return bytes > 0 ? std::string(text, static_cast<size_t>(bytes)) : ".";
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

// A notice in white on black at the lower left of the client area (in the
// bar below the picture when the screen has one); the area it covers is left
// out of what is drawn after it, so it does not flicker.
void DrawNotice(HDC dc, const RECT& client) {
  const std::wstring notice = CurrentNotice();
  if (notice.empty()) return;
  const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, notice.c_str(), static_cast<int>(notice.size()), &size);
  constexpr LONG Margin = 6;
  const RECT box{client.left, client.bottom - size.cy - 2 * Margin, client.left + size.cx + 2 * Margin, client.bottom};
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  ExtTextOutW(dc, box.left + Margin, box.top + Margin, ETO_OPAQUE, &box, notice.c_str(),
              static_cast<UINT>(notice.size()), nullptr);
  SelectObject(dc, oldFont);
  ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
}

// Draws the last picture with hard pixel edges (each screen pixel takes the
// nearest picture pixel) and the bars around it black, and the notice of a
// failure the show runs on after.
void DrawPicture(HDC dc) {
  RECT client;
  if (!GetClientRect(Window, &client) || client.right <= client.left || client.bottom <= client.top) return;
  DrawNotice(dc, client);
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
  SelectClipRgn(dc, nullptr);
}

// The whole monitor the window is on (the primary one before there is a
// window), or the primary screen's size when the system cannot say.
bool MonitorFrame(RECT& frame) {
  const HMONITOR monitor = Window ? MonitorFromWindow(Window, MONITOR_DEFAULTTOPRIMARY)
                                  : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info) && info.rcMonitor.right > info.rcMonitor.left &&
      info.rcMonitor.bottom > info.rcMonitor.top) {
    frame = info.rcMonitor;
    return true;
  }
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) return false;
  frame = RECT{0, 0, width, height};
  return true;
}

// The window's frame for a client area of twice the picture's size.
RECT WindowFrame(int pictureWidth, int pictureHeight) {
  RECT frame{0, 0, 2 * pictureWidth, 2 * pictureHeight};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  return frame;
}

// Alt+Enter: a borderless window over the whole monitor, or back to the
// window it was (twice the picture's size when the run started full screen).
// Full screen keeps the title "Demo"; the frame rate returns with the window.
void ToggleFullScreen() {
  if (!FullScreen) {
    RECT monitor;
    if (!GetWindowRect(Window, &WindowedFrame) || !MonitorFrame(monitor)) return;
    FullScreen = true;
    SetWindowLongPtrW(Window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowTextW(Window, WindowTitle);
    SetWindowPos(Window, HWND_TOP, monitor.left, monitor.top, monitor.right - monitor.left,
                 monitor.bottom - monitor.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    return;
  }
  FullScreen = false;
  RECT frame = WindowedFrame;
  if (frame.right <= frame.left) {
    const RECT size = WindowFrame(PictureWidth, PictureHeight);
    RECT monitor{};
    MonitorFrame(monitor);
    const LONG x = monitor.left + 64;
    const LONG y = monitor.top + 64;
    frame = RECT{x, y, x + size.right - size.left, y + size.bottom - size.top};
  }
  SetWindowLongPtrW(Window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetWindowPos(Window, HWND_TOP, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// The display and the system stay on while the show runs (a screen saver or
// a display-off timeout would blank it); released when the platform stops.
void KeepDisplayAwake() {
  DisplayHeld = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) != 0;
}

void ReleaseDisplay() {
  if (DisplayHeld) SetThreadExecutionState(ES_CONTINUOUS);
  DisplayHeld = false;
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
      // Alt+Enter (bit 29: Alt held) switches full screen; the first press
      // only, not its repeats (bit 30: the key was down already).
      if (wParam == VK_RETURN && (lParam & (1 << 29))) {
        if (!(lParam & (1 << 30))) ToggleFullScreen();
        return 0;
      }
      // Alt with a key: the system's own shortcuts (Alt+F4 closes) still work.
      Events.push_back({TPlatformEventKind::KeyDown, KeyOf(wParam)});
      break;
    case WM_SYSCHAR:
      if (wParam == VK_RETURN) return 0;  // Alt+Enter is ours: no warning beep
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

// The icon of the program's resources at the system's size for one use; a
// shared handle, so nothing has to free it. Without it the window gets the
// system's default icon.
HICON ProgramIcon(int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ProgramIconResource), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

// A window whose client area is twice the picture's size, or a borderless
// window over the whole primary monitor.
bool OpenWindow(bool fullScreen, int pictureWidth, int pictureHeight) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The program's own icon (resource 1), at the sizes the system draws for
  // the title bar and Alt+Tab (large) and the caption and taskbar (small).
  windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.lpszClassName = WindowClassName;
  if (!RegisterClassExW(&windowClass)) return false;
  const DWORD style = fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  RECT frame = WindowFrame(pictureWidth, pictureHeight);
  if (fullScreen && !MonitorFrame(frame)) {
    UnregisterClassW(WindowClassName, windowClass.hInstance);
    SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    return false;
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
  SetUpOutput();
  // Pictures are drawn at the screen's own pixels, not scaled up by the
  // system for a high-density display: the program's manifest declares it
  // aware of every monitor's DPI. The window paints as soon as it is shown, so the picture's size comes
  // first.
  FullScreen = fullScreen;
  WindowedFrame = RECT{};
  CursorHidden = false;
  PictureWidth = pictureWidth;
  PictureHeight = pictureHeight;
  PixelStride = (3 * pictureWidth + 3) / 4 * 4;
  Pixels.clear();
  Events.clear();
  DecimalPoint = UserDecimalPoint();
  if (!OpenAudioDevice()) return false;
  if (!OpenWindow(fullScreen, pictureWidth, pictureHeight)) {
    PrintAdvice(NoDisplayAdvice);
    ReportFailure("Window could not be created! Win32 error: ");
    CloseAudioDevice();
    return false;
  }
  KeepDisplayAwake();
  return true;
}

void ShutdownPlatform() {
  ReleaseDisplay();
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
  if (!dc) return;
  DrawPicture(dc);
  ReleaseDC(Window, dc);
  ValidateRect(Window, nullptr);
}

void UpdateFpsTitle(double fps) {
  if (FullScreen) return;
  SetWindowTextW(Window, WideText(FpsTitle(PlatformProcessorCount(), fps, DecimalPoint)).c_str());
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

// Minimised, the window shows nothing: the wait ends early when a message
// arrives (the window restored, a key, a quit request).
bool WaitWhilePictureHidden(int32_t maxWaitMs) {
  if (!Window || !IsIconic(Window)) return false;
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(maxWaitMs), QS_ALLINPUT);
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

// One worker per logical processor, kept from frame to frame: every thread
// Windows starts costs the system a round of work (under Wine, several
// requests to its one server process, which the sound's thread also waits
// on), and a frame is short enough that starting fifteen of them each time
// shows.
TRenderWorkers PlatformRenderWorkers() { return {PlatformProcessorCount(), true}; }
