/*
 * Draws a frame serially on the scene's own damage maps and frame flag, so the next clear wipes
 * what these steps marked.
 */
#include "app/scene_steps.h"

#include "core/color.h"
#include "gfx/raster.h"
#include "particles/particle_drawing.h"

namespace kaleidra {

void SceneSteps::clear(Surface& screen) { fill(screen, BACKGROUND); }

void SceneSteps::draw_particles(Scene& scene, Surface& screen, double current_time) {
  // clear_drawn has already started the frame; without it, starting here lets a later unseen frame
  // invalidate again.
  if (!scene.frame_started_) scene.start_frame();
  scene.track(screen);
  for (MagicParticle& particle : scene.magic_particles) particle.update(current_time);
  for (const MagicParticle& particle : scene.magic_particles) draw_marking(particle, screen, scene.drawn_);
}

CameraPose SceneSteps::turn_camera(Scene& scene) { return scene.turn_camera(); }

void SceneSteps::draw_prism(Scene& scene, Surface& screen, const CameraPose& pose, double current_time) {
  scene.track(screen);
  scene.prism.draw(screen, pose.camera_pos, pose.camera_angle, current_time);
  scene.prism.mark_drawn(scene.drawn_);
  // Ends the frame, so a draw_particles without a clear starts a new one.
  scene.frame_started_ = false;
}

}  // namespace kaleidra
