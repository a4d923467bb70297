// The GL renderer: executes a frame's DrawList on the OpenGL context current on the calling
// thread, the same picture the software renderer paints (within a level or two on edges and
// in blend rounding). It knows only the drawing layer's types; the context, the window and the
// swap are the display layer's, and every GL function comes through the loader it is given.
//
// Needs OpenGL 2.1 (GLSL 1.20) with ARB_instanced_arrays in a compatibility context, or 3.3 or
// later in a core profile context (GLSL 1.50); either is found on every GPU and driver of the
// last fifteen years.
#pragma once

#include <memory>

#include "gfx/draw_list.h"
#include "gfx/gl_proc_loader.h"

namespace kaleidra {

class GlRenderer {
 public:
  // Loads the functions it needs through `load`, checks the context's version, compiles the
  // shaders and makes the buffers. nullptr when any of that fails (nothing is logged).
  static std::unique_ptr<GlRenderer> create(GlProcLoader load);
  // Deletes its GL objects: on the same context, while it is still current.
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws `list` as a screen of `width` x `height` pixels (origin top left, as the software
  // screen), which should be the list's screen size: the faces' blocks are given only for that
  // screen. The screen lies at the top left of the default framebuffer, `framebuffer_height`
  // rows high (the window's, which may have been resized from outside); the rest of it shows the
  // background. False when GL reported an error or the context was lost, or when a frame's
  // blocks do not fit the largest texture the context can make; the frame may then be
  // incomplete. Allocates nothing once the buffers have grown to a frame's size.
  bool draw(const DrawList& list, int width, int height, int framebuffer_height);
  // On a framebuffer of the screen's own size.
  bool draw(const DrawList& list, int width, int height) { return draw(list, width, height, height); }

  // Where a list drawn by this renderer may have its quads written, so that they are not copied
  // again: memory the GPU reads (a stretch of the mapped record ring), or nullptr where the
  // context cannot map buffers. A list given it (DrawList::set_quad_arena) must be drawn by
  // this renderer after each describe, and never have its quads read by anyone else.
  QuadArena* quad_arena();
  // Whether the frame's records are written into mapped memory rather than copied.
  bool writes_mapped() const;

  struct State;

 private:
  explicit GlRenderer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kaleidra
