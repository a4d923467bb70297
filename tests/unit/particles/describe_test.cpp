// A particle's description against the plain form: each segment that trail_segment gives made
// into a line record by DrawList::add_line and its glow by describe(Glow), then the head glow.
// The records must be the same bytes, for stepped particles in every figure and for trails
// holding the numbers the step never records (NaN, infinities, far points, huge or negative
// sizes, colours out of range, trails longer than any figure keeps).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/draw_list.h"
#include "particle_test_util.h"
#include "particles/particle_drawing.h"
#include "particles/segment_plan.h"

namespace kaleidra {
namespace {

using testing::ParticleTest;

void describe_plainly(const MagicParticle& p, DrawList& out) {
  for (std::size_t i = 0; i + 1 < p.trail_positions.size(); ++i) {
    const auto seg = trail_segment(p, i);
    if (!seg) continue;
    out.add_line(DrawLine{seg->start, seg->end, seg->color, seg->line_width});
    if (seg->glow) describe(*seg->glow, out);
  }
  describe(head_glow(p), out);
}

std::string bytes_of(const DrawQuad& q) {
  std::ostringstream os;
  const auto* b = reinterpret_cast<const unsigned char*>(&q);
  for (std::size_t k = 0; k < sizeof q; ++k) os << std::hex << std::setw(2) << std::setfill('0') << int{b[k]};
  return os.str();
}

// "" when both lists hold the same records in the same runs, else the first difference.
std::string difference(const DrawList& described, const DrawList& plain) {
  if (described.quads().size() != plain.quads().size())
    return std::to_string(described.quads().size()) + " records instead of " + std::to_string(plain.quads().size());
  for (std::size_t k = 0; k < plain.quads().size(); ++k)
    if (std::memcmp(&described.quads()[k], &plain.quads()[k], sizeof(DrawQuad)) != 0)
      return "record " + std::to_string(k) + ": " + bytes_of(described.quads()[k]) + " instead of " +
             bytes_of(plain.quads()[k]);
  if (described.runs().size() != plain.runs().size()) return "the runs differ";
  for (std::size_t k = 0; k < plain.runs().size(); ++k)
    if (described.runs()[k].first != plain.runs()[k].first || described.runs()[k].count != plain.runs()[k].count)
      return "run " + std::to_string(k) + " differs";
  return "";
}

std::string compare(const MagicParticle& p) {
  DrawList described, plain;
  describe(p, described);
  describe_plainly(p, plain);
  return difference(described, plain);
}

class DescribeTest : public ParticleTest {};

// Every figure, at three screen sizes, the particles stepped every frame as the run steps them.
TEST_F(DescribeTest, SteppedParticlesGiveThePlainRecords) {
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1920, 1080}, std::pair{333, 187}}) {
    use_display(width, height);
    rng().seed(static_cast<std::uint64_t>(width));
    std::vector<MagicParticle> particles(25);
    std::size_t records = 0;
    for (int frame = 0; frame < 130 * 60; ++frame) {
      const double t = frame / 60.0;
      for (MagicParticle& p : particles) p.update(t);
      if (frame % 7 != 0) continue;
      for (std::size_t k = 0; k < particles.size(); ++k) {
        const std::string diff = compare(particles[k]);
        ASSERT_EQ(diff, "") << width << "x" << height << " at " << t << " s, particle " << k << " in figure "
                            << particles[k].choreography_phase;
        records += particles[k].trail_positions.size();
      }
    }
    EXPECT_GT(records, 1'000'000u);
  }
}

// A full trail with one number changed to what the step never records, at the oldest entry,
// the first segments that show, the middle and the newest, in the rose and in another figure.
struct Oddity {
  const char* what;
  std::function<void(MagicParticle&, std::size_t)> apply;
};

TEST_F(DescribeTest, TrailsWithNumbersTheStepNeverRecordsGiveThePlainRecords) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double INF = std::numeric_limits<double>::infinity();
  const auto x = [](double v) { return [v](MagicParticle& p, std::size_t i) { p.trail_positions[i].x = v; }; };
  const auto y = [](double v) { return [v](MagicParticle& p, std::size_t i) { p.trail_positions[i].y = v; }; };
  const auto size = [](double v) { return [v](MagicParticle& p, std::size_t i) { p.trail_sizes[i] = v; }; };
  const auto colour = [](Rgba c) { return [c](MagicParticle& p, std::size_t i) { p.trail_colors[i] = c; }; };
  const std::vector<Oddity> oddities = {
      {"x NaN", x(NaN)},
      {"y NaN", y(NaN)},
      {"x +inf", x(INF)},
      {"y -inf", y(-INF)},
      {"x 2^29", x(0x1.0p29)},
      {"x just inside 2^29", x(0x1.0p29 - 0.25)},
      {"y -2^29", y(-0x1.0p29)},
      {"y just inside -2^29", y(-0x1.0p29 + 0.25)},
      {"x 1e9", x(1e9)},
      {"y 1e9 - 1", y(1e9 - 1.0)},
      {"x -3e9", x(-3e9)},
      {"y 1e300", y(1e300)},
      {"x -0.4", x(-0.4)},
      {"size NaN", size(NaN)},
      {"size +inf", size(INF)},
      {"size -inf", size(-INF)},
      {"size 1000", size(1000.0)},
      {"size 1000.5", size(1000.5)},
      {"size 1e6", size(1e6)},
      {"size 1e10", size(1e10)},
      {"size -1e6", size(-1e6)},
      {"size -3", size(-3.0)},
      {"size 0", size(0.0)},
      {"colour below 0", colour(Rgba(-5, -300, INT_MIN, 180))},
      {"colour above 255", colour(Rgba(300, 256, INT_MAX, 200))},
      {"alpha 1000", colour(Rgba(10, 20, 30, 1000))},
      {"alpha -40", colour(Rgba(10, 20, 30, -40))},
      {"alpha 3: no glow", colour(Rgba(10, 20, 30, 3))},
      {"alpha INT_MAX", colour(Rgba(10, 20, 30, INT_MAX))},
      {"alpha INT_MIN", colour(Rgba(10, 20, 30, INT_MIN))},
  };
  for (const double time : {60.0, 30.0}) {
    MagicParticle base;
    for (int step = 0; step < 130; ++step) base.update(time);
    const std::size_t n = base.trail_positions.size();
    ASSERT_EQ(n, time == 60.0 ? 120u : 100u);
    for (const Oddity& odd : oddities)
      for (const std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{10}, n / 2, n - 2, n - 1}) {
        MagicParticle p = base;
        odd.apply(p, at);
        EXPECT_EQ(compare(p), "") << odd.what << " at entry " << at << " of " << n << ", figure "
                                  << p.choreography_phase;
      }
  }
}

// Trails of every length from none to more than any figure keeps, also past the table of
// progress values, in the rose and in the ring.
TEST_F(DescribeTest, TrailsOfEveryLengthGiveThePlainRecords) {
  for (const int phase : {PHASE_ROSE, PHASE_RING}) {
    for (std::size_t length = 0; length <= TRAIL_BUFFER_LENGTH; ++length) {
      MagicParticle p;
      p.choreography_phase = phase;
      std::vector<testing::TrailEntry> trail;
      for (std::size_t i = 0; i < length; ++i) {
        const double a = 0.37 * static_cast<double>(i);
        const int shade = static_cast<int>(i % 256);
        trail.push_back({PointF{400 + 300 * std::cos(a), 300 + 200 * std::sin(1.3 * a)},
                         1.5 + 10.5 * (0.5 + 0.5 * std::sin(a)),
                         Rgba(shade, 255 - shade, 128, phase == PHASE_ROSE ? 220 : 180)});
      }
      testing::set_trail(p, trail);
      ASSERT_EQ(p.trail_positions.size(), length);
      EXPECT_EQ(compare(p), "") << "length " << length << ", figure " << phase;
    }
  }
}

// The worked segment of the rose: n = 120, i = 90, trail size 10, alpha 220 give a line 6 wide
// and a glow of side 19, radius 9 and alpha 49 at the start less 9.6, rounded down.
TEST_F(DescribeTest, TheWorkedRoseSegmentsRecords) {
  MagicParticle p;
  p.choreography_phase = PHASE_ROSE;
  std::vector<testing::TrailEntry> trail(120, {PointF{0, 0}, 0.0, Rgba(0, 0, 0, 0)});
  trail[90] = {PointF{100.25, 50.5}, 10.0, Rgba(10, 200, 300, 220)};
  trail[91] = {PointF{104.0, 47.0}, 0.0, Rgba(0, 0, 0, 0)};
  testing::set_trail(p, trail);
  DrawList list;
  describe(p, list);
  // Segment 90's line and glow; the others have size 0, and the head glow of size 0 shows nothing.
  ASSERT_EQ(list.quads().size(), 2u);
  const DrawQuad& line = list.quads()[0];
  EXPECT_EQ(line.place[0], 100.25f);
  EXPECT_EQ(line.place[1], 50.5f);
  EXPECT_EQ(line.place[2], 104.0f);
  EXPECT_EQ(line.place[3], 47.0f);
  EXPECT_EQ(line.color[0], 10);
  EXPECT_EQ(line.color[1], 200);
  EXPECT_EQ(line.color[2], 255);
  EXPECT_EQ(line.color[3], QUAD_LINE);
  EXPECT_EQ(line.sizes[0], 6);
  const DrawQuad& glow = list.quads()[1];
  EXPECT_EQ(glow.color[3], QUAD_GLOW);
  EXPECT_EQ(glow.place[0], 90.0f);  // floor(100.25 - 9.6)
  EXPECT_EQ(glow.place[1], 40.0f);  // floor(50.5 - 9.6)
  EXPECT_EQ(glow.place[2], 19.0f);
  EXPECT_EQ(glow.place[3], 9.0f);
  EXPECT_EQ(glow.sizes[0], 9);
  EXPECT_EQ(glow.sizes[1], 0);
  EXPECT_EQ(glow.alphas[0], 49);
  EXPECT_EQ(glow.alphas[1], 0);
  EXPECT_EQ(glow.color[2], 255);
}

// The table the segments take their progress from holds i / n as the processor divides.
TEST(ProgressTable, HoldsEveryQuotient) {
  volatile double divisor = 0.0, dividend = 0.0;
  for (std::size_t n = 1; n <= MAX_TRAIL_LENGTH; ++n) {
    const double* row = segment_detail::trail_progress(n);
    for (std::size_t i = 0; i < n; ++i) {
      dividend = static_cast<double>(i);
      divisor = static_cast<double>(n);
      const double quotient = dividend / divisor;
      ASSERT_EQ(std::memcmp(&row[i], &quotient, sizeof quotient), 0) << i << " / " << n;
    }
  }
}

}  // namespace
}  // namespace kaleidra
