/*
 * Settles GL against software in two steps. first_primary_window picks the kind of window from the
 * request and the probe; choose_renderer decides once a context was tried on it. Both look for a
 * software rasterizer's name only when the request is automatic, and neither keeps any state.
 */
#include "app/renderer_choice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kaleidra {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, so each byte passes through unsigned char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

RendererRequest parse_renderer_request(const std::optional<std::string>& value) {
  if (!value) return RendererRequest::automatic;
  // The match is exact and case-sensitive: "GL" falls through to automatic.
  if (*value == "gl") return RendererRequest::gl;
  if (*value == "software") return RendererRequest::software;
  return RendererRequest::automatic;
}

bool is_software_rasterizer(std::string_view renderer_name) {
  // Entries must be in lower case, since they are searched for in a lower-cased name. A match
  // anywhere counts, so text around the name does no harm.
  static constexpr std::array<std::string_view, 7> NAMES = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "gdi generic",
      "microsoft basic render driver",
  };
  const std::string name = lower(renderer_name);
  return std::any_of(NAMES.begin(), NAMES.end(),
                     [&](std::string_view software) { return name.find(software) != std::string::npos; });
}

RendererKind choose_renderer(RendererRequest request, const std::optional<GlContextFacts>& context,
                             GlVersion needed) {
  // Also guards the uses of context below, which need one to be present.
  if (request == RendererRequest::software || !context) return RendererKind::software;
  const std::optional<GlVersionNumber> version = parse_gl_version(context->version);
  // The renderer's shaders are desktop GL's: an ES context of any number is not what it needs.
  if (!version || version->es) return RendererKind::software;
  // The minor number counts only when the majors are equal: where 3.3 is needed, 4.0 passes and
  // 3.2 does not.
  if (version->major < needed.major || (version->major == needed.major && version->minor < needed.minor)) {
    return RendererKind::software;
  }
  if (request == RendererRequest::automatic && is_software_rasterizer(context->renderer_name)) {
    return RendererKind::software;
  }
  return RendererKind::gl;
}

}  // namespace kaleidra

namespace kaleidra {

PrimaryWindow first_primary_window(RendererRequest request, const GlProbe& probe) {
  switch (request) {
    case RendererRequest::software:
      return PrimaryWindow::software;
    case RendererRequest::gl:
      return PrimaryWindow::gl;
    case RendererRequest::automatic:
      break;
  }
  // Only an automatic request gets this far; a forced one has returned without looking at the
  // probe.
  switch (probe.outcome) {
    case GlProbe::Outcome::unknown:
      return PrimaryWindow::gl;
    case GlProbe::Outcome::no_gl:
      return PrimaryWindow::software;
    case GlProbe::Outcome::named:
      break;
  }
  return is_software_rasterizer(probe.renderer_name) ? PrimaryWindow::software : PrimaryWindow::gl;
}

}  // namespace kaleidra
