#include "gfx/gl/gl_records.h"

#include <algorithm>
#include <cmath>

#include "gfx/gl/gl_shaders.h"
#include "gfx/raster.h"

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
  if (points.size() <= FACE_RECORD_POINTS) {
    FaceRecord& r = faces_.emplace_back(shape);
    // Each coordinate moved by the limit, as unsigned: beyond the reach on either side is
    // above twice the limit.
    unsigned farthest = 0;
    std::size_t k = 0;
    for (; k < points.size(); ++k) {
      const PointI p = points[k];
      farthest = std::max({farthest, static_cast<unsigned>(p.x) + FACE_POINT_LIMIT,
                           static_cast<unsigned>(p.y) + FACE_POINT_LIMIT});
      r.points[2 * k] = static_cast<std::int16_t>(p.x);
      r.points[2 * k + 1] = static_cast<std::int16_t>(p.y);
    }
    for (; k < FACE_RECORD_POINTS; ++k) {
      r.points[2 * k] = r.points[2 * k - 2];
      r.points[2 * k + 1] = r.points[2 * k - 1];
    }
    if (farthest <= 2u * FACE_POINT_LIMIT) return;
    faces_.pop_back();
  }
  add_face_spans(list, face, shape);
}

// The face's pixels as the software painter finds them: polygon_spans over the box, on the
// rows and columns the screen shows, each run of equal spans on successive rows one rectangle.
void FrameRecords::add_face_spans(const DrawList& list, const DrawFace& face, const FaceRecord& shape) {
  const auto points = list.face_points(face);
  const Rect& box = face.box;
  local_points_.resize(points.size());
  for (std::size_t k = 0; k < points.size(); ++k)
    local_points_[k] = PointI{points[k].x - box.x, points[k].y - box.y};
  const long long x_lo = std::max(0LL, -static_cast<long long>(box.x));
  const long long x_hi = std::min<long long>(box.w, static_cast<long long>(list.screen_width()) - box.x);
  const long long y_lo = std::max(0LL, -static_cast<long long>(box.y));
  const long long y_hi = std::min<long long>(box.h, static_cast<long long>(list.screen_height()) - box.y);
  if (x_lo >= x_hi || y_lo >= y_hi) return;
  const std::size_t first = faces_.size();
  polygon_spans(local_points_, box.w, box.h, static_cast<int>(y_lo), static_cast<int>(y_hi),
                [&](int y, int x0, int x1) {
                  const int left = static_cast<int>(std::max<long long>(x0, x_lo)) + box.x;
                  const int right = static_cast<int>(std::min<long long>(x1, x_hi)) + box.x;
                  const int row = y + box.y;
                  if (left >= right) return;
                  if (faces_.size() > first) {
                    FaceRecord& last = faces_.back();
                    if (last.points[0] == left && last.points[2] == right && last.points[5] == row) {
                      for (std::size_t k = 2; k < FACE_RECORD_POINTS; ++k)
                        last.points[2 * k + 1] = static_cast<std::int16_t>(row + 1);
                      return;
                    }
                  }
                  FaceRecord& r = faces_.emplace_back(shape);
                  const int corners[4][2] = {{left, row}, {right, row}, {right, row + 1}, {left, row + 1}};
                  for (std::size_t k = 0; k < FACE_RECORD_POINTS; ++k) {
                    const auto& c = corners[std::min<std::size_t>(k, 3)];
                    r.points[2 * k] = static_cast<std::int16_t>(c[0]);
                    r.points[2 * k + 1] = static_cast<std::int16_t>(c[1]);
                  }
                });
}

void point_at_quads(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(QuadRecord);
  f.VertexAttribPointer(ATTRIBUTE_COLOR, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, color)));
  f.VertexAttribPointer(ATTRIBUTE_PLACE, 4, FLOAT, 0, stride, at(base, offsetof(QuadRecord, place)));
  f.VertexAttribPointer(ATTRIBUTE_SIZES, 4, UNSIGNED_SHORT, 0, stride, at(base, offsetof(QuadRecord, sizes)));
  f.VertexAttribPointer(ATTRIBUTE_ALPHAS, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, alphas)));
  // Unread by the program, but kept within the run's records.
  for (GLuint k = ATTRIBUTE_ALPHAS + 1; k < ATTRIBUTE_COUNT; ++k)
    f.VertexAttribPointer(k, 4, UNSIGNED_BYTE, 0, stride, at(base, offsetof(QuadRecord, alphas)));
}

void point_at_faces(const Functions& f, std::size_t base) {
  constexpr GLsizei stride = sizeof(FaceRecord);
  for (GLuint k = 0; k < FACE_RECORD_POINTS / 2; ++k)
    f.VertexAttribPointer(ATTRIBUTE_POINTS_01 + k, 4, SHORT, 0, stride,
                          at(base, offsetof(FaceRecord, points) + 4 * k * sizeof(std::int16_t)));
  f.VertexAttribPointer(ATTRIBUTE_BOX, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, box)));
  f.VertexAttribPointer(ATTRIBUTE_GRID, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, grid)));
  f.VertexAttribPointer(ATTRIBUTE_BLOCKS, 4, FLOAT, 0, stride, at(base, offsetof(FaceRecord, blocks)));
}

}  // namespace kaleidra::gl
