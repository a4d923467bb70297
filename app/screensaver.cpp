// The process entry. It includes no SDL header, so SDL's redefinition of main never applies
// here; the SDL display marks main as ready itself when it starts.
#include <exception>
#include <string>
#include <vector>

#include "app/kernels.h"
#include "app/mode_select.h"
#include "app/run.h"
#include "host/modes.h"

int main(int argc, char** argv) {
  kaleidra::init_kernels();
  const std::vector<std::string> args = kaleidra::command_line_arguments(argc, argv);
  try {
    return kaleidra::run_entry(args, kaleidra::ModeCalls{
                                         [] { kaleidra::show_config_dialog(); },
                                         [](const std::optional<std::string>& hwnd) { kaleidra::run_preview_mode(hwnd); },
                                         [] { kaleidra::main(); },
                                     });
  } catch (...) {
    // Each mode has already put its windows and cursor back on the way out. The host that started
    // a screensaver has no use for a crash report; the process simply ends.
    return 0;
  }
}
