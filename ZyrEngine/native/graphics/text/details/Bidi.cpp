#include "graphics/text/details/Bidi.h"

#include "core/Assert.h"
#include "common/localization/Localization.h"

#include <fribidi.h>

#include <algorithm>
#include <iterator>

namespace
{
constexpr int32_t kLanguageIran = 13;

struct CodeRange
{
    uint32_t first;
    uint32_t last;
};
const CodeRange kRtlRanges[] = {
    {0x05BE, 0x05BE},   {0x05C0, 0x05C0},   {0x05C3, 0x05C3},   {0x05C6, 0x05C6},   {0x05D0, 0x05F4},
    {0x0608, 0x0608},   {0x060B, 0x060B},   {0x060D, 0x060D},   {0x061B, 0x064A},   {0x066D, 0x066F},
    {0x0671, 0x06D5},   {0x06E5, 0x06E6},   {0x06EE, 0x06EF},   {0x06FA, 0x0710},   {0x0712, 0x072F},
    {0x074D, 0x07A5},   {0x07B1, 0x07EA},   {0x07F4, 0x07F5},   {0x07FA, 0x0815},   {0x081A, 0x081A},
    {0x0824, 0x0824},   {0x0828, 0x0828},   {0x0830, 0x0858},   {0x085E, 0x08AC},   {0x200F, 0x200F},
    {0xFB1D, 0xFB1D},   {0xFB1F, 0xFB28},   {0xFB2A, 0xFD3D},   {0xFD50, 0xFDFC},   {0xFE70, 0xFEFC},
    {0x10800, 0x1091B}, {0x10920, 0x10A00}, {0x10A10, 0x10A33}, {0x10A40, 0x10B35}, {0x10B40, 0x10C48},
    {0x1EE00, 0x1EEBB},
};

// Work arrays, reused from text to text.
struct BidiWork
{
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiLevel> levels;
    std::vector<FriBidiJoiningType> joining;
    std::vector<FriBidiArabicProp> arabic;
    std::vector<FriBidiChar> text;
    std::vector<int32_t> lineBreaks;
    std::vector<int32_t> placeholders;
};
BidiWork gWork;

void replaceAndRecord(std::vector<FriBidiChar>& text, FriBidiChar code, std::vector<int32_t>& positions)
{
    positions.clear();
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == code)
        {
            positions.push_back(int32_t(k));
            text[k] = ' ';
        }
}
}  // namespace

namespace zyr_freetype
{
bool isRtlChar(uint32_t code)
{
    for (const CodeRange& range : kRtlRanges)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

bool applyBidi(std::vector<uint64_t>& chars, const std::vector<TextAttr>& attrs)
{
    if (std::none_of(chars.begin(), chars.end(), [](uint64_t c) { return c <= 0xFFFFFFFFu && isRtlChar(uint32_t(c)); }))
        return false;
    while (!chars.empty() && chars.back() == ' ')
        chars.pop_back();

    BidiWork& w = gWork;
    w.text.assign(chars.begin(), chars.end());
    w.placeholders.clear();
    if (!attrs.empty())
        replaceAndRecord(w.text, 0xFFFFFFFFu, w.placeholders);
    replaceAndRecord(w.text, '\n', w.lineBreaks);

    const FriBidiStrIndex length = FriBidiStrIndex(w.text.size());
    w.types.resize(w.text.size());
    w.levels.resize(w.text.size());
    w.joining.resize(w.text.size());
    FriBidiParType direction = localization::getLanguage() == kLanguageIran ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
    fribidi_get_bidi_types(w.text.data(), length, w.types.data());
    // FriBidi answers 0 when it fails (out of memory): the text stays as it was.
    const FriBidiLevel maxLevel = fribidi_get_par_embedding_levels(w.types.data(), length, &direction, w.levels.data());
    if (!ZYR_CHECK(maxLevel != 0))
        return false;
    fribidi_get_joining_types(w.text.data(), length, w.joining.data());
    w.arabic.assign(w.joining.begin(), w.joining.end());
    fribidi_join_arabic(w.types.data(), length, w.levels.data(), w.arabic.data());
    fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_SHAPE_ARAB_PRES | FRIBIDI_FLAG_SHAPE_ARAB_LIGA,
                  w.levels.data(), length, w.arabic.data(), w.text.data());

    for (int32_t at : w.lineBreaks)
        w.text[size_t(at)] = '\n';
    for (int32_t at : w.placeholders)
        w.text[size_t(at)] = 0xFFFFFFFFu;
    if (!ZYR_CHECK(fribidi_reorder_line(0, w.types.data(), length, 0, direction, w.levels.data(), w.text.data(),
                                        nullptr) != 0))
        return false;

    const std::vector<uint64_t>& strArray = chars;
    const std::vector<FriBidiChar>& tempBuffer = w.text;
    if (!ZYR_CHECK(strArray.size() == tempBuffer.size()))
        return false;
    std::copy(w.text.begin(), w.text.end(), chars.begin());
    if (!FRIBIDI_IS_RTL(direction))
        return false;
    std::reverse(chars.begin(), chars.end());
    return true;
}

void reverseGlyphs(std::vector<GlyphInfo>& glyphs, int32_t first, int32_t end)
{
    if (end - first >= 2)
        std::reverse(glyphs.begin() + first, glyphs.begin() + end);
}

void mirrorAttrs(std::vector<TextAttr>& attrs, int32_t first, int32_t end)
{
    auto inLine = [&](int32_t at) { return at >= first && at < end; };
    for (size_t k = 0; k < attrs.size(); ++k)
    {
        if (!inLine(attrs[k].start) && !inLine(attrs[k].end))
            continue;
        if (attrs[k].end >= end)
        {
            TextAttr rest = attrs[k];
            rest.start = end;
            attrs[k].end = end - 1;
            attrs.insert(attrs.begin() + ptrdiff_t(k) + 1, rest);
        }
        TextAttr& attr = attrs[k];
        const int32_t s = attr.start;
        const int32_t t = attr.end;
        attr.start = first + end - t - 1;
        attr.end = first + end - std::max(s, first) - 1;
    }
}
}  // namespace zyr_freetype
