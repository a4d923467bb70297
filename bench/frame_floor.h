// The whole scene's frame against the floor: one full-frame fill of the same surface, measured
// in the same run. Prints, per size, "frame_to_floor WxH RATIO" and "allocs_per_frame WxH N".
#pragma once

namespace kaleidra::bench {

// Renders the scene off-screen at 1920 x 1080 and 3840 x 2160 over a time sequence that
// crosses all five figures and all three camera presets with full trails. Returns 0, or 1
// when a frame allocated.
int run_frame_floor();

}  // namespace kaleidra::bench
