// The three camera presets through which the prism is seen: they take turns every 15 seconds of
// clock time, and the preset in use turns a little further every frame.
#pragma once

#include <vector>

#include "core/geometry.h"
#include "gfx/clock.h"
#include "gfx/display.h"

namespace kaleidra {

// The three presets, in order, as every run starts them.
std::vector<CameraPose> generate_distinct_cameras();

class CameraRig {
 public:
  // Makes the presets and starts the first stint now.
  explicit CameraRig(Clock& clock);

  // Once a frame, before anything is drawn: moves on to the next preset when more than
  // 15 seconds have passed since the last switch. At most one switch per call, however long
  // the frame before it stalled.
  void cycle_step();

  // Once a frame, before the prism is drawn: turns the current preset by one frame's worth,
  // stores the turn in it, and gives the turned pose.
  CameraPose turn();

  static constexpr double CYCLE_SECONDS = 15.0;

  std::vector<CameraPose> cameras;
  int current_camera = 0;
  double last_camera_change = 0.0;
  // Radians per frame, applied with the factors 0.7, 1.2 and 0.4 about X, Y and Z.
  double rotation_speed = 0.02;

 private:
  Clock* clock_;
};

}  // namespace kaleidra
