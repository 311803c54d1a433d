// Text markup: the UTF-8 decoder and the tag parser on any text; and the
// escaped form of any text must hold no tag at all.
#include "FuzzSupport.h"

#include "graphics/text/details/TextAttr.h"
#include "tools/encoding/Utf8.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<uint64_t> decoded(const std::string& text)
{
    std::wstring wide;
    utf8::decode(text.data(), uint32_t(text.size()), wide);
    return std::vector<uint64_t>(wide.begin(), wide.end());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<uint64_t> chars = decoded(text);
    std::vector<TextAttr> attrs;
    TextAttr::parse(chars, attrs);

    // Escaping works on zero-terminated text.
    const std::string escaped = zyr_freetype::escapeMarkup(std::string(text.c_str()).c_str());
    std::vector<uint64_t> escapedChars = decoded(escaped);
    const size_t before = escapedChars.size();
    std::vector<TextAttr> escapedAttrs;
    TextAttr::parse(escapedChars, escapedAttrs);
    if (!escapedAttrs.empty() || escapedChars.size() != before)
        abort();
    return 0;
}
