// The window xscreensaver hands over, on X11. The display goes into a child made inside it at
// its full size, as the preview does: the host's window keeps its own event selection (only one
// client may select button presses on a window, and SDL selects them on the window it draws
// into), and the error handler of X11HostWindow keeps the run alive when the host destroys its
// window under a present.
#include <memory>

#include "core/color.h"
#include "host/x11/x11_host_window.h"
#include "host/xscreensaver.h"

namespace kaleidra {

namespace {

class X11XScreensaverWindow final : public XScreensaverWindow {
 public:
  std::optional<Size> size(std::uint64_t handle) override {
    ClientRect rect;
    const std::optional<bool> ok = host_.get_client_rect(handle, rect);
    if (!ok || !*ok) return std::nullopt;
    return Size{static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
  }

  std::optional<std::uint64_t> drawable(std::uint64_t handle, Size size) override {
    return host_.make_child(handle, size, BACKGROUND);
  }

  bool exists(std::uint64_t handle) override { return host_.is_window(handle); }

 private:
  X11HostWindow host_;
};

}  // namespace

std::unique_ptr<XScreensaverWindow> make_xscreensaver_window() { return std::make_unique<X11XScreensaverWindow>(); }

}  // namespace kaleidra
