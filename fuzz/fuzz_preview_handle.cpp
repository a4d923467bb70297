// The preview's window handle, from the handle text that mode selection hands over (the input
// is a command line, arguments between NULs, so the seeds are the mode table's command lines;
// for a command line that selects no preview the first argument itself is the text). The
// handle is 0 or a value in 1..max, and a nonzero handle is exactly what the text spells in
// decimal, give or take blanks around it, a plus sign and leading zeros; every plain decimal
// number in range is read as itself, and a number too large for a handle never wraps around
// to another window's.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/kernels.h"
#include "app/mode_select.h"
#include "host/preview.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "handle fault: %s for \"%s\"\n", what, text.c_str());
  std::abort();
}

std::string strip(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

void check(const std::optional<std::string>& text, std::uint64_t max_handle) {
  const std::uint64_t handle = kaleidra::parse_window_handle(text, max_handle);
  if (!text) {
    if (handle != 0) fail("a handle without text", "");
    return;
  }
  if (handle > max_handle) fail("handle above the platform's largest", *text);
  const std::string spelled = std::to_string(handle);
  if (*text == spelled && handle != 0) return;
  if (handle != 0) {
    std::string core = strip(*text);
    if (!core.empty() && core[0] == '+') core.erase(0, 1);
    const std::size_t nonzero = core.find_first_not_of('0');
    if (nonzero == std::string::npos || core.substr(nonzero) != spelled) fail("handle not spelled by the text", *text);
  }
  // A plain decimal number in range must come back as itself.
  const std::string& t = *text;
  if (!t.empty() && t.size() <= 20 && t[0] != '0' && t.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long long v = std::strtoull(t.c_str(), nullptr, 10);
    const bool fits = t.size() < 20 || t <= "18446744073709551615";
    if (fits && v >= 1 && v <= max_handle && handle != v) fail("number in range not read as itself", t);
  }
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
  const kaleidra::ModeChoice choice = kaleidra::select_mode(args);
  std::optional<std::string> text = choice.handle;
  if (choice.mode != kaleidra::RunMode::preview && !args.empty()) text = args[0];
  check(text, kaleidra::X11_MAX_WINDOW_HANDLE);
  check(text, kaleidra::WIN32_MAX_WINDOW_HANDLE);
  check(text, UINT64_MAX);
  return 0;
}
