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

void RowWeights::reset(int tile_rows) {
  const auto rows = static_cast<std::size_t>(std::max(0, tile_rows));
  weights_.assign(rows, 1);
  marks_.assign(rows, 1);
  cost_.assign(rows, 0.0);
  first_band_late_ = 0;
}

void RowWeights::after_frame(int bands, std::span<const int> edges, int tile, std::span<const double> started,
                             std::span<const double> ended, const DamageMap& drawn) {
  // What a band took includes the set-up of what crosses it and its share of the screen's
  // memory, which the marks alone do not show. Half of a row's cost is carried from earlier
  // frames, so that one slow frame cannot swing the cut.
  const int rows = static_cast<int>(weights_.size());
  for (int k = 0; k < bands; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const int r0 = edges[i] / tile;
    const int r1 = k + 1 < bands ? edges[i + 1] / tile : rows;
    std::int64_t marks = 0;
    for (int r = r0; r < r1; ++r) marks += marks_[static_cast<std::size_t>(r)];
    const double took = ended[i] - started[i];
    if (marks <= 0 || !(took > 0.0)) continue;
    const double cost = took / static_cast<double>(marks);
    for (int r = r0; r < r1; ++r) {
      double& c = cost_[static_cast<std::size_t>(r)];
      c = c > 0.0 ? 0.5 * c + 0.5 * cost : cost;
    }
  }
  // The first band starts after the frame's serial steps: it is counted as that much weight
  // ahead, at what the weights cost this frame, so that all bands end about together.
  double took_all = 0.0;
  std::int64_t weight_all = 0;
  for (int k = 0; k < bands; ++k) took_all += ended[static_cast<std::size_t>(k)] - started[static_cast<std::size_t>(k)];
  for (const std::int64_t w : weights_) weight_all += w;
  first_band_late_ = bands > 1 && took_all > 0.0
                         ? static_cast<std::int64_t>(started[0] / took_all * static_cast<double>(weight_all))
                         : 0;
  double mean_cost = 0.0;
  for (const double c : cost_) mean_cost += c;
  mean_cost /= static_cast<double>(std::max<std::size_t>(1, cost_.size()));
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    marks_[i] = 4 * drawn.marked_in_tile_row(r) + 1;
    const double cost = mean_cost > 0.0 && cost_[i] > 0.0 ? std::min(cost_[i] / mean_cost, 64.0) : 1.0;
    weights_[i] = static_cast<std::int64_t>(static_cast<double>(marks_[i]) * cost * 1024.0) + 1;
  }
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
