// Font files: any bytes loaded as a font of the data folder, then a few
// texts drawn with it at a few sizes, which reads the faces' metrics and
// copies their glyph bitmaps.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "graphics/text/TextRenderer.h"

#include <cstdlib>

namespace
{
void draw(const char* text, int32_t fontSize, int32_t maxWidth)
{
    TextRenderRequest request;
    request.text = text;
    request.fontName = "fuzz";
    request.fontSize = fontSize;
    request.maxWidth = maxWidth;
    request.maxHeight = 256;
    TextRenderResult result;
    if (zyr_freetype::renderText(&request, nullptr, 0, &result))
        zyr_free(result.pixels);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    zyr_fuzz::writeDataFile("fonts/fuzz.ttf", data, size);
    if (!zyr_freetype::init())
        abort();
    if (zyr_freetype::loadFont("fuzz", "fonts/fuzz.ttf"))
    {
        draw("Hello, world! 0123 AVAW fi", 12, 0);
        draw("Hello AWHole", 10, 0);
        draw("Wrapped words in a narrow box", 30, 40);
        draw("<clr:(255,0,0)>A</clr>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d B", 7, 0);
    }
    zyr_freetype::shutdown();
    return 0;
}
