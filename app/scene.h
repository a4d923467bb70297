// Everything the picture of a full-screen run needs: the prism, the twenty-five particles and
// the camera rig, with the frame's drawing steps in the order the run calls them. The run draws
// into a display's screen; the benchmark and the picture tool draw the same scene off-screen.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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

class BandWorker;

class Scene {
 public:
  static constexpr int PARTICLE_COUNT = 25;
  // Where the bands' threads wait for the frame's own thread (scene.cpp).
  struct BandSync;

  // A frame may be drawn in horizontal bands, one thread each, all at once: each band clears,
  // draws every particle and paints the prism on its own rows only, so the picture is the
  // same pixel for pixel in any number of bands. When and where the bands are cut is the band
  // policy's (app/band_policy.h).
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

  // Frame steps after the clear, in order, on this thread alone; `current_time` is the frame's
  // one elapsed time. Each marks what it draws, for the next clear and for changed_rects.
  void draw_particles(Surface& screen, double current_time);
  CameraPose turn_camera();
  void draw_prism(Surface& screen, const CameraPose& pose, double current_time);

  // draw_particles, turn_camera and draw_prism (the prism lies over the particles), in bands.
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
  struct FrameJob;
  struct BandJob {
    FrameJob* frame = nullptr;
    int band = 0;
  };

  // Keeps the damage maps to `screen`: a surface other than the last one (other pixels, size
  // or pitch) has unknown pixels, so all of it counts as drawn and changed.
  void track(const Surface& screen);

  void start_frame();
  // The frame in bands: each clears what the last frame drew on its rows (when `clear`) while
  // this thread steps the particles, turns the camera and makes the prism's draws, then draws.
  void draw_frame(Surface& screen, double current_time, bool clear);
  static void draw_band(void* context);
  // After a frame in `bands` bands cut at `edges`: the weights the next frame is cut by.
  void weigh_rows(int bands, std::span<const int> edges);

  CameraPose last_pose_;

  BandPolicy band_policy_;
  int bands_drawn_ = 1;
  bool frame_started_ = false;
  bool unseen_marked_ = false;  // invalidated by an unseen frame, and nothing drawn since
  std::chrono::steady_clock::time_point frame_start_;
  std::vector<std::unique_ptr<BandWorker>> workers_;  // one thread for each band but the first
  std::unique_ptr<BandSync> sync_;
  // Per band, kept so that no frame allocates: its own marks (merged after the frame), its
  // prism scratch, and when it began and ended, since the hand-over.
  std::vector<DamageMap> band_drawn_;
  std::vector<PrismPaintScratch> band_scratch_;
  std::array<double, MAX_BANDS> band_started_{};
  std::array<double, MAX_BANDS> band_seconds_{};
  std::int64_t first_band_late_ = 0;  // this thread's late start, as weight
  std::vector<std::int64_t> row_weights_;  // what each tile row is expected to cost
  std::vector<std::int64_t> row_marks_;    // its marks in the last frame, as a weight
  std::vector<double> row_cost_;           // what a unit of that weight cost lately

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
