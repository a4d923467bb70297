/*
 * Keeps a drawable Surface matched to an SDL window's own surface and shows what was drawn there.
 * refresh() asks SDL for the current surface and rewraps it only when something about it differs.
 * Drawing goes straight into SDL's memory where the format allows, otherwise into a separate
 * buffer that present() blits across before updating the window.
 */
#include "gfx/sdl/sdl_surface.h"

#include <algorithm>

namespace kaleidra {

namespace {

// Whether a window surface of this format can be drawn into as it stands.
bool is_direct_format(const SDL_Surface* surface) {
  if (surface == nullptr || surface->format == nullptr) return false;
  const Uint32 f = surface->format->format;
  return (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888) && surface->pitch % 4 == 0 &&
         surface->pixels != nullptr;
}

}  // namespace

// An empty `changed` means the whole area, while rectangles that all miss it leave `out` empty.
// With width 100, x = -10 and w = 30 give x0 = 0 and x1 = 20, so 20 columns remain.
void clip_rects(std::span<const Rect> changed, int width, int height, std::vector<SDL_Rect>& out) {
  out.clear();
  if (width <= 0 || height <= 0) return;
  if (changed.empty()) {
    out.push_back(SDL_Rect{0, 0, width, height});
    return;
  }
  out.reserve(changed.size());
  for (const Rect& r : changed) {
    // 64-bit arithmetic: x + w must not overflow for rectangles far off the screen.
    const long long x0 = std::max<long long>(0, r.x);
    const long long y0 = std::max<long long>(0, r.y);
    const long long x1 = std::min<long long>(width, static_cast<long long>(r.x) + std::max(0, r.w));
    const long long y1 = std::min<long long>(height, static_cast<long long>(r.y) + std::max(0, r.h));
    if (x1 <= x0 || y1 <= y0) continue;
    out.push_back(SDL_Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                           static_cast<int>(y1 - y0)});
  }
}

WindowTarget::~WindowTarget() { detach(); }

void WindowTarget::attach(SDL_Window* window) {
  detach();
  window_ = window;
  refresh();
}

void WindowTarget::detach() {
  drop_shadow();
  window_ = nullptr;
  sdl_surface_ = nullptr;
  pixels_ = nullptr;
  surface_ = Surface();
}

// The shadow source borrows surface_'s pixels without owning them, so it goes before surface_ is
// replaced.
void WindowTarget::drop_shadow() {
  if (shadow_source_ != nullptr) SDL_FreeSurface(shadow_source_);
  shadow_source_ = nullptr;
}

void WindowTarget::refresh() {
  if (window_ == nullptr) return;
  SDL_Surface* current = SDL_GetWindowSurface(window_);
  if (current == nullptr) {
    drop_shadow();
    sdl_surface_ = nullptr;
    surface_ = Surface();
    return;
  }
  // The address alone proves nothing, since a new surface may reuse a freed one's; pixels, size,
  // pitch and format must match too.
  if (current == sdl_surface_ && current->pixels == pixels_ && current->w == width_ && current->h == height_ &&
      current->pitch == pitch_ && current->format->format == format_) {
    return;
  }
  sdl_surface_ = current;
  wrap_current();
}

void WindowTarget::wrap_current() {
  drop_shadow();
  SDL_Surface* s = sdl_surface_;
  pixels_ = s->pixels;
  width_ = s->w;
  height_ = s->h;
  pitch_ = s->pitch;
  format_ = s->format->format;
  if (is_direct_format(s)) {
    // SDL's pitch is in bytes, Surface's in 32-bit pixels: 2560 bytes become 640.
    surface_ = Surface::wrap(static_cast<std::uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4, /*has_alpha=*/false);
    return;
  }
  surface_ = Surface(s->w, s->h, /*has_alpha=*/false);
  // SDL's blitter converts to any window format, palettes included. RGB888 carries no alpha,
  // and blending is off, so the copy is exact wherever the target format can hold the colour.
  shadow_source_ = SDL_CreateRGBSurfaceWithFormatFrom(surface_.data(), surface_.width(), surface_.height(), 32,
                                                      surface_.pitch() * 4, SDL_PIXELFORMAT_RGB888);
  if (shadow_source_ == nullptr) {
    // Forgetting the surface makes the next refresh() see a difference and try again; until then
    // present() fails.
    sdl_surface_ = nullptr;
    surface_ = Surface();
    return;
  }
  SDL_SetSurfaceBlendMode(shadow_source_, SDL_BLENDMODE_NONE);
}

bool WindowTarget::present(std::span<const Rect> changed) {
  if (window_ == nullptr) return false;
  refresh();
  if (sdl_surface_ == nullptr) return false;
  clip_rects(changed, width_, height_, rects_);
  const std::vector<SDL_Rect>& rects = rects_;
  // Nothing on screen changed, which counts as success.
  if (rects.empty()) return true;
  if (shadow_source_ != nullptr) {
    for (SDL_Rect r : rects) {
      // SDL_BlitSurface writes the clipped rectangle back into dst, so it gets a copy and `rects`
      // stays intact for the update below.
      SDL_Rect dst = r;
      if (SDL_BlitSurface(shadow_source_, &r, sdl_surface_, &dst) != 0) return false;
    }
  }
  if (changed.empty()) return SDL_UpdateWindowSurface(window_) == 0;
  return SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) == 0;
}

}  // namespace kaleidra
