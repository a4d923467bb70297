// Helpers for the raster tests: surfaces drawn as small text pictures, so that a shape's
// pixels can be written down and compared at a glance.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/kernels.h"
#include "core/cpu.h"
#include "gfx/line_kernels.h"
#include "gfx/surface.h"

namespace kaleidra::testing {

// One string per row: '#' where the pixel equals `ink`, '.' where it equals `paper`, '?' elsewhere.
inline std::vector<std::string> picture(const Surface& s, Rgba ink, Rgba paper) {
  std::vector<std::string> rows;
  for (int y = 0; y < s.height(); ++y) {
    std::string row;
    for (int x = 0; x < s.width(); ++x) {
      const Rgba p = s.get_pixel(x, y);
      row += p == ink ? '#' : (p == paper ? '.' : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

// Number of pixels equal to `c`.
inline int count_pixels(const Surface& s, Rgba c) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += s.get_pixel(x, y) == c;
  return n;
}

// Whether every pixel of the two surfaces is the same (both packed values compared).
inline bool same_pixels(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.row(y)[x] != b.row(y)[x]) return false;
  return true;
}

// The first pixel where the two differ, as "(x, y): a vs b" in hex, or "" when they agree.
inline std::string first_difference(const Surface& a, const Surface& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.row(y)[x] != b.row(y)[x]) {
        std::ostringstream out;
        out << "(" << x << ", " << y << "): " << std::hex << a.row(y)[x] << " vs " << b.row(y)[x];
        return out.str();
      }
  return "";
}

// One path of draw_line: its widest lanes and, on the AVX2 ones, how groups of eight are stored.
struct LinePath {
  cpu::Isa lanes;
  raster_detail::EightStores stores = raster_detail::EightStores::Masked;
};

// A line test run once on each path: the eight-slice AVX-512 rows and sixteen-column groups and
// the four-slice AVX2 rows and eight-column groups where this processor has them (AVX2's with
// masked stores and with blended ones), the two-slice SSE2 rows, and the one-slice rows of
// processors without SSE2, so that each stays checked on machines that would not take it.
class LineLanesTest : public ::testing::TestWithParam<LinePath> {
 protected:
  void SetUp() override {
    const KernelChoice chosen = init_kernels(KernelCap{GetParam().lanes, GetParam().stores});
    if (chosen.lines != GetParam().lanes) GTEST_SKIP() << "not on this processor";
  }
  void TearDown() override { init_kernels(); }
};

inline const auto all_line_lanes = ::testing::Values(
    LinePath{cpu::Isa::Avx512}, LinePath{cpu::Isa::Avx2, raster_detail::EightStores::Masked},
    LinePath{cpu::Isa::Avx2, raster_detail::EightStores::Blended},
    LinePath{cpu::Isa::Sse2}, LinePath{cpu::Isa::Scalar});

inline std::string line_lanes_name(const ::testing::TestParamInfo<LinePath>& info) {
  if (info.param.lanes == cpu::Isa::Avx512) return "Widest";
  if (info.param.lanes == cpu::Isa::Avx2)
    return info.param.stores == raster_detail::EightStores::Blended ? "WideBlended" : "WideMasked";
  return info.param.lanes == cpu::Isa::Sse2 ? "Pairs" : "Scalar";
}

}  // namespace kaleidra::testing
