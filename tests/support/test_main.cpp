// The unit tests' main: GoogleTest's, after the kernel start-up every program makes, so that a
// test runs the kernels the program would unless it passes a narrower cap itself.
#include <gtest/gtest.h>

#include "app/kernels.h"

int main(int argc, char** argv) {
  kaleidra::init_kernels();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
