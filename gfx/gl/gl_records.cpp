#include "gfx/gl/gl_records.h"

#include <algorithm>
#include <cmath>

#include "gfx/gl/gl_shaders.h"

namespace kaleidra::gl {

namespace {

bool finite(const PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

const void* at(std::size_t base, std::size_t offset) { return reinterpret_cast<const void*>(base + offset); }

}  // namespace

FrameRecords::FrameRecords() {
  quads_.reserve(1 << 14);
  faces_.reserve(256);
  runs_.reserve(256);
}

// Inline, like the two below: called for each of a frame's thousands of items.
inline void FrameRecords::add_line(const DrawLine& line) {
  if (line.width < 1 || !finite(line.start) || !finite(line.end)) return;
  QuadRecord& r = quads_.emplace_back();
  r.place[0] = static_cast<float>(line.start.x);
  r.place[1] = static_cast<float>(line.start.y);
  r.place[2] = static_cast<float>(line.end.x);
  r.place[3] = static_cast<float>(line.end.y);
  r.color[0] = channel(line.color.r);
  r.color[1] = channel(line.color.g);
  r.color[2] = channel(line.color.b);
  r.color[3] = KIND_LINE;
  r.sizes[0] = static_cast<std::uint16_t>(std::min(line.width, 0xFFFF));
  r.sizes[1] = r.sizes[2] = r.sizes[3] = 0;
  r.alphas[0] = r.alphas[1] = r.alphas[2] = r.alphas[3] = 0;
  extend_run(false, quads_.size() - 1);
}

inline void FrameRecords::add_glow(const DrawGlow& glow) {
  if (glow.side < 1 || glow.circle_count < 1) return;
  QuadRecord r;
  bool any = false;
  const int count = std::min(glow.circle_count, 4);
  for (int k = 0; k < 4; ++k) {
    const DrawGlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
    // Larger than the surface a circle only fills it; the cap keeps radius * 256 exact.
    const int radius = k < count ? std::clamp(c.radius, 0, 1 << 14) : 0;
    r.sizes[k] = static_cast<std::uint16_t>(radius);
    r.alphas[k] = radius < 1 ? 0 : channel(c.alpha);
    any = any || (radius >= 1 && c.alpha > 0);
  }
  if (!any) return;
  r.place[0] = static_cast<float>(glow.origin.x);
  r.place[1] = static_cast<float>(glow.origin.y);
  r.place[2] = static_cast<float>(glow.side);
  r.place[3] = static_cast<float>(glow.center);
  r.color[0] = channel(glow.color.r);
  r.color[1] = channel(glow.color.g);
  r.color[2] = channel(glow.color.b);
  r.color[3] = KIND_GLOW;
  quads_.push_back(r);
  extend_run(false, quads_.size() - 1);
}

inline void FrameRecords::add_face(const DrawList& list, std::size_t index) {
  const DrawFace& face = list.faces()[index];
  const auto points = list.face_points(face);
  if (points.size() < 3) return;
  FaceRecord shape{};
  shape.box[0] = static_cast<float>(face.box.x);
  shape.box[1] = static_cast<float>(face.box.y);
  shape.box[2] = static_cast<float>(face.box.w);
  shape.box[3] = static_cast<float>(face.box.h);
  shape.grid[0] = static_cast<float>(static_cast<long long>(face.blocks_at) -
                                     static_cast<long long>(face.column_lo) * face.rows - face.row_lo);
  shape.grid[1] = static_cast<float>(face.rows);
  shape.grid[2] = static_cast<float>(face.pixel_size);
  shape.grid[3] = static_cast<float>(index);
  // A fan (the projection of a planar convex face is convex), two triangles to a quad:
  // corners 0, k, k + 1, k + 2 make triangles (0, k, k + 1) and (0, k + 1, k + 2), which
  // as a strip are k, 0, k + 1, k + 2. An odd triangle at the end repeats its last corner,
  // which leaves the second one empty.
  const auto corner = [&](FaceRecord& r, int slot, std::size_t k) {
    const PointI p = points[std::min(k, points.size() - 1)];
    r.corners[2 * slot] = static_cast<float>(p.x);
    r.corners[2 * slot + 1] = static_cast<float>(p.y);
  };
  for (std::size_t k = 1; k + 1 < points.size(); k += 2) {
    FaceRecord& r = faces_.emplace_back(shape);
    corner(r, 0, k);
    corner(r, 1, 0);
    corner(r, 2, k + 1);
    corner(r, 3, k + 2);
    extend_run(true, faces_.size() - 1);
  }
}

void FrameRecords::build(const DrawList& list) {
  quads_.clear();
  faces_.clear();
  runs_.clear();
  for (const DrawItem& item : list.items()) {
    switch (item.kind) {
      case DrawKind::line: add_line(list.lines()[item.index]); break;
      case DrawKind::glow: add_glow(list.glows()[item.index]); break;
      case DrawKind::face: add_face(list, item.index); break;
    }
  }
}

void point_at_quads(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(QuadRecord);
  f.VertexAttribPointer(ATTRIBUTE_COLOR, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, color)));
  f.VertexAttribPointer(ATTRIBUTE_PLACE, 4, FLOAT, 0, stride, at(base, offsetof(QuadRecord, place)));
  f.VertexAttribPointer(ATTRIBUTE_SIZES, 4, UNSIGNED_SHORT, 0, stride, at(base, offsetof(QuadRecord, sizes)));
  f.VertexAttribPointer(ATTRIBUTE_ALPHAS, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, alphas)));
}

void point_at_faces(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(FaceRecord);
  f.VertexAttribPointer(ATTRIBUTE_CORNERS_01, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, corners)));
  f.VertexAttribPointer(ATTRIBUTE_CORNERS_23, 4, FLOAT, 0, stride,
                        at(base, offsetof(FaceRecord, corners) + 4 * sizeof(float)));
  f.VertexAttribPointer(ATTRIBUTE_BOX, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, box)));
  f.VertexAttribPointer(ATTRIBUTE_GRID, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, grid)));
}

}  // namespace kaleidra::gl
