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

namespace kaleidra {

// Which window the primary display opens first.
enum class PrimaryWindow {
  gl,        // one that can carry GL, with a context tried on it
  software,  // a plain one for the software renderer; GL only if its pixels cannot be had
};

// Forced software: software. Forced GL: gl. The automatic choice goes by what the probe learnt
// without loading GL: a renderer that is no software rasterizer gets gl; a software rasterizer
// or no GL at all gets software, so that no GL is loaded for nothing; no answer gets gl, and the
// context made on the window tells.
PrimaryWindow first_primary_window(RendererRequest request, const GlProbe& probe);

}  // namespace kaleidra
