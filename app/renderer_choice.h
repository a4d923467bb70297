// Which renderer draws a full-screen run: the GL one where a context of the version it needs
// runs on real graphics hardware, our own software renderer everywhere else, since a software
// GL rasterizer costs more CPU than it. KALEIDRA_RENDERER forces either, for tests and for
// drivers that misbehave.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gfx/display.h"
#include "gfx/gl/gl_version.h"

namespace kaleidra {

inline constexpr const char* RENDERER_VARIABLE = "KALEIDRA_RENDERER";

enum class RendererKind { software, gl };

// What the variable asks for: exactly "gl" or "software" forces that renderer; anything else,
// unset included, leaves the choice to the machine.
enum class RendererRequest { automatic, gl, software };
RendererRequest parse_renderer_request(const std::optional<std::string>& value);

// Whether a GL_RENDERER text names a rasterizer that runs on the CPU: Mesa's llvmpipe,
// softpipe and swrast, SwiftShader, and Windows' own "GDI Generic" and "Microsoft Basic Render
// Driver". Mesa's no-op driver ("NOOP") is not one: it stands in for a GPU.
bool is_software_rasterizer(std::string_view renderer_name);

// What the context that opened says about itself.
struct GlContextFacts {
  std::string renderer_name;
  std::string version;
};

// The choice once a context was tried: nullopt facts mean none opened. A forced "gl" takes any
// context of the version needed, a software rasterizer included; automatic takes only a
// hardware one. A forced "software" never gets here: no context is opened for it.
RendererKind choose_renderer(RendererRequest request, const std::optional<GlContextFacts>& context,
                             GlVersion needed);

}  // namespace kaleidra
