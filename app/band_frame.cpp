#include "app/band_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/band_policy.h"
#include "app/band_worker.h"
#include "core/color.h"
#include "core/cpu.h"
#include "gfx/raster.h"
#include "particles/particle_drawing.h"

namespace kaleidra {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where a band sleeps when its flag is slow to come. std::atomic::wait is not used: the
// MinGW build's library (GCC 12) can miss its wake-ups where it has no futex (GCC bug 106183).
struct BandSync {
  std::mutex mutex;
  std::condition_variable changed;
};

// Waits for `flag`, which the frame's own thread sets a fraction of a millisecond after handing
// the band over: a little spinning, then sleeping until it is set (that thread may have lost
// its core, and a spinning thread would only burn this one).
void wait_for(const std::atomic<int>& flag, BandSync& sync) {
  for (int spins = 0; spins < 2000; ++spins) {
    if (flag.load(std::memory_order_acquire) != 0) return;
    KALEIDRA_PAUSE();
  }
  std::unique_lock<std::mutex> lock(sync.mutex);
  sync.changed.wait(lock, [&] { return flag.load(std::memory_order_acquire) != 0; });
}

// Set under the lock, so that a band between its test and its sleep cannot miss it.
void set_flag(std::atomic<int>& flag, BandSync& sync) {
  {
    std::lock_guard<std::mutex> lock(sync.mutex);
    flag.store(1, std::memory_order_release);
  }
  sync.changed.notify_all();
}

// What every band of one frame shares.
struct FrameJob {
  BandFrame::Work work;
  std::array<int, MAX_BANDS + 1> edges{};
  int bands = 1;
  std::chrono::steady_clock::time_point start;
  // Set once the particles are stepped, and once the prism's draws are made: the bands clear
  // before the first, draw the particles after it and paint the prism after the second.
  std::atomic<int> stepped{0};
  std::atomic<int> prepared{0};
};

}  // namespace

struct BandFrame::Shared {
  struct BandJob {
    Shared* shared = nullptr;
    int band = 0;
  };

  BandSync sync;
  FrameJob frame;
  std::array<BandJob, MAX_BANDS> jobs{};
  std::array<bool, MAX_BANDS> handed{};
  // Per band, kept so that no frame allocates: its own marks (merged after the frame), its
  // prism scratch, and when it began and ended, since the hand-over.
  std::vector<DamageMap> drawn;
  std::vector<PrismPaintScratch> scratch = std::vector<PrismPaintScratch>(MAX_BANDS);
  std::array<double, MAX_BANDS> started{};
  std::array<double, MAX_BANDS> ended{};

  static void draw_band(void* context);
};

void BandFrame::Shared::draw_band(void* context) {
  const auto* job = static_cast<const BandJob*>(context);
  Shared& shared = *job->shared;
  FrameJob& frame = shared.frame;
  const auto band = static_cast<std::size_t>(job->band);
  shared.started[band] = seconds_since(frame.start);
  Surface& whole = *frame.work.screen;
  Surface screen = Surface::wrap(whole.data(), whole.width(), whole.height(), whole.pitch(), whole.has_alpha());
  const int top = frame.edges[band], bottom = frame.edges[band + 1];
  // One band is the whole screen, without a window: it marks everything it draws.
  if (top > 0 || bottom < whole.height()) screen.set_row_window(top, bottom);
  DamageMap& drawn = shared.drawn[band];
  drawn.clear();
  if (frame.work.clear != nullptr) {
    // Last frame's marks in this band's rows of tiles, cut to its rows.
    const int tile = frame.work.clear->tile();
    frame.work.clear->for_each_run(top / tile, (bottom + tile - 1) / tile,
                                   [&](const Rect& r) { fill_rect(screen, BACKGROUND, r.x, r.y, r.w, r.h); });
  }
  wait_for(frame.stepped, shared.sync);
  for (const MagicParticle& particle : frame.work.particles) draw_marking(particle, screen, drawn);
  wait_for(frame.prepared, shared.sync);
  frame.work.prism->paint(screen, shared.scratch[band]);
  shared.ended[band] = seconds_since(frame.start);
}

BandFrame::BandFrame() : shared_(std::make_unique<Shared>()) {
  // As many as a forced count can use, whatever automatic takes here: a sleeping thread costs
  // nothing.
  for (int k = 1; k < MAX_BANDS; ++k) workers_.push_back(std::make_unique<BandWorker>());
}

BandFrame::~BandFrame() = default;
BandFrame::BandFrame(BandFrame&&) noexcept = default;
BandFrame& BandFrame::operator=(BandFrame&&) noexcept = default;

void BandFrame::reserve(int width, int height, int tile) {
  shared_->drawn.assign(MAX_BANDS, DamageMap(width, height, tile));
  for (PrismPaintScratch& scratch : shared_->scratch) scratch.reserve(width, height);
}

void BandFrame::start(const Work& work, int bands, std::span<const int> edges) {
  Shared& shared = *shared_;
  FrameJob& frame = shared.frame;
  frame.work = work;
  frame.bands = bands;
  std::copy_n(edges.begin(), bands + 1, frame.edges.begin());
  frame.stepped.store(0, std::memory_order_relaxed);
  frame.prepared.store(0, std::memory_order_relaxed);
  frame.start = std::chrono::steady_clock::now();
  for (int k = 0; k < bands; ++k) shared.jobs[static_cast<std::size_t>(k)] = Shared::BandJob{&shared, k};
  // The hand-over orders everything above before the band's first step.
  for (int k = 1; k < bands; ++k) {
    const auto i = static_cast<std::size_t>(k);
    shared.handed[i] = workers_[i - 1]->start(&Shared::draw_band, &shared.jobs[i]);
  }
}

void BandFrame::particles_stepped() { set_flag(shared_->frame.stepped, shared_->sync); }

void BandFrame::prism_prepared() { set_flag(shared_->frame.prepared, shared_->sync); }

double BandFrame::finish() {
  Shared& shared = *shared_;
  const int bands = shared.frame.bands;
  Shared::draw_band(&shared.jobs[0]);
  // A band whose thread could not be had is drawn here, after this thread's own.
  for (int k = 1; k < bands; ++k)
    if (!shared.handed[static_cast<std::size_t>(k)]) Shared::draw_band(&shared.jobs[static_cast<std::size_t>(k)]);
  for (int k = 1; k < bands; ++k)
    if (shared.handed[static_cast<std::size_t>(k)]) workers_[static_cast<std::size_t>(k) - 1]->wait();
  return seconds_since(shared.frame.start);
}

std::span<const DamageMap> BandFrame::drawn() const {
  return {shared_->drawn.data(), static_cast<std::size_t>(shared_->frame.bands)};
}

std::span<const double> BandFrame::started() const {
  return {shared_->started.data(), static_cast<std::size_t>(shared_->frame.bands)};
}

std::span<const double> BandFrame::ended() const {
  return {shared_->ended.data(), static_cast<std::size_t>(shared_->frame.bands)};
}

}  // namespace kaleidra
