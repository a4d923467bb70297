// The GL renderer against the software renderer, pixel by pixel, on a real GL implementation
// (Mesa's llvmpipe under Xvfb): two scenes built from the same seed are stepped through the
// same frame times, one painted by the software renderer, the other advanced, described and
// drawn by the GL renderer into a hidden window, read back and compared. Skipped when there is
// no X display or no GL context to be had.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/scene.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/clock.h"
#include "gfx/display.h"
#include "gfx/draw_list.h"
#include "gfx/gl/gl_renderer.h"
#include "gfx/gl/gl_version.h"
#include "gfx/raster.h"
#include "gfx/surface.h"
#include "particles/particle_drawing.h"
#include "prism/heptagonal_prism.h"
#include "tests/support/draw_list_decode.h"
#include "tests/support/draw_list_replay.h"
#include "tests/support/face_outlines.h"
#include "tools/png_file.h"

namespace kaleidra {
namespace {

constexpr int TOLERANCE = 2;
// How near a shape's boundary a pixel centre must lie for the two renderers to be allowed to
// decide it differently: GL snaps vertices to a sub-pixel grid and works in single precision,
// the software renderer in double precision. A pixel a whole step off is never excused.
constexpr double EDGE_REACH = 0.25;
constexpr int FRAMES_PER_SECOND = 60;
constexpr std::uint64_t SEED = 20251219;

class SteppedClock final : public Clock {
 public:
  double now() override { return time; }
  void sleep(double seconds) override { time += seconds; }
  double time = 0.0;
};

using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using ReadBuffer = void (*)(unsigned);
using Finish = void (*)();

// A hidden window with a GL context of the given profile, current on this thread.
class GlWindow {
 public:
  GlWindow(int width, int height, bool core) : width_(width), height_(height) {
    if (std::getenv("DISPLAY") == nullptr) return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    video_ = true;
    SDL_GL_ResetAttributes();
    if (core) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("gl picture test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return;
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) return;
    read_pixels_ = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    read_buffer_ = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    finish_ = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"));
  }
  ~GlWindow() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ready() const { return context_ != nullptr && read_pixels_ != nullptr && read_buffer_ != nullptr; }

  // The back buffer as a screen surface, rows from the top.
  void read(Surface& out) {
    constexpr unsigned BACK = 0x0405, BGRA = 0x80E1, UNSIGNED_INT_8_8_8_8_REV = 0x8367;
    finish_();
    read_buffer_(BACK);
    rows_.resize(static_cast<std::size_t>(width_) * height_);
    read_pixels_(0, 0, width_, height_, BGRA, UNSIGNED_INT_8_8_8_8_REV, rows_.data());
    out = Surface(width_, height_, false);
    for (int y = 0; y < height_; ++y) {
      const std::uint32_t* from = rows_.data() + static_cast<std::size_t>(height_ - 1 - y) * width_;
      std::uint32_t* to = out.row(y);
      for (int x = 0; x < width_; ++x) to[x] = from[x] | 0xFF000000u;
    }
  }
  void swap() { SDL_GL_SwapWindow(window_); }

 private:
  int width_, height_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  ReadPixels read_pixels_ = nullptr;
  ReadBuffer read_buffer_ = nullptr;
  Finish finish_ = nullptr;
  std::vector<std::uint32_t> rows_;
};

void* load_gl(const char* name) { return SDL_GL_GetProcAddress(name); }

int channel_difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// How many glow pixels blend onto each screen pixel: the alpha blit rounds once per blend, and
// GL's blending of 8-bit colour rounds its two products apart, so each blend may leave the two
// pictures one level further apart (an earlier difference only shrinks under later blends).
std::vector<int> blend_counts(const DrawList& list, int width, int height) {
  std::vector<int> counts(static_cast<std::size_t>(width) * height, 0);
  for (const DrawGlow& glow : testing::glows_of(list)) {
    for (int gy = 0; gy < glow.side; ++gy) {
      const int y = glow.origin.y + gy;
      if (y < 0 || y >= height) continue;
      for (int gx = 0; gx < glow.side; ++gx) {
        const int x = glow.origin.x + gx;
        if (x < 0 || x >= width) continue;
        const long long tx = 2LL * (gx - glow.center) + 1, ty = 2LL * (gy - glow.center) + 1;
        int alpha = 0;
        for (int k = 0; k < glow.circle_count; ++k) {
          const DrawGlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
          if (c.radius >= 1 && tx * tx + ty * ty <= 4LL * c.radius * c.radius) alpha = c.alpha;
        }
        if (alpha > 0) ++counts[static_cast<std::size_t>(y) * width + x];
      }
    }
  }
  return counts;
}

struct Comparison {
  long pixels = 0;
  long slightly = 0;   // some channel off, by no more than the tolerance
  long differing = 0;  // some channel off by more than the tolerance
  long under_glows = 0;  // of those, the ones on no edge off by no more than their blends
  int largest_under_glows = 0;
  long off_edge = 0;  // the rest: on no edge of the software picture, and off by more
  int largest = 0;
  int first_off_edge_x = -1, first_off_edge_y = -1;
};

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Whether the pixel's centre lies within EDGE_REACH of the boundary of a line's rectangle or a
// face's polygon in the list: the only places where the two renderers' edge rules may part.
// Circles are decided in whole numbers by both, and so are the blocks and seams of a face.
bool near_edge(const DrawList& list, int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  for (const DrawQuad& quad : list.quads()) {
    if (!testing::is_line(quad)) continue;
    const DrawLine line = testing::line_of(quad);
    const double dx = line.end.x - line.start.x, dy = line.end.y - line.start.y;
    const double length = std::hypot(dx, dy);
    const double ux = length > 0.0 ? dx / length : 1.0, uy = length > 0.0 ? dy / length : 0.0;
    const double h = line.width / 2.0;
    const double ax = line.start.x - ux * h, ay = line.start.y - uy * h;
    const double bx = line.end.x + ux * h, by = line.end.y + uy * h;
    const double nx = -uy * h, ny = ux * h;
    const double cx[4] = {ax + nx, bx + nx, bx - nx, ax - nx}, cy[4] = {ay + ny, by + ny, by - ny, ay - ny};
    if (px < std::min({cx[0], cx[1], cx[2], cx[3]}) - 1 || px > std::max({cx[0], cx[1], cx[2], cx[3]}) + 1 ||
        py < std::min({cy[0], cy[1], cy[2], cy[3]}) - 1 || py > std::max({cy[0], cy[1], cy[2], cy[3]}) + 1)
      continue;
    for (int k = 0; k < 4; ++k)
      if (segment_distance(px, py, cx[k], cy[k], cx[(k + 1) % 4], cy[(k + 1) % 4]) <= EDGE_REACH) return true;
  }
  for (const DrawFace& face : list.faces()) {
    const auto points = list.face_points(face);
    for (std::size_t k = 0; k < points.size(); ++k) {
      const PointI a = points[k], b = points[(k + 1) % points.size()];
      if (segment_distance(px, py, a.x, a.y, b.x, b.y) <= EDGE_REACH) return true;
    }
  }
  return false;
}

// A pixel may be off by more than the tolerance on an edge (near_edge), or under a stack of
// glows by no more levels than glows blended onto it; nowhere else.
Comparison compare(const Surface& software, const Surface& gl, const DrawList& list) {
  const std::vector<int> blends = blend_counts(list, software.width(), software.height());
  Comparison c;
  const int w = software.width(), h = software.height();
  c.pixels = static_cast<long>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int d = channel_difference(software.row(y)[x], gl.row(y)[x]);
      c.largest = std::max(c.largest, d);
      c.slightly += d > 0 && d <= TOLERANCE;
      if (d <= TOLERANCE) continue;
      ++c.differing;
      if (near_edge(list, x, y)) continue;
      if (d <= blends[static_cast<std::size_t>(y) * w + x]) {
        ++c.under_glows;
        c.largest_under_glows = std::max(c.largest_under_glows, d);
      } else {
        if (c.off_edge == 0) {
          c.first_off_edge_x = x;
          c.first_off_edge_y = y;
        }
        ++c.off_edge;
      }
    }
  }
  return c;
}

Surface amplified_difference(const Surface& a, const Surface& b) {
  Surface out(a.width(), a.height(), false);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Rgba p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      const auto amp = [](int u, int v) { return std::min(255, 32 * std::abs(u - v)); };
      out.set_pixel(x, y, Rgba(amp(p.r, q.r), amp(p.g, q.g), amp(p.b, q.b)));
    }
  return out;
}

// A colour no face block comes near: the background of the faces-alone frames, so that a pixel
// of it is one that no face covers.
constexpr Rgb UNCOVERED{1, 2, 3};

// The list's faces alone, their blocks, seams and palettes as they are, over UNCOVERED.
DrawList faces_only(const DrawList& list) {
  DrawList out;
  out.clear();
  out.set_screen(list.screen_width(), list.screen_height());
  out.fill(UNCOVERED);
  out.set_face_time(list.face_time());
  std::vector<std::uint8_t> seams;
  for (const DrawFace& face : list.faces()) {
    DrawFace& copy =
        out.add_face(face.point_count, face.box, face.pixel_size, face.column_lo, face.row_lo, face.columns, face.rows);
    const auto points = list.face_points(face);
    std::copy(points.begin(), points.end(), out.face_points(copy).begin());
    seams.assign(static_cast<std::size_t>(face.columns) * face.rows, 0);
    for (int c = 0; c < face.columns; ++c) {
      out.set_column(copy, c, list.column(face, c));
      for (int r = 0; r < face.rows; ++r)
        seams[static_cast<std::size_t>(c) * face.rows + r] = list.block(face, c, r).seam ? 1 : 0;
    }
    out.set_seams(copy, 0, seams.data(), seams.size());
    copy.palette = face.palette;
  }
  return out;
}

struct FaceComparison {
  long covered = 0;      // pixels some face covers in the software picture
  long coverage_off = 0;  // pixels one picture covers and the other does not
  long color_off = 0;     // covered by both, some channel off by more than the tolerance
  int largest = 0;        // the largest channel difference where both cover
  int first_x = -1, first_y = -1;
};

// Faces alone: coverage exactly the software one, colours within the tolerance.
FaceComparison compare_faces(const Surface& software, const Surface& gl) {
  const std::uint32_t uncovered = software.pixel_value(Rgba(UNCOVERED));
  FaceComparison c;
  for (int y = 0; y < software.height(); ++y)
    for (int x = 0; x < software.width(); ++x) {
      const std::uint32_t s = software.row(y)[x] | 0xFF000000u, g = gl.row(y)[x] | 0xFF000000u;
      const bool in_software = s != (uncovered | 0xFF000000u), in_gl = g != (uncovered | 0xFF000000u);
      c.covered += in_software;
      if (in_software != in_gl) {
        if (c.coverage_off++ == 0) c.first_x = x, c.first_y = y;
        continue;
      }
      if (!in_software) continue;
      const int d = channel_difference(s, g);
      c.largest = std::max(c.largest, d);
      c.color_off += d > TOLERANCE;
    }
  return c;
}

// The frame's faces alone on GL and painted back in software, compared; the pictures kept when
// `keep` names a file stem.
FaceComparison faces_alone(GlRenderer& renderer, GlWindow& window, const DrawList& list, const std::string& keep) {
  const DrawList faces = faces_only(list);
  Surface software(list.screen_width(), list.screen_height(), false), gl;
  bool grid_covers_polygon = true;
  testing::replay(faces, software, grid_covers_polygon, false);
  EXPECT_TRUE(renderer.draw(faces, list.screen_width(), list.screen_height()));
  window.read(gl);
  window.swap();
  if (!keep.empty()) {
    EXPECT_TRUE(write_png(software, keep + "-faces-software.png"));
    EXPECT_TRUE(write_png(gl, keep + "-faces-gl.png"));
    EXPECT_TRUE(write_png(amplified_difference(software, gl), keep + "-faces-difference.png"));
  }
  return compare_faces(software, gl);
}

// The generator after a frame, compared by what it gives next: a whole state's worth of draws.
std::vector<double> next_draws(Random generator) {
  std::vector<double> out(700);
  for (double& v : out) v = generator.random();
  return out;
}

// Every alpha over several backgrounds and colours, and rings of their own alpha: each glow
// pixel blends once, as the alpha blit rounds it, to within one level.
TEST(GlRendererTest, GlowsBlendLikeTheAlphaBlit) {
  constexpr int W = 256, H = 64;
  GlWindow window(W, H, false);
  if (!window.ready()) GTEST_SKIP() << "no X display or no GL context: " << SDL_GetError();
  auto renderer = GlRenderer::create(load_gl);
  ASSERT_NE(renderer, nullptr);
  Surface expected(W, H, false);
  fill(expected, Rgba(BACKGROUND));
  DrawList list;
  list.clear();
  list.set_screen(W, H);
  list.fill(BACKGROUND);
  // Stripes of other backgrounds first (opaque lines), then the glows over them.
  const Rgb backgrounds[] = {{0, 0, 0}, {255, 255, 255}, {17, 200, 99}, {128, 64, 250}};
  const Rgb colors[] = {{255, 0, 0}, {3, 77, 254}, {0, 0, 0}, {255, 255, 255}};
  for (int band = 0; band < 4; ++band) {
    const Rgba color(backgrounds[band]);
    const PointF from{0.0, band * 16.0 + 8.0}, to{W - 1.0, band * 16.0 + 8.0};
    list.add_line(DrawLine{from, to, color, 16});
    draw_line(expected, color, from, to, 16);
  }
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (int band = 0; band < 4; ++band) {
      Glow glow;
      glow.side = 4;
      glow.center = 2;
      glow.color = colors[(alpha + band) % 4];
      // An outer ring of this alpha, a core of another: two bands on one surface.
      glow.circles[0] = GlowCircle{2, alpha};
      glow.circles[1] = GlowCircle{1, 255 - alpha};
      glow.circle_count = 2;
      glow.blit_position = PointF{alpha + 0.75, band * 16.0 + 2.0 + (alpha % 3) * 4.0};
      blend_glow(expected, glow);
      describe(glow, list);
    }
  }
  ASSERT_TRUE(renderer->draw(list, W, H));
  Surface picture;
  window.read(picture);
  int largest = 0;
  long off = 0, high = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      largest = std::max(largest, channel_difference(expected.row(y)[x], picture.row(y)[x]));
      for (int shift = 0; shift < 24; shift += 8) {
        const int e = static_cast<int>((expected.row(y)[x] >> shift) & 0xFF), g = static_cast<int>((picture.row(y)[x] >> shift) & 0xFF);
        if (e != g) ++off;
        if (g > e) ++high;
      }
    }
  std::printf("gl_blend: %ld of %d channels off by one, %ld of them high\n", off, W * H * 3, high);
  EXPECT_LE(largest, 1);
  std::printf("gl_blend: largest difference %d\n", largest);
}

// Faces that fold, that put pixel centres exactly on their edges on every row, whose edges run
// tens of thousands of rows, that lie far off the screen or have more points than a prism face:
// each drawn alone by the GL renderer covers exactly the pixels polygon_spans gives it, in both
// shader versions.
TEST(GlRendererTest, FacesCoverExactlyThePixelsOfTheSoftwareRule) {
  constexpr int W = 96, H = 80, PITCH = 4;
  const auto outlines = testing::face_outlines(W, H, 40);
  for (const bool core : {false, true}) {
    SCOPED_TRACE(core ? "core profile" : "compatibility profile");
    GlWindow window(W, H, core);
    if (!window.ready()) GTEST_SKIP() << "no X display or no GL context: " << SDL_GetError();
    auto renderer = GlRenderer::create(load_gl);
    ASSERT_NE(renderer, nullptr);
    long covered = 0, wrong = 0, wrong_faces = 0;
    Surface picture;
    for (const testing::FaceOutline& outline : outlines) {
      // Every block white and without a seam, so that whatever a face covers shows.
      const Rect& box = outline.box;
      const auto cell = [](long long at) { return static_cast<int>(std::max(0LL, at) / PITCH); };
      const int c_lo = cell(-static_cast<long long>(box.x)), r_lo = cell(-static_cast<long long>(box.y));
      const int c_hi = std::min(cell(static_cast<long long>(W) - box.x) + 1, (box.w + PITCH - 1) / PITCH);
      const int r_hi = std::min(cell(static_cast<long long>(H) - box.y) + 1, (box.h + PITCH - 1) / PITCH);
      DrawList list;
      list.clear();
      list.set_screen(W, H);
      list.fill(UNCOVERED);
      if (c_lo < c_hi && r_lo < r_hi) {
        DrawFace& face = list.add_face(outline.points.size(), box, PITCH, c_lo, r_lo, c_hi - c_lo, r_hi - r_lo);
        std::copy(outline.points.begin(), outline.points.end(), list.face_points(face).begin());
        face.palette.fill(Rgb{255, 255, 255});
      }
      ASSERT_TRUE(renderer->draw(list, W, H));
      window.read(picture);
      window.swap();
      std::vector<PointI> local;
      for (const PointI& p : outline.points) local.push_back(PointI{p.x - box.x, p.y - box.y});
      std::vector<std::uint8_t> expected(static_cast<std::size_t>(W) * H, 0);
      const int row_begin = static_cast<int>(std::clamp<long long>(-static_cast<long long>(box.y), 0, box.h));
      const int row_end = static_cast<int>(std::clamp<long long>(static_cast<long long>(H) - box.y, 0, box.h));
      polygon_spans(local, box.w, box.h, row_begin, row_end, [&](int y, int x0, int x1) {
        for (long long x = std::max<long long>(0, static_cast<long long>(x0) + box.x);
             x < std::min<long long>(W, static_cast<long long>(x1) + box.x); ++x)
          expected[static_cast<std::size_t>((static_cast<long long>(y) + box.y) * W + x)] = 1;
      });
      const std::uint32_t background = picture.pixel_value(Rgba(UNCOVERED)) | 0xFF000000u;
      long off = 0;
      int first_x = -1, first_y = -1;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool want = expected[static_cast<std::size_t>(y) * W + x] != 0;
          const bool got = (picture.row(y)[x] | 0xFF000000u) != background;
          covered += want;
          if (want != got && off++ == 0) first_x = x, first_y = y;
        }
      wrong += off;
      wrong_faces += off > 0;
      EXPECT_EQ(off, 0) << outline.kind << ": " << outline.points.size() << " points from (" << outline.points[0].x
                        << ", " << outline.points[0].y << "), the first pixel wrong at " << first_x << ", " << first_y;
    }
    std::printf("gl_face_coverage %s: %zu faces, %ld pixels covered, %ld pixels wrong on %ld faces\n",
                core ? "core" : "compatibility", outlines.size(), covered, wrong, wrong_faces);
    EXPECT_GT(covered, 0);
  }
}

// The prism near the camera and pushed against each side of the screen, so that its faces are
// large and cut by the screen's edges: blocks, seams and outline as the software painter puts
// them, on the one renderer and the other, from the same random draws.
TEST(GlRendererTest, PrismCloseUpAndCutByTheScreenEdges) {
  constexpr int W = 1280, H = 720;
  GlWindow window(W, H, false);
  if (!window.ready()) GTEST_SKIP() << "no X display or no GL context: " << SDL_GetError();
  auto renderer = GlRenderer::create(load_gl);
  ASSERT_NE(renderer, nullptr);
  set_view_metrics(W, H);
  rng().seed(SEED);
  HeptagonalPrism painted;
  HeptagonalPrism described;
  Surface screen(W, H, false), picture;
  DrawList list;
  long pixels = 0, differing = 0, slightly = 0, faces = 0, cut = 0;
  long face_pixels = 0, face_coverage_off = 0, face_color_off = 0;
  int widest = 0, face_largest = 0;
  const double offsets[][2] = {{0, 0}, {-420, 0}, {420, 0}, {0, -260}, {0, 260}, {-400, 250}, {380, -240}};
  int shot = 0;
  for (const auto& [dx, dy] : offsets) {
    for (int turn = 0; turn < 3; ++turn, ++shot) {
      const Vec3 position{dx, dy, 60.0 + 40.0 * turn};
      const Vec3 angle{0.4 + 0.9 * shot, 1.1 * shot, 0.3 * turn};
      // Every other shot ten hours into the run: the waves' phases must keep their precision.
      const double t = 3.7 * shot + (shot % 2 == 1 ? 36000.0 : 0.0);
      const Random before = rng();
      fill(screen, Rgba(BACKGROUND));
      painted.draw(screen, position, angle, t);
      const Random after_painted = rng();
      rng() = before;
      described.prepare_draw(position, angle, t);
      ASSERT_EQ(next_draws(after_painted), next_draws(rng())) << "shot " << shot;
      list.clear();
      list.set_screen(W, H);
      list.fill(BACKGROUND);
      described.describe(list);
      ASSERT_TRUE(renderer->draw(list, W, H));
      window.read(picture);
      window.swap();
      const Comparison c = compare(screen, picture, list);
      pixels += c.pixels;
      differing += c.differing;
      slightly += c.slightly;
      const char* keep_dir = std::getenv("KALEIDRA_GL_PICTURES");
      const FaceComparison f =
          faces_alone(*renderer, window, list,
                      keep_dir != nullptr && shot == 4
                          ? std::string(keep_dir) + "/prism-" + std::to_string(W) + "x" + std::to_string(H)
                          : std::string());
      face_pixels += f.covered;
      face_coverage_off += f.coverage_off;
      face_color_off += f.color_off;
      face_largest = std::max(face_largest, f.largest);
      EXPECT_EQ(f.coverage_off, 0) << "shot " << shot << ": faces alone, " << f.coverage_off
                                   << " pixels covered by one renderer only, the first at " << f.first_x << ", "
                                   << f.first_y;
      EXPECT_EQ(f.color_off, 0) << "shot " << shot << ": faces alone, colours off by more than " << TOLERANCE;
      EXPECT_EQ(c.off_edge, 0) << "shot " << shot << ": " << c.off_edge << " pixels off, the first at "
                               << c.first_off_edge_x << ", " << c.first_off_edge_y;
      EXPECT_LE(c.differing * 100, c.pixels) << "shot " << shot;
      const char* dir = std::getenv("KALEIDRA_GL_PICTURES");
      if (dir != nullptr && shot == 4) {
        const std::string base = std::string(dir) + "/prism-" + std::to_string(W) + "x" + std::to_string(H);
        EXPECT_TRUE(write_png(screen, base + "-software.png"));
        EXPECT_TRUE(write_png(picture, base + "-gl.png"));
        EXPECT_TRUE(write_png(amplified_difference(screen, picture), base + "-difference.png"));
      }
      for (const DrawFace& face : list.faces()) {
        ++faces;
        widest = std::max(widest, face.box.w);
        cut += face.box.x < 0 || face.box.y < 0 || face.box.x + face.box.w > W || face.box.y + face.box.h > H;
      }
    }
  }
  // The shots must show what they are for: large faces, and faces cut by the screen's edges.
  EXPECT_GT(widest, W / 4);
  EXPECT_GT(cut, 10);
  std::printf("gl_prism %dx%d: %d shots, %ld faces (%ld cut by the screen's edge, the widest %d px), %ld of %ld "
              "pixels off by more than %d, %ld by 1 to %d\n",
              W, H, shot, faces, cut, widest, differing, pixels, TOLERANCE, slightly, TOLERANCE);
  std::printf("gl_prism %dx%d faces alone: %ld pixels covered, %ld covered by one renderer only, %ld colours off by "
              "more than %d, largest %d\n",
              W, H, face_pixels, face_coverage_off, face_color_off, TOLERANCE, face_largest);
  reset_view_metrics();
}

// A window resized from outside keeps the screen of the view metrics: the picture stays at the
// window's top left, the same pixels as in a window of the screen's own size, whether the window
// grew (the rows below show the background) or shrank (the rows past its bottom are cut off).
TEST(GlRendererTest, AWindowTallerOrShorterThanTheScreenShowsItAtTheTopLeft) {
  constexpr int W = 320, H = 180;
  set_view_metrics(W, H);
  SteppedClock clock;
  rng().seed(SEED);
  Scene scene(clock);
  DrawList list;
  for (int frame = 1; frame <= 200; ++frame) {
    clock.time = static_cast<double>(frame) / FRAMES_PER_SECOND;
    scene.camera_cycle_step();
    scene.advance(clock.time);
  }
  scene.describe(list);

  const auto draw_in = [&](int framebuffer_height, Surface& picture) {
    GlWindow window(W, framebuffer_height, false);
    if (!window.ready()) return false;
    auto renderer = GlRenderer::create(load_gl);
    EXPECT_NE(renderer, nullptr);
    if (renderer == nullptr) return false;
    EXPECT_TRUE(renderer->draw(list, W, H, framebuffer_height));
    window.read(picture);
    return true;
  };
  Surface same;
  if (!draw_in(H, same)) GTEST_SKIP() << "no X display or no GL context: " << SDL_GetError();
  long drawn = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) drawn += same.get_pixel(x, y) != Rgba(BACKGROUND) ? 1 : 0;
  ASSERT_GT(drawn, W * H / 20) << "the frame shows too little to compare";

  for (const int framebuffer_height : {H + 60, H - 70}) {
    SCOPED_TRACE(framebuffer_height);
    Surface resized;
    ASSERT_TRUE(draw_in(framebuffer_height, resized));
    long differing = 0, not_background = 0;
    for (int y = 0; y < framebuffer_height; ++y)
      for (int x = 0; x < W; ++x) {
        if (y < H) {
          differing += resized.get_pixel(x, y) != same.get_pixel(x, y) ? 1 : 0;
        } else {
          not_background += resized.get_pixel(x, y) != Rgba(BACKGROUND) ? 1 : 0;
        }
      }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(not_background, 0);
  }
  reset_view_metrics();
}

struct PictureCase {
  int width, height;
  bool core;
  int frames;  // compared frames, spread evenly over the whole cycle of figures
};

class GlPictureTest : public ::testing::TestWithParam<PictureCase> {
 protected:
  void TearDown() override { reset_view_metrics(); }
};

TEST_P(GlPictureTest, SameSceneStateGivesTheSamePicture) {
  const PictureCase param = GetParam();
  GlWindow window(param.width, param.height, param.core);
  if (!window.ready()) GTEST_SKIP() << "no X display or no GL context: " << SDL_GetError();
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned RENDERER = 0x1F01, VERSION = 0x1F02;
  std::printf("GL %s on %s\n", get_string(VERSION), get_string(RENDERER));
  auto renderer = GlRenderer::create(load_gl);
  ASSERT_NE(renderer, nullptr) << "the GL renderer did not start on this context";
  // From 4.4 on (Mesa's llvmpipe and zink give 4.5 and 4.6 in either profile) buffer storage is
  // core, and the records are written into the mapped ring; below, it takes the extension.
  const auto version = parse_gl_version(reinterpret_cast<const char*>(get_string(VERSION)));
  ASSERT_TRUE(version.has_value());
  std::printf("records %s\n", renderer->writes_mapped() ? "written into the mapped ring" : "copied");
  if (version->at_least(4, 4)) {
    EXPECT_TRUE(renderer->writes_mapped());
  }
  EXPECT_EQ(renderer->quad_arena() != nullptr, renderer->writes_mapped());

  set_view_metrics(param.width, param.height);
  SteppedClock software_clock, gl_clock;
  rng().seed(SEED);
  Scene software(software_clock);
  Random software_rng = rng();
  rng().seed(SEED);
  Scene described(gl_clock);
  Random gl_rng = rng();

  // All five figures (25 s each) and, on the way, every camera preset (15 s each) several times.
  const long last_frame = static_cast<long>(FIGURE_SECONDS * PHASE_COUNT * FRAMES_PER_SECOND);
  const long step = last_frame / param.frames;
  Surface screen(param.width, param.height, false);
  Surface picture;
  // The list the renderer draws has its quads where the GPU reads them, as in the run; the one
  // the differences are explained from is described again into the list's own memory, since
  // the mapped one is not to be read back.
  DrawList drawn;
  drawn.set_quad_arena(renderer->quad_arena());
  DrawList list;
  long compared = 0, pixels = 0, differing = 0, under_glows = 0;
  int largest = 0, largest_under_glows = 0, largest_face = 0;
  long faces = 0, faces_cut = 0;
  long face_pixels = 0, face_coverage_off = 0, face_color_off = 0;
  int face_largest = 0;
  double worst_share = 0.0;
  bool saved = false, saved_failure = false;
  std::vector<int> figures_seen(PHASE_COUNT, 0);
  for (long frame = 1; frame <= last_frame; ++frame) {
    const double t = static_cast<double>(frame) / FRAMES_PER_SECOND;
    const bool shown = frame % step == step / 2;
    software_clock.time = gl_clock.time = t;

    rng() = software_rng;
    software.camera_cycle_step();
    if (shown)
      software.clear_and_draw(screen, t);
    else
      software.advance(t);
    software_rng = rng();

    rng() = gl_rng;
    described.camera_cycle_step();
    described.advance(t);
    if (shown) {
      described.describe(drawn);
      ASSERT_TRUE(renderer->draw(drawn, param.width, param.height)) << "GL error at frame " << frame;
      described.describe(list);
    }
    gl_rng = rng();
    if (!shown) continue;

    ASSERT_EQ(next_draws(software_rng), next_draws(gl_rng)) << "the generators part at frame " << frame;
    window.read(picture);
    window.swap();
    const Comparison c = compare(screen, picture, list);
    const char* keep_dir = std::getenv("KALEIDRA_GL_PICTURES");
    const bool keep_faces = keep_dir != nullptr && !saved && figure_at(t) == PHASE_ROSE;
    const FaceComparison f =
        faces_alone(*renderer, window, list,
                    keep_faces ? std::string(keep_dir) + "/" + std::to_string(param.width) + "x" +
                                     std::to_string(param.height) + (param.core ? "-core" : "")
                               : std::string());
    face_pixels += f.covered;
    face_coverage_off += f.coverage_off;
    face_color_off += f.color_off;
    face_largest = std::max(face_largest, f.largest);
    EXPECT_EQ(f.coverage_off, 0) << "frame " << frame << " (" << t << " s): faces alone, " << f.coverage_off
                                 << " pixels covered by one renderer only, the first at " << f.first_x << ", "
                                 << f.first_y;
    EXPECT_EQ(f.color_off, 0) << "frame " << frame << " (" << t << " s): faces alone, " << f.color_off
                              << " colours off by more than " << TOLERANCE;
    ++compared;
    ++figures_seen[static_cast<std::size_t>(figure_at(t))];
    for (const DrawFace& face : list.faces()) {
      largest_face = std::max(largest_face, std::max(face.box.w, face.box.h));
      faces_cut += face.box.x < 0 || face.box.y < 0 || face.box.x + face.box.w > param.width ||
                   face.box.y + face.box.h > param.height;
      faces += 1;
    }
    pixels += c.pixels;
    differing += c.differing;
    largest = std::max(largest, c.largest);
    under_glows += c.under_glows;
    worst_share = std::max(worst_share, static_cast<double>(c.differing) / static_cast<double>(c.pixels));
    largest_under_glows = std::max(largest_under_glows, c.largest_under_glows);
    EXPECT_LE(c.differing * 100, c.pixels) << "frame " << frame << " (" << t << " s): " << c.differing << " of "
                                           << c.pixels << " pixels differ by more than " << TOLERANCE;
    EXPECT_EQ(c.off_edge, 0) << "frame " << frame << " (" << t << " s): " << c.off_edge
                             << " differing pixels lie on no edge and are off by more than their glows' rounding, the first at " << c.first_off_edge_x << ", "
                             << c.first_off_edge_y;
    // One frame of the rose, and the first frame that fails, to be looked at.
    const char* dir = std::getenv("KALEIDRA_GL_PICTURES");
    const bool failed = c.off_edge > 0 || c.differing * 100 > c.pixels;
    if (dir != nullptr && ((!saved && figure_at(t) == PHASE_ROSE) || (failed && !saved_failure))) {
      const std::string base = std::string(dir) + "/" + std::to_string(param.width) + "x" +
                               std::to_string(param.height) + (param.core ? "-core" : "") +
                               (failed ? "-failed-frame-" + std::to_string(frame) : std::string());
      EXPECT_TRUE(write_png(screen, base + "-software.png"));
      EXPECT_TRUE(write_png(picture, base + "-gl.png"));
      EXPECT_TRUE(write_png(amplified_difference(screen, picture), base + "-difference.png"));
      (failed ? saved_failure : saved) = true;
    }
  }
  EXPECT_GE(compared, param.frames);
  for (int f = 0; f < PHASE_COUNT; ++f) EXPECT_GT(figures_seen[static_cast<std::size_t>(f)], 0) << "figure " << f;
  std::printf(
      "gl_picture %dx%d %s: %ld frames, %ld of %ld pixels (%.4f %%, the worst frame %.3f %%) off by more than %d, "
      "largest %d; "
      "%ld of them on no edge but under stacked glows, largest %d; %ld faces (%ld cut by the screen's edge), the "
      "largest %d px across\n",
      param.width, param.height, param.core ? "core" : "compatibility", compared, differing, pixels,
      100.0 * static_cast<double>(differing) / static_cast<double>(pixels), 100.0 * worst_share, TOLERANCE, largest,
      under_glows,
      largest_under_glows, faces, faces_cut, largest_face);
  std::printf("gl_picture %dx%d %s faces alone: %ld pixels covered, %ld covered by one renderer only, %ld colours off "
              "by more than %d, largest %d\n",
              param.width, param.height, param.core ? "core" : "compatibility", face_pixels, face_coverage_off,
              face_color_off, TOLERANCE, face_largest);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlPictureTest,
                         ::testing::Values(PictureCase{640, 360, false, 64}, PictureCase{333, 187, false, 64},
                                           PictureCase{333, 187, true, 16}, PictureCase{1920, 1080, false, 10}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  (info.param.core ? "_core" : "_compatibility");
                         });

}  // namespace
}  // namespace kaleidra
