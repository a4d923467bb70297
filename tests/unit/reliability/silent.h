// Runs code with stdout and stderr captured: a screensaver has nobody to talk to, so every
// fallback test checks that nothing at all was printed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kaleidra::testing {

struct Output {
  std::string out, err;
};

inline Output silent(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  body();
  Output o;
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

}  // namespace kaleidra::testing
