#pragma once

#include "graphics/text/TextRenderRequest.h"

#include <cstdint>
#include <string>

namespace zyr_ios
{
// Slot 0 of the platform table: draws a text with the system's rasteriser
// into premultiplied RGBA (bytes R, G, B, A, rows top to bottom). A text
// taller than its height limit is shrunk a pixel size at a time. A buffer too
// small (or none) is replaced by one from zyr_malloc that the caller then
// owns; nothing stays allocated on a false answer.
bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result);

// The fallback for a text the system refuses as a string: UTF-8 is widened
// leniently first, then every character that is no valid code point becomes a
// blank.
std::u32string makeDisplayableString(const void* text, bool wide);

// A bitmap side for `extent` pixels: rounded up, or to the next power of two.
uint32_t bitmapSide(float extent, bool powerOfTwo);

// Registers the application's bundled fonts (the data folder's "fonts") with
// the rasteriser, as the bundle's font list does, and installs slot 0.
void installTextRenderer(const std::string& dataFolder);
}  // namespace zyr_ios
