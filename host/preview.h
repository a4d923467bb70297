// The preview mode ("/p") over its seams: the host's window, the display, the clock and the
// environment. Every platform shares this; only the HostWindow implementation and the wiring in
// run_preview_mode differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "host/host_window.h"

namespace kaleidra {

// X resource ids travel as 32-bit values on the wire; Xlib would silently truncate a larger
// number to a different window's id.
inline constexpr std::uint64_t X11_MAX_WINDOW_HANDLE = 0xFFFFFFFFu;
// A Win32 HWND is pointer-sized, and a negative value names no window, so the positive half is
// what a handle can be.
inline constexpr std::uint64_t WIN32_MAX_WINDOW_HANDLE = 0x7FFFFFFFFFFFFFFFu;

// What the preview waits with and for.
inline constexpr double PREVIEW_IDLE_SECONDS = 5.0;
inline constexpr double PREVIEW_IDLE_SLEEP = 0.25;
inline constexpr int PREVIEW_CHECKS_PER_SECOND = 30;
inline constexpr int PREVIEW_MIN_SIDE = 50;
inline constexpr Size PREVIEW_FALLBACK_SIZE{200, 150};

// The host's handle from the command line's text: a decimal integer, optionally signed and
// surrounded by blanks, the way "an integer" is read by strtol, Python's int() or .NET's
// Int32.Parse. Anything else - no text, no digits, a stray character, a value below 1 or above
// `max_handle` - is 0, which no window has.
std::uint64_t parse_window_handle(const std::optional<std::string>& text, std::uint64_t max_handle);

// The size of the display opened in the host's window: its client area, at least 50 on each
// side (a failed query leaves a zero rectangle, so 50 x 50); 200 x 150 when the platform has no
// way to ask.
Size preview_display_size(HostWindow& host, std::uint64_t handle);

struct PreviewSeams {
  HostWindow& host;
  Display& display;
  Clock& clock;
  Environment& environment;
  std::uint64_t max_handle = X11_MAX_WINDOW_HANDLE;
};

// The whole mode: idles 5 s without a usable handle; otherwise paints the host's window in
// BACKGROUND and keeps it so until the window is gone. Never throws, reports nothing.
void run_preview(const std::optional<std::string>& hwnd, PreviewSeams& seams);

}  // namespace kaleidra
