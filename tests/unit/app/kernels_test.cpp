// The kernel start-up: each cap gives every layer the widest set within it that this processor
// has, read back from the tables the layers hold.
#include "app/kernels.h"

#include <gtest/gtest.h>

#include "core/cpu.h"

namespace kaleidra {
namespace {

using cpu::Isa;
using cpu::EightStores;

class KernelStartUp : public ::testing::Test {
 protected:
  void TearDown() override { init_kernels(); }
};

TEST_F(KernelStartUp, EachCapGivesEveryLayerTheWidestSetWithinIt) {
  for (const Isa cap : {Isa::Scalar, Isa::Sse2, Isa::Avx2, Isa::Avx512}) {
    SCOPED_TRACE(static_cast<int>(cap));
    const KernelChoice chosen = init_kernels(KernelCap{cap});
    const Isa expected = cpu::narrower(cap, cpu::best_isa());
    EXPECT_EQ(chosen.lines, expected);
    EXPECT_EQ(chosen.glows, expected);
    EXPECT_EQ(chosen.random, expected);
    EXPECT_EQ(kernels_in_use(), chosen);
    EXPECT_TRUE(kernels_chosen());
  }
}

// The AVX2 line kernels store part of a group of eight as the cap says, also beside the AVX-512
// ones, which take over only where their sixteen-column groups fit.
TEST_F(KernelStartUp, TheCapChoosesHowTheAvx2LineKernelsStore) {
  if (!cpu::has(Isa::Avx2)) GTEST_SKIP() << "no AVX2 on this processor";
  for (const Isa cap : {Isa::Avx2, Isa::Avx512}) {
    for (const EightStores stores : {EightStores::Masked, EightStores::Blended}) {
      SCOPED_TRACE(static_cast<int>(cap) * 10 + static_cast<int>(stores));
      EXPECT_EQ(init_kernels(KernelCap{cap, stores}).eight_stores, stores);
    }
  }
}

TEST_F(KernelStartUp, WithoutACapEveryLayerTakesTheWidestThisProcessorHas) {
  init_kernels(KernelCap{Isa::Scalar});
  const KernelChoice chosen = init_kernels();
  EXPECT_EQ(chosen.lines, cpu::best_isa());
  EXPECT_EQ(chosen.glows, cpu::best_isa());
  EXPECT_EQ(chosen.random, cpu::best_isa());
  if (cpu::has(Isa::Avx2)) {
    EXPECT_EQ(chosen.eight_stores, cpu::preferred_eight_stores());
  }
}

}  // namespace
}  // namespace kaleidra
