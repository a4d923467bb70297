// How the full-screen run's frames become pixels: the software renderer (the scene painted on
// the primary display's screen, only what changed, presented) or the GL one (the scene
// described and drawn on the GPU, then swapped). Further displays are black either way, kept
// by the software path. A GL renderer that fails is replaced by the software one for the rest
// of the run; that decision, and the start of GL, are the run's (app/run.cpp).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "app/gl_scene_drawer.h"
#include "app/renderer_choice.h"
#include "app/scene.h"
#include "core/color.h"
#include "core/geometry.h"
#include "gfx/display.h"

namespace kaleidra {

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual RendererKind kind() const = 0;
  // Start-up: the primary display shows the background. False: the renderer can't go on.
  virtual bool show_background() = 0;
  // The frame after its camera cycle step: every particle stepped and drawn, the camera
  // turned, the prism drawn over them, everything shown. False: the renderer can't go on, and
  // the frame (its state already advanced) may not have been shown.
  virtual bool draw_and_present(Scene& scene, double current_time) = 0;
  // The window system may have lost or remade what the displays show.
  virtual void repaint() = 0;
};

// What the renderers draw on.
struct RenderTargets {
  ScreenHandle primary = -1;
  Size primary_size;
  std::vector<ScreenHandle> further;
};

// Exactly the run's software frames: partial frames where the scene knows what changed, a full
// repaint on the first frame and after repaint(), the further displays black.
std::unique_ptr<FrameRenderer> make_software_renderer(Display& display, const RenderTargets& targets);

// GL frames on `context`, the primary's; the further displays black through the software path.
// The drawer is destroyed before the context.
std::unique_ptr<FrameRenderer> make_gl_renderer(Display& display, const RenderTargets& targets,
                                                std::unique_ptr<GlContext> context,
                                                std::unique_ptr<GlSceneDrawer> drawer);

}  // namespace kaleidra
