/*
 * Reveals tagged UI text gradually, like typing, and checks whether an icon exists in any loadable
 * variant. The UTF-8 input is decoded into a fixed buffer of code points, and a visible character
 * count is then turned into a raw cut that steps over markup. The text prop is laid out with trial
 * prefixes to see whether the word being typed will wrap once complete; if so, the space before it
 * becomes a newline, so the word doesn't jump lines midway.
 */
#include "gameplay/game/TextTools.h"

#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/file/File.h"
#include "graphics/2d/Sprite.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPText.h"

#include <cstdio>
#include <cstring>

namespace game
{
namespace
{
struct WideText
{
    // One slot beyond the limit keeps room for the terminating zero, even when the text is cut.
    uint32_t chars[kMaxTextLength + 1];
    uint32_t length = 0;
};

// UTF-8 to code points; a malformed byte counts as one character of its own
// value, and a text beyond the buffer is cut with the report.
void decode(const char* text, WideText& out)
{
    out.length = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        if (out.length == kMaxTextLength)
        {
            ZYR_REPORT("!*p");
            break;
        }
        const uint32_t lead = *p;
        uint32_t cp = lead;
        int extra = 0;
        if (lead >= 0xF0 && lead < 0xF8)
        {
            cp = lead & 0x07;
            extra = 3;
        }
        else if (lead >= 0xE0 && lead < 0xF0)
        {
            cp = lead & 0x0F;
            extra = 2;
        }
        else if (lead >= 0xC0 && lead < 0xE0)
        {
            cp = lead & 0x1F;
            extra = 1;
        }
        int taken = 0;
        // The terminating zero is no continuation byte, so a sequence truncated at the end stops
        // here without reading past it. Bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        while (taken < extra && (p[1 + taken] & 0xC0) == 0x80)
        {
            cp = (cp << 6) | (p[1 + taken] & 0x3F);
            ++taken;
        }
        if (taken < extra)
        {
            cp = lead;  // a broken sequence: the lead byte alone
            taken = 0;
        }
        out.chars[out.length++] = cp;
        p += 1 + taken;
    }
    out.chars[out.length] = 0;
}

bool startsWith(const uint32_t* text, uint32_t length, uint32_t at, const char* prefix)
{
    for (uint32_t i = 0; prefix[i]; ++i)
        if (at + i >= length || text[at + i] != uint32_t(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The hidden length of a recognised tag at `at` (the whole tag, or all but
// one for a picture) and its raw length; false when none starts there.
bool tagAt(const uint32_t* text, uint32_t length, uint32_t at, uint32_t& hidden, uint32_t& raw)
{
    static const char* const kHiddenTags[] = {"<clr:", "</clr>", "<sz:", "</sz>", "<fnt:", "</fnt>", "<rct:"};
    static const char* const kPictureTags[] = {"[ui:", "[img:"};
    uint32_t closing = 0;
    bool picture = false;
    if (text[at] == '<')
    {
        for (const char* tag : kHiddenTags)
            if (startsWith(text, length, at, tag))
                closing = '>';
    }
    else if (text[at] == '[')
    {
        for (const char* tag : kPictureTags)
            if (startsWith(text, length, at, tag))
                closing = ']', picture = true;
    }
    // An unknown tag, or one with no closing bracket, is ordinary text, and the outputs stay
    // unwritten.
    if (!closing)
        return false;
    for (uint32_t end = at + 1; end < length; ++end)
    {
        if (text[end] != closing)
            continue;
        raw = end - at + 1;
        // A picture occupies one visible character: "[ui:ab]" has raw length 7 and hides 6.
        hidden = picture ? raw - 1 : raw;
        return true;
    }
    return false;
}

bool isBreak(uint32_t c)
{
    return c == ' ' || c == '\n';
}

float textHeight(UIPText* prop)
{
    const Sprite* sprite = prop->getTextSprite();
    return sprite ? sprite->getSize().y : 0.0f;
}

// Shows a prefix by putting a zero at its end for the duration of the call. The overwritten
// character is restored, so the same buffer can serve longer and shorter prefixes in turn.
void show(UIPText* prop, uint32_t* text, uint32_t length)
{
    const uint32_t kept = text[length];
    text[length] = 0;
    prop->change(text);
    text[length] = kept;
}
}  // namespace

// Turns a visible count into a raw prefix length that never ends inside a recognised tag. For
// "<clr:1>ab</clr>" and 2 visible, the opening tag raises the limit from 2 to 9 and the result is
// 9; the closing tag stays out because the walk stops at the limit.
uint32_t rawLengthOfVisible(const uint32_t* text, uint32_t length, uint32_t visible)
{
    uint32_t limit = visible;
    for (uint32_t at = 0; at < limit && at < length;)
    {
        uint32_t hidden = 0;
        uint32_t raw = 0;
        if (tagAt(text, length, at, hidden, raw))
        {
            limit += hidden;
            at += raw;
        }
        else
            ++at;
    }
    return limit < length ? limit : length;
}

// Counts by the same tag rules as the cut, so "<clr:1>ab</clr>" gives 15 - 13 = 2. Null gives 0.
int32_t textLengthWithoutTags(const char* text)
{
    if (!text)
        return 0;
    WideText wide;
    decode(text, wide);
    uint32_t hiddenSum = 0;
    for (uint32_t at = 0; at < wide.length;)
    {
        uint32_t hidden = 0;
        uint32_t raw = 0;
        if (tagAt(wide.chars, wide.length, at, hidden, raw))
        {
            hiddenSum += hidden;
            at += raw;
        }
        else
            ++at;
    }
    return int32_t(wide.length - hiddenSum);
}

void fillTextString(UIElement* element, const char* text, int32_t count, float fraction)
{
    // Writing the fraction test as a negated comparison also rejects NaN.
    if (!element || element->isRemoved() || !text || !*text || !(fraction > 0.0f) || count <= 0)
        return;
    WideText wide;
    decode(text, wide);
    const float shown = (fraction < 1.0f ? fraction : 1.0f) * float(count);
    // Rounds down: a count of 10 at fraction 0.55 shows 5 characters.
    const uint32_t visible = uint32_t(shown);
    const uint32_t cut = rawLengthOfVisible(wide.chars, wide.length, visible);
    if (cut < 1)
        return;
    UIPText* prop = element->getOrCreateProp<UIPText>();
    // With no word left half typed, the wrap test isn't needed.
    if (isBreak(wide.chars[cut - 1]) || cut == wide.length)
    {
        show(prop, wide.chars, cut);
        return;
    }
    // The word being typed, completed, would it wrap?
    uint32_t wordEnd = cut;
    while (wordEnd < wide.length && !isBreak(wide.chars[wordEnd]))
        ++wordEnd;
    show(prop, wide.chars, wordEnd);
    const float completedHeight = textHeight(prop);
    // The shorter prefix must go back in before its height is read, which also leaves the right
    // text displayed if no wrap is found.
    show(prop, wide.chars, cut);
    if (completedHeight <= textHeight(prop))
        return;
    uint32_t space = cut;
    while (space > 0 && wide.chars[space - 1] != ' ')
        --space;
    // No space, or only the first character: nothing to move.
    if (space <= 1)
        return;
    // Swapping one character for another keeps the length, so the cut still holds.
    wide.chars[space - 1] = '\n';
    show(prop, wide.chars, cut);
}

bool isIconFileExists(const char* name)
{
    if (!name)
        return false;
    const bool hiRes = TextureLoader::isHiResEnabled();
    struct Variant
    {
        const char* suffix;
        bool hiResOnly;
    };
    static const Variant kVariants[] = {
        {".webp", false}, {"@2x.pvrtc", true}, {"@2x.webp", true}, {".png", false}, {"@2x.png", true},
    };
    for (const Variant& variant : kVariants)
    {
        // The "@2x" variants count only while high-resolution textures are enabled.
        if (variant.hiResOnly && !hiRes)
            continue;
        char path[256];
        if (snprintf(path, sizeof(path), "%s%s", name, variant.suffix) >= int(sizeof(path)))
            ZYR_REPORT("!*p");
        if (file::isExists(file::stData, path))
            return true;
    }
    return false;
}
}  // namespace game
