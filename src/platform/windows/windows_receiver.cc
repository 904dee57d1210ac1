// A window that logs the input it receives, for the end-to-end tests of the
// Windows platform: keys with their scan codes, characters, buttons with the
// modifiers held, wheel turns and pointer positions, one line each, written
// to the file named by its one argument as each message arrives.
//
//   kd VK SCAN EXT     a key goes down (WM_KEYDOWN or WM_SYSKEYDOWN), hex
//   ku VK SCAN EXT     a key goes up
//   ch UNIT            a character (WM_CHAR or WM_SYSCHAR), one UTF-16 unit
//   bd B X Y MODS      button B (L, R, M) goes down; b2 for a double click
//   bu B X Y MODS      button B goes up
//   mv X Y MODS        the pointer moved to X, Y (screen pixels)
//   wv DELTA MODS      the vertical wheel turned; wh for the horizontal one
//
// MODS holds S, C, A, W for Shift, Control, Alt and the Windows key, and l,
// r, m for the buttons held, or "-" for none.  The first line is
// "ready WIDTH HEIGHT" once the window covers the screen and is in front.

#if !defined(_WIN32)
#error "the input receiver is a Windows program"
#endif

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;

void logLine(const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof(line) - 1, format, arguments);
  va_end(arguments);
  if (length <= 0) return;
  const size_t size = std::min(static_cast<size_t>(length), sizeof(line) - 2);
  line[size] = '\n';
  DWORD written = 0;
  WriteFile(logFile, line, static_cast<DWORD>(size + 1), &written, nullptr);
}

std::string modifiers(WPARAM buttons) {
  std::string text;
  if (GetKeyState(VK_SHIFT) < 0) text += 'S';
  if (GetKeyState(VK_CONTROL) < 0) text += 'C';
  if (GetKeyState(VK_MENU) < 0) text += 'A';
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) text += 'W';
  if (buttons & MK_LBUTTON) text += 'l';
  if (buttons & MK_RBUTTON) text += 'r';
  if (buttons & MK_MBUTTON) text += 'm';
  return text.empty() ? "-" : text;
}

void logKey(const char* what, WPARAM key, LPARAM flags) {
  logLine("%s %02x %02x %d", what, static_cast<unsigned>(key),
          static_cast<unsigned>((flags >> 16) & 0xFF),
          static_cast<int>((flags >> 24) & 1));
}

void logButton(const char* what, char button, HWND window, WPARAM wParam,
               LPARAM lParam) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(window, &point);
  logLine("%s %c %ld %ld %s", what, button, point.x, point.y,
          modifiers(wParam).c_str());
}

LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam,
                         LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      logKey("kd", wParam, lParam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Not passed on: Alt going up alone would enter menu mode.
      logKey("ku", wParam, lParam);
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      logLine("ch %04x", static_cast<unsigned>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      logButton("bd", 'L', window, wParam, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      logButton("b2", 'L', window, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      logButton("bu", 'L', window, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
      logButton("bd", 'R', window, wParam, lParam);
      return 0;
    case WM_RBUTTONDBLCLK:
      logButton("b2", 'R', window, wParam, lParam);
      return 0;
    case WM_RBUTTONUP:
      logButton("bu", 'R', window, wParam, lParam);
      return 0;
    case WM_MBUTTONDOWN:
      logButton("bd", 'M', window, wParam, lParam);
      return 0;
    case WM_MBUTTONDBLCLK:
      logButton("b2", 'M', window, wParam, lParam);
      return 0;
    case WM_MBUTTONUP:
      logButton("bu", 'M', window, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(window, &point);
      logLine("mv %ld %ld %s", point.x, point.y, modifiers(wParam).c_str());
      return 0;
    }
    case WM_MOUSEWHEEL:
      logLine("wv %d %s", GET_WHEEL_DELTA_WPARAM(wParam),
              modifiers(GET_KEYSTATE_WPARAM(wParam)).c_str());
      return 0;
    case WM_MOUSEHWHEEL:
      logLine("wh %d %s", GET_WHEEL_DELTA_WPARAM(wParam),
              modifiers(GET_KEYSTATE_WPARAM(wParam)).c_str());
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 2;
  logFile = CreateFileW(arguments[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(arguments);
  if (logFile == INVALID_HANDLE_VALUE) return 3;
  SetProcessDPIAware();

  WNDCLASSW windowClass{};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = receive;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"InputReceiver";
  if (!RegisterClassW(&windowClass)) return 4;

  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  HWND window = CreateWindowExW(
      WS_EX_TOPMOST, L"InputReceiver", L"Input receiver", WS_POPUP | WS_VISIBLE,
      left, top, width, height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 5;
  SetForegroundWindow(window);
  SetFocus(window);
  UpdateWindow(window);
  logLine("ready %d %d", width, height);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CloseHandle(logFile);
  return 0;
}
