// The command line the screensaver host passes: arguments as the bytes between NULs of the
// input (a real argv never holds a NUL; a final NUL only ends the last argument). Every command
// line selects exactly one mode, calls it once, ends with status 0, and agrees with a plain
// model of the rule: the first argument, lower-cased, decides by its first two characters; the
// preview's handle text is what follows the first colon of that lower-cased argument, else the
// second argument as written, else none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/kernels.h"
#include "app/mode_select.h"

namespace {

using kaleidra::ModeChoice;
using kaleidra::RunMode;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "mode selection fault: %s\n", what);
  std::abort();
}

ModeChoice model(const std::vector<std::string>& args) {
  if (args.empty()) return {RunMode::fullscreen, std::nullopt};
  std::string arg = args[0];
  for (char& c : arg)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  const std::string head = arg.substr(0, 2);
  if (head == "/c") return {RunMode::config, std::nullopt};
  if (head != "/p") return {RunMode::fullscreen, std::nullopt};
  const std::size_t colon = arg.find(':');
  if (colon != std::string::npos) return {RunMode::preview, arg.substr(colon + 1)};
  if (args.size() >= 2) return {RunMode::preview, args[1]};
  return {RunMode::preview, std::nullopt};
}

}  // namespace

// The kernels the program would take on this processor, chosen as its main chooses them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kaleidra::init_kernels();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    args.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        // A NUL ends an argument; one at the very end starts none, so "\0" is one empty argument.
        if (i + 1 < size) args.emplace_back();
      } else {
        args.back().push_back(static_cast<char>(data[i]));
      }
    }
  }

  // The entry sees the arguments through argv, with the program's name in front.
  std::vector<char*> argv;
  std::string name = "kaleidra.scr";
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::vector<std::string> parsed = kaleidra::command_line_arguments(static_cast<int>(argv.size() - 1), argv.data());
  if (parsed != args) fail("argv not taken over as given");

  const ModeChoice choice = kaleidra::select_mode(parsed);
  if (!(choice == model(args))) fail("mode or handle text differs from the rule");

  int config = 0, preview = 0, fullscreen = 0;
  std::optional<std::string> handed;
  kaleidra::ModeCalls calls{
      [&] { ++config; },
      [&](const std::optional<std::string>& h) {
        ++preview;
        handed = h;
      },
      [&] { ++fullscreen; },
  };
  if (kaleidra::run_entry(parsed, calls) != 0) fail("exit status other than 0");
  if (config + preview + fullscreen != 1) fail("not exactly one mode called");
  if ((choice.mode == RunMode::config) != (config == 1) || (choice.mode == RunMode::preview) != (preview == 1))
    fail("entry called another mode than it selected");
  if (preview == 1 && handed != choice.handle) fail("preview got another handle text");
  return 0;
}
