#include "graphics/text/details/TextAttr.h"

#include "core/Assert.h"
#include "graphics/text/details/FontInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
using Chars = std::vector<uint64_t>;
constexpr int32_t kNotFound = -1;

bool startsWith(const Chars& chars, int32_t at, const char* tag)
{
    const int32_t length = int32_t(std::strlen(tag));
    if (at + length > int32_t(chars.size()))
        return false;
    for (int32_t k = 0; k < length; ++k)
        if (chars[size_t(at + k)] != uint64_t(uint8_t(tag[k])))
            return false;
    return true;
}

int32_t findChar(const Chars& chars, int32_t from, char c)
{
    for (int32_t k = std::max(from, 0); k < int32_t(chars.size()); ++k)
        if (chars[size_t(k)] == uint64_t(uint8_t(c)))
            return k;
    return kNotFound;
}

// The low bytes of [from, to) as a zero-terminated text.
std::string bytesOf(const Chars& chars, int32_t from, int32_t to)
{
    std::string text;
    for (int32_t k = from; k < to; ++k)
        text.push_back(char(chars[size_t(k)] & 0xFF));
    return text;
}

void eraseRange(Chars& chars, int32_t from, int32_t to)
{
    to = std::min(to, int32_t(chars.size()));
    if (from < to)
        chars.erase(chars.begin() + from, chars.begin() + to);
}

int32_t clampSide(int32_t value)
{
    return std::clamp(value, 1, TextAttr::kMaxMarkupValue);
}

TextAttr makeAttr(int32_t kind, int32_t start)
{
    TextAttr attr;
    attr.kind = kind;
    attr.start = start;
    return attr;
}

uint32_t hexPair(const Chars& chars, int32_t at)
{
    const std::string pair = bytesOf(chars, at, at + 2);
    return uint32_t(std::strtoul(pair.c_str(), nullptr, 16));
}

// Each reader answers whether the attribute stays, and removes what it read.
bool readColour(Chars& chars, int32_t i, TextAttr& attr)
{
    int32_t valueEnd = i + 5;
    const int32_t n = int32_t(chars.size());
    if (valueEnd < n && chars[size_t(valueEnd)] == '(')
    {
        const int32_t close = findChar(chars, valueEnd + 1, ')');
        if (close == kNotFound)
        {
            ZYR_CHECK(!"Fail to find closing brace for Color attribute");
            const int32_t corner = findChar(chars, valueEnd, '>');
            if (corner == kNotFound)
            {
                ZYR_CHECK(!"Fail to find closing corner for Color attribute");
                eraseRange(chars, i, i + 6);
            }
            else
            {
                eraseRange(chars, i, corner + 1);
            }
            return false;
        }
        unsigned char r = 0, g = 0, b = 0;
        std::sscanf(bytesOf(chars, valueEnd + 1, close).c_str(), "%hhu,%hhu,%hhu", &r, &g, &b);
        attr.colour = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
        valueEnd = close + 1;
    }
    else if (valueEnd < n && chars[size_t(valueEnd)] == '#')
    {
        if (n - valueEnd - 1 >= 7)
            attr.colour =
                hexPair(chars, valueEnd + 1) | hexPair(chars, valueEnd + 3) << 8 | hexPair(chars, valueEnd + 5) << 16;
        valueEnd += 7;
    }
    const int32_t corner = findChar(chars, valueEnd, '>');
    if (corner == kNotFound)
    {
        ZYR_CHECK(!"Fail to find closing corner for Color attribute");
        eraseRange(chars, i, valueEnd);
        return false;
    }
    eraseRange(chars, i, corner + 1);
    return true;
}

bool readFont(Chars& chars, int32_t i, TextAttr& attr)
{
    const int32_t corner = findChar(chars, i + 5, '>');
    if (corner == kNotFound)
    {
        ZYR_CHECK(!"Fail to find closing corner for Font attribute");
        eraseRange(chars, i, i + 5);
        return false;
    }
    attr.font = FontInfo::findByName(bytesOf(chars, i + 5, corner).c_str());
    eraseRange(chars, i, corner + 1);
    if (!attr.font)
    {
        ZYR_CHECK(!"Fail to find Font from attribute! Ignore it...");
        return false;
    }
    return true;
}

bool readSize(Chars& chars, int32_t i, TextAttr& attr)
{
    const int32_t corner = findChar(chars, i + 4, '>');
    if (corner == kNotFound)
    {
        ZYR_CHECK(!"Fail to find closing corner for Size attribute");
        eraseRange(chars, i, i + 4);
        return false;
    }
    const unsigned long size = std::strtoul(bytesOf(chars, i + 4, corner).c_str(), nullptr, 10);
    attr.size = int32_t(std::min<unsigned long>(std::max<unsigned long>(size, 1), TextAttr::kMaxMarkupValue));
    eraseRange(chars, i, corner + 1);
    return true;
}

// Leaves the placeholder character at i when the tag was complete.
bool readRect(Chars& chars, int32_t i, TextAttr& attr)
{
    int32_t valueEnd = i + 5;
    if (valueEnd < int32_t(chars.size()) && chars[size_t(valueEnd)] == '(')
    {
        const int32_t close = findChar(chars, valueEnd + 1, ')');
        if (close == kNotFound)
        {
            ZYR_CHECK(!"Fail to find closing brace for Rect attribute");
            const int32_t corner = findChar(chars, valueEnd, '>');
            // Without a corner the "<" stays as text; the walk moves past it.
            if (corner != kNotFound)
                eraseRange(chars, i, corner + 1);
            return false;
        }
        int32_t w = 0, h = 0, d = 0;
        std::sscanf(bytesOf(chars, valueEnd + 1, close).c_str(), "%d,%d,%d", &w, &h, &d);
        attr.rectWidth = clampSide(w);
        attr.rectHeight = clampSide(h);
        attr.rectDepth = std::clamp(d, -TextAttr::kMaxMarkupValue, TextAttr::kMaxMarkupValue);
        valueEnd = close + 1;
    }
    const int32_t corner = findChar(chars, valueEnd, '>');
    if (corner == kNotFound)
    {
        ZYR_CHECK(!"Fail to find closing corner for Rect attribute");
        eraseRange(chars, i, valueEnd);
        return false;
    }
    chars.insert(chars.begin() + corner + 1, uint64_t(0xFFFFFFFFu));
    eraseRange(chars, i, corner + 1);
    attr.end = i;
    return true;
}

void closeLast(std::vector<TextAttr>& attrs, size_t firstNew, int32_t kind, int32_t end)
{
    for (size_t k = attrs.size(); k > firstNew; --k)
    {
        TextAttr& attr = attrs[k - 1];
        if (attr.kind == kind && attr.end == -1)
        {
            attr.end = end;
            return;
        }
    }
}

struct OpenTag
{
    const char* text;
    int32_t kind;
    bool (*read)(Chars&, int32_t, TextAttr&);
};
const OpenTag kOpenTags[] = {
    {"<clr:", TextAttr::akColor, readColour},
    {"<fnt:", TextAttr::akFont, readFont},
    {"<sz:", TextAttr::akSize, readSize},
    {"<rct:", TextAttr::akRect, readRect},
};

struct CloseTag
{
    const char* text;
    int32_t kind;
};
const CloseTag kCloseTags[] = {
    {"</clr>", TextAttr::akColor},
    {"</fnt>", TextAttr::akFont},
    {"</sz>", TextAttr::akSize},
};

// Answers whether a tag was handled at i (the text at i then changed, or the
// walk must move on when `skip` is set).
bool handleTag(Chars& chars, int32_t i, std::vector<TextAttr>& attrs, size_t firstNew, bool& skip)
{
    const int32_t remaining = int32_t(chars.size()) - i;
    for (const OpenTag& tag : kOpenTags)
    {
        const bool roomy = remaining >= 6 || (remaining == 5 && tag.kind == TextAttr::akSize);
        if (!roomy || !startsWith(chars, i, tag.text))
            continue;
        const size_t before = chars.size();
        TextAttr attr = makeAttr(tag.kind, i);
        if (tag.read(chars, i, attr))
            attrs.push_back(attr);
        skip = chars.size() == before;
        return true;
    }
    for (const CloseTag& tag : kCloseTags)
    {
        const bool roomy = remaining >= 6 || (remaining == 5 && tag.kind == TextAttr::akSize);
        if (!roomy || !startsWith(chars, i, tag.text))
            continue;
        closeLast(attrs, firstNew, tag.kind, i - 1);
        eraseRange(chars, i, i + int32_t(std::strlen(tag.text)));
        return true;
    }
    return false;
}
}  // namespace

void TextAttr::parse(std::vector<uint64_t>& chars, std::vector<TextAttr>& attrs)
{
    const size_t firstNew = attrs.size();
    int32_t i = 0;
    while (i < int32_t(chars.size()))
    {
        bool skip = false;
        if (chars[size_t(i)] != '<' || !handleTag(chars, i, attrs, firstNew, skip) || skip)
            ++i;
    }
    const int32_t last = int32_t(chars.size()) - 1;
    for (size_t k = firstNew; k < attrs.size(); ++k)
    {
        TextAttr& attr = attrs[k];
        if (attr.end == -1)
            attr.end = last;
        attr.writtenColour = attr.colour;
        attr.writtenFont = attr.font;
        attr.writtenSize = attr.size;
        attr.writtenRectWidth = attr.rectWidth;
        attr.writtenRectHeight = attr.rectHeight;
        attr.writtenRectDepth = attr.rectDepth;
    }
}

const TextAttr* TextAttr::findRect(const std::vector<TextAttr>& attrs, int32_t index)
{
    for (const TextAttr& attr : attrs)
        if (attr.kind == akRect && attr.start == index && attr.end == index)
            return &attr;
    return nullptr;
}

namespace zyr_freetype
{
void getAttrsAt(const std::vector<TextAttr>& attrs, FontInfo*& font, int32_t& size, uint32_t& colour, int32_t index)
{
    for (const TextAttr& attr : attrs)
    {
        if (attr.start > index || attr.end < index)
            continue;
        if (attr.kind == TextAttr::akFont)
            font = attr.font;
        else if (attr.kind == TextAttr::akSize)
            size = attr.size;
        else if (attr.kind == TextAttr::akColor)
            colour = attr.colour;
    }
}

std::string escapeMarkup(const char* text)
{
    static const char* const kTagStarts[] = {"clr:", "/clr>", "fnt:", "/fnt>", "sz:", "/sz>", "rct:"};
    // The UI text prop's own tags open with "[".
    static const char* const kBracketTagStarts[] = {"img:", "ui:(", "templ:"};
    static const char kWordJoiner[] = "\xE2\x81\xA0";
    std::string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p)
    {
        out.push_back(*p);
        if (*p != '<' && *p != '[')
            continue;
        const bool angle = *p == '<';
        const char* const* starts = angle ? kTagStarts : kBracketTagStarts;
        const size_t numStarts = angle ? std::size(kTagStarts) : std::size(kBracketTagStarts);
        for (const char* const* start = starts; start != starts + numStarts; ++start)
            if (std::strncmp(p + 1, *start, std::strlen(*start)) == 0)
            {
                out += kWordJoiner;
                break;
            }
    }
    return out;
}
}  // namespace zyr_freetype
