/*
 * Converts between UTF-8 bytes and code points. Decoding looks at one lead byte at a time and
 * either takes the whole sequence or uses up the lead alone, so it moves forward on every pass and
 * ends. Encoding picks one to four bytes by the size of the code point.
 */
#include "tools/encoding/Utf8.h"

namespace
{
// Continuation bytes that follow a lead byte, or -1 for a byte that stands
// for itself.
int32_t continuationCount(uint8_t lead)
{
    if (lead < 0x80)
        return 0;
    if ((lead & 0xE0) == 0xC0)
        return 1;
    if ((lead & 0xF0) == 0xE0)
        return 2;
    if ((lead & 0xF8) == 0xF0)
        return 3;
    return -1;
}
}  // namespace

namespace utf8
{
void decode(const char* text, uint32_t length, std::wstring& out)
{
    // The smallest code point each sequence length may carry; below it the
    // form is overlong (C0 BC would otherwise be "<").
    static const uint32_t kMinCodePoint[4] = {0, 0x80, 0x800, 0x10000};
    static const uint8_t kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    uint32_t i = 0;
    while (i < length)
    {
        const uint8_t lead = bytes[i];
        const int32_t extra = continuationCount(lead);
        // The last continuation byte must lie inside the text: a lead needing 2 with only 1 left
        // is cut off. ASCII and stray bytes also count as incomplete and are taken by value below.
        bool complete = extra > 0 && i + uint32_t(extra) < length;
        for (int32_t k = 1; complete && k <= extra; ++k)
            complete = bytes[i + uint32_t(k)] != 0;
        if (!complete)
        {
            out.push_back(wchar_t(lead));
            ++i;
            continue;
        }
        bool valid = true;
        uint32_t cp = lead & kLeadMask[extra];
        for (int32_t k = 1; k <= extra; ++k)
        {
            const uint8_t next = bytes[i + uint32_t(k)];
            valid = valid && (next & 0xC0) == 0x80;
            // For E2 82 AC: 2, then 2 << 6 | 2 = 0x82, then 0x20AC.
            cp = cp << 6 | (next & 0x3F);
        }
        valid = valid && cp >= kMinCodePoint[extra] && cp <= kMaxCodePoint && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid)
        {
            out.push_back(wchar_t(kReplacement));
            // Skips only the lead: C0 BC gives U+FFFD and then BC as its own character.
            ++i;
            continue;
        }
        out.push_back(wchar_t(cp));
        i += uint32_t(extra) + 1;
    }
}

void encode(uint32_t cp, std::string& out)
{
    if (cp < 0x80)
    {
        out.push_back(char(cp));
    }
    else if (cp < 0x800)
    {
        // U+00E9 becomes C3 A9: the top bits give 3, the low six 0x29.
        out.push_back(char(0xC0 | cp >> 6));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    else if (cp <= 0xFFFF)
    {
        out.push_back(char(0xE0 | cp >> 12));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(char(0xF0 | cp >> 18));
        out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}
}  // namespace utf8
