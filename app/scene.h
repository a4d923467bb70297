// Everything the picture of a full-screen run needs: the prism, the twenty-five particles and
// the camera rig, with the frame's drawing steps in the order the run calls them. The run draws
// into a display's screen; the benchmark and the picture tool draw the same scene off-screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "app/band_frame.h"
#include "app/band_policy.h"
#include "app/camera_rig.h"
#include "core/geometry.h"
#include "gfx/damage.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/draw_list.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

struct SceneSteps;

class Scene {
 public:
  static constexpr int PARTICLE_COUNT = 25;

  // A frame may be drawn in horizontal bands, one thread each, all at once (app/band_frame.h),
  // the same pixel for pixel in any number of bands. When and where the bands are cut is the
  // band policy's (app/band_policy.h).
  static constexpr int MAX_BANDS = kaleidra::MAX_BANDS;
  static constexpr int AUTOMATIC_BANDS = kaleidra::AUTOMATIC_BANDS;

  // The view metrics must be fixed by now: the prism and the particles take their sizes from
  // them once and never follow a later change. Builds the prism, then the particles one after
  // the other, then the camera rig, whose first stint starts on `clock` now.
  explicit Scene(Clock& clock);
  ~Scene();
  Scene(Scene&&) noexcept;
  Scene& operator=(Scene&&) noexcept;

  // 1 to MAX_BANDS, or AUTOMATIC_BANDS.
  void set_bands(int bands);
  // How many bands the last draw or clear_and_draw used.
  int bands_drawn() const { return bands_drawn_; }

  // Frame step: before the clear.
  void camera_cycle_step();

  // Frame step: the clear of the primary screen. The background never moves, so only what the
  // last frame drew on this very surface is cleared; all of it on the first frame, on a surface
  // the scene has not drawn on before (or whose pixels moved), and after invalidate().
  void clear_drawn(Surface& screen);
  // The caller has just filled `screen` with the background itself: nothing drawn remains.
  void cleared_by_caller(const Surface& screen);
  // The next clear_drawn clears everything and changed_rects names the whole screen.
  void invalidate();

  // The frame after the clear, `current_time` its one elapsed time: every particle stepped and
  // drawn in list order, the camera turned, the prism drawn over the particles; in bands. Marks
  // what it draws, for the next clear and for changed_rects.
  void draw(Surface& screen, double current_time);
  // clear_drawn and draw as one step: each band clears its own rows before it draws on them.
  void clear_and_draw(Surface& screen, double current_time);

  // A frame's state without its pixels: every particle stepped, the camera turned and the
  // prism's frame prepared, with every random draw a drawn frame makes, in the same order. For
  // frames that another renderer paints, or that nobody can see. What the screen shows is no
  // longer what the scene last drew: the next frame drawn here must repaint everything.
  CameraPose advance(double current_time);
  // A frame that nobody sees and nobody describes: advance's state and random sequence, without
  // what only a picture needs (the prism's block draws are skipped, not kept). Nothing may be
  // painted or described from it; the next frame drawn here repaints everything.
  CameraPose advance_unseen(double current_time);

  // After advance(current_time): the frame's drawing as draw would paint it, into `out`
  // (cleared first, its screen the view metrics' size): the background, each particle's
  // segments, segment glows and head glow in list order, then the prism's faces far to near
  // and its outline. Makes no random draw and changes nothing.
  void describe(DrawList& out) const;

  // A whole frame off-screen: cycle step, clear_and_draw.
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
  // The frame's plain steps one at a time, which the tests hold the banded frame to.
  friend struct SceneSteps;

  // The frame's state in the one order every path keeps, which is also the generator's: every
  // particle stepped, then `after_particles()`, then the camera turned, then `prism_step(pose)`
  // (which makes the prism's frame, or skips it). Returns the pose.
  template <typename AfterParticles, typename PrismStep>
  CameraPose step_frame(double current_time, AfterParticles&& after_particles, PrismStep&& prism_step);
  CameraPose turn_camera();

  // Keeps the damage maps to `screen`: a surface other than the last one (other pixels, size
  // or pitch) has unknown pixels, so all of it counts as drawn and changed.
  void track(const Surface& screen);

  void start_frame();
  // The frame in bands: each clears what the last frame drew on its rows (when `clear`) while
  // this thread steps the particles, turns the camera and makes the prism's draws, then draws.
  void draw_frame(Surface& screen, double current_time, bool clear);

  CameraPose last_pose_;

  BandPolicy band_policy_;
  int bands_drawn_ = 1;
  bool frame_started_ = false;
  bool unseen_marked_ = false;  // invalidated by an unseen frame, and nothing drawn since
  std::chrono::steady_clock::time_point frame_start_;
  BandFrame bands_;
  RowWeights row_weights_;
  bool tracking_ = false;  // the damage maps and the bands' are made for tracked_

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
