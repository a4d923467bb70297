// The GL half below the run: the scene's frame, described as a DrawList and drawn by the GL
// renderer on the context current now.
#pragma once

#include <functional>
#include <memory>

#include "app/scene.h"
#include "core/color.h"
#include "core/geometry.h"
#include "gfx/gl_proc_loader.h"

namespace kaleidra {

class GlSceneDrawer {
 public:
  virtual ~GlSceneDrawer() = default;
  // The whole screen of `size` in `color`; false on a GL error or a lost context. The screen
  // lies at the top left of the window's framebuffer, `drawable` large.
  virtual bool draw_background(Rgb color, Size size, Size drawable) = 0;
  // After scene.advance: the frame as the software renderer would paint it.
  virtual bool draw(const Scene& scene, Size size, Size drawable) = 0;
};

// Makes the GL drawer through `load` on the context current now; nullptr when it can't be
// made (functions missing, the version too old, a shader that doesn't compile).
using GlSceneDrawerFactory = std::function<std::unique_ptr<GlSceneDrawer>(GlProcLoader load)>;
// The real one, on the GL renderer.
std::unique_ptr<GlSceneDrawer> make_gl_scene_drawer(GlProcLoader load);

}  // namespace kaleidra
