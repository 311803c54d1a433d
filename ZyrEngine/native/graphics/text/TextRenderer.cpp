#include "graphics/text/TextRenderer.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/render/Render.h"
#include "graphics/text/details/Bidi.h"
#include "graphics/text/details/FontInfo.h"
#include "graphics/text/details/GlyphInfo.h"
#include "graphics/text/details/TextAttr.h"
#include "tools/encoding/Utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace zyr_freetype
{
namespace
{
constexpr uint64_t kLineBreak = 10;
constexpr int32_t kDefaultLimit = 2048;
constexpr int32_t kDefaultLineLimit = 1024;
constexpr size_t kInitialChars = 512;

struct FitResult
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t cutIndex = -1;
};

struct TextLine
{
    int32_t first = 0;
    int32_t end = -1;  // one past the last character with ink; -1 when none has
    int32_t width = 0;
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t spacing = 0;
};

// The layout's inputs after their defaults.
struct Layout
{
    FontInfo* font = nullptr;
    int32_t size = 0;
    uint32_t colour = 0;  // 0xAABBGGRR
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    int32_t maxLines = 0;
    bool ellipsis = false;
    int32_t lineSpacing = 0;
};

struct State
{
    FT_Library library = nullptr;
    bool lastRtl = false;
    std::vector<uint64_t> chars;
    std::vector<TextAttr> attrs;
    std::vector<GlyphInfo> glyphs;
    std::vector<TextLine> lines;
    std::vector<RectPlacement> placements;
    // The last rendering's layout tries (both fits) and the size it ended at.
    uint32_t fitPasses = 0;
    int32_t fitSize = 0;
};
State gState;
// Off: the fit walks down from the asked size itself (for comparison).
bool gSizeSearch = true;

uint32_t swapRedBlue(uint32_t colour)
{
    return (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}

uint32_t nextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

bool decodeText(const TextRenderRequest& request, std::vector<uint64_t>& chars)
{
    chars.clear();
    if (!request.text)
        return false;
    if (request.isUtf32)
    {
        for (const uint32_t* p = static_cast<const uint32_t*>(request.text); *p; ++p)
            chars.push_back(*p);
        return !chars.empty();
    }
    const char* text = static_cast<const char*>(request.text);
    std::wstring decoded;
    utf8::decode(text, uint32_t(std::strlen(text)), decoded);
    for (wchar_t c : decoded)
        chars.push_back(uint32_t(c));
    return !chars.empty();
}

// A break candidate: the state of the line just before a space or tab.
struct Candidate
{
    bool valid = false;
    int32_t next = 0;
    int32_t width = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t inkEnd = -1;
};

// The line state while its characters are scanned.
struct LineScan
{
    int32_t width = 0;
    int32_t inkEnd = -1;
    int32_t ascent = 0;
    int32_t descent = 0;
    FontInfo* font = nullptr;
    int32_t size = 0;
    Candidate candidate;
};

enum class LineEnd
{
    Continue,  // the text goes on with the next line
    Complete,  // the text is laid out
    Fails,     // this size cannot work
    Cut        // the ellipsis rule cuts the text
};

// Lays out one try at size `s`; answers how the fit ended.
class Fitter
{
public:
    Fitter(const Layout& layout, int32_t size) : mLayout(layout), mSize(size) {}

    LineEnd run(FitResult& fit)
    {
        State& st = gState;
        const int32_t n = int32_t(st.chars.size());
        st.glyphs.assign(size_t(n), GlyphInfo());
        st.lines.clear();
        int64_t total = 0;  // wide: script-given spacings may be large
        int32_t widest = 0;
        int32_t previousSpacing = 0;
        int32_t start = 0;
        while (true)
        {
            const bool isLast = int32_t(st.lines.size()) + 1 >= mLayout.maxLines;
            LineScan line;
            int32_t next = n;
            bool complete = false;
            const LineEnd end = scanLine(start, isLast, line, next, complete, fit);
            if (end == LineEnd::Fails || end == LineEnd::Cut)
                return end;
            widest = std::max(widest, line.width);
            const int32_t spacing = (!st.lines.empty() && mSp != 0) ? mSp : previousSpacing;
            previousSpacing = spacing;
            const int64_t bottom = total + spacing + line.ascent + line.descent;
            st.lines.push_back({start, line.inkEnd, line.width, line.ascent + line.descent, line.ascent, spacing});
            total = bottom;
            if (bottom > mLayout.maxHeight || (isLast && !complete))
                return LineEnd::Fails;
            if (complete)
            {
                fit.width = widest;
                fit.height = int32_t(bottom);
                return LineEnd::Complete;
            }
            // A line that took nothing (a glyph wider than the limit behind
            // its own bearing) is followed by the same line again, until the
            // height or the line limit ends the try: it ends here instead.
            if (next == start)
                return LineEnd::Fails;
            start = next;
        }
    }

private:
    // False when FreeType refuses the size: this size cannot work.
    bool takeFont(int32_t k, LineScan& line, uint32_t& colour, bool first)
    {
        FontInfo* font = mLayout.font;
        int32_t size = mSize;
        colour = mLayout.colour;
        getAttrsAt(gState.attrs, font, size, colour, k);
        if (!first && font == line.font && size == line.size)
            return true;
        line.font = font;
        line.size = size;
        if (!font)
            return true;
        if (!font->setCharSize(size))
            return false;
        line.ascent = std::max(first ? 0 : line.ascent, font->ascender());
        line.descent = std::max(first ? 0 : line.descent, -font->descender());
        if (mLayout.lineSpacing != 0)
            mSp = int32_t(std::clamp<int64_t>(int64_t(mLayout.lineSpacing) * (line.ascent + line.descent) / 100,
                                              INT32_MIN, INT32_MAX));
        return true;
    }

    LineEnd scanLine(int32_t start, bool isLast, LineScan& line, int32_t& next, bool& complete, FitResult& fit)
    {
        State& st = gState;
        const int32_t n = int32_t(st.chars.size());
        for (int32_t k = start; k < n; ++k)
        {
            const uint64_t c = st.chars[size_t(k)];
            if (c == kLineBreak)
            {
                next = k + 1;
                complete = next >= n || isLast;
                return LineEnd::Continue;
            }
            GlyphInfo& glyph = st.glyphs[size_t(k)];
            glyph.reset();
            uint32_t colour = 0;
            if (!takeFont(k, line, colour, k == start))
                return LineEnd::Fails;
            int32_t advance = 0;
            bool ink = false;
            const TextAttr* rect = c == GlyphInfo::kPlaceholder ? TextAttr::findRect(st.attrs, k) : nullptr;
            if (rect)
            {
                glyph.setPlaceholder();
                ink = true;
                advance = rect->rectWidth;
                line.ascent = std::max(line.ascent, rect->rectHeight - rect->rectDepth);
                line.descent = std::max(line.descent, rect->rectDepth);
            }
            else
            {
                glyph.colour = colour;
                glyph.set(uint32_t(c), line.font, line.size);
                const BitmapInfo* bitmap = glyph.getBitmap();
                if (glyph.sizeRefused)
                    return LineEnd::Fails;
                if (!bitmap)
                {
                    if (k == n - 1)
                    {
                        complete = true;
                        return LineEnd::Continue;
                    }
                    continue;
                }
                ink = bitmap->bitmapWidth != 0;
                line.ascent = std::max(line.ascent, bitmap->bearingY);
                line.descent = std::max(line.descent, bitmap->rows - bitmap->bearingY);
                advance = bitmap->advance;
                if (line.width == 0 && bitmap->bearingX != 0)
                    line.width = std::abs(bitmap->bearingX);
                if (c == ' ' || c == '\t')
                    line.candidate = {true, k + 1, line.width, line.ascent, line.descent, line.inkEnd};
            }
            glyph.colour = colour;
            const int32_t width = line.width + advance;
            if (width > mLayout.maxWidth)
            {
                if (mLayout.ellipsis && k > 3)
                {
                    fit.cutIndex = k - 3;
                    return LineEnd::Cut;
                }
                const Candidate& cand = line.candidate;
                if (line.width < 1 || (cand.valid && cand.inkEnd >= 0))
                {
                    if (!cand.valid || cand.width == 0)
                        return LineEnd::Fails;
                    line.width = cand.width;
                    line.inkEnd = cand.inkEnd;
                    line.ascent = cand.ascent;
                    line.descent = cand.descent;
                    next = cand.next;
                }
                else
                {
                    next = k;
                }
                complete = next >= n;
                return LineEnd::Continue;
            }
            line.width = width;
            if (ink && k >= line.inkEnd)
                line.inkEnd = k + 1;
        }
        complete = true;
        return LineEnd::Continue;
    }

    const Layout& mLayout;
    int32_t mSize;
    int32_t mSp = 0;  // line spacing in pixels of the current line's font
};

// Markup sizes and boxes as written, scaled by size / baseSize (wide: the
// base size is the script's).
int32_t scaled(int32_t written, int32_t size, int32_t baseSize)
{
    return int32_t(int64_t(written) * size / baseSize);
}

void scaleAttrs(int32_t size, int32_t baseSize)
{
    for (TextAttr& attr : gState.attrs)
    {
        attr.size = scaled(attr.writtenSize, size, baseSize);
        attr.rectWidth = scaled(attr.writtenRectWidth, size, baseSize);
        attr.rectHeight = scaled(attr.writtenRectHeight, size, baseSize);
        attr.rectDepth = scaled(attr.writtenRectDepth, size, baseSize);
    }
}

// --- the size bound ---
//
// The fit tries sizes from the asked one down, one pixel per try, and ends at
// the first that works. A script may ask for any size, and a try at a size
// FreeType refuses or at thousands of pixels costs as much as any other, so
// the tries start at a bound instead: the largest size that passes the tests
// below, each of which every working size passes and each of which, once
// failed, fails at every larger size too (line heights and pen advances grow
// with the size). No size between the bound and the asked one can work, so
// walking down from the bound ends where walking down from the asked size
// would, also where the tries themselves do not work in order of size.

// The pen advance, at the size of the markup in force, of the character at
// k; false when nothing can be said (a font of bitmaps, or a character drawn
// by the platform or as a question mark), or when the size is refused
// (`refused`).
bool advanceAt(const Layout& layout, int32_t s, int32_t k, int32_t& advance, int32_t& bearingX, bool& refused)
{
    const State& st = gState;
    const uint64_t c = st.chars[size_t(k)];
    advance = 0;
    bearingX = 0;
    refused = false;
    if (c == GlyphInfo::kPlaceholder)
        if (const TextAttr* rect = TextAttr::findRect(st.attrs, k))
        {
            advance = rect->rectWidth;
            return true;
        }
    FontInfo* font = layout.font;
    int32_t size = s;
    uint32_t colour = 0;
    getAttrsAt(st.attrs, font, size, colour, k);
    GlyphInfo glyph;
    glyph.set(uint32_t(c), font, size);
    if (c == 0 || glyph.glyphIndex == 0 || !glyph.font)
        return false;
    if (!glyph.font->isScalable())
    {
        refused = size > glyph.font->largestFixedSize();
        return false;
    }
    refused = !glyph.font->glyphMetrics(glyph.glyphIndex, size, advance, bearingX);
    return !refused;
}

bool hasFontOrSizeRuns()
{
    for (const TextAttr& attr : gState.attrs)
        if (attr.kind == TextAttr::akFont || attr.kind == TextAttr::akSize)
            return true;
    return false;
}

// Whether a try at size s can work at all. Index k0 is the text's first
// character that is not a line break: its line is the first with a height.
bool mayFit(const Layout& layout, int32_t s)
{
    const State& st = gState;
    const int32_t n = int32_t(st.chars.size());
    int32_t k0 = 0;
    while (k0 < n && st.chars[size_t(k0)] == kLineBreak)
        ++k0;
    // Line breaks alone, or up to the line limit: nothing is measured.
    if (k0 == n || k0 >= layout.maxLines)
        return true;
    scaleAttrs(s, layout.size);

    // The font of the first line: an outline font refuses sizes past
    // FreeType's limit, a font of bitmaps every size past its largest.
    FontInfo* font = layout.font;
    int32_t size = s;
    uint32_t colour = 0;
    getAttrsAt(st.attrs, font, size, colour, k0);
    int32_t lineHeight = 0;
    if (font)
    {
        if (!font->isScalable())
            return size <= font->largestFixedSize();
        if (!font->trySetCharSize(size))
            return false;
        lineHeight = std::max(0, font->ascender()) + std::max(0, -font->descender());
    }

    // Its first character alone wider than the limit: no line can take it,
    // unless the ellipsis cuts there (past the first four characters).
    int32_t advance = 0, bearingX = 0;
    bool refused = false;
    const bool measured = advanceAt(layout, s, k0, advance, bearingX, refused);
    if (refused)
        return false;
    if (measured && (!layout.ellipsis || k0 <= 3) && int64_t(std::abs(bearingX)) + advance > layout.maxWidth)
        return false;

    // Laid out whole: the first line's height fits (spacing above it only
    // adds unless it is negative), and so do the lines the first paragraph
    // needs: each at least that high, none holding more advance than the
    // width limit (the spaces at which lines break take no room).
    const bool firstLineFits = (k0 > 0 && layout.lineSpacing < 0) || lineHeight <= layout.maxHeight;
    bool whole = firstLineFits;
    if (whole && layout.lineSpacing >= 0 && layout.maxWidth > 0 && !hasFontOrSizeRuns())
    {
        int64_t total = 0;
        // Without font or size runs a character measures the same wherever
        // it stands: each is measured once (a long text repeats few).
        std::unordered_map<uint64_t, int32_t> measuredOnce;
        for (int32_t k = k0; k < n && st.chars[size_t(k)] != kLineBreak && whole; ++k)
        {
            const uint64_t c = st.chars[size_t(k)];
            if (c == ' ' || c == '\t')
                continue;
            if (c != GlyphInfo::kPlaceholder)
                if (const auto known = measuredOnce.find(c); known != measuredOnce.end())
                {
                    total += known->second;
                    continue;
                }
            // What cannot be measured counts as taking no room.
            if (!advanceAt(layout, s, k, advance, bearingX, refused) && refused)
                whole = false;
            if (c != GlyphInfo::kPlaceholder)
                measuredOnce.emplace(c, advance);
            total += advance;
        }
        const int64_t lines = std::max<int64_t>(1, (total + layout.maxWidth - 1) / layout.maxWidth);
        whole = whole && lines <= int64_t(layout.maxLines) - k0 && lines * lineHeight <= layout.maxHeight;
    }
    if (whole)
        return true;
    if (!layout.ellipsis)
        return false;
    // The ellipsis may still cut the text, on any line once the first can end.
    if (firstLineFits)
        return true;

    // The first line cannot end: only a cut on it works, at an overflow past
    // the first four characters and before any line break.
    if (k0 > 3)
        return true;
    if (n <= 4)
        return false;
    int64_t width = 0;
    for (int32_t k = k0; k <= 3; ++k)
    {
        if (st.chars[size_t(k)] == kLineBreak)
            return false;
        if (!advanceAt(layout, s, k, advance, bearingX, refused))
        {
            if (refused)
                return false;
            continue;  // takes no room as far as can be told
        }
        width += advance;
    }
    return width <= layout.maxWidth;
}

// The largest size up to the asked one that may fit, 0 when none may.
int32_t sizeBound(const Layout& layout)
{
    if (!gSizeSearch || mayFit(layout, layout.size))
        return layout.size;
    int32_t fits = 0;             // 0 stands for "may fit"
    int32_t fails = layout.size;  // known not to fit
    while (fails - fits > 1)
    {
        const int32_t mid = fits + (fails - fits) / 2;
        if (mayFit(layout, mid))
            fits = mid;
        else
            fails = mid;
    }
    return fits;
}

bool fitText(const Layout& layout, FitResult& fit)
{
    fit = FitResult();
    if (gState.chars.empty())
        return true;
    if (layout.size <= 0)
        return false;
    for (int32_t s = sizeBound(layout); s >= 1; --s)
    {
        scaleAttrs(s, layout.size);
        Fitter fitter(layout, s);
        ++gState.fitPasses;
        const LineEnd end = fitter.run(fit);
        if (end == LineEnd::Complete || end == LineEnd::Cut)
        {
            gState.fitSize = s;
            return true;
        }
    }
    return false;
}

int32_t lineOffset(int32_t alignment, bool rtl, int32_t textWidth, int32_t lineWidth)
{
    if (alignment == 2 || (alignment == 1 && rtl))
        return textWidth - lineWidth;
    if (alignment == 1)
        return 0;
    return (textWidth - lineWidth) / 2;
}

// The glyph colour in the renderer's byte order: the Metal back end keeps
// 0xAABBGGRR (bytes R, G, B, coverage); none, or another kind, swaps.
bool keepsByteOrder()
{
    Render* render = Render::get();
    return render && render->getApi() != 2;
}

void drawLines(const FitResult& fitResult, int32_t alignment, uint32_t* pixels, int32_t stride)
{
    State& st = gState;
    const bool keep = keepsByteOrder();
    int32_t previousBottom = 0;
    for (const TextLine& line : st.lines)
    {
        const int32_t top = previousBottom + line.spacing;
        previousBottom = top + line.height;
        if (st.lastRtl && line.end > line.first)
        {
            std::reverse(st.chars.begin() + line.first, st.chars.begin() + line.end);
            reverseGlyphs(st.glyphs, line.first, line.end);
            mirrorAttrs(st.attrs, line.first, line.end);
        }
        int32_t pen = lineOffset(alignment, st.lastRtl, fitResult.width, line.width);
        for (int32_t k = line.first; k < line.end; ++k)
        {
            GlyphInfo& glyph = st.glyphs[size_t(k)];
            const BitmapInfo* bitmapInfo = glyph.getBitmap();
            if (!bitmapInfo)
                continue;
            if (const TextAttr* rect = TextAttr::findRect(st.attrs, k))
            {
                st.placements.push_back(
                    {pen, top + line.ascent - rect->rectHeight + rect->rectDepth, rect->rectWidth, rect->rectHeight});
                pen += rect->rectWidth;
                continue;
            }
            const int32_t yPos = top + line.ascent - bitmapInfo->bearingY;
            int32_t xPos = pen + bitmapInfo->bearingX;
            if (bitmapInfo->bearingX < 0 && xPos < 0)
            {
                if (st.lastRtl)
                {
                    xPos = pen;
                }
                else
                {
                    pen = -bitmapInfo->bearingX;
                    xPos = 0;
                }
            }
            const int32_t glyphHeight = bitmapInfo->rows;
            const bool inside = ZYR_CHECK(xPos >= 0 && xPos + (int)bitmapInfo->bitmapWidth <= fitResult.width) &&
                                ZYR_CHECK(yPos >= 0 && yPos + glyphHeight <= fitResult.height);
            // A glyph outside the text rectangle is left out rather than clipped.
            if (inside && bitmapInfo->rows > 0)
            {
                const uint32_t colour = keep ? glyph.getColor() : swapRedBlue(glyph.getColor());
                bitmapInfo->blit(pixels + ptrdiff_t(yPos) * stride + xPos, stride, colour);
            }
            pen += bitmapInfo->advance;
        }
    }
}

Layout makeLayout(const TextRenderRequest& request, FontInfo* font)
{
    Layout layout;
    layout.font = font;
    layout.size = request.fontSize;
    layout.colour = swapRedBlue(request.colour);
    layout.maxWidth = request.maxWidth == 0 ? kDefaultLimit : request.maxWidth;
    layout.maxHeight = request.maxHeight <= 0 ? kDefaultLimit : request.maxHeight;
    layout.maxLines = request.maxLines <= 0 ? kDefaultLineLimit : request.maxLines;
    layout.ellipsis = request.ellipsis != 0;
    layout.lineSpacing = request.lineSpacing;
    return layout;
}
}  // namespace

bool init()
{
    if (gState.library)
    {
        ZYR_LOG(elInfo, "Freetype library is already initialized!\n");
        return false;
    }
    if (FT_Init_FreeType(&gState.library))
    {
        gState.library = nullptr;
        ZYR_LOG(elError, "Couldn't initialize Freetype library\n");
        return false;
    }
    FontInfo::setLibrary(gState.library);
    gState.lastRtl = false;
    gState.placements.clear();
    gState.chars.reserve(kInitialChars);
    gState.glyphs.reserve(kInitialChars);
    return true;
}

void shutdown()
{
    if (!gState.library)
        return;
    GlyphInfo::clearCache();
    gState.glyphs.clear();
    FontInfo::unloadAll();
    FT_Done_FreeType(gState.library);
    gState.library = nullptr;
    gState.placements.clear();
    gState.attrs.clear();
    gState.lines.clear();
    gState.lastRtl = false;
}

bool isInited()
{
    return gState.library != nullptr;
}

bool loadFont(const char* name, const char* path)
{
    if (!name || !path)
    {
        ZYR_LOG(elError, "loadFont: font name is empty\n");
        return false;
    }
    if (!gState.library)
    {
        ZYR_LOG(elError, "loadFont: FreeType not inited");
        return false;
    }
    if (FontInfo::findByName(name))
    {
        ZYR_LOG(elWarning, "loadFont: font '%s' already loaded", name);
        return false;
    }
    return FontInfo::load(name, path);
}

bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result)
{
    if (!ZYR_CHECK(request && result))
        return false;
    State& st = gState;
    GlyphInfo::clearPlatformGlyphs();
    st.placements.clear();
    st.fitPasses = 0;
    st.fitSize = 0;
    st.glyphs.clear();  // their bitmaps may be gone
    if (!decodeText(*request, st.chars))
    {
        ZYR_LOG(elError, "textRenderer: no utf32 characters in string: '%s'\n",
                request->text && !request->isUtf32 ? static_cast<const char*>(request->text) : "");
        return false;
    }
    st.attrs.clear();
    TextAttr::parse(st.chars, st.attrs);
    if (st.chars.empty())
        return false;
    FontInfo* font = FontInfo::findByName(request->fontName);
    if (!font)
    {
        ZYR_LOG(elError, "textRenderer: Couldn't find font '%s', must be loaded at first!\n",
                request->fontName ? request->fontName : "");
        return false;
    }
    st.lastRtl = applyBidi(st.chars, st.attrs);

    const Layout layout = makeLayout(*request, font);
    FitResult fitResult;
    bool fitted = fitText(layout, fitResult);
    bool cutAgain = false;
    if (fitted && fitResult.cutIndex >= 0)
    {
        st.chars.resize(size_t(fitResult.cutIndex));
        st.chars.insert(st.chars.end(), 3, uint64_t('.'));
        fitted = fitText(layout, fitResult);
        cutAgain = fitResult.cutIndex >= 0;
    }
    if (!fitted)
    {
        ZYR_LOG(elError, "textRenderer: Couldn't fit text in specified rect (%d,%d), font size is '%d'\n",
                layout.maxWidth, layout.maxHeight, layout.size);
        return false;
    }
    if (fitResult.width <= 0 || fitResult.height <= 0 || cutAgain)
    {
        ZYR_LOG(elError, "textRenderer: nothing to render\n");
        return false;
    }

    result->textWidth = uint32_t(fitResult.width);
    result->textHeight = uint32_t(fitResult.height);
    result->bufferWidth = request->powerOfTwo ? nextPowerOfTwo(result->textWidth) : result->textWidth;
    result->bufferHeight = request->powerOfTwo ? nextPowerOfTwo(result->textHeight) : result->textHeight;
    result->format = 0;
    const uint64_t needed = uint64_t(result->bufferWidth) * result->bufferHeight * 4;
    if (!buffer || bufferSize < needed)
    {
        buffer = zyr_malloc(size_t(needed));
        bufferSize = uint32_t(needed);
    }
    std::memset(buffer, 0, bufferSize);
    result->pixels = buffer;
    result->bufferSize = bufferSize;
    drawLines(fitResult, request->alignment, static_cast<uint32_t*>(buffer), int32_t(result->bufferWidth));
    return true;
}

const std::vector<RectPlacement>& getRectPlacements()
{
    return gState.placements;
}

bool isLastTextRtl()
{
    return gState.lastRtl;
}

uint32_t getLastFitPasses()
{
    return gState.fitPasses;
}

int32_t getLastFitSize()
{
    return gState.fitSize;
}

void setSizeSearch(bool enabled)
{
    gSizeSearch = enabled;
}
}  // namespace zyr_freetype
