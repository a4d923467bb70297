#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <string>

#include "gfx/sdl/sdl_display.h"
#include "host/modes.h"
#include "host/preview.h"
#include "host/x11/x11_host_window.h"

namespace kaleidra {

namespace {

// Xlib's error handler is process-wide and takes no user data, so what it watches is too.
XID g_host_window = 0;
XID g_child_window = 0;
bool g_host_gone = false;

int on_x_error(::Display* /*connection*/, XErrorEvent* error) {
  // Requests on a destroyed window fail with BadWindow (queries) or BadDrawable (SDL's image
  // puts), on the host's id or on the child's, which the server destroys with the host. Any
  // other error is swallowed too: the preview has no use for it and must not die of it.
  const bool ours = error->resourceid != 0 &&
                    (error->resourceid == g_host_window || error->resourceid == g_child_window);
  if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable)) g_host_gone = true;
  return 0;
}

::Display* as_connection(void* connection) { return static_cast<::Display*>(connection); }

// A colour as a pixel of a true-colour visual: each channel scaled into its mask, and any bits
// outside the three masks (the alpha of a 32-bit visual) set, so the colour is opaque.
unsigned long true_color_pixel(const Visual& visual, int depth, Rgb color) {
  const auto channel = [](unsigned long mask, int value) -> unsigned long {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((static_cast<unsigned long>(value) * max + 127) / 255) << shift;
  };
  const unsigned long depth_mask = depth >= 64 ? ~0UL : (1UL << depth) - 1;
  const unsigned long rgb_mask = visual.red_mask | visual.green_mask | visual.blue_mask;
  return channel(visual.red_mask, color.r) | channel(visual.green_mask, color.g) |
         channel(visual.blue_mask, color.b) | (depth_mask & ~rgb_mask);
}

// The preview's display, made inside a child of the host's window: "SDL_WINDOWID" names the
// host, and the display layer adopts whatever window that variable names, so while the display
// opens the variable names the child instead.
class HostedDisplay final : public ForwardingDisplay {
 public:
  HostedDisplay(Display& inner, X11HostWindow& host, Environment& environment)
      : ForwardingDisplay(inner), host_(host), environment_(environment) {}

  ScreenHandle open_windowed(Size size) override {
    const std::optional<std::string> host_text = environment_.get("SDL_WINDOWID");
    if (!host_text) return inner().open_windowed(size);
    const std::uint64_t host = parse_window_handle(host_text, X11_MAX_WINDOW_HANDLE);
    const std::optional<std::uint64_t> child = host == 0 ? std::nullopt : host_.make_child(host, size, BACKGROUND);
    if (!child) return -1;
    environment_.set("SDL_WINDOWID", std::to_string(*child));
    const ScreenHandle screen = inner().open_windowed(size);
    environment_.set("SDL_WINDOWID", *host_text);
    return screen;
  }

 private:
  X11HostWindow& host_;
  Environment& environment_;
};

}  // namespace

X11HostWindow::X11HostWindow() {
  g_host_window = 0;
  g_child_window = 0;
  g_host_gone = false;
  previous_handler_ = reinterpret_cast<void*>(XSetErrorHandler(on_x_error));
}

X11HostWindow::~X11HostWindow() {
  if (connection_ != nullptr) {
    ::Display* connection = as_connection(connection_);
    // A host that outlived the preview (the display failed to open) gets its window back bare.
    if (child_ != 0 && !g_host_gone) {
      XDestroyWindow(connection, static_cast<Window>(child_));
      XSync(connection, False);
    }
    XCloseDisplay(connection);
  }
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_handler_));
  g_host_window = 0;
  g_child_window = 0;
  g_host_gone = false;
}

bool X11HostWindow::connect() {
  if (connection_ == nullptr && !connect_failed_) {
    connection_ = XOpenDisplay(nullptr);
    connect_failed_ = connection_ == nullptr;
  }
  return connection_ != nullptr;
}

void X11HostWindow::watch(std::uint64_t handle) {
  const auto id = static_cast<XID>(handle);
  if (id != g_host_window) {
    g_host_window = id;
    g_child_window = 0;
    child_ = 0;
    g_host_gone = false;
  }
}

std::optional<bool> X11HostWindow::get_client_rect(std::uint64_t handle, ClientRect& rect) {
  if (!connect()) return std::nullopt;
  watch(handle);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(as_connection(connection_), static_cast<Window>(handle), &attributes) == 0) return false;
  rect = ClientRect{0, 0, attributes.width, attributes.height};
  return true;
}

bool X11HostWindow::is_window(std::uint64_t handle) {
  if (!connect()) return false;
  watch(handle);
  if (g_host_gone) return false;
  // A round trip to the server, so the answer is current. A failure has gone through
  // on_x_error, which marks the host gone for good: a later window could get the same id.
  XWindowAttributes attributes{};
  const Status status = XGetWindowAttributes(as_connection(connection_), static_cast<Window>(handle), &attributes);
  return status != 0 && !g_host_gone;
}

std::optional<std::uint64_t> X11HostWindow::make_child(std::uint64_t handle, Size size, Rgb background) {
  if (!connect() || size.width <= 0 || size.height <= 0) return std::nullopt;
  watch(handle);
  ::Display* connection = as_connection(connection_);
  const auto host = static_cast<Window>(handle);
  XWindowAttributes attributes{};
  if (g_host_gone || XGetWindowAttributes(connection, host, &attributes) == 0) return std::nullopt;

  XSetWindowAttributes wanted{};
  unsigned long mask = 0;
  if (attributes.visual != nullptr && (attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor)) {
    wanted.background_pixel = true_color_pixel(*attributes.visual, attributes.depth, background);
    mask |= CWBackPixel;
  }
  const Window child = XCreateWindow(connection, host, 0, 0, static_cast<unsigned>(size.width),
                                     static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, mask, &wanted);
  if (child == 0) return std::nullopt;
  child_ = child;
  g_child_window = child;
  XMapWindow(connection, child);
  // The display layer's own connection must find the child already there and mapped.
  XSync(connection, False);
  if (g_host_gone) return std::nullopt;
  return child;
}

void run_preview_mode(const std::optional<std::string>& hwnd) {
  X11HostWindow host;  // outlives the display: its handler must stay until SDL has let go
  std::unique_ptr<Display> sdl = make_sdl_display();
  if (!sdl) return;
  HostedDisplay display(*sdl, host, process_environment());
  PreviewSeams seams{host, display, system_clock(), process_environment(), X11_MAX_WINDOW_HANDLE};
  run_preview(hwnd, seams);
}

}  // namespace kaleidra
