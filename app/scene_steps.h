// A frame of the scene by its plain steps, one call each, on one thread: the path the banded
// frame (Scene::clear_and_draw) is held to, and the steps a benchmark times one by one. For the
// tests and benchmarks; the program never links it (library kaleidra_scene_steps).
#pragma once

#include "app/scene.h"
#include "core/geometry.h"
#include "gfx/surface.h"

namespace kaleidra {

struct SceneSteps {
  // The whole target in the background, for targets that no display clears.
  static void clear(Surface& screen);
  // After scene.clear_drawn(screen), in this order, `current_time` the frame's one elapsed time:
  // every particle stepped, then each drawn in list order; the camera turned; the prism drawn
  // over the particles with that pose. Each marks what it draws, for the next clear and for
  // changed_rects.
  static void draw_particles(Scene& scene, Surface& screen, double current_time);
  static CameraPose turn_camera(Scene& scene);
  static void draw_prism(Scene& scene, Surface& screen, const CameraPose& pose, double current_time);
};

}  // namespace kaleidra
