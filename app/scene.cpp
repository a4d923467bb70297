#include "app/scene.h"

#include "core/color.h"
#include "gfx/raster.h"
#include "particles/particle_drawing.h"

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

void Scene::track(const Surface& screen) {
  const Identity now{screen.data(), screen.width(), screen.height(), screen.pitch()};
  if (now == tracked_) return;
  tracked_ = now;
  if (drawn_.width() != screen.width() || drawn_.height() != screen.height()) {
    drawn_ = DamageMap(screen.width(), screen.height(), CLEAR_TILE);
    changed_ = DamageMap(screen.width(), screen.height(), PRESENT_TILE);
  }
  drawn_.mark_all();
  changed_.mark_all();
}

void Scene::clear_drawn(Surface& screen) {
  track(screen);
  changed_.clear();
  changed_.merge(drawn_);
  const std::span<const Rect> rects = drawn_.rects();
  if (rects.size() == 1 && rects.front().w == screen.width() && rects.front().h == screen.height()) {
    fill(screen, BACKGROUND);
  } else {
    for (const Rect& r : rects) fill_rect(screen, BACKGROUND, r.x, r.y, r.w, r.h);
  }
  drawn_.clear();
}

void Scene::cleared_by_caller(const Surface& screen) {
  track(screen);
  drawn_.clear();
  changed_.mark_all();
}

void Scene::invalidate() {
  drawn_.mark_all();
  changed_.mark_all();
}

std::span<const Rect> Scene::changed_rects() {
  changed_.merge(drawn_);
  return changed_.rects();
}

void Scene::draw_particles(Surface& screen, double current_time) {
  track(screen);
  // Each particle steps and draws before the next one moves, so a later particle's trail lies
  // over an earlier one's.
  for (MagicParticle& particle : magic_particles) {
    particle.update(current_time);
    draw_marking(particle, screen, drawn_);
  }
}

CameraPose Scene::turn_camera() {
  last_pose_ = camera_rig.turn();
  return last_pose_;
}

void Scene::draw_prism(Surface& screen, const CameraPose& pose, double current_time) {
  track(screen);
  prism.draw(screen, pose.camera_pos, pose.camera_angle, current_time);
  prism.mark_drawn(drawn_);
}

void Scene::draw(Surface& screen, double current_time) {
  draw_particles(screen, current_time);
  const CameraPose pose = turn_camera();
  draw_prism(screen, pose, current_time);
}

void Scene::render_frame(Surface& screen, double current_time) {
  camera_cycle_step();
  clear_drawn(screen);
  draw(screen, current_time);
}

}  // namespace kaleidra
