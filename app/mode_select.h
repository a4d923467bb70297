// The command line of the screensaver host: which of the three modes to run, and the preview's
// window handle text. Kept apart from the process entry so every command line can be tested.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kaleidra {

enum class RunMode { fullscreen, config, preview };

struct ModeChoice {
  RunMode mode = RunMode::fullscreen;
  // The preview's handle text, unparsed; nullopt when the command line gave none.
  std::optional<std::string> handle;
  friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// Lower-cases A-Z only. Every other byte, including those of multi-byte characters, is kept, so
// the result never depends on the locale.
std::string ascii_lower(std::string_view text);

// Takes the arguments without the program's name. Never rejects anything: whatever is not a
// settings or preview switch starts the full-screen run.
ModeChoice select_mode(std::span<const std::string> args);

// argv[1..argc) as strings; tolerates argc 0 and null entries.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The three modes the entry can start.
struct ModeCalls {
  std::function<void()> show_config_dialog;
  std::function<void(const std::optional<std::string>&)> run_preview_mode;
  std::function<void()> run_fullscreen;
};

// Selects the mode and calls exactly one of `calls`. Nothing it returns is examined, so the
// process always ends normally: the result is the exit status, 0.
int run_entry(std::span<const std::string> args, const ModeCalls& calls);

}  // namespace kaleidra
