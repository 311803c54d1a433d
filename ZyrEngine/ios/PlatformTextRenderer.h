#pragma once

#include "graphics/text/TextRenderRequest.h"

#include <cstdint>
#include <string>

namespace zyr_ios
{
// Slot 0 of the platform table: draws a text with the system's rasteriser
// into premultiplied RGBA (bytes R, G, B, A). A buffer too small (or none) is
// replaced by one from zyr_malloc that the caller then owns.
bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result);
// Registers the application's bundled fonts (the data folder's "fonts") with
// the rasteriser, as the bundle's font list does, and installs slot 0.
void installTextRenderer(const std::string& dataFolder);
}  // namespace zyr_ios
