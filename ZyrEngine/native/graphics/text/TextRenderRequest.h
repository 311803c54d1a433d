#pragma once

#include <cstdint>

// One text rendering's request and result, shared by the engine's text
// renderer (zyr_freetype::renderText) and the platform's own (slot 0 of the
// platform table), so that a caller can send one request to either.
struct TextRenderRequest
{
    const void* text = nullptr;  // zero-terminated UTF-8, or 32-bit code points when isUtf32
    uint8_t isUtf32 = 0;
    int32_t maxWidth = 0;            // pixels; 0 means 2048
    const char* fontName = nullptr;  // name the base font was loaded under
    int32_t fontSize = 0;            // pixels
    uint32_t colour = 0xFFFFFFFF;    // 0xAARRGGBB; alpha unused by the engine's renderer
    int32_t underline = 0;           // bar thickness; only the platform renderer draws it
    int32_t maxHeight = 0;           // pixels; 0 or less means 2048
    int32_t maxLines = 0;            // 0 or less means 1024
    int32_t alignment = 1;           // 0 centre, 1 left (right in a right-to-left paragraph), 2 right
    uint8_t reserved = 0;
    uint8_t ellipsis = 0;     // cut an overflowing text and end it with "..."
    int32_t lineSpacing = 0;  // percent of the line font's height, before every line but the first
    uint8_t powerOfTwo = 0;   // round the buffer's sides up to powers of two
};

struct TextRenderResult
{
    uint32_t textWidth = 0;
    uint32_t textHeight = 0;
    uint32_t bufferWidth = 0;
    uint32_t bufferHeight = 0;
    uint8_t format = 0;       // texture format 0: 32-bit pixels
    void* pixels = nullptr;   // bufferWidth * bufferHeight pixels, row after row
    uint32_t bufferSize = 0;  // bytes of `pixels`
};
