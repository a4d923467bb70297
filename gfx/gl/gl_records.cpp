#include "gfx/gl/gl_records.h"

#include <algorithm>
#include <cmath>

#include "gfx/gl/gl_shaders.h"

namespace kaleidra::gl {

namespace {

const void* at(std::size_t base, std::size_t offset) { return reinterpret_cast<const void*>(base + offset); }

}  // namespace

FrameRecords::FrameRecords() {
  faces_.reserve(256);
  runs_.reserve(256);
}

void FrameRecords::build(const DrawList& list) {
  quads_ = list.quads();
  faces_.clear();
  runs_.clear();
  for (const DrawRun& run : list.runs()) {
    if (run.kind == DrawKind::quads) {
      runs_.push_back(Run{false, run.first, run.count});
      continue;
    }
    const std::size_t first = faces_.size();
    for (std::uint32_t k = 0; k < run.count; ++k) add_face(list, run.first + k);
    if (faces_.size() > first) runs_.push_back(Run{true, first, faces_.size() - first});
  }
}

void FrameRecords::add_face(const DrawList& list, std::size_t index) {
  const DrawFace& face = list.faces()[index];
  const auto points = list.face_points(face);
  if (points.size() < 3) return;
  FaceRecord shape{};
  shape.box[0] = static_cast<float>(face.box.x);
  shape.box[1] = static_cast<float>(face.box.y);
  shape.box[2] = static_cast<float>(face.box.w);
  shape.box[3] = static_cast<float>(face.box.h);
  shape.grid[0] = static_cast<float>(static_cast<long long>(face.seams_at) -
                                     static_cast<long long>(face.column_lo) * face.rows - face.row_lo);
  shape.grid[1] = static_cast<float>(face.rows);
  shape.grid[2] = static_cast<float>(face.pixel_size);
  shape.grid[3] = static_cast<float>(index);
  shape.blocks[0] = static_cast<float>(static_cast<long long>(face.columns_at) - face.column_lo);
  shape.blocks[1] = static_cast<float>(face.row_lo);
  // The waves' time phases reduced in double precision, so that single precision in the shader
  // keeps its digits for the block's place however long the run has gone.
  constexpr double TWO_PI = 6.283185307179586476925;
  shape.blocks[2] = static_cast<float>(std::fmod(list.face_time(), TWO_PI));
  shape.blocks[3] = static_cast<float>(std::fmod(list.face_time() * 1.5, TWO_PI));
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
  }
}

void point_at_quads(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(QuadRecord);
  f.VertexAttribPointer(ATTRIBUTE_COLOR, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, color)));
  f.VertexAttribPointer(ATTRIBUTE_PLACE, 4, FLOAT, 0, stride, at(base, offsetof(QuadRecord, place)));
  f.VertexAttribPointer(ATTRIBUTE_SIZES, 4, UNSIGNED_SHORT, 0, stride, at(base, offsetof(QuadRecord, sizes)));
  f.VertexAttribPointer(ATTRIBUTE_ALPHAS, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, alphas)));
  // Unread by the program, but kept within the run's records.
  f.VertexAttribPointer(ATTRIBUTE_BLOCKS, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, alphas)));
}

void point_at_faces(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(FaceRecord);
  f.VertexAttribPointer(ATTRIBUTE_CORNERS_01, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, corners)));
  f.VertexAttribPointer(ATTRIBUTE_CORNERS_23, 4, FLOAT, 0, stride,
                        at(base, offsetof(FaceRecord, corners) + 4 * sizeof(float)));
  f.VertexAttribPointer(ATTRIBUTE_BOX, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, box)));
  f.VertexAttribPointer(ATTRIBUTE_GRID, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, grid)));
  f.VertexAttribPointer(ATTRIBUTE_BLOCKS, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, blocks)));
}

}  // namespace kaleidra::gl
