// OpenGL contexts on SDL windows: the attributes a GL-capable window is made with, and the
// context on it behind the display layer's GlContext.
#pragma once

#include <SDL.h>

#include <memory>

#include "gfx/display.h"

namespace kaleidra {

// What a display's window and its context share. The context is null once destroyed, by its
// owner or by the display's shutdown, whichever comes first; the window's software pixels may
// be made only then.
struct SdlGlLink {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

// Before SDL_CreateWindow with SDL_WINDOW_OPENGL: on X11 the window's visual is chosen from
// these, so they cannot wait for the context.
void set_gl_window_attributes();

// A context of at least `version` on the link's window, made current; nullptr when the driver
// gives none.
std::unique_ptr<GlContext> make_sdl_gl_context(const std::shared_ptr<SdlGlLink>& link, GlVersion version);

// Deletes the link's context if it still lives.
void destroy_sdl_gl_context(SdlGlLink& link);

}  // namespace kaleidra
