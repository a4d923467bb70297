#include "app/scene.h"

#include "app/band_worker.h"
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
    : prism(),
      magic_particles(make_magic_particles()),
      camera_rig(clock),
      last_pose_(camera_rig.cameras.front()),
      // Made (and its thread started) now, so that no frame allocates for it later.
      worker_(BandWorker::worthwhile() ? std::make_unique<BandWorker>() : nullptr) {}

Scene::~Scene() = default;
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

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

void Scene::start_frame() {
  frame_started_ = true;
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

void Scene::draw_particles(Surface& screen, double current_time) {
  if (!frame_started_) start_frame();
  track(screen);
  // Stepping reads nothing a drawing writes, so all steps may come first (their random draws in
  // the same order); the drawing keeps the particles' order, a later trail over an earlier one.
  for (MagicParticle& particle : magic_particles) particle.update(current_time);
  const auto start = std::chrono::steady_clock::now();
  draw_all_particles(screen);
  particle_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Scene::second_core_kept_up(double particle_seconds, double own_band_seconds) {
  // Half a millisecond of slack for the hand-over and an uneven split.
  return particle_seconds <= 1.5 * own_band_seconds + 0.0005;
}

bool Scene::next_split(bool split, bool drew_in_two_bands, double frame_seconds, double particle_seconds) {
  const double one_core = drew_in_two_bands ? frame_seconds + particle_seconds : frame_seconds;
  if (split && drew_in_two_bands) return one_core >= JOIN_SECONDS;
  return one_core > SPLIT_SECONDS;
}

bool Scene::want_two_bands() const {
  switch (bands_) {
    case Bands::one:
      return false;
    case Bands::two:
      return true;
    case Bands::automatic:
      break;
  }
  return split_;
}

namespace {

struct LowerBand {
  const std::vector<MagicParticle>* particles;
  Surface* band;
};

void draw_lower_band(void* context) {
  const auto* job = static_cast<const LowerBand*>(context);
  for (const MagicParticle& particle : *job->particles) particle.draw(*job->band);
}

}  // namespace

void Scene::draw_all_particles(Surface& screen) {
  drew_in_two_bands_ = false;
  const int top = screen.row_begin(), bottom = screen.row_end();
  if (worker_ && want_two_bands() && bottom - top >= 2) {
    const int middle = top + (bottom - top) / 2;
    // Views of the same pixels, each held to its rows; the upper one also marks what every
    // particle draws, wherever it lies.
    Surface upper = Surface::wrap(screen.data(), screen.width(), screen.height(), screen.pitch(), screen.has_alpha());
    Surface lower = Surface::wrap(screen.data(), screen.width(), screen.height(), screen.pitch(), screen.has_alpha());
    upper.set_row_window(top, middle);
    lower.set_row_window(middle, bottom);
    LowerBand job{&magic_particles, &lower};
    if (worker_->start(&draw_lower_band, &job)) {
      drew_in_two_bands_ = true;
      const auto start = std::chrono::steady_clock::now();
      for (const MagicParticle& particle : magic_particles) draw_marking(particle, upper, drawn_);
      own_band_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      worker_->wait();
      return;
    }
  }
  for (const MagicParticle& particle : magic_particles) draw_marking(particle, screen, drawn_);
}

CameraPose Scene::turn_camera() {
  last_pose_ = camera_rig.turn();
  return last_pose_;
}

void Scene::draw_prism(Surface& screen, const CameraPose& pose, double current_time) {
  track(screen);
  prism.draw(screen, pose.camera_pos, pose.camera_angle, current_time);
  prism.mark_drawn(drawn_);
  // The prism ends a frame's drawing: judge from it how the next frame is drawn.
  if (frame_started_ && bands_ == Bands::automatic) {
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - frame_start_).count();
    if (drew_in_two_bands_ && !second_core_kept_up(particle_seconds_, own_band_seconds_))
      one_core_frames_left_ = ONE_CORE_AFTER_LAGGING;
    if (one_core_frames_left_ > 0) {
      --one_core_frames_left_;
      split_ = false;
    } else {
      split_ = next_split(split_, drew_in_two_bands_, frame, particle_seconds_);
    }
  }
  frame_started_ = false;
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
