// A context's version as its GL_VERSION text gives it: read by the run's renderer choice and by
// the GL renderer's own start, so both take the same text to mean the same version.
#pragma once

#include <optional>
#include <string_view>

namespace kaleidra {

// "4.6.0 NVIDIA 535.54" is 4.6, "OpenGL ES 3.2 Mesa 22.3.6" is ES 3.2.
struct GlVersionNumber {
  int major = 0;
  int minor = 0;
  bool es = false;
  bool operator==(const GlVersionNumber&) const = default;
  bool at_least(int want_major, int want_minor) const {
    return major > want_major || (major == want_major && minor >= want_minor);
  }
};

// nullopt when the text doesn't start with a version (desktop GL starts with the number; GL ES
// names itself first).
std::optional<GlVersionNumber> parse_gl_version(std::string_view text);

}  // namespace kaleidra
