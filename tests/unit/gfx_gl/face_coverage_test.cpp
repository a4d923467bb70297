// Which pixels a face's records cover, by the face fragment shader's own arithmetic written out
// in C++ (in 32-bit unsigned integers as GLSL 1.50 runs it, in single precision as GLSL 1.20
// does), against polygon_spans on the software side, pixel for pixel: the records of outlines
// that fold, that tie on every row, that run the whole reach of a record, that lie far off the
// screen or have more points than a record holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gfx/draw_list.h"
#include "gfx/gl/gl_records.h"
#include "gfx/raster.h"
#include "tests/support/face_outlines.h"

namespace kaleidra::gl {
namespace {

enum class Arithmetic { unsigned32, single };

struct Vec2 {
  float x, y;
};

// right_of: r.x d.y > r.y d.x for 0 < r.y < d.y and r.x strictly between 0 and d.x.
bool right_of(Arithmetic arithmetic, Vec2 r, Vec2 d, long& ties) {
  const float a = std::fabs(r.x), b = d.y, c = r.y, e = std::fabs(d.x);
  bool right;
  if (arithmetic == Arithmetic::unsigned32) {
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    const auto uc = static_cast<std::uint32_t>(c), ue = static_cast<std::uint32_t>(e);
    right = d.x > 0.0f ? ua * ub > uc * ue : ua * ub < uc * ue;
    ties += ua * ub == uc * ue;
  } else {
    const float a_hi = std::floor(a / 256.0f), c_hi = std::floor(c / 256.0f);
    const float a_lo = a - a_hi * 256.0f, c_lo = c - c_hi * 256.0f;
    const float difference = (a_hi * b - c_hi * e) * 256.0f + (a_lo * b - c_lo * e);
    right = d.x > 0.0f ? difference > 0.0f : difference < 0.0f;
    ties += difference == 0.0f;
  }
  return right;
}

float winding(Arithmetic arithmetic, Vec2 from, Vec2 to, Vec2 centre, long& ties) {
  const Vec2 top = from.y < to.y ? from : to;
  const Vec2 bottom = from.y < to.y ? to : from;
  if (centre.y < top.y || centre.y > bottom.y) return 0.0f;
  const float direction = from.y < to.y ? 1.0f : -1.0f;
  if (centre.x > std::max(top.x, bottom.x)) return direction;
  if (centre.x < std::min(top.x, bottom.x)) return 0.0f;
  return right_of(arithmetic, Vec2{centre.x - top.x, centre.y - top.y}, Vec2{bottom.x - top.x, bottom.y - top.y},
                  ties)
             ? direction
             : 0.0f;
}

// The record's instance (its points' bounds within the box, as the vertex shader makes it)
// and, within it, the fragment shader's winding sum.
bool covers(Arithmetic arithmetic, const FaceRecord& record, int x, int y, long& ties) {
  float lo_x = record.points[0], lo_y = record.points[1], hi_x = lo_x, hi_y = lo_y;
  for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
    lo_x = std::min<float>(lo_x, record.points[2 * k]);
    lo_y = std::min<float>(lo_y, record.points[2 * k + 1]);
    hi_x = std::max<float>(hi_x, record.points[2 * k]);
    hi_y = std::max<float>(hi_y, record.points[2 * k + 1]);
  }
  lo_x = std::max(lo_x, record.box[0]);
  lo_y = std::max(lo_y, record.box[1]);
  hi_x = std::min(hi_x, record.box[0] + record.box[2]);
  hi_y = std::min(hi_y, record.box[1] + record.box[3]);
  const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
  if (!(px > lo_x && px < hi_x && py > lo_y && py < hi_y)) return false;
  const Vec2 centre{2.0f * static_cast<float>(x) + 1.0f, 2.0f * static_cast<float>(y) + 1.0f};
  float around = 0.0f;
  for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
    const std::size_t next = (k + 1) % FACE_RECORD_POINTS;
    const Vec2 from{2.0f * record.points[2 * k], 2.0f * record.points[2 * k + 1]};
    const Vec2 to{2.0f * record.points[2 * next], 2.0f * record.points[2 * next + 1]};
    around += winding(arithmetic, from, to, centre, ties);
  }
  return around != 0.0f;
}

// The software painter's pixels of the face: polygon_spans over its box, cut to the screen.
std::vector<std::uint8_t> software_mask(const testing::FaceOutline& face, int width, int height) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height, 0);
  std::vector<PointI> local;
  for (const PointI& p : face.points) local.push_back(PointI{p.x - face.box.x, p.y - face.box.y});
  // Only the rows the screen shows, as the prism's painter asks for them.
  const int row_begin = static_cast<int>(std::clamp<long long>(-static_cast<long long>(face.box.y), 0, face.box.h));
  const int row_end =
      static_cast<int>(std::clamp<long long>(static_cast<long long>(height) - face.box.y, 0, face.box.h));
  polygon_spans(local, face.box.w, face.box.h, row_begin, row_end, [&](int y, int x0, int x1) {
    const long long sy = static_cast<long long>(y) + face.box.y;
    if (sy < 0 || sy >= height) return;
    for (long long x = std::max<long long>(x0 + static_cast<long long>(face.box.x), 0);
         x < std::min<long long>(x1 + static_cast<long long>(face.box.x), width); ++x)
      mask[static_cast<std::size_t>(sy * width + x)] = 1;
  });
  return mask;
}

DrawList list_of(const testing::FaceOutline& face, int width, int height) {
  DrawList list;
  list.clear();
  list.set_screen(width, height);
  DrawFace& drawn = list.add_face(face.points.size(), face.box, 4, 0, 0, 1, 1);
  std::copy(face.points.begin(), face.points.end(), list.face_points(drawn).begin());
  return list;
}

struct Tally {
  long faces = 0, records = 0, pixels = 0, wrong = 0, ties = 0;
};

TEST(FaceCoverage, TheShadersArithmeticCoversWhatPolygonSpansCovers) {
  constexpr int W = 96, H = 80;
  const auto outlines = testing::face_outlines(W, H, 120);
  for (const Arithmetic arithmetic : {Arithmetic::unsigned32, Arithmetic::single}) {
    SCOPED_TRACE(arithmetic == Arithmetic::unsigned32 ? "32-bit unsigned" : "single precision");
    std::map<std::string, Tally> tallies;
    for (const testing::FaceOutline& face : outlines) {
      Tally& tally = tallies[face.kind];
      const DrawList list = list_of(face, W, H);
      FrameRecords records;
      records.build(list);
      const std::vector<std::uint8_t> expected = software_mask(face, W, H);
      ++tally.faces;
      tally.records += static_cast<long>(records.faces().size());
      if (face.kind == "far") {
        // Too far for a record: rectangles of the screen's spans.
        for (const FaceRecord& record : records.faces())
          for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
            EXPECT_TRUE(record.points[2 * k] >= 0 && record.points[2 * k] <= W);
            EXPECT_TRUE(record.points[2 * k + 1] >= 0 && record.points[2 * k + 1] <= H);
          }
      }
      std::vector<int> hits(static_cast<std::size_t>(W) * H, 0);
      for (const FaceRecord& record : records.faces()) {
        // Only the pixels of the record's instance can be covered (covers() says so again).
        int x0 = W, y0 = H, x1 = 0, y1 = 0;
        for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
          x0 = std::min<int>(x0, record.points[2 * k]);
          y0 = std::min<int>(y0, record.points[2 * k + 1]);
          x1 = std::max<int>(x1, record.points[2 * k]);
          y1 = std::max<int>(y1, record.points[2 * k + 1]);
        }
        for (int y = std::max(y0 - 1, 0); y < std::min(y1 + 1, H); ++y)
          for (int x = std::max(x0 - 1, 0); x < std::min(x1 + 1, W); ++x)
            hits[static_cast<std::size_t>(y) * W + x] += covers(arithmetic, record, x, y, tally.ties);
      }
      long wrong = 0;
      int first_x = -1, first_y = -1;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int hit = hits[static_cast<std::size_t>(y) * W + x];
          const bool want = expected[static_cast<std::size_t>(y) * W + x] != 0;
          tally.pixels += want;
          // A face's span rectangles never overlap: each pixel is one record's at most.
          if (hit > 1 || (hit == 1) != want) {
            if (wrong++ == 0) first_x = x, first_y = y;
          }
        }
      tally.wrong += wrong;
      EXPECT_EQ(wrong, 0) << face.kind << ": " << face.points.size() << " points from (" << face.points[0].x << ", "
                          << face.points[0].y << "), the first pixel wrong at " << first_x << ", " << first_y;
    }
    for (const auto& [kind, tally] : tallies) {
      std::printf("face coverage, %s: %ld faces, %ld records, %ld pixels covered, %ld centres on an edge, %ld wrong\n",
                  kind.c_str(), tally.faces, tally.records, tally.pixels, tally.ties, tally.wrong);
      EXPECT_GT(tally.pixels, 0) << kind << ": the outlines cover nothing on the screen";
    }
    // The outlines must put centres on edges, or the tie rule goes untried.
    EXPECT_GT(tallies["ties: diamond"].ties, 100);
    EXPECT_GT(tallies["tall: long diagonal"].ties, 100);
    // And the ones a record cannot hold must go as spans, one record for each run of like rows.
    EXPECT_GT(tallies["many points"].records, tallies["many points"].faces);
    EXPECT_EQ(tallies["random"].records, tallies["random"].faces);
  }
}

// The single-precision comparison against 64-bit integers over the whole range a record allows
// (every magnitude up to 2^16), its edges and its ties: the sign is always the exact one.
TEST(FaceCoverage, SplitProductsInSinglePrecisionKeepTheSignOfTheExactDifference) {
  std::mt19937 generator(5);
  constexpr int TOP = 1 << 16;
  std::uniform_int_distribution<int> any(0, TOP), near_top(TOP - 300, TOP);
  long checked = 0, ties = 0;
  for (int n = 0; n < 400000; ++n) {
    // d.y and |d.x| up to 2^16, r.y below d.y, |r.x| below |d.x|, odd as a centre's are.
    int b = 0, e = 0, a = 0, c = 0;
    switch (n % 4) {
      case 0: b = any(generator), e = any(generator); break;
      case 1: b = near_top(generator), e = near_top(generator); break;
      case 2: b = e = near_top(generator); break;  // 45°: every centre on the edge
      default: b = 3 * (near_top(generator) / 3), e = b / 3 * 1; break;
    }
    if (b < 2 || e < 2) continue;
    a = (std::uniform_int_distribution<int>(0, e - 2)(generator)) | 1;
    c = (std::uniform_int_distribution<int>(0, b - 2)(generator)) | 1;
    if (n % 4 == 2) c = a;  // on the edge
    for (const float sign : {1.0f, -1.0f}) {
      long unused = 0;
      const bool single = right_of(Arithmetic::single, Vec2{sign * a, static_cast<float>(c)},
                                   Vec2{sign * e, static_cast<float>(b)}, unused);
      const long long exact = static_cast<long long>(sign > 0 ? a : -a) * b - static_cast<long long>(c) * (sign > 0 ? e : -e);
      EXPECT_EQ(single, exact > 0) << a << " " << b << " " << c << " " << e << " sign " << sign;
      ties += exact == 0;
      ++checked;
    }
  }
  EXPECT_GT(ties, 1000);
  std::printf("split products: %ld comparisons, %ld of them ties\n", checked, ties);
}

}  // namespace
}  // namespace kaleidra::gl
