/*
 * Lets the full-screen run draw into a window named by an environment variable. The session parses
 * the id and asks the window object for its size, and only when both succeed does it install the
 * SIGTERM handler and build the display, so a refused start leaves signal handling as it was. The
 * display then opens in a drawable made from that window, and each drain of events turns a raised
 * flag or a vanished window into a quit event.
 */
#include "host/xscreensaver.h"

#include <csignal>
#include <string>
#include <utility>

#include "host/preview.h"

namespace kaleidra {

namespace {

volatile std::sig_atomic_t g_termination_requested = 0;

extern "C" void on_termination_signal(int /*signal*/) { g_termination_requested = 1; }

std::optional<std::uint64_t> parse_digits(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a') + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A') + 10;
    } else {
      return std::nullopt;
    }
    // For "1f" in base 16 this gives 1, then 1 * 16 + 15 = 31.
    value = value * base + digit;
    // Checked digit by digit, so a long string of digits cannot wrap round to a small id.
    if (value > X11_MAX_WINDOW_HANDLE) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> parse_xscreensaver_window(std::string_view text) {
  std::optional<std::uint64_t> id;
  // A bare "0x" leaves no digits and is refused, as is "1f" without the prefix, since base 10
  // takes no letters.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    id = parse_digits(text.substr(2), 16);
  } else {
    id = parse_digits(text, 10);
  }
  if (!id || *id == 0) return std::nullopt;
  return id;
}

TerminationSignal::TerminationSignal() {
  // Cleared before the handler goes in, so a signal arriving right after installation is not lost.
  g_termination_requested = 0;
  previous_ = std::signal(SIGTERM, on_termination_signal);
  // SIG_ERR is no handler, so the destructor gets the default to put back instead.
  if (previous_ == SIG_ERR) previous_ = SIG_DFL;
}

TerminationSignal::~TerminationSignal() {
  // Handler first, flag second: the other way round, a signal in between would leave the flag set.
  std::signal(SIGTERM, previous_);
  g_termination_requested = 0;
}

bool TerminationSignal::requested() { return g_termination_requested != 0; }

XScreensaverDisplay::XScreensaverDisplay(Display& inner, XScreensaverWindow& window, std::uint64_t handle, Size size,
                                         std::function<bool()> stop_requested)
    : ForwardingDisplay(inner), window_(window), handle_(handle), size_(size), stop_requested_(std::move(stop_requested)) {}

ScreenHandle XScreensaverDisplay::open_fullscreen(Size /*size*/, bool /*vsync*/) {
  // The caller's size is ignored in favour of the one measured when the session was made.
  const std::optional<std::uint64_t> target = window_.drawable(handle_, size_);
  if (!target) return -1;
  return inner().open_in_window(*target);
}

void XScreensaverDisplay::drain_events(std::vector<Event>& out) {
  inner().drain_events(out);
  // Neither is an event the platform reports: the host's window going is invisible to SDL, and
  // the signal only sets a flag. A close request ends the run the way a closed window would.
  const bool stop = stop_requested_ && stop_requested_();
  if (stop || !window_.exists(handle_)) out.push_back(Event{EventType::quit});
}

XScreensaverSession::XScreensaverSession(Display& inner, Environment& environment,
                                         const std::function<std::unique_ptr<XScreensaverWindow>()>& make_window) {
  const std::optional<std::string> text = environment.get(XSCREENSAVER_WINDOW_VARIABLE);
  if (!text) return;
  const std::optional<std::uint64_t> handle = parse_xscreensaver_window(*text);
  if (!handle || !make_window) return;
  window_ = make_window();
  if (!window_) return;
  const std::optional<Size> size = window_->size(*handle);
  if (!size || size->width <= 0 || size->height <= 0) {
    // Destroying the window object also undoes its set-up, such as the X error handler, and
    // display() stays null.
    window_.reset();
    return;
  }
  termination_ = std::make_unique<TerminationSignal>();
  // The display keeps a reference to *window_, so window_ must not be replaced while it lives.
  display_ = std::make_unique<XScreensaverDisplay>(inner, *window_, *handle, *size, &TerminationSignal::requested);
}

XScreensaverSession::~XScreensaverSession() = default;

}  // namespace kaleidra
