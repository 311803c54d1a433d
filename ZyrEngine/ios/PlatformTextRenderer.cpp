#include "ios/PlatformTextRenderer.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "tools/Tools.h"

#include "coretext/TextRasterizer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zyr_ios
{
namespace
{
// Widest bitmap a text may take when the caller sets no width.
constexpr int32_t kDefaultMaxWidth = 2048;
// Height limit of a wrapped text's measuring box.
constexpr float kWrapBoxHeight = 1024;

std::u32string stringOf(const TextRenderRequest& request)
{
    std::optional<std::u32string> text = request.isUtf32
                                             ? coretext::stringFromUtf32(static_cast<const uint32_t*>(request.text))
                                             : coretext::stringFromUtf8(static_cast<const char*>(request.text));
    return text ? *text : makeDisplayableString(request.text, request.isUtf32 != 0);
}

coretext::Alignment alignmentOf(int32_t alignment)
{
    return alignment == 0   ? coretext::Alignment::centre
           : alignment == 2 ? coretext::Alignment::right
                            : coretext::Alignment::left;
}
}  // namespace

std::u32string makeDisplayableString(const void* text, bool wide)
{
    std::u32string out;
    auto add = [&out](uint32_t c) {
        const bool valid = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        out.push_back(valid ? char32_t(c) : U' ');
    };
    if (wide)
    {
        for (const uint32_t* p = static_cast<const uint32_t*>(text); *p; ++p)
            add(*p);
        return out;
    }
    std::wstring widened;
    tools::utf8ToWide(static_cast<const char*>(text), &widened);
    for (wchar_t c : widened)
        add(uint32_t(c));
    return out;
}

uint32_t bitmapSide(float extent, bool powerOfTwo)
{
    if (!(extent > 0))
        return 0;
    if (powerOfTwo)
        return std::max<uint32_t>(1, uint32_t(std::exp2(std::ceil(std::log2(extent)))));
    return uint32_t(std::ceil(extent));
}

bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result)
{
    if (!request || !result || !request->text)
        return false;
    const std::u32string text = stringOf(*request);

    const char* fontName = request->fontName ? request->fontName : "";
    coretext::FontRef font = coretext::createFont(fontName, float(request->fontSize));
    if (!font)
    {
        ZYR_LOG_ERROR("Couldn't create font for rendering text (%s, %d)\n", fontName, request->fontSize);
        return false;
    }

    const float maxWidth = float(request->maxWidth == 0 ? kDefaultMaxWidth : request->maxWidth);
    const bool truncate = request->ellipsis != 0;
    const coretext::LineBreak lineBreak = truncate ? coretext::LineBreak::truncateTail : coretext::LineBreak::wordWrap;
    coretext::Size size;
    if (truncate)
    {
        size = coretext::suggestFrameSize(text, *font, {maxWidth, float(request->maxHeight)}, lineBreak);
    }
    else
    {
        size = coretext::suggestFrameSize(text, *font, {maxWidth, kWrapBoxHeight}, lineBreak);
        // Shrink a too tall text a pixel size at a time; size 1 is the smallest
        // tried, and a text still too tall there is drawn at it, whole.
        int32_t fontSize = request->fontSize;
        while (request->maxHeight >= 1 && size.height > float(request->maxHeight) && fontSize >= 2)
        {
            coretext::FontRef smaller = coretext::createFont(fontName, float(--fontSize));
            if (!smaller)
                break;
            font = smaller;
            size = coretext::suggestFrameSize(text, *font, {maxWidth, kWrapBoxHeight}, lineBreak);
        }
    }
    if (size.width <= 0 || size.height <= 0)
        return false;
    size.height += 0.01f;

    const bool powerOfTwo = request->powerOfTwo != 0;
    const uint32_t width = bitmapSide(size.width, powerOfTwo);
    const uint32_t height = bitmapSide(size.height, powerOfTwo);
    const uint64_t needed = uint64_t(width) * height * 4;
    if (needed > bufferSize)
    {
        buffer = needed <= UINT32_MAX ? zyr_malloc(size_t(needed)) : nullptr;
        if (!buffer)
        {
            ZYR_LOG_ERROR("Couldn't allocate memory at size %d for render text\n", int32_t(needed));
            return false;
        }
        bufferSize = uint32_t(needed);
    }
    else if (!buffer)
    {
        return false;
    }

    const coretext::Bitmap bitmap{static_cast<uint8_t*>(buffer), width, height};
    const uint32_t rgb = request->colour & 0xFFFFFF;
    coretext::clear(bitmap);
    coretext::drawText(text, *font, size, lineBreak, alignmentOf(request->alignment), rgb, bitmap);
    if (request->underline >= 1)
    {
        const float top = size.height + coretext::fontDescender(*font) - 1;
        coretext::fillRect(bitmap, 0, int32_t(std::lround(top)), int32_t(std::lround(size.width)), request->underline,
                           rgb);
    }

    result->textWidth = uint32_t(size.width);
    result->textHeight = uint32_t(size.height);
    result->bufferWidth = width;
    result->bufferHeight = height;
    result->format = 0;
    result->pixels = buffer;
    result->bufferSize = bufferSize;
    return true;
}

void installTextRenderer(const std::string& dataFolder)
{
    coretext::unregisterFonts();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder + "/fonts", error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            coretext::registerFont(entry.path().string());
    platform::setRenderText(renderText);
}
}  // namespace zyr_ios
