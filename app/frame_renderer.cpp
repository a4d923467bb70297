#include "app/frame_renderer.h"

#include <utility>

namespace kaleidra {

namespace {

constexpr Rgb BLACK{0, 0, 0};

class SoftwareRenderer final : public FrameRenderer {
 public:
  SoftwareRenderer(Display& display, const RenderTargets& targets) : display_(display), targets_(targets) {}

  RendererKind kind() const override { return RendererKind::software; }

  bool show_background() override {
    display_.clear(targets_.primary, BACKGROUND);
    display_.present(targets_.primary);
    return true;
  }

  bool draw_and_present(Scene& scene, double current_time) override {
    // The window's pixels may move between frames (SDL may remake a window surface), so they
    // are asked for afresh; a frame whose pixels can't be reached is shown as cleared.
    Surface* pixels = display_.surface(targets_.primary);
    if (repaint_ || pixels == nullptr) {
      repaint_everything(scene, pixels, current_time);
    } else {
      scene.clear_and_draw(*pixels, current_time);
      // Shown every frame all the same; when nothing changed, the one empty rectangle asks the
      // display for nothing (an empty list would ask for the whole screen).
      static constexpr Rect NOTHING{0, 0, 0, 0};
      const std::span<const Rect> changed = scene.changed_rects();
      display_.present(targets_.primary, changed.empty() ? std::span<const Rect>(&NOTHING, 1) : changed);
    }
    repaint_ = pixels == nullptr;
    return true;
  }

  void repaint() override { repaint_ = true; }

 private:
  // The first frame, and any after the window system may have lost or remade what the windows
  // show, paints and shows everything; the others clear only what the last frame drew and show
  // only what changed, since the background never moves.
  void repaint_everything(Scene& scene, Surface* pixels, double current_time) {
    display_.clear(targets_.primary, BACKGROUND);
    if (pixels != nullptr) scene.cleared_by_caller(*pixels);
    // Further displays show black and nothing else: they are painted again only when the
    // window system may have lost that.
    for (const ScreenHandle further : targets_.further) display_.clear(further, BLACK);
    if (pixels != nullptr) scene.draw(*pixels, current_time);
    display_.present(targets_.primary);
    for (const ScreenHandle further : targets_.further) display_.present(further);
  }

  Display& display_;
  const RenderTargets& targets_;
  bool repaint_ = true;
};

class GlFrameRenderer final : public FrameRenderer {
 public:
  GlFrameRenderer(Display& display, const RenderTargets& targets, std::unique_ptr<GlContext> context,
                  std::unique_ptr<GlSceneDrawer> drawer)
      : display_(display), targets_(targets), context_(std::move(context)), drawer_(std::move(drawer)) {}

  RendererKind kind() const override { return RendererKind::gl; }

  bool show_background() override {
    return drawer_->draw_background(BACKGROUND, targets_.primary_size, drawable()) && shown();
  }

  bool draw_and_present(Scene& scene, double current_time) override {
    // The same state, and the same random draws, as a frame the software renderer paints.
    scene.advance(current_time);
    if (!drawer_->draw(scene, targets_.primary_size, drawable()) || !shown()) return false;
    if (repaint_) {
      for (const ScreenHandle further : targets_.further) display_.clear(further, BLACK);
      for (const ScreenHandle further : targets_.further) display_.present(further);
      repaint_ = false;
    }
    return true;
  }

  // Every GL frame paints the whole primary screen; only the further displays need it.
  void repaint() override { repaint_ = true; }

 private:
  bool shown() { return context_->swap() && !context_->lost(); }
  // The window as it is now: the view metrics stay the size it had at start, but a window
  // resized from outside has a framebuffer of its new size.
  Size drawable() {
    const Size now = context_->drawable_size();
    return now.width > 0 && now.height > 0 ? now : targets_.primary_size;
  }

  Display& display_;
  const RenderTargets& targets_;
  // Declared in this order so that the drawer's GL objects go while their context lives.
  std::unique_ptr<GlContext> context_;
  std::unique_ptr<GlSceneDrawer> drawer_;
  bool repaint_ = true;
};

}  // namespace

std::unique_ptr<FrameRenderer> make_software_renderer(Display& display, const RenderTargets& targets) {
  return std::make_unique<SoftwareRenderer>(display, targets);
}

std::unique_ptr<FrameRenderer> make_gl_renderer(Display& display, const RenderTargets& targets,
                                                std::unique_ptr<GlContext> context,
                                                std::unique_ptr<GlSceneDrawer> drawer) {
  if (!context || !drawer) return nullptr;
  return std::make_unique<GlFrameRenderer>(display, targets, std::move(context), std::move(drawer));
}

}  // namespace kaleidra
