#include "gfx/gl/gl_renderer.h"

namespace kaleidra {

struct GlRenderer::State {};

GlRenderer::GlRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(GlProcLoader) { return nullptr; }

bool GlRenderer::draw(const DrawList&, int, int) { return false; }

}  // namespace kaleidra
