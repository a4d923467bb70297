// Everything the picture of a full-screen run needs: the prism, the twenty-five particles and
// the camera rig, with the frame's drawing steps in the order the run calls them. The run draws
// into a display's screen; the benchmark and the picture tool draw the same scene off-screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/camera_rig.h"
#include "core/geometry.h"
#include "gfx/damage.h"
#include "gfx/display.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

class BandWorker;

class Scene {
 public:
  static constexpr int PARTICLE_COUNT = 25;

  // How many bands the particles are drawn in: one on this thread, or the lower half on a
  // second thread at the same time. The picture is the same either way. Automatic takes the
  // second thread only while one core would spend more than SPLIT_SECONDS on drawing a frame
  // (from the clear to the prism), most of a 60 Hz period, so that the frame would be at risk
  // of missing it: two bands cost more processor time in all (the hand-over, and the segments
  // that cross the middle are set up twice), about a tenth more where measured.
  enum class Bands { automatic, one, two };
  static constexpr double SPLIT_SECONDS = 0.8 / 60.0;
  // Back to one core once one core would take less than this: well inside the period again.
  static constexpr double JOIN_SECONDS = 0.65 / 60.0;
  // The view metrics must be fixed by now: the prism and the particles take their sizes from
  // them once and never follow a later change. Builds the prism, then the particles one after
  // the other, then the camera rig, whose first stint starts on `clock` now.
  explicit Scene(Clock& clock);
  ~Scene();
  Scene(Scene&&) noexcept;
  Scene& operator=(Scene&&) noexcept;

  void set_bands(Bands bands) { bands_ = bands; }
  // Automatic's choice for the next frame, from whether it wanted two bands, whether the last
  // frame's particles were drawn in two, how long its drawing took and how long the particles
  // took of that. Two bands about halve the particles' time, so one core would have needed
  // the frame's time plus the particles' once more.
  static bool next_split(bool split, bool drew_in_two_bands, double frame_seconds, double particle_seconds);
  // Whether the second core kept pace in a frame drawn in two bands: this thread's band took
  // `own_band_seconds` of the particles' `particle_seconds`. On a busy machine the second
  // thread may wait for a core, and then two bands only add to the frame.
  static bool second_core_kept_up(double particle_seconds, double own_band_seconds);
  // Frames drawn on one core, whatever the times, after the second core fell behind.
  static constexpr int ONE_CORE_AFTER_LAGGING = 120;
  // Whether the last draw_particles used the second thread.
  bool drew_in_two_bands() const { return drew_in_two_bands_; }

  // Frame step: before the clear.
  void camera_cycle_step();

  // The whole target in the background, for targets that no display clears.
  static void clear(Surface& screen);

  // Frame step: the clear of the primary screen. The background never moves, so only what the
  // last frame drew on this very surface is cleared; all of it on the first frame, on a surface
  // the scene has not drawn on before (or whose pixels moved), and after invalidate().
  void clear_drawn(Surface& screen);
  // The caller has just filled `screen` with the background itself: nothing drawn remains.
  void cleared_by_caller(const Surface& screen);
  // The next clear_drawn clears everything and changed_rects names the whole screen.
  void invalidate();

  // Frame steps after the clear, in order; `current_time` is the frame's one elapsed time.
  // Each marks what it draws, for the next clear and for changed_rects.
  void draw_particles(Surface& screen, double current_time);
  CameraPose turn_camera();
  void draw_prism(Surface& screen, const CameraPose& pose, double current_time);

  // draw_particles, turn_camera and draw_prism: the prism lies over the particles.
  void draw(Surface& screen, double current_time);

  // A whole frame off-screen: cycle step, clear_drawn, draw.
  void render_frame(Surface& screen, double current_time);

  // After the frame's clear and draw: where the screen may differ from the last frame shown,
  // what the clear wiped and what the frame drew, clipped to the screen. Empty when nothing
  // changed. Valid until the next frame step.
  std::span<const Rect> changed_rects();

  // The pose the prism was last drawn with (the first preset as made, before any frame).
  const CameraPose& last_pose() const { return last_pose_; }

  // Declared in the order they are built.
  HeptagonalPrism prism;
  std::vector<MagicParticle> magic_particles;
  CameraRig camera_rig;

 private:
  // Keeps the damage maps to `screen`: a surface other than the last one (other pixels, size
  // or pitch) has unknown pixels, so all of it counts as drawn and changed.
  void track(const Surface& screen);

  void start_frame();
  // Steps every particle, then draws them all in order, in one band or two.
  void draw_all_particles(Surface& screen);
  bool want_two_bands() const;

  CameraPose last_pose_;

  Bands bands_ = Bands::automatic;
  bool split_ = false;  // automatic's current choice
  bool frame_started_ = false;
  std::chrono::steady_clock::time_point frame_start_;
  double particle_seconds_ = 0.0;
  double own_band_seconds_ = 0.0;
  int one_core_frames_left_ = 0;
  bool drew_in_two_bands_ = false;
  std::unique_ptr<BandWorker> worker_;

  struct Identity {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    bool operator==(const Identity&) const = default;
  };
  Identity tracked_;
  // Fine tiles for what is cleared, which costs by the pixel; coarse ones for what is
  // presented, where every rectangle costs the window system a request of its own.
  static constexpr int CLEAR_TILE = 16;
  static constexpr int PRESENT_TILE = 32;
  DamageMap drawn_;    // what lies on the screen besides the background
  DamageMap changed_;  // what this frame changed: the clear's area, then merged with drawn_
};

}  // namespace kaleidra
