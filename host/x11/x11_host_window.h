// The host's preview window on X11. Its size comes from XGetWindowAttributes on a connection of
// our own; the display goes into a child window made inside it at the preview's size, so the
// host's own window is never resized, repainted by anyone but the server, or given an event
// mask that could clash with the host's. SDL raises no event when a foreign window is destroyed,
// and Xlib's default error handler would end the process on the next request that names it, so
// while one of these lives every X error on the host's window or the child marks the host gone,
// and no X error ends the process.
#pragma once

#include <cstdint>
#include <optional>

#include "core/color.h"
#include "core/geometry.h"
#include "host/host_window.h"

namespace kaleidra {

class X11HostWindow final : public HostWindow {
 public:
  // Installs the error handler. It must be in place before the display layer opens its own
  // connection, since SDL chains its handler to the one it finds then.
  X11HostWindow();
  X11HostWindow(const X11HostWindow&) = delete;
  X11HostWindow& operator=(const X11HostWindow&) = delete;
  // Destroys the child if the host still has it and restores the previous handler: destroy this
  // only after the display layer has shut down.
  ~X11HostWindow() override;

  // nullopt when there is no X server to ask.
  std::optional<bool> get_client_rect(std::uint64_t handle, ClientRect& rect) override;
  bool is_window(std::uint64_t handle) override;

  // A mapped child of the host's window at its top-left corner, `size` large, whose background
  // the server paints in `background` wherever it is exposed. nullopt when the host is gone.
  std::optional<std::uint64_t> make_child(std::uint64_t handle, Size size, Rgb background);

 private:
  bool connect();
  void watch(std::uint64_t handle);

  void* connection_ = nullptr;  // Display*, kept opaque so no X11 header leaks out
  bool connect_failed_ = false;
  std::uint64_t child_ = 0;
  void* previous_handler_ = nullptr;
};

}  // namespace kaleidra
