// A full-screen run on fakes: a small primary screen, a clock that only moves when the frame
// limiter sleeps (1/60 s a frame) or when a test sets it, and an environment of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "core/random.h"
#include "core/view.h"
#include "tests/support/fake_run.h"

namespace kaleidra {

class RunTest : public testing::FakeRunTest {
 protected:
  RunTest() : FakeRunTest(2024) {}

  void run() {
    run_fullscreen(display, clock, environment, [this] { display.log.push_back("dpi"); });
  }

  // Frames of the loop that reached the primary's present (the two start-up presents aside).
  int frames_presented() { return display.screens.empty() ? 0 : display.screen(0).presents - 2; }
};

}  // namespace kaleidra
