#include "app/gl_scene_drawer.h"

#include "gfx/draw_list.h"
#include "gfx/gl/gl_renderer.h"

namespace kaleidra {

namespace {

// The frame's DrawList, made once and refilled every frame.
class RendererDrawer final : public GlSceneDrawer {
 public:
  // The list's quads are written where the GPU reads them, where the context allows.
  explicit RendererDrawer(std::unique_ptr<GlRenderer> renderer) : renderer_(std::move(renderer)) {
    list_.set_quad_arena(renderer_->quad_arena());
  }

  bool draw_background(Rgb color, Size size, Size drawable) override {
    list_.clear();
    list_.set_screen(size.width, size.height);
    list_.fill(color);
    return renderer_->draw(list_, size.width, size.height, drawable.height);
  }

  bool draw(const Scene& scene, Size size, Size drawable) override {
    scene.describe(list_);
    return renderer_->draw(list_, size.width, size.height, drawable.height);
  }

 private:
  std::unique_ptr<GlRenderer> renderer_;
  DrawList list_;
};

}  // namespace

std::unique_ptr<GlSceneDrawer> make_gl_scene_drawer(GlProcLoader load) {
  std::unique_ptr<GlRenderer> renderer = GlRenderer::create(load);
  if (!renderer) return nullptr;
  return std::make_unique<RendererDrawer>(std::move(renderer));
}

}  // namespace kaleidra
