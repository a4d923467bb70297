// Points and the camera pose: the plain value types that particles, prism and run pass around.
#pragma once

#include <array>
#include <ostream>

namespace kaleidra {

// Screen point in pixels, origin top left, y growing downwards.
struct PointF {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct PointI {
  int x = 0;
  int y = 0;
  friend bool operator==(const PointI&, const PointI&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Integer rectangle: left, top, width, height.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

using Vec3 = std::array<double, 3>;

// camera_angle holds the angles about X, Y and Z, in that order.
struct CameraPose {
  Vec3 camera_pos{0.0, 0.0, 0.0};
  Vec3 camera_angle{0.0, 0.0, 0.0};
  friend bool operator==(const CameraPose&, const CameraPose&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const PointF& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const PointI& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Size& s) {
  return os << s.width << "x" << s.height;
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.w << "x" << r.h << ")";
}

}  // namespace kaleidra
