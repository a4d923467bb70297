// Raster operations with arbitrary sizes, positions, radii, widths, colours and polygons,
// including the integer limits, NaN, infinities and floats beyond any integer. Under ASan a
// write outside an owned surface aborts; the screen here is a view into a larger buffer with
// guard columns (a pitch wider than the width) and guard rows, so a write past a row's end that
// ASan cannot see is caught too. Where the raster contract fixes the pixels exactly (fill,
// rectangle, disc, both blits) the result is compared with a plain reference, polygons with the
// raster layer's own per-pixel reference; for wide lines, whose inner rasterisation is free,
// every changed pixel must lie near the segment.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/kernels.h"
#include "fuzz/fuzz_input.h"
#include "gfx/raster.h"
#include "gfx/raster_reference.h"
#include "gfx/surface.h"

namespace kaleidra {
namespace {

using fuzz::FuzzInput;

constexpr std::uint32_t kCanary = 0xDEADBEEFu;
constexpr int kGuardRows = 2;

// KALEIDRA_FUZZ_VERBOSE=1 prints every operation, to turn a crash file into a unit test.
const bool kVerbose = std::getenv("KALEIDRA_FUZZ_VERBOSE") != nullptr;

[[noreturn]] void fail(const char* what, int x = -1, int y = -1) {
  std::fprintf(stderr, "raster fault: %s at (%d, %d)\n", what, x, y);
  std::abort();
}

int clamp_channel(int v) { return std::clamp(v, 0, 255); }

std::uint32_t stored(const Surface& s, Rgba c) {
  return pack_pixel(clamp_channel(c.r), clamp_channel(c.g), clamp_channel(c.b), s.has_alpha() ? clamp_channel(c.a) : 255);
}

// The screen: a view of the middle of a buffer whose guard cells must survive every operation.
struct GuardedScreen {
  int width, height, pitch;
  std::vector<std::uint32_t> buffer;
  Surface view;

  GuardedScreen(int w, int h, int guard_columns, std::uint32_t seed)
      : width(w), height(h), pitch(w + guard_columns),
        buffer(static_cast<std::size_t>(pitch) * (h + 2 * kGuardRows) + 1, kCanary) {
    view = Surface::wrap(buffer.data() + static_cast<std::size_t>(pitch) * kGuardRows, w, h, pitch, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        view.row(y)[x] = seed | 0xFF000000u;
      }
  }

  void check_guards() const {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const long long row = pitch > 0 ? static_cast<long long>(i) / pitch - kGuardRows : -1;
      const long long col = pitch > 0 ? static_cast<long long>(i) % pitch : 0;
      const bool inside = row >= 0 && row < height && col < width && i + 1 < buffer.size();
      if (!inside && buffer[i] != kCanary) fail("write outside the screen", static_cast<int>(col), static_cast<int>(row));
    }
  }
};

Surface random_surface(int w, int h, bool alpha, std::uint32_t seed) {
  Surface s(w, h, alpha);
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      // Plenty of the alphas that matter: fully transparent and fully opaque.
      std::uint32_t a = seed >> 24;
      if ((seed & 3) == 0) a = 0;
      if ((seed & 3) == 1) a = 255;
      s.row(y)[x] = (seed & 0x00FFFFFFu) | (alpha ? a << 24 : 0xFF000000u);
    }
  return s;
}

std::vector<std::uint32_t> snapshot(const Surface& s) {
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(s.width()) * s.height());
  for (int y = 0; y < s.height(); ++y) out.insert(out.end(), s.row(y), s.row(y) + s.width());
  return out;
}

// The screen's top byte carries nothing, so only colour is compared there.
void expect_pixels(const Surface& s, const std::vector<std::uint32_t>& expected, const char* what) {
  const std::uint32_t mask = s.has_alpha() ? 0xFFFFFFFFu : 0x00FFFFFFu;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if ((s.row(y)[x] & mask) != (expected[static_cast<std::size_t>(y) * s.width() + x] & mask)) fail(what, x, y);
}

bool finite(double v) { return std::isfinite(v); }

std::uint32_t blend(std::uint32_t dst, std::uint32_t src, bool src_alpha, bool dst_alpha) {
  const Rgba s = unpack_pixel(src), d = unpack_pixel(dst);
  const int a = src_alpha ? s.a : 255;
  auto mix = [a](int sc, int dc) { return static_cast<int>(std::lround((sc * a + dc * (255 - a)) / 255.0)); };
  const int out_a = dst_alpha ? a + static_cast<int>(std::lround(d.a * (255 - a) / 255.0)) : 255;
  return pack_pixel(mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), out_a);
}

std::uint32_t multiply(std::uint32_t dst, std::uint32_t src, bool src_alpha, bool dst_alpha) {
  const Rgba s = unpack_pixel(src), d = unpack_pixel(dst);
  auto mul = [](int t, int f) { return static_cast<int>(std::lround(t * f / 255.0)); };
  const int out_a = dst_alpha ? mul(d.a, src_alpha ? s.a : 255) : 255;
  return pack_pixel(mul(d.r, s.r), mul(d.g, s.g), mul(d.b, s.b), out_a);
}

void run_op(FuzzInput& in, Surface& target, std::vector<Surface>& sources) {
  const std::uint8_t op = in.byte() % 7;
  const Rgba color(in.channel(), in.channel(), in.channel(), in.channel());
  const int w = target.width(), h = target.height();
  const std::vector<std::uint32_t> before = snapshot(target);
  std::vector<std::uint32_t> expected = before;
  auto at = [&](long long x, long long y) -> std::uint32_t& { return expected[static_cast<std::size_t>(y) * w + x]; };

  switch (op) {
    case 0: {
      fill(target, color);
      std::fill(expected.begin(), expected.end(), stored(target, color));
      expect_pixels(target, expected, "fill");
      break;
    }
    case 1: {
      const int x = in.integer(), y = in.integer(), rw = in.integer(), rh = in.integer();
      if (kVerbose) std::fprintf(stderr, "fill_rect %dx%d (%d,%d) %dx%d\n", w, h, x, y, rw, rh);
      fill_rect(target, color, x, y, rw, rh);
      for (long long py = 0; py < h; ++py)
        for (long long px = 0; px < w; ++px)
          if (rw >= 1 && rh >= 1 && px >= x && px < static_cast<long long>(x) + rw && py >= y && py < static_cast<long long>(y) + rh)
            at(px, py) = stored(target, color);
      expect_pixels(target, expected, "fill_rect");
      break;
    }
    case 2: {
      const int cx = in.integer(), cy = in.integer(), r = in.integer();
      if (kVerbose) std::fprintf(stderr, "fill_circle %dx%d (%d,%d) r %d\n", w, h, cx, cy, r);
      fill_circle(target, color, cx, cy, r);
      if (r <= (1 << 30)) {
        for (long long py = 0; py < h; ++py)
          for (long long px = 0; px < w; ++px) {
            const __int128 dx = 2 * (static_cast<__int128>(px) - cx) + 1, dy = 2 * (static_cast<__int128>(py) - cy) + 1;
            if (r >= 1 && dx * dx + dy * dy <= 4 * static_cast<__int128>(r) * r) at(px, py) = stored(target, color);
          }
        expect_pixels(target, expected, "fill_circle");
      }
      break;
    }
    case 3: {
      const PointF a{in.real(), in.real()}, b{in.real(), in.real()};
      const int width = in.integer();
      if (kVerbose)
        std::fprintf(stderr, "draw_line %dx%d (%.17g,%.17g)-(%.17g,%.17g) width %d\n", w, h, a.x, a.y, b.x, b.y, width);
      draw_line(target, color, a, b, width);
      const std::vector<std::uint32_t> after = snapshot(target);
      const bool drawable = finite(a.x) && finite(a.y) && finite(b.x) && finite(b.y) && width >= 1;
      // Ends beyond 2^40 pixels may be cut back with the rounding of numbers that large: only
      // safety is asked of those lines, not placement.
      constexpr double kNear = 0x1p40;
      const bool near = std::fabs(a.x) < kNear && std::fabs(a.y) < kNear && std::fabs(b.x) < kNear && std::fabs(b.y) < kNear;
      // Square caps: a corner of the covered rectangle lies up to width / sqrt 2 from an end.
      const double reach = width / std::sqrt(2.0) + 2.0;
      for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
          const std::size_t i = static_cast<std::size_t>(py) * w + px;
          if (after[i] == before[i]) continue;
          if (!drawable) fail("line with a non-finite end point or width below 1 drew", px, py);
          if (!near) continue;
          const double cx = px + 0.5, cy = py + 0.5;
          if (cx < std::min(a.x, b.x) - reach || cx > std::max(a.x, b.x) + reach || cy < std::min(a.y, b.y) - reach ||
              cy > std::max(a.y, b.y) + reach)
            fail("line pixel far from its segment", px, py);
        }
      break;
    }
    case 4: {
      const int n = in.below(11);
      std::vector<PointI> pts;
      bool modest = true;
      // Mostly near the surface, so that polygons really cut it; sometimes anywhere.
      for (int i = 0; i < n; ++i) {
        PointI p = in.byte() < 192 ? PointI{in.below(96) - 16, in.below(96) - 16} : PointI{in.integer(), in.integer()};
        modest = modest && std::abs(static_cast<long long>(p.x)) <= (1 << 20) && std::abs(static_cast<long long>(p.y)) <= (1 << 20);
        pts.push_back(p);
      }
      if (kVerbose) {
        std::fprintf(stderr, "fill_polygon %dx%d alpha=%d color=(%d,%d,%d,%d):", w, h, target.has_alpha(), color.r, color.g,
                     color.b, color.a);
        for (const PointI& p : pts) std::fprintf(stderr, " (%d,%d)", p.x, p.y);
        std::fprintf(stderr, "\n");
      }
      fill_polygon(target, color, pts);
      if (modest) {
        // The tie rule for centres on an edge is the raster layer's own: hold the fast path to
        // its plain per-pixel reference.
        Surface plain(w, h, target.has_alpha());
        for (int py = 0; py < h; ++py) std::copy_n(before.data() + static_cast<std::size_t>(py) * w, w, plain.row(py));
        reference::fill_polygon(plain, color, pts);
        expect_pixels(target, snapshot(plain), "fill_polygon");
      } else {
        // Far coordinates: exactness is not promised there, only staying inside the outline's box.
        long long minx = 0, maxx = 0, miny = 0, maxy = 0;
        if (!pts.empty()) {
          minx = maxx = pts[0].x, miny = maxy = pts[0].y;
          for (const PointI& p : pts)
            minx = std::min<long long>(minx, p.x), maxx = std::max<long long>(maxx, p.x), miny = std::min<long long>(miny, p.y),
            maxy = std::max<long long>(maxy, p.y);
        }
        const std::vector<std::uint32_t> after = snapshot(target);
        for (int py = 0; py < h; ++py)
          for (int px = 0; px < w; ++px) {
            const std::size_t i = static_cast<std::size_t>(py) * w + px;
            if (after[i] == before[i]) continue;
            if (pts.size() < 3 || px < minx - 1 || px > maxx || py < miny - 1 || py > maxy) fail("polygon pixel outside its box", px, py);
          }
      }
      break;
    }
    case 5:
    case 6: {
      const Surface& src = sources[in.below(static_cast<int>(sources.size()))];
      long long ox = 0, oy = 0;
      bool placed = true;
      if (op == 5) {
        const double x = in.real(), y = in.real();
        if (kVerbose) std::fprintf(stderr, "blit_alpha %dx%d <- %dx%d at (%.17g,%.17g)\n", w, h, src.width(), src.height(), x, y);
        blit_alpha(target, src, x, y);
        placed = finite(x) && finite(y) && std::fabs(x) < 1e15 && std::fabs(y) < 1e15;
        if (placed) ox = static_cast<long long>(std::floor(x)), oy = static_cast<long long>(std::floor(y));
      } else {
        const int x = in.integer(), y = in.integer();
        if (kVerbose) std::fprintf(stderr, "blit_multiply %dx%d <- %dx%d at (%d,%d)\n", w, h, src.width(), src.height(), x, y);
        blit_multiply(target, src, x, y);
        ox = x, oy = y;
      }
      if (placed) {
        for (long long py = 0; py < h; ++py)
          for (long long px = 0; px < w; ++px) {
            const long long sx = px - ox, sy = py - oy;
            if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) continue;
            const std::uint32_t s = src.row(static_cast<int>(sy))[sx];
            at(px, py) = op == 5 ? blend(at(px, py), s, src.has_alpha(), target.has_alpha())
                                 : multiply(at(px, py), s, src.has_alpha(), target.has_alpha());
          }
      }
      expect_pixels(target, expected, op == 5 ? "blit_alpha" : "blit_multiply");
      break;
    }
  }
}

}  // namespace
}  // namespace kaleidra

// The kernels the program would take on this processor, chosen as its main chooses them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kaleidra::init_kernels();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kaleidra;
  FuzzInput in(data, size);
  const int sw = in.below(66), sh = in.below(66), guard = in.below(4);
  GuardedScreen screen(sw, sh, guard, in.u32() | 1);
  Surface rgba = random_surface(in.below(48), in.below(48), true, in.u32() | 1);
  std::vector<Surface> sources;
  for (int i = 0; i < 3; ++i) sources.push_back(random_surface(in.below(40), in.below(40), in.byte() & 1, in.u32() | 1));

  for (int ops = 0; ops < 24 && !in.empty(); ++ops) {
    Surface& target = (in.byte() & 1) ? screen.view : rgba;
    run_op(in, target, sources);
    screen.check_guards();
  }
  return 0;
}
