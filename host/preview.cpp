#include "host/preview.h"

#include <algorithm>
#include <vector>

#include "core/color.h"

namespace kaleidra {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::uint64_t parse_window_handle(const std::optional<std::string>& text, std::uint64_t max_handle) {
  if (!text) return 0;
  std::string_view digits = trim_blanks(*text);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stop before the value can pass max_handle, so no digit string, however long, wraps round
    // to a small number that names some other window.
    if (value > max_handle / 10 || digit > max_handle - value * 10) return 0;
    value = value * 10 + digit;
  }
  // Only "-0" survives a minus sign: every negative handle is no handle.
  if (negative) return 0;
  return value;
}

Size preview_display_size(HostWindow& host, std::uint64_t handle) {
  ClientRect rect;
  // The query's success is deliberately not looked at: a failed query leaves zeros, which the
  // minimum turns into a small but visible display.
  if (!host.get_client_rect(handle, rect)) return PREVIEW_FALLBACK_SIZE;
  const long width = std::max<long>(PREVIEW_MIN_SIDE, rect.right - rect.left);
  const long height = std::max<long>(PREVIEW_MIN_SIDE, rect.bottom - rect.top);
  // A client area beyond what an int holds is no real window; keep the display openable.
  constexpr long LIMIT = 1L << 20;
  return Size{static_cast<int>(std::min(width, LIMIT)), static_cast<int>(std::min(height, LIMIT))};
}

void run_preview(const std::optional<std::string>& hwnd, PreviewSeams& seams) {
  const std::uint64_t handle = parse_window_handle(hwnd, seams.max_handle);
  if (handle == 0) {
    const double start = seams.clock.now();
    while (seams.clock.now() - start < PREVIEW_IDLE_SECONDS) seams.clock.sleep(PREVIEW_IDLE_SLEEP);
    return;
  }

  const Size size = preview_display_size(seams.host, handle);
  // The display layer opens inside the window this names instead of making one of its own.
  seams.environment.set("SDL_WINDOWID", std::to_string(handle));

  Display& display = seams.display;
  if (display.init()) {
    const ScreenHandle screen = display.open_windowed(size);
    if (screen >= 0 && display.clear(screen, BACKGROUND) && display.present(screen)) {
      FrameLimiter limiter(seams.clock, PREVIEW_CHECKS_PER_SECOND);
      std::vector<Event> events;
      while (seams.host.is_window(handle)) {
        events.clear();
        display.drain_events(events);
        // Nothing is drawn again, but a host window that was covered and uncovered has lost
        // its pixels: showing the painted screen again keeps the preview its one colour.
        const bool exposed = std::any_of(events.begin(), events.end(),
                                         [](const Event& e) { return e.type == EventType::exposed; });
        if (exposed && !display.present(screen)) break;
        limiter.wait();
      }
    }
  }
  display.shutdown();
}

}  // namespace kaleidra
