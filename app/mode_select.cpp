#include "app/mode_select.h"

namespace kaleidra {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

ModeChoice select_mode(std::span<const std::string> args) {
  if (args.empty()) return {RunMode::fullscreen, std::nullopt};

  const std::string arg = ascii_lower(args[0]);
  if (arg.starts_with("/c")) return {RunMode::config, std::nullopt};
  if (arg.starts_with("/p")) {
    // The host writes either "/p:HANDLE" or "/p HANDLE". Behind a colon the handle comes from the
    // lower-cased switch (a number has no case); as its own argument it is taken as written.
    if (const auto colon = arg.find(':'); colon != std::string::npos) {
      return {RunMode::preview, arg.substr(colon + 1)};
    }
    if (args.size() > 1) return {RunMode::preview, args[1]};
    return {RunMode::preview, std::nullopt};
  }
  return {RunMode::fullscreen, std::nullopt};
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  if (argv == nullptr) return args;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  return args;
}

int run_entry(std::span<const std::string> args, const ModeCalls& calls) {
  const ModeChoice choice = select_mode(args);
  switch (choice.mode) {
    case RunMode::config:
      if (calls.show_config_dialog) calls.show_config_dialog();
      break;
    case RunMode::preview:
      if (calls.run_preview_mode) calls.run_preview_mode(choice.handle);
      break;
    case RunMode::fullscreen:
      if (calls.run_fullscreen) calls.run_fullscreen();
      break;
  }
  return 0;
}

}  // namespace kaleidra
