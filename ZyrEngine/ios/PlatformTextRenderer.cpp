#include "ios/PlatformTextRenderer.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "tools/encoding/Utf8.h"

#include "coretext/TextRasterizer.h"

#include <cstring>
#include <filesystem>

namespace zyr_ios
{
namespace
{
std::u32string textOf(const TextRenderRequest& request)
{
    std::u32string text;
    if (request.isUtf32)
    {
        for (const uint32_t* p = static_cast<const uint32_t*>(request.text); *p; ++p)
            text.push_back(char32_t(*p));
        return text;
    }
    const char* bytes = static_cast<const char*>(request.text);
    std::wstring decoded;
    utf8::decode(bytes, uint32_t(std::strlen(bytes)), decoded);
    // Characters that are no valid code point show as blanks.
    for (wchar_t c : decoded)
    {
        const uint32_t code = uint32_t(c);
        const bool valid = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        text.push_back(valid ? char32_t(code) : U' ');
    }
    return text;
}
}  // namespace

bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result)
{
    if (!request || !result || !request->text)
        return false;
    coretext::TextStyle style;
    style.fontName = request->fontName ? request->fontName : "";
    style.size = request->fontSize;
    style.rgb = request->colour & 0xFFFFFF;
    style.underline = request->underline;
    style.maxWidth = request->maxWidth == 0 ? 2048 : request->maxWidth;
    style.maxHeight = request->maxHeight;
    style.alignment = request->alignment;
    style.truncate = request->ellipsis != 0;
    style.powerOfTwo = request->powerOfTwo != 0;
    if (!coretext::hasFont(style.fontName))
    {
        ZYR_LOG_ERROR("Couldn't create font for rendering text (%s, %d)\n", style.fontName.c_str(), style.size);
        return false;
    }
    const std::u32string text = textOf(*request);
    coretext::TextImage image;
    int32_t size = 0;
    if (!coretext::measure(text, style, image, size))
        return false;
    const uint64_t needed = uint64_t(image.bitmapWidth) * image.bitmapHeight * 4;
    if (needed > bufferSize)
    {
        buffer = zyr_malloc(size_t(needed));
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
    std::memset(buffer, 0, size_t(needed));
    coretext::draw(text, style, size, image, static_cast<uint8_t*>(buffer));
    result->textWidth = image.width;
    result->textHeight = image.height;
    result->bufferWidth = image.bitmapWidth;
    result->bufferHeight = image.bitmapHeight;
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
