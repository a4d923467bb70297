// The host's preview window, as the preview mode sees it: its client size and whether it still
// exists. Win32 (GetClientRect, IsWindow) and X11 (XGetWindowAttributes) implementations are in
// win32/ and x11/; tests use a fake.
#pragma once

#include <cstdint>
#include <optional>

namespace kaleidra {

struct ClientRect {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
};

class HostWindow {
 public:
  virtual ~HostWindow() = default;
  // Fills `rect` with the client area; the result says whether the query succeeded. nullopt
  // when the query cannot be made at all (no such call on this platform).
  virtual std::optional<bool> get_client_rect(std::uint64_t handle, ClientRect& rect) = 0;
  // True while the window exists.
  virtual bool is_window(std::uint64_t handle) = 0;
};

}  // namespace kaleidra
