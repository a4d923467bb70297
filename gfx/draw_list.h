// What a frame draws, in painter's order, in the drawing layer's own types: the clear first, then
// lines, glows and textured polygons as the particles and the prism describe them. A renderer
// that is not the software one (the GL renderer) executes it; the software renderer paints the
// same frame straight from the particles and the prism. Filled once a frame and reused, so that
// describing a steady frame allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"

namespace kaleidra {

// A wide line with square caps, by draw_line's rule (the rectangle around the segment, half
// the width each side, extended half the width past each end). Drawn opaque: on the screen a
// line's alpha does not count.
struct DrawLine {
  PointF start;
  PointF end;
  Rgba color;
  int width = 0;
};

// One filled circle of a glow, by fill_circle's rule around the glow's centre.
struct DrawGlowCircle {
  int radius = 0;
  int alpha = 0;
};

// A side x side RGBA surface, fully transparent, with its circles drawn on it in order (each
// replacing what it covers, alpha included) in one colour, then alpha-blitted onto the screen
// with its top-left corner at `origin` (the blit position rounded down): each pixel blends once,
// with the alpha of the last circle that covers it.
struct DrawGlow {
  PointI origin;
  int side = 0;
  int center = 0;  // the circles' centre, at (center, center) of the surface
  Rgb color;
  std::array<DrawGlowCircle, 4> circles{};
  int circle_count = 0;
};

// A line or a glow as the GPU draws it, one instance of a four-corner strip; the list keeps them
// in this form, so that they go up as they lie. The colour's fourth byte is the kind.
//   QUAD_LINE: place the start and the end (a DrawLine's, in single precision), sizes[0] the
//              width.
//   QUAD_GLOW: place the surface's top-left corner x, y, its side and the circles' centre on it;
//              sizes and alphas the circles' radii and alphas in drawing order (radius 0 for
//              none).
struct DrawQuad {
  float place[4];
  std::uint8_t color[4];
  std::uint16_t sizes[4];
  std::uint8_t alphas[4];
};
static_assert(sizeof(DrawQuad) == 32);

inline constexpr std::uint8_t QUAD_LINE = 0;
inline constexpr std::uint8_t QUAD_GLOW = 1;

// A prism face: the polygon (integer screen points, fill_polygon's rule) filled with blocks.
// The box is cut into cells of pixel_size x pixel_size from its top-left corner; a cell's block
// covers the whole cell, or all but the cell's last row and column when its seam flag is set.
// Only the cells in columns column_lo .. column_lo + columns - 1 and rows row_lo .. row_lo +
// rows - 1 are given (the ones that can reach the screen): the polygon's pixels on the screen
// never leave them. DrawList::block gives a cell's palette index and seam flag; they lie as a
// renderer reads them (see BlockColumn and DrawList::block_words). What shows is the palette
// colour shaded by three waves of the block's place and the list's face time (see
// face_colors.h): with x = column * pixel_size / box width and y = row * pixel_size / box height
// (column and row in the whole box), each channel plus int(50 sin(4 x + t)),
// int(50 cos(4 y + t)) and int(50 sin(3 (x + y) + 1.5 t)) in turn, clamped to 0..255.
struct DrawFace {
  std::size_t points_at = 0;
  std::size_t point_count = 0;
  Rect box;
  int pixel_size = 4;
  int column_lo = 0;
  int row_lo = 0;
  int columns = 0;
  int rows = 0;
  std::size_t columns_at = 0;  // the word of the grid's first column record in block_words()
  std::size_t seams_at = 0;    // the bit of the grid's first block's seam flag in block_words()
  std::array<Rgb, 5> palette{};
};

// The palette indices of one column of a face's grid: down a column the index's source value
// only grows, and by less than 2, so the column is its first block's index and the (at most
// two) rows, counted from the grid's first row, where the value's whole part steps up; a
// block's index is the first one plus the steps at or above its row, modulo 5. NO_STEP fills
// what is not a step. One word of the block stream, as bytes: the first index, three unused,
// then the steps, each the low byte first.
struct BlockColumn {
  static constexpr std::uint16_t NO_STEP = 0xFFFF;
  std::uint8_t first_index = 0;
  std::array<std::uint8_t, 3> unused{};
  std::array<std::uint16_t, 2> steps{NO_STEP, NO_STEP};
};
static_assert(sizeof(BlockColumn) == 8);

// A grid cell as a renderer draws it.
struct DrawBlock {
  int palette_index = 0;
  bool seam = false;
};

// A stretch of the frame in painter's order, all of one kind: quads (lines and glows) or faces;
// `first` and `count` count in quads() or faces().
enum class DrawKind : std::uint8_t { quads, faces };

struct DrawRun {
  DrawKind kind = DrawKind::quads;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Memory a list's quads may be written into instead of its own: what the renderer reads them
// from (for the GL renderer a stretch of a buffer the GPU reads, mapped for writing). The list
// writes it in order and never reads it back; only a list that outgrows a stretch it cannot
// extend copies the quads it wrote there into its own memory, once.
class QuadArena {
 public:
  virtual ~QuadArena() = default;
  // Room for `total` quads: with `used` == 0 anywhere, else the stretch handed out last, whose
  // first `used` quads the list has written, made longer in place. nullptr when it cannot.
  virtual DrawQuad* quad_room(DrawQuad* stretch, std::size_t used, std::size_t total) = 0;
};

class DrawList {
 public:
  // Empties the list for a new frame, keeping its memory; the screen size is what the faces'
  // block grids are cut to.
  void clear();
  void set_screen(int width, int height);
  // Room made once for frames of up to this many lines and glows, so that describing them
  // allocates nothing; with an arena, this frame's room asked of it at once.
  void reserve_quads(std::size_t count) {
    if (count > quad_capacity_) grow_quads(count);
  }
  // Where the quads go from the next clear() on: the arena's memory, or (nullptr) the list's own.
  // The arena must outlive the list or be taken away first.
  void set_quad_arena(QuadArena* arena);
  // Whether this frame's quads lie in the arena's memory.
  bool quads_in_arena() const { return in_arena_; }

  // The whole screen in this colour, before everything else.
  void fill(Rgb color) { background_ = color; }
  // The time the faces' waves are worked out at.
  void set_face_time(double time_value) { face_time_ = time_value; }

  // A line or a glow as a quad; one that would draw nothing (no width, ends not finite, no
  // circle that shows) is left out.
  void add_line(const DrawLine& line);
  void add_glow(const DrawGlow& glow);
  // Room for n more quads after the list's, to fill in place (whatever they hold now) and then
  // add, as many as were filled, by add_quads: a frame has thousands of them.
  DrawQuad* quad_room(std::size_t n) {
    if (quad_capacity_ < quad_count_ + n) grow_quads(quad_count_ + n);
    return quad_base() + quad_count_;
  }
  void add_quads(std::size_t n) {
    if (n == 0) return;
    extend_run(DrawKind::quads, quad_count_, n);
    quad_count_ += n;
  }
  DrawQuad& add_quad() {
    DrawQuad& q = *quad_room(1);
    add_quads(1);
    return q;
  }
  // A face with room for its points, its column records and its seams (all clear); fill
  // face_points, its columns (set_column), its seams (set_seams) and the palette of the returned
  // face before the next add. The points are screen points.
  DrawFace& add_face(std::size_t point_count, const Rect& box, int pixel_size, int column_lo, int row_lo,
                     int columns, int rows);
  std::span<PointI> face_points(const DrawFace& face) {
    return {points_.data() + face.points_at, face.point_count};
  }
  void set_column(const DrawFace& face, int column, const BlockColumn& record);
  // Seam flags of n blocks from block `first` of the face's grid (counted column by column), one
  // byte 0 or 1 each.
  void set_seams(const DrawFace& face, std::size_t first, const std::uint8_t* flags, std::size_t n);
  // The same from n bits of `words` from bit `from` on, the lowest bit of a word first.
  void copy_seams(const DrawFace& face, std::size_t first, const std::uint64_t* words, std::size_t from,
                  std::size_t n);

  int screen_width() const { return screen_width_; }
  int screen_height() const { return screen_height_; }
  Rgb background() const { return background_; }
  double face_time() const { return face_time_; }
  std::span<const DrawRun> runs() const { return runs_; }
  // In the arena's memory when quads_in_arena(): for the renderer that owns it, which hands it
  // on without reading it.
  std::span<const DrawQuad> quads() const { return {in_arena_ ? arena_quads_ : quads_.data(), quad_count_}; }
  std::span<const DrawFace> faces() const { return faces_; }
  std::span<const PointI> face_points(const DrawFace& face) const {
    return {points_.data() + face.points_at, face.point_count};
  }
  BlockColumn column(const DrawFace& face, int column) const;
  // Block (column, row) of the face's grid (0 <= column < columns, 0 <= row < rows).
  DrawBlock block(const DrawFace& face, int column, int row) const;
  // Every face's blocks, face after face, in one stream of words: the face's column records, a
  // word each, then its seam flags, a bit a block, the lowest bit first (block (c, r) of the
  // grid is bit seams_at + c * rows + r of the stream). The words are the machine's
  // (little-endian on every target), so as bytes bit b is bit b % 8 of byte b / 8. Always a
  // whole number of BLOCK_ROW_WORDS long (zeros after the last face), so that it can go up as
  // rows of a texture as it stands.
  static constexpr std::size_t BLOCK_ROW_WORDS = 512;
  std::span<const std::uint64_t> block_words() const { return blocks_; }
  // The blocks the frame's faces give, for scale.
  std::size_t block_count() const { return block_count_; }

 private:
  void grow_quads(std::size_t total);
  DrawQuad* quad_base() { return in_arena_ ? arena_quads_ : quads_.data(); }
  void extend_run(DrawKind kind, std::size_t at, std::size_t n = 1) {
    if (!runs_.empty() && runs_.back().kind == kind) {
      runs_.back().count += static_cast<std::uint32_t>(n);
    } else {
      runs_.push_back(DrawRun{kind, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(n)});
    }
  }

  int screen_width_ = 0;
  int screen_height_ = 0;
  Rgb background_ = BACKGROUND;
  double face_time_ = 0.0;
  std::vector<DrawRun> runs_;
  std::vector<DrawQuad> quads_;  // the list's own room
  QuadArena* arena_ = nullptr;
  DrawQuad* arena_quads_ = nullptr;  // the arena's stretch, where the frame's quads are when in_arena_
  bool in_arena_ = false;
  bool arena_refused_ = false;       // this frame went to the list's own memory
  std::size_t quad_capacity_ = 0;    // room where the frame's quads are
  std::size_t quad_count_ = 0;
  std::vector<DrawFace> faces_;
  std::vector<PointI> points_;
  std::vector<std::uint64_t> blocks_;
  std::size_t block_words_used_ = 0;
  std::size_t block_count_ = 0;
};

}  // namespace kaleidra
