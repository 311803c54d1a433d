#pragma once
// The rasteriser behind the render encoder: load actions and one draw call
// over the encoder's state, already validated.
#include "metal/CommandBuffer.h"

namespace mtl::detail {

void clearColorTarget(Texture& texture, const ClearColor& color);
void clearStencilTarget(Texture& texture, uint32_t value);

// Draws count vertices starting at first; with indices, vertex ids are
// indices[first + i].
void executeDraw(const RenderCommandEncoder::State& state, PrimitiveType type, const uint32_t* indices,
                 uint32_t first, uint32_t count);

}  // namespace mtl::detail
