#include "gfx/gl/gl_version.h"

#include <cctype>

namespace kaleidra {

namespace {

// The digits at `pos`, advancing past them; nullopt when there are none.
std::optional<int> read_number(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  long long value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0 && pos - start < 6) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<GlVersionNumber> parse_gl_version(std::string_view text) {
  GlVersionNumber version;
  constexpr std::string_view ES_PREFIX = "OpenGL ES";
  if (text.starts_with(ES_PREFIX)) {
    version.es = true;
    text.remove_prefix(ES_PREFIX.size());
    // "OpenGL ES-CM 1.1" and "OpenGL ES 3.2": a profile name may come before the blank.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    text.remove_prefix(blank + 1);
  }
  std::size_t pos = 0;
  const std::optional<int> major = read_number(text, pos);
  if (!major || pos >= text.size() || text[pos] != '.') return std::nullopt;
  ++pos;
  const std::optional<int> minor = read_number(text, pos);
  if (!minor) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  return version;
}

}  // namespace kaleidra
