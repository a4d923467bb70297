#include "app/scene.h"

#include "core/color.h"
#include "gfx/raster.h"

namespace kaleidra {

namespace {

std::vector<MagicParticle> make_magic_particles() {
  std::vector<MagicParticle> particles;
  particles.reserve(Scene::PARTICLE_COUNT);
  // One after the other: each construction draws from the one generator in a fixed order.
  for (int i = 0; i < Scene::PARTICLE_COUNT; ++i) particles.emplace_back();
  return particles;
}

}  // namespace

Scene::Scene(Clock& clock)
    : prism(), magic_particles(make_magic_particles()), camera_rig(clock), last_pose_(camera_rig.cameras.front()) {}

void Scene::camera_cycle_step() { camera_rig.cycle_step(); }

void Scene::clear(Surface& screen) { fill(screen, BACKGROUND); }

void Scene::draw_particles(Surface& screen, double current_time) {
  // Each particle steps and draws before the next one moves, so a later particle's trail lies
  // over an earlier one's.
  for (MagicParticle& particle : magic_particles) {
    particle.update(current_time);
    particle.draw(screen);
  }
}

CameraPose Scene::turn_camera() {
  last_pose_ = camera_rig.turn();
  return last_pose_;
}

void Scene::draw_prism(Surface& screen, const CameraPose& pose, double current_time) {
  prism.draw(screen, pose.camera_pos, pose.camera_angle, current_time);
}

void Scene::draw(Surface& screen, double current_time) {
  draw_particles(screen, current_time);
  const CameraPose pose = turn_camera();
  draw_prism(screen, pose, current_time);
}

void Scene::render_frame(Surface& screen, double current_time) {
  camera_cycle_step();
  clear(screen);
  draw(screen, current_time);
}

}  // namespace kaleidra
