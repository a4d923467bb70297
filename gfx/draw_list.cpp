#include "gfx/draw_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kaleidra {

void DrawList::clear() {
  background_ = BACKGROUND;
  face_time_ = 0.0;
  runs_.clear();
  quad_count_ = 0;
  // With an arena, a new stretch each frame: the last one is the GPU's until it has drawn it.
  arena_quads_ = nullptr;
  in_arena_ = false;
  arena_refused_ = false;
  quad_capacity_ = arena_ != nullptr ? 0 : quads_.size();
  faces_.clear();
  points_.clear();
  blocks_.clear();
  block_words_used_ = 0;
  block_count_ = 0;
}

void DrawList::set_quad_arena(QuadArena* arena) {
  arena_ = arena;
  clear();
}

void DrawList::grow_quads(std::size_t total) {
  if (arena_ != nullptr && !arena_refused_) {
    // Quads added one at a time ask the arena now and then, not each time.
    total = std::max({total, quad_capacity_ + quad_capacity_ / 2, std::size_t{64}});
    DrawQuad* const room = arena_->quad_room(arena_quads_, in_arena_ ? quad_count_ : 0, total);
    if (room != nullptr && (!in_arena_ || room == arena_quads_)) {
      arena_quads_ = room;
      in_arena_ = true;
      quad_capacity_ = total;
      return;
    }
    arena_refused_ = true;
  }
  // The list's own memory. Leaving a stretch the arena could not extend copies what was written
  // there: the one read of it, for a frame larger than its describer reserved.
  if (quads_.size() < total) quads_.resize(std::max(total, quads_.size() + quads_.size() / 2));
  if (in_arena_) std::copy(arena_quads_, arena_quads_ + quad_count_, quads_.data());
  in_arena_ = false;
  arena_quads_ = nullptr;
  quad_capacity_ = quads_.size();
}

void DrawList::set_screen(int width, int height) {
  if (width == screen_width_ && height == screen_height_) return;
  screen_width_ = width;
  screen_height_ = height;
  // Room for a prism whose faces' boxes cover the screen twice over in blocks of 4, made once,
  // so that a frame that meets a larger prism than any before allocates nothing.
  const auto blocks = 2 * (static_cast<std::size_t>(std::max(0, width)) / 4 + 2) *
                      (static_cast<std::size_t>(std::max(0, height)) / 4 + 2);
  runs_.reserve(64);
  faces_.reserve(16);
  points_.reserve(128);
  blocks_.reserve(blocks / 64 + 4 * (static_cast<std::size_t>(std::max(0, width)) / 4 + 2) + 2 * BLOCK_ROW_WORDS);
}

DrawFace& DrawList::add_face(std::size_t point_count, const Rect& box, int pixel_size, int column_lo, int row_lo,
                             int columns, int rows) {
  DrawFace face;
  face.points_at = points_.size();
  face.point_count = point_count;
  face.box = box;
  face.pixel_size = pixel_size;
  face.column_lo = column_lo;
  face.row_lo = row_lo;
  face.columns = columns;
  face.rows = rows;
  const std::size_t cells = static_cast<std::size_t>(std::max(0, columns)) * static_cast<std::size_t>(std::max(0, rows));
  face.columns_at = block_words_used_;
  face.seams_at = 64 * (block_words_used_ + static_cast<std::size_t>(std::max(0, columns)));
  block_words_used_ += static_cast<std::size_t>(std::max(0, columns)) + (cells + 63) / 64;
  block_count_ += cells;
  // Words past the used ones are zeros: the padding of the last row, then (by resize) new ones.
  blocks_.resize((block_words_used_ + BLOCK_ROW_WORDS - 1) / BLOCK_ROW_WORDS * BLOCK_ROW_WORDS);
  points_.resize(points_.size() + point_count);
  extend_run(DrawKind::faces, faces_.size());
  faces_.push_back(face);
  return faces_.back();
}

namespace {

std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

bool finite(const PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void DrawList::add_line(const DrawLine& line) {
  if (line.width < 1 || !finite(line.start) || !finite(line.end)) return;
  DrawQuad& q = add_quad();
  q.place[0] = static_cast<float>(line.start.x);
  q.place[1] = static_cast<float>(line.start.y);
  q.place[2] = static_cast<float>(line.end.x);
  q.place[3] = static_cast<float>(line.end.y);
  q.color[0] = channel(line.color.r);
  q.color[1] = channel(line.color.g);
  q.color[2] = channel(line.color.b);
  q.color[3] = QUAD_LINE;
  q.sizes[0] = static_cast<std::uint16_t>(std::min(line.width, 0xFFFF));
  q.sizes[1] = q.sizes[2] = q.sizes[3] = 0;
  q.alphas[0] = q.alphas[1] = q.alphas[2] = q.alphas[3] = 0;
}

void DrawList::add_glow(const DrawGlow& glow) {
  if (glow.side < 1 || glow.circle_count < 1) return;
  DrawQuad q;
  bool any = false;
  const int count = std::min(glow.circle_count, 4);
  for (int k = 0; k < 4; ++k) {
    const DrawGlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
    // Larger than the surface a circle only fills it; the cap keeps radius * 256 exact.
    const int radius = k < count ? std::clamp(c.radius, 0, 1 << 14) : 0;
    q.sizes[k] = static_cast<std::uint16_t>(radius);
    q.alphas[k] = radius < 1 ? 0 : channel(c.alpha);
    any = any || (radius >= 1 && c.alpha > 0);
  }
  if (!any) return;
  q.place[0] = static_cast<float>(glow.origin.x);
  q.place[1] = static_cast<float>(glow.origin.y);
  q.place[2] = static_cast<float>(glow.side);
  q.place[3] = static_cast<float>(glow.center);
  q.color[0] = channel(glow.color.r);
  q.color[1] = channel(glow.color.g);
  q.color[2] = channel(glow.color.b);
  q.color[3] = QUAD_GLOW;
  add_quad() = q;
}

static_assert(std::endian::native == std::endian::little, "the seam words go up to the GPU as bytes");

void DrawList::set_seams(const DrawFace& face, std::size_t first, const std::uint8_t* flags, std::size_t n) {
  std::size_t bit = face.seams_at + first;
  std::uint64_t* words = blocks_.data();
  const auto put = [words](std::size_t at, std::uint64_t bits, int count) {
    // `bits` holds `count` (<= 8) flags; they may straddle two words.
    const std::size_t w = at >> 6;
    const int shift = static_cast<int>(at & 63);
    words[w] |= bits << shift;
    if (shift + count > 64) words[w + 1] |= bits >> (64 - shift);
  };
  std::size_t k = 0;
  // Eight flags (bytes 0 or 1) at once: the multiply gathers byte i's low bit into bit 56 + i,
  // and no two products meet, so nothing carries.
  for (; k + 8 <= n; k += 8, bit += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, flags + k, 8);
    put(bit, ((eight & 0x0101010101010101u) * 0x0102040810204080u) >> 56, 8);
  }
  for (; k < n; ++k, ++bit) put(bit, flags[k] & 1u, 1);
}

void DrawList::copy_seams(const DrawFace& face, std::size_t first, const std::uint64_t* words, std::size_t from,
                          std::size_t n) {
  std::uint64_t* to = blocks_.data();
  std::size_t at = face.seams_at + first;
  while (n > 0) {
    const std::size_t take = std::min<std::size_t>(n, 64);
    const std::size_t shift = from & 63;
    std::uint64_t bits = words[from >> 6] >> shift;
    if (shift != 0 && shift + take > 64) bits |= words[(from >> 6) + 1] << (64 - shift);
    if (take < 64) bits &= (std::uint64_t{1} << take) - 1;
    const std::size_t to_shift = at & 63;
    to[at >> 6] |= bits << to_shift;
    if (to_shift != 0 && to_shift + take > 64) to[(at >> 6) + 1] |= bits >> (64 - to_shift);
    from += take;
    at += take;
    n -= take;
  }
}

void DrawList::set_column(const DrawFace& face, int column, const BlockColumn& record) {
  blocks_[face.columns_at + static_cast<std::size_t>(column)] = std::bit_cast<std::uint64_t>(record);
}

BlockColumn DrawList::column(const DrawFace& face, int column) const {
  return std::bit_cast<BlockColumn>(blocks_[face.columns_at + static_cast<std::size_t>(column)]);
}

DrawBlock DrawList::block(const DrawFace& face, int column, int row) const {
  const BlockColumn c = this->column(face, column);
  int index = c.first_index;
  for (const std::uint16_t step : c.steps) index += step != BlockColumn::NO_STEP && row >= step;
  const std::size_t bit = face.seams_at + static_cast<std::size_t>(column) * static_cast<std::size_t>(face.rows) +
                          static_cast<std::size_t>(row);
  return DrawBlock{index % 5, ((blocks_[bit >> 6] >> (bit & 63)) & 1u) != 0};
}

}  // namespace kaleidra
