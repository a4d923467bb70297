/*
 * Answers size and existence queries about the host's preview window straight from user32.
 */
#include "host/win32/win32_host_window.h"

namespace kaleidra {

// Never nullopt here: a dead handle gives false.
std::optional<bool> Win32HostWindow::get_client_rect(std::uint64_t handle, ClientRect& rect) {
  RECT client{};
  if (GetClientRect(as_hwnd(handle), &client) == 0) return false;  // rect keeps its zeros
  rect = ClientRect{client.left, client.top, client.right, client.bottom};
  return true;
}

bool Win32HostWindow::is_window(std::uint64_t handle) { return IsWindow(as_hwnd(handle)) != 0; }

}  // namespace kaleidra
