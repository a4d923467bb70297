// Everything the picture of a full-screen run needs: the prism, the twenty-five particles and
// the camera rig, with the frame's drawing steps in the order the run calls them. The run draws
// into a display's screen; the benchmark and the picture tool draw the same scene off-screen.
#pragma once

#include <vector>

#include "app/camera_rig.h"
#include "core/geometry.h"
#include "gfx/display.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

class Scene {
 public:
  static constexpr int PARTICLE_COUNT = 25;

  // The view metrics must be fixed by now: the prism and the particles take their sizes from
  // them once and never follow a later change. Builds the prism, then the particles one after
  // the other, then the camera rig, whose first stint starts on `clock` now.
  explicit Scene(Clock& clock);

  // Frame step: before the clear.
  void camera_cycle_step();

  // Frame step: the clear of the primary screen, for targets that no display clears.
  static void clear(Surface& screen);

  // Frame steps after the clear, in order; `current_time` is the frame's one elapsed time.
  void draw_particles(Surface& screen, double current_time);
  CameraPose turn_camera();
  void draw_prism(Surface& screen, const CameraPose& pose, double current_time);

  // draw_particles, turn_camera and draw_prism: the prism lies over the particles.
  void draw(Surface& screen, double current_time);

  // A whole frame off-screen: cycle step, clear, draw.
  void render_frame(Surface& screen, double current_time);

  // The pose the prism was last drawn with (the first preset as made, before any frame).
  const CameraPose& last_pose() const { return last_pose_; }

  // Declared in the order they are built.
  HeptagonalPrism prism;
  std::vector<MagicParticle> magic_particles;
  CameraRig camera_rig;

 private:
  CameraPose last_pose_;
};

}  // namespace kaleidra
