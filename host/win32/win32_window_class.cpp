/*
 * Registers a window class for this process, counting a repeat registration as success.
 */
#include "host/win32/win32_window_class.h"

namespace kaleidra {

bool register_window_class(const wchar_t* name, HBRUSH background) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = this_module();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  if (RegisterClassExW(&wc) != 0) return true;
  // The earlier class stands unchanged, so a different background passed later has no effect.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace kaleidra
