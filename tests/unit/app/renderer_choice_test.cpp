/*
 * Checks the decisions that lead to drawing with GL or in software. A setting's text is parsed
 * into a request, and a renderer name is judged to be a CPU rasterizer or not. Those two ideas
 * then meet in two decisions: which window to open first, made from a probe's result, and which
 * renderer to use, made from the facts of a context that may not exist. The tests are tables of
 * plain values and open no window or context, so they give the same answers on machines without
 * GL.
 */
#include "app/renderer_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kaleidra {
namespace {

// These serve as the version needed. A context of exactly that version is enough, while 3.1 falls
// short of the first and 1.4 of the second.
constexpr GlVersion CORE_3_2{3, 2, true};
constexpr GlVersion COMPAT_2_1{2, 1, false};

TEST(RendererRequestTest, OnlyTheTwoExactWordsForceARenderer) {
  struct Case {
    std::optional<std::string> value;
    RendererRequest request;
  };
  // Case, surrounding spaces and longer words all make the value count as automatic. The last
  // string is built with an explicit length of 4; without it, construction would stop at the zero
  // byte and leave "gl", which does force GL.
  for (const Case& c : {Case{std::nullopt, RendererRequest::automatic}, Case{"gl", RendererRequest::gl},
                        Case{"software", RendererRequest::software}, Case{"", RendererRequest::automatic},
                        Case{"GL", RendererRequest::automatic}, Case{"Software", RendererRequest::automatic},
                        Case{" gl", RendererRequest::automatic}, Case{"gl ", RendererRequest::automatic},
                        Case{"opengl", RendererRequest::automatic}, Case{"soft", RendererRequest::automatic},
                        Case{"1", RendererRequest::automatic}, Case{std::string("gl\0x", 4), RendererRequest::automatic}}) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    EXPECT_EQ(parse_renderer_request(c.value), c.request);
  }
}

TEST(SoftwareRasterizerTest, CpuRasterizersAreNamedAndGpusAreNot) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // Matching ignores case, as LLVMPIPE shows, but must not settle for part of a name: a GPU's text
  // can mention LLVM, and that row has to stay false. An empty name is not taken for a rasterizer
  // either.
  for (const Case& c : {
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
           Case{"softpipe", true},
           Case{"Mesa DRI swrast", true},
           Case{"Software Rasterizer", true},
           Case{"Google SwiftShader", true},
           Case{"SwiftShader Device (Subzero)", true},
           Case{"GDI Generic", true},
           Case{"Microsoft Basic Render Driver", true},
           Case{"LLVMPIPE", true},
           Case{"NOOP", false},
           Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
           Case{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)", false},
           Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           Case{"Intel(R) Iris(R) Xe Graphics", false},
           Case{"", false},
       }) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(is_software_rasterizer(c.renderer), c.software);
  }
}

TEST(ChooseRendererTest, GlOnlyOnAContextOfTheVersionNeededAndOnHardwareUnlessForced) {
  using K = RendererKind;
  using R = RendererRequest;
  // Each entry holds the renderer name first and the version text second. The version text may
  // carry more after the number, as here.
  const GlContextFacts gpu{"NVIDIA GeForce RTX 3060/PCIe/SSE2", "4.6.0 NVIDIA 535.54.03"};
  const GlContextFacts noop{"NOOP", "4.5 (Core Profile) Mesa 22.3.6"};
  const GlContextFacts llvmpipe{"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6"};
  const GlContextFacts gdi{"GDI Generic", "1.1.0"};
  const GlContextFacts old_gpu{"Intel 945G", "1.4.0 - Build 7.14.10.4926"};
  // This text gives 3.2, which is above the 2.1 asked for in its row, yet the context is refused
  // because it is an ES one.
  const GlContextFacts es{"Mali-G78", "OpenGL ES 3.2 v1.r32p1"};
  const GlContextFacts garbled{"Some GPU", "unknown"};
  // A context of nullopt means none could be had; then even a forced gl ends in software.
  struct Case {
    const char* name;
    R request;
    std::optional<GlContextFacts> context;
    GlVersion needed;
    K kind;
  };
  // Forcing gl lifts only the rasterizer test, never the version test: llvmpipe at 4.5 passes when
  // forced, while GDI Generic at 1.1 is still refused. The minor number counts only between equal
  // majors, so 2.9 does not satisfy 3.2 although 9 is greater than 2.
  for (const Case& c : {
           Case{"automatic, a GPU", R::automatic, gpu, CORE_3_2, K::gl},
           Case{"automatic, the no-op driver stands for a GPU", R::automatic, noop, CORE_3_2, K::gl},
           Case{"automatic, llvmpipe", R::automatic, llvmpipe, CORE_3_2, K::software},
           Case{"automatic, no context", R::automatic, std::nullopt, CORE_3_2, K::software},
           Case{"automatic, too old", R::automatic, old_gpu, COMPAT_2_1, K::software},
           Case{"automatic, Windows' own GL 1.1", R::automatic, gdi, COMPAT_2_1, K::software},
           Case{"automatic, exactly the version needed", R::automatic,
                GlContextFacts{"GPU", "2.1.0"}, COMPAT_2_1, K::gl},
           Case{"automatic, a minor version short", R::automatic, GlContextFacts{"GPU", "3.1.0"}, CORE_3_2,
                K::software},
           Case{"automatic, an older major with a larger minor", R::automatic, GlContextFacts{"GPU", "2.9"},
                CORE_3_2, K::software},
           Case{"automatic, a version text that says nothing", R::automatic, garbled, COMPAT_2_1, K::software},
           Case{"automatic, an ES context", R::automatic, es, COMPAT_2_1, K::software},
           Case{"forced gl, llvmpipe", R::gl, llvmpipe, CORE_3_2, K::gl},
           Case{"forced gl, no context", R::gl, std::nullopt, CORE_3_2, K::software},
           Case{"forced gl, too old", R::gl, old_gpu, COMPAT_2_1, K::software},
           Case{"forced gl, GDI Generic is too old all the same", R::gl, gdi, COMPAT_2_1, K::software},
           Case{"forced software, a GPU", R::software, gpu, CORE_3_2, K::software},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_renderer(c.request, c.context, c.needed), c.kind);
  }
}

// The window the primary opens first. The automatic choice loads GL into the process only where
// the probe did not name a software rasterizer or say there is no GL at all.
TEST(FirstPrimaryWindowTest, GlIsLoadedOnlyWhereItMayBeChosen) {
  using R = RendererRequest;
  using W = PrimaryWindow;
  using O = GlProbe::Outcome;
  // The probe pairs an outcome with a renderer name, and the name is left empty in the rows where
  // the outcome is not named.
  struct Case {
    const char* name;
    R request;
    GlProbe probe;
    W window;
  };
  // An unknown outcome opens the GL window, because only a real context can then settle the
  // matter. A forced gl opens it even after no_gl, unlike choose_renderer, which answers software
  // when there is no context.
  for (const Case& c : {
           Case{"automatic, llvmpipe", R::automatic, {O::named, "llvmpipe (LLVM 15.0.6, 256 bits)"}, W::software},
           Case{"automatic, softpipe", R::automatic, {O::named, "softpipe"}, W::software},
           Case{"automatic, SwiftShader", R::automatic, {O::named, "SwiftShader Device (Subzero)"}, W::software},
           Case{"automatic, no GL", R::automatic, {O::no_gl, ""}, W::software},
           Case{"automatic, a GPU", R::automatic, {O::named, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"},
                W::gl},
           Case{"automatic, the no-op driver stands for a GPU", R::automatic, {O::named, "NOOP"}, W::gl},
           Case{"automatic, no answer: the context tells", R::automatic, {O::unknown, ""}, W::gl},
           Case{"forced gl, llvmpipe", R::gl, {O::named, "llvmpipe (LLVM 15.0.6, 256 bits)"}, W::gl},
           Case{"forced gl, no GL named", R::gl, {O::no_gl, ""}, W::gl},
           Case{"forced software, a GPU", R::software, {O::named, "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, W::software},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_primary_window(c.request, c.probe), c.window);
  }
}

}  // namespace
}  // namespace kaleidra
