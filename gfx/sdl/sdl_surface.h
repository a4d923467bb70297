// The screen of an SDL window as a kaleidra Surface. Where the window surface's pixels are
// already 0xAARRGGBB words (ARGB8888, RGB888) they are drawn into directly; any other format
// gets a shadow surface that is converted into the window surface at present.
#pragma once

#include <SDL.h>

#include <span>
#include <vector>

#include "core/geometry.h"
#include "gfx/surface.h"

namespace kaleidra {

// The rectangles of `changed` clipped to width x height, empty ones dropped; the whole area
// when `changed` is empty. Into `out`, whose memory is reused: a present every frame allocates
// nothing.
void clip_rects(std::span<const Rect> changed, int width, int height, std::vector<SDL_Rect>& out);

class WindowTarget {
 public:
  WindowTarget() = default;
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;
  ~WindowTarget();

  void attach(SDL_Window* window);
  void detach();
  bool valid() const { return sdl_surface_ != nullptr; }

  // SDL frees and replaces a window's surface when the window changes size; this picks up the
  // new one. The Surface object keeps its address, so callers' pointers stay good.
  void refresh();
  Surface& surface() { return surface_; }

  // Shows the screen: only the changed rectangles when given, else all of it.
  bool present(std::span<const Rect> changed);

 private:
  void wrap_current();
  void drop_shadow();

  SDL_Window* window_ = nullptr;
  SDL_Surface* sdl_surface_ = nullptr;
  // What the surface looked like when wrapped; SDL may reuse the same address for a new one.
  void* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  Uint32 format_ = 0;
  Surface surface_;
  SDL_Surface* shadow_source_ = nullptr;  // SDL's view of surface_ on the shadow path
  std::vector<SDL_Rect> rects_;           // the present's clipped rectangles, kept for the next
};

}  // namespace kaleidra
