// The mesh, the projection and the face textures.
#include "prism/heptagonal_prism.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "prism/face_colors.h"

namespace kaleidra {

namespace {

constexpr int SIDES = 7;

}  // namespace

const std::array<std::array<Rgb, 5>, 5> PALETTES{{
    {{{34, 139, 34}, {152, 251, 152}, {135, 206, 235}, {176, 224, 230}, {240, 255, 255}}},
    {{{255, 215, 0}, {255, 255, 0}, {255, 165, 0}, {255, 222, 173}, {255, 250, 205}}},
    {{{147, 112, 219}, {138, 43, 226}, {199, 21, 133}, {255, 105, 180}, {255, 182, 193}}},
    {{{192, 192, 192}, {169, 169, 169}, {245, 245, 245}, {220, 220, 220}, {255, 255, 240}}},
    {{{0, 139, 139}, {72, 209, 204}, {64, 224, 208}, {0, 206, 209}, {175, 238, 238}}},
}};

int pixel_size_for_face(int face_index) { return 4 + face_colors::floor_mod(face_index, 3); }

double round_half_to_even(double value) {
  // From 2^52 up every double is whole (infinities and NaN stay as they are too). Below, trunc
  // is inlined where std::round is a library call, and the part it cuts off is exact.
  if (!(std::fabs(value) < 0x1p52)) return value;
  const double whole = std::trunc(value);
  const double part = std::fabs(value - whole);
  if (part < 0.5 || (part == 0.5 && std::trunc(whole * 0.5) == whole * 0.5)) return whole;
  return whole + std::copysign(1.0, value);
}

HeptagonalPrism::HeptagonalPrism() {
  generate_prism();
  // The frame's buffers and the painter's scratch at the size of the largest faces a screen of
  // this size can show, so that frames allocate nothing even the first time a face grows to
  // its largest: the seam bits of two screens' worth of blocks for all faces of a frame
  // together, the columns of a screen-wide box for each face. (Faces that grow past that still
  // get their memory, once.)
  const std::size_t w = static_cast<std::size_t>(std::max(0, WIDTH)) + 16;
  const std::size_t h = static_cast<std::size_t>(std::max(0, HEIGHT)) + 16;
  const std::size_t columns = w / 4 + 1;
  frame_.faces.reserve(faces.size());
  frame_.block_bits.reserve(2 * columns * (h / 4 + 1));
  frame_.seam_words.reserve(2 * columns * (h / 4 + 1) / 64 + faces.size());
  frame_.x_ratios.reserve(faces.size() * columns);
  frame_.red_waves.reserve(faces.size() * columns);
  paint_scratch_.reserve(WIDTH, HEIGHT);
  describe_y_ratios_.reserve(h / 4 + 2);
}

void HeptagonalPrism::generate_prism() {
  const double radius = std::min(WIDTH, HEIGHT) * 0.15;
  const double height = radius * 1.5;
  for (const double z : {-height / 2.0, height / 2.0}) {
    for (int i = 0; i < SIDES; ++i) {
      const double angle = (2.0 * std::numbers::pi * i) / SIDES;
      vertices.push_back(Vec3{radius * std::cos(angle), radius * std::sin(angle), z});
    }
  }
  for (int i = 0; i < SIDES; ++i) {
    const int next = (i + 1) % SIDES;
    edges.push_back({i, next});
    edges.push_back({SIDES + i, SIDES + next});
    edges.push_back({i, SIDES + i});
  }
  for (int i = 0; i < SIDES; ++i) {
    const int next = (i + 1) % SIDES;
    faces.push_back({i, next, next + SIDES, i + SIDES});
  }
  std::vector<int> bottom, top;
  for (int i = 0; i < SIDES; ++i) {
    bottom.push_back(i);
    top.push_back(SIDES + i);
  }
  faces.push_back(std::move(bottom));
  faces.push_back(std::move(top));
}

HeptagonalPrism::CameraTurn::CameraTurn(const Vec3& camera_angle)
    : sin_a(std::sin(camera_angle[0])),
      cos_a(std::cos(camera_angle[0])),
      sin_b(std::sin(camera_angle[1])),
      cos_b(std::cos(camera_angle[1])),
      sin_c(std::sin(camera_angle[2])),
      cos_c(std::cos(camera_angle[2])) {}

std::optional<Projection> HeptagonalPrism::project(const Vec3& point, const Vec3& camera_pos,
                                                   const Vec3& camera_angle) const {
  return project(point, camera_pos, CameraTurn(camera_angle));
}

std::optional<Projection> HeptagonalPrism::project(const Vec3& point, const Vec3& camera_pos,
                                                   const CameraTurn& turn) const {
  const auto [x, y, z] = point;
  // Y first, then X, then Z; each rotation works from the coordinates before it.
  const double x1 = x * turn.cos_b - z * turn.sin_b;
  const double z1 = x * turn.sin_b + z * turn.cos_b;
  const double y1 = y * turn.cos_a - z1 * turn.sin_a;
  const double z2 = y * turn.sin_a + z1 * turn.cos_a;
  const double x2 = x1 * turn.cos_c - y1 * turn.sin_c;
  const double y2 = x1 * turn.sin_c + y1 * turn.cos_c;
  const double px = x2 + camera_pos[0];
  const double py = y2 + camera_pos[1];
  const double pz = z2 + camera_pos[2];
  if (!(pz > NEAR_DEPTH)) return std::nullopt;
  const double f = 800.0 * SCALE / (pz + 400.0 * SCALE);
  // The centre sits on whole pixels, the lower one for an odd size.
  return Projection{px * f + (WIDTH / 2), -py * f + (HEIGHT / 2), pz};
}

Rgb HeptagonalPrism::get_artistic_color(double time_value, int face_index, double x_ratio, double y_ratio) const {
  using namespace face_colors;
  const auto& palette = PALETTES[static_cast<std::size_t>(palette_index(time_value, face_index))];
  const Rgb& base = palette[static_cast<std::size_t>(colour_index(x_ratio, y_ratio, pulse(time_value, face_index)))];
  return shade(base, red_wave(x_ratio, time_value), green_wave(y_ratio, time_value),
               blue_wave(x_ratio, y_ratio, time_value));
}

Surface HeptagonalPrism::create_pixel_texture(int width, int height, double time_value, int face_index) const {
  Surface texture(width, height, true);
  const int pixel_size = pixel_size_for_face(face_index);
  for (int x = 0; x < width; x += pixel_size) {
    for (int y = 0; y < height; y += pixel_size) {
      const double x_ratio = static_cast<double>(x) / width;
      const double y_ratio = static_cast<double>(y) / height;
      const Rgb color = get_artistic_color(time_value, face_index, x_ratio, y_ratio);
      const int block_size = pixel_size - rng().randint(0, 1);
      fill_rect(texture, Rgba(color), x, y, block_size, block_size);
    }
  }
  return texture;
}

}  // namespace kaleidra
