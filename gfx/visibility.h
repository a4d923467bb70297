// Whether anybody can see the picture: the platform's answers (display power, the window
// system's own saver, the window's state) turned into one verdict. Pure functions, so every
// answer a platform can give is checked without that platform; the native queries that gather
// the answers live beside the SDL display.
#pragma once

#include <optional>

namespace kaleidra {

// dark: the picture cannot be seen, so no pixel need be made. unknown: the platform cannot
// tell, and the picture is drawn as if it could be seen.
enum class Visibility { visible, dark, unknown };

// The display power level the X server's DPMS extension reports.
enum class DpmsLevel { on, standby, suspend, off, other };

struct DpmsAnswer {
  bool extension = false;  // DPMSQueryExtension and DPMSCapable said yes
  bool query_ok = false;   // DPMSInfo answered
  bool enabled = false;    // DPMS is switched on; when it is off the level means nothing
  DpmsLevel level = DpmsLevel::on;
};
Visibility visibility_of(const DpmsAnswer& answer);

// The X server's own screen saver (MIT-SCREEN-SAVER's XScreenSaverQueryInfo).
enum class SaverState { off, on, disabled, other };
enum class SaverKind { blanked, internal, external, other };

struct SaverAnswer {
  bool extension = false;
  bool query_ok = false;
  SaverState state = SaverState::off;
  SaverKind kind = SaverKind::blanked;
};
Visibility visibility_of(const SaverAnswer& answer);

// The window itself: hidden (unmapped) or minimised, or, where the window system says so,
// fully covered by other windows.
struct WindowAnswer {
  bool hidden = false;
  bool minimized = false;
  std::optional<bool> fully_obscured;  // nullopt: not known
};
Visibility visibility_of(const WindowAnswer& answer);

// Windows' GUID_CONSOLE_DISPLAY_STATE as its power setting notification carries it: 0 off,
// 1 on, 2 dimmed (still seen). nullopt when no notification came (or none could be asked for).
Visibility visibility_of_console_display_state(std::optional<unsigned long> state);

// The verdict of several answers: dark when any of them is, visible when one says so and none
// says dark, unknown otherwise.
Visibility combine(Visibility a, Visibility b);

}  // namespace kaleidra
