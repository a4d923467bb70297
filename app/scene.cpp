#include "app/scene.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/band_worker.h"
#include "app/kernels.h"
#include "core/color.h"
#include "core/cpu.h"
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

// Where a band sleeps when its flag is slow to come. std::atomic::wait is not used: the
// MinGW build's library (GCC 12) can miss its wake-ups where it has no futex (GCC bug 106183).
struct Scene::BandSync {
  std::mutex mutex;
  std::condition_variable changed;
};

namespace {

// Waits for `flag`, which the frame's own thread sets a fraction of a millisecond after handing
// the band over: a little spinning, then sleeping until it is set (that thread may have lost
// its core, and a spinning thread would only burn this one).
void wait_for(const std::atomic<int>& flag, Scene::BandSync& sync) {
  for (int spins = 0; spins < 2000; ++spins) {
    if (flag.load(std::memory_order_acquire) != 0) return;
    KALEIDRA_PAUSE();
  }
  std::unique_lock<std::mutex> lock(sync.mutex);
  sync.changed.wait(lock, [&] { return flag.load(std::memory_order_acquire) != 0; });
}

// Set under the lock, so that a band between its test and its sleep cannot miss it.
void set_flag(std::atomic<int>& flag, Scene::BandSync& sync) {
  {
    std::lock_guard<std::mutex> lock(sync.mutex);
    flag.store(1, std::memory_order_release);
  }
  sync.changed.notify_all();
}

}  // namespace

// What every band of one frame shares.
struct Scene::FrameJob {
  Scene* scene = nullptr;
  Surface* screen = nullptr;
  const DamageMap* clear = nullptr;  // what to clear before drawing, or nothing
  std::array<int, MAX_BANDS + 1> edges{};
  std::chrono::steady_clock::time_point start;
  // Set once the particles are stepped, and once the prism's draws are made: the bands clear
  // before the first, draw the particles after it and paint the prism after the second.
  std::atomic<int> stepped{0};
  std::atomic<int> prepared{0};
};

Scene::Scene(Clock& clock)
    : prism(),
      magic_particles(make_magic_particles()),
      camera_rig(clock),
      last_pose_(camera_rig.cameras.front()),
      band_policy_(std::thread::hardware_concurrency()) {
  // The program's main chooses the kernels; one that forgot would otherwise draw every frame on
  // the portable ones. A choice made before, a test's cap included, stands.
  if (!kernels_chosen()) init_kernels();
  // Made (and their threads started) now, so that no frame allocates for them later. As many
  // as a forced count can use, whatever automatic takes here: a sleeping thread costs nothing.
  for (int k = 1; k < MAX_BANDS; ++k) workers_.push_back(std::make_unique<BandWorker>());
  sync_ = std::make_unique<BandSync>();
  band_scratch_.resize(MAX_BANDS);
}

Scene::~Scene() = default;
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

void Scene::set_bands(int bands) { band_policy_.set_bands(bands); }

void Scene::camera_cycle_step() { camera_rig.cycle_step(); }

void Scene::clear(Surface& screen) { fill(screen, BACKGROUND); }

void Scene::track(const Surface& screen) {
  const Identity now{screen.data(), screen.width(), screen.height(), screen.pitch()};
  if (now == tracked_ && !band_drawn_.empty()) return;
  tracked_ = now;
  if (drawn_.width() != screen.width() || drawn_.height() != screen.height() || band_drawn_.empty()) {
    drawn_ = DamageMap(screen.width(), screen.height(), CLEAR_TILE);
    changed_ = DamageMap(screen.width(), screen.height(), PRESENT_TILE);
    band_drawn_.assign(MAX_BANDS, DamageMap(screen.width(), screen.height(), CLEAR_TILE));
    for (PrismPaintScratch& scratch : band_scratch_) scratch.reserve(screen.width(), screen.height());
    // Even shares until a frame has shown where the drawing lies and what it costs.
    const auto rows = static_cast<std::size_t>(drawn_.tile_rows());
    row_weights_.assign(rows, 1);
    row_marks_.assign(rows, 1);
    row_cost_.assign(rows, 0.0);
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

void Scene::draw_particles(Surface& screen, double current_time) {
  if (!frame_started_) start_frame();
  track(screen);
  // Stepping reads nothing a drawing writes, so all steps may come first (their random draws in
  // the same order); the drawing keeps the particles' order, a later trail over an earlier one.
  for (MagicParticle& particle : magic_particles) particle.update(current_time);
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
  frame_started_ = false;
}

void Scene::draw_band(void* context) {
  const auto* job = static_cast<const BandJob*>(context);
  FrameJob& frame = *job->frame;
  Scene& scene = *frame.scene;
  const auto band = static_cast<std::size_t>(job->band);
  scene.band_started_[band] = seconds_since(frame.start);
  Surface& whole = *frame.screen;
  Surface screen = Surface::wrap(whole.data(), whole.width(), whole.height(), whole.pitch(), whole.has_alpha());
  const int top = frame.edges[band], bottom = frame.edges[band + 1];
  // One band is the whole screen, without a window: it marks everything it draws.
  if (top > 0 || bottom < whole.height()) screen.set_row_window(top, bottom);
  DamageMap& drawn = scene.band_drawn_[band];
  drawn.clear();
  if (frame.clear != nullptr) {
    // Last frame's marks in this band's rows of tiles, cut to its rows.
    const int tile = frame.clear->tile();
    frame.clear->for_each_run(top / tile, (bottom + tile - 1) / tile,
                              [&](const Rect& r) { fill_rect(screen, BACKGROUND, r.x, r.y, r.w, r.h); });
  }
  wait_for(frame.stepped, *scene.sync_);
  for (const MagicParticle& particle : scene.magic_particles) draw_marking(particle, screen, drawn);
  wait_for(frame.prepared, *scene.sync_);
  scene.prism.paint(screen, scene.band_scratch_[band]);
  scene.band_seconds_[band] = seconds_since(frame.start);
}

void Scene::draw_frame(Surface& screen, double current_time, bool clear) {
  FrameJob frame;
  frame.scene = this;
  frame.screen = &screen;
  frame.clear = clear ? &drawn_ : nullptr;
  // A tile row at least for every band; cut by the weights the last frames left.
  const int bands = std::clamp(std::min(band_policy_.bands_wanted(), drawn_.tile_rows()), 1, MAX_BANDS);
  cut_bands(row_weights_, CLEAR_TILE, screen.height(), bands, frame.edges, first_band_late_);

  // The other bands are handed over first: they clear their rows while this thread steps the
  // particles (all steps first, their random draws in the same order), turns the camera and
  // makes the prism's random draws, the generator's order of the plain steps.
  std::array<BandJob, MAX_BANDS> jobs;
  std::array<bool, MAX_BANDS> handed{};
  frame.start = std::chrono::steady_clock::now();
  for (int k = 0; k < bands; ++k) jobs[static_cast<std::size_t>(k)] = BandJob{&frame, k};
  for (int k = 1; k < bands; ++k) {
    const auto i = static_cast<std::size_t>(k);
    handed[i] = workers_[i - 1]->start(&draw_band, &jobs[i]);
  }
  for (MagicParticle& particle : magic_particles) particle.update(current_time);
  set_flag(frame.stepped, *sync_);
  if (clear) {
    // The bands only read last frame's marks until the frame's end.
    changed_.clear();
    changed_.merge(drawn_);
  }
  const CameraPose pose = turn_camera();
  prism.prepare_draw(pose.camera_pos, pose.camera_angle, current_time);
  set_flag(frame.prepared, *sync_);

  draw_band(&jobs[0]);
  // A band whose thread could not be had is drawn here, after this thread's own.
  for (int k = 1; k < bands; ++k)
    if (!handed[static_cast<std::size_t>(k)]) draw_band(&jobs[static_cast<std::size_t>(k)]);
  for (int k = 1; k < bands; ++k)
    if (handed[static_cast<std::size_t>(k)]) workers_[static_cast<std::size_t>(k) - 1]->wait();
  const double all = seconds_since(frame.start);
  bands_drawn_ = bands;

  // Last frame's marks had to last until every band had cleared them.
  drawn_.assign_union(std::span<const DamageMap>(band_drawn_.data(), static_cast<std::size_t>(bands)));
  prism.mark_drawn(drawn_);
  weigh_rows(bands, frame.edges);

  if (band_policy_.automatic()) {
    // One core's time: the frame's own on one band; on several, the serial steps before and
    // after the bands and every band's work, end to end.
    const double frame_seconds = seconds_since(frame_start_);
    double one_core = frame_seconds;
    if (bands > 1) {
      one_core -= all;
      for (int k = 0; k < bands; ++k)
        one_core += band_seconds_[static_cast<std::size_t>(k)] - band_started_[static_cast<std::size_t>(k)];
      one_core += band_started_[0];
    }
    band_policy_.after_frame(bands, frame_seconds, one_core);
  }
  frame_started_ = false;
}

void Scene::weigh_rows(int bands, std::span<const int> edges) {
  // A tile row weighs its marked tiles (and a little for the row itself) times what a unit of
  // that weight cost lately in the band it lay in: half of it carried from earlier frames, so
  // that one slow frame cannot swing the cut. What a band took includes the set-up of what
  // crosses it and its share of the screen's memory, which the marks alone do not show.
  const int rows = drawn_.tile_rows();
  for (int k = 0; k < bands; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const int r0 = edges[i] / CLEAR_TILE;
    const int r1 = k + 1 < bands ? edges[i + 1] / CLEAR_TILE : rows;
    std::int64_t marks = 0;
    for (int r = r0; r < r1; ++r) marks += row_marks_[static_cast<std::size_t>(r)];
    const double took = band_seconds_[i] - band_started_[i];
    if (marks <= 0 || !(took > 0.0)) continue;
    const double cost = took / static_cast<double>(marks);
    for (int r = r0; r < r1; ++r) {
      double& c = row_cost_[static_cast<std::size_t>(r)];
      c = c > 0.0 ? 0.5 * c + 0.5 * cost : cost;
    }
  }
  // This thread's band starts after the frame's serial steps: it is counted as that much
  // weight ahead, at what the weights cost this frame, so that all bands end about together.
  double took_all = 0.0;
  std::int64_t weight_all = 0;
  for (int k = 0; k < bands; ++k) took_all += band_seconds_[static_cast<std::size_t>(k)] - band_started_[static_cast<std::size_t>(k)];
  for (const std::int64_t w : row_weights_) weight_all += w;
  first_band_late_ = bands > 1 && took_all > 0.0
                         ? static_cast<std::int64_t>(band_started_[0] / took_all * static_cast<double>(weight_all))
                         : 0;
  double mean_cost = 0.0;
  for (const double c : row_cost_) mean_cost += c;
  mean_cost /= static_cast<double>(std::max<std::size_t>(1, row_cost_.size()));
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    row_marks_[i] = 4 * drawn_.marked_in_tile_row(r) + 1;
    const double cost = mean_cost > 0.0 && row_cost_[i] > 0.0 ? std::min(row_cost_[i] / mean_cost, 64.0) : 1.0;
    row_weights_[i] = static_cast<std::int64_t>(static_cast<double>(row_marks_[i]) * cost * 1024.0) + 1;
  }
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
  // The order of draw_frame's serial steps, which is the generator's order.
  for (MagicParticle& particle : magic_particles) particle.update(current_time);
  const CameraPose pose = turn_camera();
  prism.prepare_draw(pose.camera_pos, pose.camera_angle, current_time);
  invalidate();
  return pose;
}

CameraPose Scene::advance_unseen(double current_time) {
  for (MagicParticle& particle : magic_particles) particle.update(current_time);
  const CameraPose pose = turn_camera();
  prism.skip_draw(pose.camera_pos, pose.camera_angle, current_time);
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
