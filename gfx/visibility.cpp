#include "gfx/visibility.h"

namespace kaleidra {

Visibility visibility_of(const DpmsAnswer& answer) {
  if (!answer.extension || !answer.query_ok) return Visibility::unknown;
  // With DPMS switched off the server never powers the display down, whatever level it keeps.
  if (!answer.enabled) return Visibility::visible;
  switch (answer.level) {
    case DpmsLevel::on: return Visibility::visible;
    case DpmsLevel::standby:
    case DpmsLevel::suspend:
    case DpmsLevel::off: return Visibility::dark;
    case DpmsLevel::other: return Visibility::unknown;
  }
  return Visibility::unknown;
}

Visibility visibility_of(const SaverAnswer& answer) {
  if (!answer.extension || !answer.query_ok) return Visibility::unknown;
  switch (answer.state) {
    case SaverState::off:
    case SaverState::disabled: return Visibility::visible;
    case SaverState::other: return Visibility::unknown;
    case SaverState::on: break;
  }
  switch (answer.kind) {
    // The server blanks the screen, or paints its own pattern over every window.
    case SaverKind::blanked:
    case SaverKind::internal: return Visibility::dark;
    // A client's saver window shows: under a host such as xscreensaver that window may be the
    // very one this program draws into.
    case SaverKind::external:
    case SaverKind::other: return Visibility::unknown;
  }
  return Visibility::unknown;
}

Visibility visibility_of(const WindowAnswer& answer) {
  if (answer.hidden || answer.minimized) return Visibility::dark;
  if (answer.fully_obscured) return *answer.fully_obscured ? Visibility::dark : Visibility::visible;
  return Visibility::visible;
}

Visibility visibility_of_console_display_state(std::optional<unsigned long> state) {
  if (!state) return Visibility::unknown;
  switch (*state) {
    case 0: return Visibility::dark;
    case 1:
    case 2: return Visibility::visible;  // dimmed is still seen
    default: return Visibility::unknown;
  }
}

Visibility combine(Visibility a, Visibility b) {
  if (a == Visibility::dark || b == Visibility::dark) return Visibility::dark;
  if (a == Visibility::visible || b == Visibility::visible) return Visibility::visible;
  return Visibility::unknown;
}

}  // namespace kaleidra
