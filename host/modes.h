// The two minor modes the screensaver host's control panel asks for.
#pragma once

#include <optional>
#include <string>

namespace kaleidra {

// "/c": the informational settings dialog; returns when it is dismissed.
void show_config_dialog();

// "/p": the preview inside the host's window, given the handle text as the command line had it.
void run_preview_mode(const std::optional<std::string>& hwnd);

}  // namespace kaleidra
