#include "app/camera_rig.h"

namespace kaleidra {

std::vector<CameraPose> generate_distinct_cameras() {
  return {
      CameraPose{{0.0, 50.0, 700.0}, {0.2, 0.5, 0.0}},
      CameraPose{{0.0, -300.0, 600.0}, {0.8, 0.3, 0.1}},
      CameraPose{{200.0, 100.0, 650.0}, {0.4, 1.2, 0.3}},
  };
}

CameraRig::CameraRig(Clock& clock) : cameras(generate_distinct_cameras()), clock_(&clock) {
  last_camera_change = clock_->now();
}

void CameraRig::cycle_step() {
  if (clock_->now() - last_camera_change > CYCLE_SECONDS) {
    current_camera = (current_camera + 1) % static_cast<int>(cameras.size());
    // Read again rather than reuse the first reading: the next stint is measured from the switch.
    last_camera_change = clock_->now();
  }
}

CameraPose CameraRig::turn() {
  CameraPose& pose = cameras[static_cast<std::size_t>(current_camera)];
  // Never wrapped into one turn: the angles grow for as long as the run lasts, and a preset
  // that waits keeps what it gathered.
  pose.camera_angle[0] += rotation_speed * 0.7;
  pose.camera_angle[1] += rotation_speed * 1.2;
  pose.camera_angle[2] += rotation_speed * 0.4;
  return pose;
}

}  // namespace kaleidra
