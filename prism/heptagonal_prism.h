// The turning seven-sided prism: its fixed mesh, the projection through a camera pose, the
// shimmering block textures of its faces and its painter's-order drawing with the white outline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "gfx/damage.h"
#include "gfx/draw_list.h"
#include "gfx/surface.h"

namespace kaleidra {

// Screen x, screen y and depth of a projected point.
struct Projection {
  double x = 0.0;
  double y = 0.0;
  double depth = 0.0;
};

// Points nearer than this (or behind the viewer) have no projection.
inline constexpr double NEAR_DEPTH = 10.0;

// A face whose box is this wide or high, or less, is left out of the frame.
inline constexpr int MIN_FACE_BOX = 10;

// The outline: opaque white on the screen (the alpha only counts on an RGBA target), 2 px wide.
inline constexpr Rgba OUTLINE_COLOR{255, 255, 255, 80};
inline constexpr int OUTLINE_WIDTH = 2;

// The five fixed palettes of the face textures, five colours each.
extern const std::array<std::array<Rgb, 5>, 5> PALETTES;

// One face as a frame paints it.
struct PlannedFace {
  int face_index = 0;
  double depth = 0.0;
  std::vector<PointF> points;       // screen points, in the face's vertex order
  Rect box;                         // left = floor(min x), top = floor(min y), right/bottom by ceil
  std::vector<PointI> mask_points;  // points relative to the box, rounded halves to even
  bool drawn = false;               // the box is wider and higher than MIN_FACE_BOX
};

// Everything a frame's drawing decides before it touches a pixel.
struct PrismPlan {
  std::vector<std::optional<Projection>> projected_vertices;  // one per vertex, in vertex order
  std::vector<std::pair<int, double>> face_depths;            // (face index, depth), farthest first
  std::vector<PlannedFace> faces;                             // the same faces in the same order
  std::vector<std::array<PointF, 2>> outline;                 // edges whose ends both project, in edge order
};

// What one thread needs while it paints its band of a prepared frame. Kept by the caller from
// frame to frame, one per thread, so that painting allocates nothing once it has run.
struct PrismPaintScratch {
  struct Span {
    int y, x0, x1;
  };
  std::vector<Span> spans;
  std::vector<double> blue_angles;
  std::vector<int> blue_waves;
  std::vector<std::uint32_t> block_values;
  std::vector<std::uint32_t> inner_row;
  std::vector<std::uint32_t> last_row;

  // Room for faces whose boxes are up to twice the screen's size each way, made once, so that
  // a thread that meets a larger face (or a face at all) for the first time in the middle of a
  // run allocates nothing.
  void reserve(int screen_width, int screen_height);
};

class HeptagonalPrism {
 public:
  // Takes its size from the view metrics, which must be fixed by now.
  HeptagonalPrism();

  void generate_prism();
  std::optional<Projection> project(const Vec3& point, const Vec3& camera_pos, const Vec3& camera_angle) const;
  // The sines and cosines of a camera's three angles, worked out once for all the points of a
  // frame: projecting through them gives exactly what project gives through the angles.
  struct CameraTurn {
    double sin_a, cos_a, sin_b, cos_b, sin_c, cos_c;
    explicit CameraTurn(const Vec3& camera_angle);
  };
  std::optional<Projection> project(const Vec3& point, const Vec3& camera_pos, const CameraTurn& turn) const;
  Rgb get_artistic_color(double time_value, int face_index, double x_ratio, double y_ratio) const;
  Surface create_pixel_texture(int width, int height, double time_value, int face_index) const;

  // Faces far to near, each with a fresh texture cut to its outline, then the white outline.
  // Writes block pixels straight onto the screen; draw_reference (prism_reference.h) gives the
  // same pixels and makes the same random draws in the same order. The same as prepare_draw, then paint: like
  // paint, it keeps to the screen's row window.
  void draw(Surface& screen, const Vec3& camera_pos, const Vec3& camera_angle, double time_value);

  // The half of draw that must run on one thread: the plan and every random draw of the frame,
  // in draw's order, kept with what every band of a face shares. Touches no pixel.
  void prepare_draw(const Vec3& camera_pos, const Vec3& camera_angle, double time_value);

  // prepare_draw for a frame that is only described, never painted: the same plan and the same
  // random draws, the seams kept a bit a block, as describe hands them on. Nothing may be
  // painted until the next prepare_draw (or draw).
  void prepare_description(const Vec3& camera_pos, const Vec3& camera_angle, double time_value);

  // A frame nobody sees: the plan and the generator moved on exactly as prepare_draw moves it,
  // without keeping the draws or working out what the blocks would show. Nothing may be
  // painted until the next prepare_draw (or draw); mark_drawn still names the frame's boxes.
  void skip_draw(const Vec3& camera_pos, const Vec3& camera_angle, double time_value);

  // The other half: the prepared frame's faces, then its outline, on the rows of the screen's
  // row window only; no other row is written. Several threads may paint the same pixels at
  // once through their own views with disjoint windows, each with its own scratch. Bands
  // painted this way, together, give exactly what draw gives. No prepare_draw (or draw) may
  // run while any band is painted. Nothing before the first prepare.
  void paint(Surface& screen, PrismPaintScratch& scratch) const;

  // What paint() paints on the whole screen of the frame last prepared, added to `out`: the
  // drawn faces far to near, each with the blocks of its box that can reach the screen (of
  // out's size), then the outline. Makes no random draw; nothing before the first prepare.
  void describe(DrawList& out) const;

  // Marks on `damage` every pixel the last draw (or the frame last prepared) may have changed:
  // the boxes of the faces it paints and the outline. Nothing before the first draw.
  void mark_drawn(DamageMap& damage) const;

  // The projections, the faces in painting order with their boxes, the edges to outline.
  PrismPlan plan_draw(const Vec3& camera_pos, const Vec3& camera_angle) const;
  // The same into `out`, reusing its memory.
  void plan_draw(const Vec3& camera_pos, const Vec3& camera_angle, PrismPlan& out) const;

  std::vector<Vec3> vertices;
  std::vector<std::array<int, 2>> edges;
  std::vector<std::vector<int>> faces;

 private:
  // A drawn face of the prepared frame: its place in the plan, and where its seam bits and
  // per-column values lie in the frame's buffers.
  struct PreparedFace {
    std::size_t plan_face = 0;
    std::size_t bits_at = 0;   // in block_bits, or in seam_words' bits when the frame is packed
    std::size_t columns_at = 0;
    int pixel_size = 4;
    int columns = 0;
    int rows = 0;
    int palette = 0;
    double pulse = 0.0;
  };
  // Kept from frame to frame so that a frame allocates nothing once it has run once.
  struct PreparedFrame {
    PrismPlan plan;
    double time_value = 0.0;
    std::vector<PreparedFace> faces;
    std::vector<std::uint8_t> block_bits;  // each face's column by column, as its texture draws them
    // The same a bit each, each face from a word of its own on, in a frame prepared only to be
    // described.
    std::vector<std::uint64_t> seam_words;
    bool packed = false;
    std::vector<double> x_ratios;
    std::vector<int> red_waves;
  };

  void paint_face_blocks(Surface& screen, const PreparedFace& face, PrismPaintScratch& scratch) const;
  void prepare(const Vec3& camera_pos, const Vec3& camera_angle, double time_value, bool packed);

  PreparedFrame frame_;
  PrismPaintScratch paint_scratch_;
  // describe()'s row ratios of the face at hand: what it holds between calls means nothing.
  mutable std::vector<double> describe_y_ratios_;
};

// Block pitch of a face's texture: 4, 5 or 6 pixels.
int pixel_size_for_face(int face_index);

// Rounding to the nearest integer with halves to the even neighbour (2.5 -> 2, 3.5 -> 4),
// whatever the floating-point rounding mode.
double round_half_to_even(double value);

}  // namespace kaleidra
