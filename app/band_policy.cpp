#include "app/band_policy.h"

#include <algorithm>

namespace kaleidra {

int automatic_bands(unsigned hardware_threads) {
  return static_cast<int>(std::clamp<unsigned>(hardware_threads, 1u, static_cast<unsigned>(MAX_BANDS)));
}

bool next_split(bool split, double one_core_seconds) {
  return split ? one_core_seconds >= JOIN_SECONDS : one_core_seconds > SPLIT_SECONDS;
}

bool bands_paid_off(double frame_seconds, double one_core_seconds) { return frame_seconds <= 0.8 * one_core_seconds; }

double lag_score(double score, bool kept_up) { return 0.875 * score + (kept_up ? 0.0 : 0.125); }

void cut_bands(std::span<const std::int64_t> tile_row_weights, int tile, int height, int bands, std::span<int> edges,
               std::int64_t head_start) {
  const int rows = static_cast<int>(tile_row_weights.size());
  const auto weight = [&](int r) { return tile_row_weights[static_cast<std::size_t>(r)]; };
  std::int64_t total = std::max<std::int64_t>(0, head_start);
  for (int r = 0; r < rows; ++r) total += weight(r);
  edges[0] = 0;
  int end = 0;                                                   // tile rows given out so far
  std::int64_t given = 0;                                        // the weight of the bands before this one
  std::int64_t current = std::max<std::int64_t>(0, head_start);  // this band's so far
  for (int k = 1; k < bands; ++k) {
    // At least one tile row for this band and for each band after it, where there are enough.
    const int least = std::min(end + 1, rows), most = std::max(least, rows - (bands - k));
    while (end < least) current += weight(end++);
    // The band's share is an even one of what the bands from here on hold between them; a row
    // is taken while that brings the band nearer its share: 2 (current + w / 2) <= 2 share.
    const std::int64_t ways = bands - k + 1, rest = total - given;
    while (end < most && (2 * current + weight(end)) * ways <= 2 * rest) current += weight(end++);
    edges[static_cast<std::size_t>(k)] =
        static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(end) * tile, 0, height));
    given += current;
    current = 0;
  }
  edges[static_cast<std::size_t>(bands)] = height;
}

void BandPolicy::set_bands(int bands) {
  bands_ = bands <= AUTOMATIC_BANDS ? AUTOMATIC_BANDS : std::min(bands, MAX_BANDS);
}

int BandPolicy::bands_wanted() const {
  if (bands_ != AUTOMATIC_BANDS) return bands_;
  if (one_core_frames_left_ > 0 || !split_) return 1;
  return automatic_count_;
}

void BandPolicy::after_frame(int bands, double frame_seconds, double one_core_seconds) {
  // A quarter of each new frame: one slow frame does not switch.
  one_core_seconds_ =
      one_core_seconds_ > 0.0 ? 0.75 * one_core_seconds_ + 0.25 * one_core_seconds : one_core_seconds;
  split_ = next_split(split_, one_core_seconds_);
  if (one_core_frames_left_ > 0) {
    --one_core_frames_left_;
  } else if (bands > 1) {
    lag_score_ = lag_score(lag_score_, bands_paid_off(frame_seconds, one_core_seconds));
    if (lag_score_ > LAGGING) {
      one_core_frames_left_ = ONE_CORE_AFTER_LAGGING;
      lag_score_ = 0.0;
    }
  }
}

}  // namespace kaleidra
