// The whole scene's frame against the floor: one full-frame fill of the same surface, measured
// in the same run. Prints, per size, "frame_to_floor WxH RATIO" and "allocs_per_frame WxH N".
#pragma once

namespace kaleidra::bench {

// Renders the scene off-screen at 1920 x 1080 and 3840 x 2160 over a time sequence that
// crosses all five figures and all three camera presets with full trails. Returns 0, or 1
// when a frame allocated.
int run_frame_floor();

// The heap allocations made while counting is on, by this suite's own operator new; starting
// sets the count to 0. For benchmarks of other frames than the software one.
void start_counting_allocations();
long stop_counting_allocations();

}  // namespace kaleidra::bench
