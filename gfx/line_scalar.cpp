// The line kernels of the portable path: one slice at a time, with every decision that is the
// same for the whole line taken once. They also take the lines the vector kernels leave out.
#include <algorithm>
#include <cstdint>

#include "core/cpu.h"
#include "gfx/line_kernels.h"

namespace kaleidra::raster_detail {

namespace {

using std::int64_t;
using std::uint32_t;

// The per-slice work of line_slice with the decisions that are the same for the whole line (which
// half-plane bounds from below, which from above, which is a constant test, whether a tie counts)
// taken once: the same doubles, the same roundings, so the same pixels, at a fraction of the cost
// per row. Trail segments are a few rows each and a frame draws thousands of them.
class SliceStepper {
 public:
  SliceStepper(const LineGeometry& g, int64_t minor_size) : minor_last_(minor_size - 1), width_(g.width) {
    const SliceBound* b = g.bounds;
    across_constant_ = b[0].slope == 0.0;
    along_constant_ = b[2].slope == 0.0;
    // For a pair of opposite half-planes the slopes have opposite signs (or are both zero).
    set_pair(b[0], b[1], across_constant_, across_lower_, across_upper_);
    set_pair(b[2], b[3], along_constant_, along_lower_, along_upper_);
  }

  KALEIDRA_FORCE_INLINE bool slice(int64_t slice_index, int64_t& lo, int64_t& hi) const {
    const double i = static_cast<double>(slice_index);
    int64_t a_lo, a_hi;
    if (across_constant_) {
      if (!(holds(across_lower_, i) && holds(across_upper_, i))) return false;
      a_lo = 0;
      a_hi = minor_last_;
    } else {
      a_lo = lower(across_lower_, i);
      a_hi = upper(across_upper_, i);
      // Across the line a slice spans at least `width` pixel centres (as in line_slice).
      a_hi = std::max(a_hi, a_lo + width_ - 1);
      a_lo = std::max<int64_t>(0, a_lo);
      a_hi = std::min(minor_last_, a_hi);
    }
    if (along_constant_) {
      if (!(holds(along_lower_, i) && holds(along_upper_, i))) return false;
    } else {
      a_lo = std::max(a_lo, lower(along_lower_, i));
      a_hi = std::min(a_hi, upper(along_upper_, i));
    }
    lo = a_lo;
    hi = a_hi;
    return lo <= hi;
  }

 private:
  struct Bound {
    double a = 0.0;
    double b = 0.0;
    bool tie_inside = false;
  };

  static void set_pair(const SliceBound& p, const SliceBound& q, bool constant,
                       Bound& lower_bound, Bound& upper_bound) {
    const SliceBound& lo = constant || p.slope > 0.0 ? p : q;
    const SliceBound& hi = constant || p.slope > 0.0 ? q : p;
    lower_bound = Bound{lo.a, lo.b, lo.tie_inside};
    upper_bound = Bound{hi.a, hi.b, hi.tie_inside};
  }
  static KALEIDRA_FORCE_INLINE bool holds(const Bound& c, double i) {
    const double value = c.a + c.b * i;
    return value > 0.0 || (value == 0.0 && c.tie_inside);
  }
  // clamp_small without branches: NaN lands on the low end, as there.
  static KALEIDRA_FORCE_INLINE double clamped(const Bound& c, double i) {
    constexpr double LIMIT = 0x1.0p40;
    return std::min(std::max(-LIMIT, c.a + c.b * i), LIMIT);
  }
  // ceil (tie inside) or floor + 1 (tie outside): they differ only on whole numbers.
  static KALEIDRA_FORCE_INLINE int64_t lower(const Bound& c, double i) {
    const double v = clamped(c, i);
    const int64_t t = static_cast<int64_t>(v);
    const double dt = static_cast<double>(t);
    return t + static_cast<int64_t>(v > dt) + static_cast<int64_t>(!c.tie_inside & (v == dt));
  }
  // floor (tie inside) or ceil - 1 (tie outside).
  static KALEIDRA_FORCE_INLINE int64_t upper(const Bound& c, double i) {
    const double v = clamped(c, i);
    const int64_t t = static_cast<int64_t>(v);
    const double dt = static_cast<double>(t);
    return t - static_cast<int64_t>(v < dt) - static_cast<int64_t>(!c.tie_inside & (v == dt));
  }

  int64_t minor_last_;
  int64_t width_;
  bool across_constant_ = false;
  bool along_constant_ = false;
  Bound across_lower_, across_upper_, along_lower_, along_upper_;
};

void scalar_rows(Surface& target, const LineGeometry& g, int64_t s0, int64_t s1, uint32_t v) {
  const int minor_size = target.width();
  [[maybe_unused]] constexpr int64_t AHEAD = 3;
  const SliceStepper stepper(g, minor_size);
  [[maybe_unused]] int64_t prev_lo = 0;
  for (int64_t s = s0; s < s1; ++s) {
    int64_t lo, hi;
    if (!stepper.slice(s, lo, hi)) continue;
    uint32_t* row = target.row(static_cast<int>(s));
#if KALEIDRA_SSE2
    // Rows lie a screen's width apart, too far for the hardware to guess: ask a few rows ahead
    // for about where the line will be, so the misses overlap instead of queueing.
    if (s + AHEAD < s1) {
      const int64_t at = std::min<int64_t>(lo + (lo - prev_lo) * AHEAD, minor_size - 1);
      _mm_prefetch(reinterpret_cast<const char*>(row + AHEAD * target.pitch() + std::max<int64_t>(0, at)), _MM_HINT_T0);
    }
    prev_lo = lo;
#endif
    fill_short_span(row + lo, hi - lo + 1, v);
  }
}

void scalar_columns(Surface& target, const LineGeometry& g, int64_t s0, int64_t s1, uint32_t v) {
  const int minor_size = target.height();
  const int row_begin = target.row_begin(), row_end = target.row_end();
  const SliceStepper stepper(g, minor_size);
  for (int64_t s = s0; s < s1; ++s) {
    int64_t lo, hi;
    if (!stepper.slice(s, lo, hi)) continue;
    const int64_t y1 = std::min<int64_t>(hi, row_end - 1);
    for (int64_t y = std::max<int64_t>(lo, row_begin); y <= y1; ++y) target.row(static_cast<int>(y))[s] = v;
  }
}

}  // namespace

const LineKernels SCALAR_LINE_KERNELS = {for_all_ties(&scalar_rows), for_all_ties(&scalar_columns), 0};

}  // namespace kaleidra::raster_detail
