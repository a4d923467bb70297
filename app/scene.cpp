#include "app/scene.h"

#include <algorithm>
#include <thread>

#include "app/kernels.h"
#include "core/color.h"
#include "core/view.h"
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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Scene::Scene(Clock& clock)
    : prism(),
      magic_particles(make_magic_particles()),
      camera_rig(clock),
      last_pose_(camera_rig.cameras.front()),
      band_policy_(std::thread::hardware_concurrency()) {
  // The program's main chooses the kernels; one that forgot would otherwise draw every frame on
  // the portable ones. A choice made before, a test's cap included, stands.
  if (!kernels_chosen()) init_kernels();
}

Scene::~Scene() = default;
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

void Scene::set_bands(int bands) { band_policy_.set_bands(bands); }

void Scene::camera_cycle_step() { camera_rig.cycle_step(); }

template <typename AfterParticles, typename PrismStep>
CameraPose Scene::step_frame(double current_time, AfterParticles&& after_particles, PrismStep&& prism_step) {
  // Stepping reads nothing a drawing writes, so all steps come first, their random draws in
  // list order; the prism's draws follow the camera's turn.
  for (MagicParticle& particle : magic_particles) particle.update(current_time);
  after_particles();
  const CameraPose pose = turn_camera();
  prism_step(pose);
  return pose;
}

CameraPose Scene::turn_camera() {
  last_pose_ = camera_rig.turn();
  return last_pose_;
}

void Scene::track(const Surface& screen) {
  const Identity now{screen.data(), screen.width(), screen.height(), screen.pitch()};
  if (now == tracked_ && tracking_) return;
  tracked_ = now;
  if (drawn_.width() != screen.width() || drawn_.height() != screen.height() || !tracking_) {
    drawn_ = DamageMap(screen.width(), screen.height(), CLEAR_TILE);
    changed_ = DamageMap(screen.width(), screen.height(), PRESENT_TILE);
    bands_.reserve(screen.width(), screen.height(), CLEAR_TILE);
    row_weights_.reset(drawn_.tile_rows());
    tracking_ = true;
  }
  drawn_.mark_all();
  changed_.mark_all();
}

void Scene::start_frame() {
  frame_started_ = true;
  unseen_marked_ = false;
  frame_start_ = std::chrono::steady_clock::now();
}

void Scene::clear_drawn(Surface& screen) {
  start_frame();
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
  start_frame();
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

void Scene::draw_frame(Surface& screen, double current_time, bool clear) {
  // A tile row at least for every band; cut by the weights the last frames left.
  const int bands = std::clamp(std::min(band_policy_.bands_wanted(), drawn_.tile_rows()), 1, MAX_BANDS);
  std::array<int, MAX_BANDS + 1> edges{};
  row_weights_.cut(CLEAR_TILE, screen.height(), bands, edges);

  // The other bands are handed over first: they clear their rows while this thread makes the
  // frame's serial steps, and draw as each is done.
  bands_.start(BandFrame::Work{&screen, clear ? &drawn_ : nullptr, magic_particles, &prism}, bands, edges);
  step_frame(
      current_time,
      [&] {
        bands_.particles_stepped();
        if (clear) {
          // The bands only read last frame's marks until the frame's end.
          changed_.clear();
          changed_.merge(drawn_);
        }
      },
      [&](const CameraPose& pose) {
        prism.prepare_draw(pose.camera_pos, pose.camera_angle, current_time);
        bands_.prism_prepared();
      });
  const double all = bands_.finish();
  bands_drawn_ = bands;

  // Last frame's marks had to last until every band had cleared them.
  drawn_.assign_union(bands_.drawn());
  prism.mark_drawn(drawn_);
  const std::span<const double> started = bands_.started(), ended = bands_.ended();
  row_weights_.after_frame(bands, edges, CLEAR_TILE, started, ended, drawn_);

  if (band_policy_.automatic()) {
    // One core's time: the frame's own on one band; on several, the serial steps before and
    // after the bands and every band's work, end to end.
    const double frame_seconds = seconds_since(frame_start_);
    double one_core = frame_seconds;
    if (bands > 1) {
      one_core -= all;
      for (int k = 0; k < bands; ++k)
        one_core += ended[static_cast<std::size_t>(k)] - started[static_cast<std::size_t>(k)];
      one_core += started[0];
    }
    band_policy_.after_frame(bands, frame_seconds, one_core);
  }
  frame_started_ = false;
}

void Scene::draw(Surface& screen, double current_time) {
  if (!frame_started_) start_frame();
  track(screen);
  draw_frame(screen, current_time, false);
}

void Scene::clear_and_draw(Surface& screen, double current_time) {
  start_frame();
  track(screen);
  draw_frame(screen, current_time, true);
}

CameraPose Scene::advance(double current_time) {
  const CameraPose pose = step_frame(current_time, [] {}, [&](const CameraPose& p) {
    prism.prepare_draw(p.camera_pos, p.camera_angle, current_time);
  });
  invalidate();
  return pose;
}

CameraPose Scene::advance_unseen(double current_time) {
  const CameraPose pose = step_frame(current_time, [] {}, [&](const CameraPose& p) {
    prism.skip_draw(p.camera_pos, p.camera_angle, current_time);
  });
  // Marking every tile is work by the screen's size; once is enough until a frame is drawn.
  if (!unseen_marked_) invalidate();
  unseen_marked_ = true;
  return pose;
}

void Scene::describe(DrawList& out) const {
  out.clear();
  out.set_screen(WIDTH, HEIGHT);
  out.fill(BACKGROUND);
  for (const MagicParticle& particle : magic_particles) kaleidra::describe(particle, out);
  prism.describe(out);
}

void Scene::render_frame(Surface& screen, double current_time) {
  camera_cycle_step();
  clear_and_draw(screen, current_time);
}

}  // namespace kaleidra
