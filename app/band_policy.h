// When a frame is drawn in horizontal bands, one thread each, and where the bands are cut. The
// scene asks this policy for the next frame's band count and hands it each frame's times; the
// cut follows what each tile row of the screen cost lately.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/damage.h"

namespace kaleidra {

// The most bands a frame is drawn in, and the band count that lets the policy choose.
inline constexpr int MAX_BANDS = 4;
inline constexpr int AUTOMATIC_BANDS = 0;

// One band while a frame is small, as many bands as this machine has cores (up to MAX_BANDS)
// once one core would spend more than SPLIT_SECONDS on a frame, back to one below JOIN_SECONDS,
// and for a while when the bands stop paying off (their threads waited for cores). The bands
// shorten a frame but cost processor time: waking the threads, the set-up of what crosses the
// cuts, several cores' caches to fill. A frame is only due at the next of the display's periods
// (60 Hz), so the bands are for a core that would use most of one.
inline constexpr double SPLIT_SECONDS = 0.010;
inline constexpr double JOIN_SECONDS = 0.006;
// How often the bands fell behind, past which they are given up for a while.
inline constexpr double LAGGING = 0.6;
// Frames drawn on one core, whatever the times, after the bands' threads fell behind.
inline constexpr int ONE_CORE_AFTER_LAGGING = 120;

// The bands automatic takes on a machine of `hardware_threads`: one a core, up to MAX_BANDS.
int automatic_bands(unsigned hardware_threads);
// Automatic's choice for the next frame: whether it is drawing in bands, and how long one core
// would take over a frame, lately.
bool next_split(bool split, double one_core_seconds);
// Whether a frame drawn in bands in `frame_seconds` was worth it against the `one_core_seconds`
// its work would have taken on one core: on a busy machine the bands' threads may wait for
// cores, and bands that cut less than a fifth only add their cost.
bool bands_paid_off(double frame_seconds, double one_core_seconds);
// How often the bands fell behind lately (did not pay off), from how often before (0 to 1) and
// whether this frame's kept up: seven frames in a row, or most of the last few dozen, make it
// pass LAGGING. One late wake-up of a thread is no reason to give the cores up.
double lag_score(double score, bool kept_up);
// Band edges (bands + 1 rows, from 0 to height) for a screen of `height` rows whose tile rows
// of `tile` pixels carry the given weights: each band takes the rows that bring it nearest an
// even share of what the bands from it on hold, and keeps at least one tile row while there are
// enough. The first band is counted as holding `head_start` already (it starts that much later).
void cut_bands(std::span<const std::int64_t> tile_row_weights, int tile, int height, int bands, std::span<int> edges,
               std::int64_t head_start = 0);

// What each tile row of the screen is expected to cost, frame after frame: the weights the bands
// are cut by. A tile row weighs its marked tiles (and a little for the row itself) times what a
// unit of that weight cost lately in the band it lay in.
class RowWeights {
 public:
  // Even shares for a screen of `tile_rows` rows of tiles, until a frame has shown where the
  // drawing lies and what it costs.
  void reset(int tile_rows);
  // Band edges for the next frame (see cut_bands).
  void cut(int tile, int height, int bands, std::span<int> edges) const {
    cut_bands(weights_, tile, height, bands, edges, first_band_late_);
  }
  // After a frame in `bands` bands cut at `edges` (in rows of tiles of `tile` pixels), whose band
  // k worked from started[k] to ended[k] seconds after the bands were handed over (the first
  // band, on the frame's own thread, only after the frame's serial steps), and whose drawing now
  // marks `drawn`.
  void after_frame(int bands, std::span<const int> edges, int tile, std::span<const double> started,
                   std::span<const double> ended, const DamageMap& drawn);

  std::span<const std::int64_t> weights() const { return weights_; }
  // The first band's late start, counted as weight it holds already.
  std::int64_t head_start() const { return first_band_late_; }

 private:
  std::vector<std::int64_t> weights_;  // what each tile row is expected to cost
  std::vector<std::int64_t> marks_;    // its marks in the last frame, as a weight
  std::vector<double> cost_;           // what a unit of that weight cost lately
  std::int64_t first_band_late_ = 0;
};

// The automatic choice, frame after frame: the band count for the next frame, from the times
// of the frames before.
class BandPolicy {
 public:
  explicit BandPolicy(unsigned hardware_threads) : automatic_count_(automatic_bands(hardware_threads)) {}

  // 1 to MAX_BANDS, or AUTOMATIC_BANDS.
  void set_bands(int bands);
  bool automatic() const { return bands_ == AUTOMATIC_BANDS; }
  int bands_wanted() const;
  // After an automatic frame in `bands` bands: it took `frame_seconds`, and its work would have
  // taken `one_core_seconds` on one core.
  void after_frame(int bands, double frame_seconds, double one_core_seconds);

 private:
  int bands_ = AUTOMATIC_BANDS;
  int automatic_count_ = 1;
  bool split_ = false;
  double one_core_seconds_ = 0.0;  // what one core would take over a frame, lately
  double lag_score_ = 0.0;
  int one_core_frames_left_ = 0;
};

}  // namespace kaleidra
