/*
 * Cuts each sheet row into a linked list of free and used spans and places a text on a run of
 * adjacent rows that share a free range. add tries the sheets of the image's format, creates
 * another if the limit allows, uploads the pixels with their border and returns a Slot; freeSlot
 * marks the slot's spans free again. Both paths go through rebuild, which keeps the lists merged
 * and the cached widths right. Sheets, live slots and the span pool are module state, so init must
 * come before add, and shutdown leaves outstanding slots for their holders to free.
 */
#include "graphics/2d/TextSheet.h"

#include "common/PagedMemoryPool.h"
#include "core/Assert.h"
#include "core/Memory.h"
#include "graphics/render/Texture.h"
#include "tools/Tools.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace text_sheet
{
namespace
{
constexpr uint32_t kRowsPerSheet = kSheetHeight / kRowHeight;
constexpr uint32_t kMaxTextWidth = kSheetWidth / 2 - 2;    // 510: with its border within 512
constexpr uint32_t kMaxTextHeight = kSheetHeight / 2 - 2;  // 254: within 256
constexpr uint32_t kMinLeftover = 32;                      // narrower leftovers stay inside the used span
constexpr uint32_t kPoolPage = 512;

struct Row;

// The spans of a row cover it without gaps: their widths add up to kSheetWidth. Only free spans
// are merged away, so the pointers a Slot keeps stay valid until it is freed.
struct Span
{
    uint8_t free;
    uint16_t x;  // recomputed from the widths of the spans before it
    uint16_t width;
    Row* row;
    Span* next;
    Span* prev;
};

struct Sheet;

struct Row
{
    Sheet* sheet = nullptr;
    Span* first = nullptr;
    uint16_t widestFree = 0;
};

struct Sheet
{
    Texture* texture = nullptr;
    // Spans point at these rows, so a sheet must keep its address; gSheets holds pointers, and its
    // growth does not move them.
    Row rows[kRowsPerSheet];
};
}  // namespace

struct Slot
{
    Sheet* sheet = nullptr;  // null once the module stopped
    std::vector<Span*> spans;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
};

namespace
{
bool gEnabled = false;
std::vector<Sheet*> gSheets;
std::vector<Slot*> gSlots;  // live slots, orphaned at shutdown
PagedMemoryPool<Span>* gPool = nullptr;

// Leaves the span unlinked with x at 0; the caller links it and rebuild sets x.
Span* newSpan(Row* row, bool free, uint32_t width)
{
    Span* span = gPool->obtain();
    *span = Span{uint8_t(free), 0, uint16_t(width), row, nullptr, nullptr};
    return span;
}

void unlink(Span* span)
{
    if (span->prev)
        span->prev->next = span->next;
    else
        span->row->first = span->next;
    if (span->next)
        span->next->prev = span->prev;
}

void insertBefore(Span* at, Span* span)
{
    span->next = at;
    span->prev = at->prev;
    if (at->prev)
        at->prev->next = span;
    else
        at->row->first = span;
    at->prev = span;
}

void insertAfter(Span* at, Span* span)
{
    span->prev = at;
    span->next = at->next;
    if (at->next)
        at->next->prev = span;
    at->next = span;
}

// Merges neighbouring free spans, then recomputes starts and the widest free span.
void rebuild(Row* row)
{
    uint32_t x = 0;
    row->widestFree = 0;
    for (Span* span = row->first; span; span = span->next)
    {
        // A loop, because a freed span can have free neighbours on both sides: free widths of 100,
        // 50 and 150 in a row become one span of 300 in a single pass.
        while (span->free && span->next && span->next->free)
        {
            Span* absorbed = span->next;
            span->width = uint16_t(span->width + absorbed->width);
            unlink(absorbed);
            gPool->remove(absorbed);
        }
        span->x = uint16_t(x);
        x += span->width;
        if (span->free)
            row->widestFree = std::max(row->widestFree, span->width);
    }
}

// Makes [x, x + d) of a free span used; wide leftovers become free spans.
void markUsed(Span* span, uint32_t x, uint32_t d)
{
    const uint32_t start = span->x;
    const uint32_t end = start + span->width;
    uint32_t usedStart = start;
    uint32_t usedEnd = end;
    // Needs [x, x + d) inside the span, or the subtractions wrap. In a free span of 1024 with x =
    // 0 and d = 102, the right 922 become a free span. In one of 120, the 18 left over stay in the
    // used span and come back when it is freed.
    if (x - start >= kMinLeftover)
    {
        insertBefore(span, newSpan(span->row, true, x - start));
        usedStart = x;
    }
    if (end - (x + d) >= kMinLeftover)
    {
        insertAfter(span, newSpan(span->row, true, end - (x + d)));
        usedEnd = x + d;
    }
    span->free = 0;
    span->width = uint16_t(usedEnd - usedStart);
    rebuild(span->row);
}

// The first free span of the row that holds d texels inside the window
// [lo, hi) shared by the rows of the run so far.
Span* findInRow(const Row& row, uint32_t d, uint32_t lo, uint32_t hi)
{
    if (row.widestFree < d)
        return nullptr;
    for (Span* span = row.first; span; span = span->next)
    {
        // The overlap of the span with the window; when they do not meet, from is not below to and
        // the check fails.
        const uint32_t from = std::max<uint32_t>(lo, span->x);
        const uint32_t to = std::min<uint32_t>(hi, span->x + span->width);
        if (span->free && span->width >= d && from + d <= to)
            return span;
    }
    return nullptr;
}

// Finds a run of rows with a common free range for a w x h text and its
// border, marks it used and fills the slot.
bool allocate(Sheet* sheet, uint32_t w, uint32_t h, Slot& slot)
{
    const uint32_t d = w + 2;
    // h = 20 gives 22 / 32 + 1 = 1 row, h = 40 gives 42 / 32 + 1 = 2.
    const uint32_t n = (h + 2) / kRowHeight + 1;
    std::vector<Span*> run;
    uint32_t lo = 0;
    uint32_t hi = kSheetWidth;
    for (uint32_t r = 0; r < kRowsPerSheet; ++r)
    {
        Span* span = findInRow(sheet->rows[r], d, lo, hi);
        if (!span && !run.empty())
        {
            // The run broke here: this row may still start a new one.
            run.clear();
            lo = 0;
            hi = kSheetWidth;
            span = findInRow(sheet->rows[r], d, lo, hi);
        }
        if (!span)
            continue;
        run.push_back(span);
        // The window shrinks to the part that is free in every row of the run, and findInRow made
        // sure that d texels remain. Spans 0 to 500 and 300 to 1024 leave 300 to 500.
        lo = std::max<uint32_t>(lo, span->x);
        hi = std::min<uint32_t>(hi, span->x + span->width);
        if (run.size() < n)
            continue;
        for (Span* used : run)
            markUsed(used, lo, d);
        slot.sheet = sheet;
        slot.spans = run;
        slot.x = lo + 1;
        // r is the last row of the run: with n = 2 and r = 3 it starts at row 2, so y is 64 plus 1
        // for the border.
        slot.y = kRowHeight * (r + 1 - n) + 1;
        slot.w = w;
        slot.h = h;
        return true;
    }
    return false;
}

Sheet* createSheet(int32_t format)
{
    Texture* texture =
        Texture::create(format, kSheetWidth, kSheetHeight, 0u, tools::makeUniqueName("_text_sheet_").c_str());
    if (!texture)
        return nullptr;
    // No sheet takes over a texture with another status, so its reference is given up here.
    if (texture->getStatus() != Texture::stOk)
    {
        texture->release();
        return nullptr;
    }
    auto* sheet = new Sheet;
    sheet->texture = texture;
    for (Row& row : sheet->rows)
    {
        row.sheet = sheet;
        row.first = newSpan(&row, true, kSheetWidth);
        rebuild(&row);
    }
    gSheets.push_back(sheet);
    return sheet;
}

bool upload(const TextImage& image, const Slot& slot)
{
    const uint32_t bytesPerTexel = Texture::formatGetBitsPerPixel(image.format) / 8;
    const uint32_t paddedWidth = image.width + 2;
    const uint32_t paddedHeight = image.height + 2;
    // Zeroed, so the border also overwrites what an earlier text left there. A 3 x 2 image gets a
    // 5 x 4 buffer with its first texel at index 6. Rows are copied one by one, as rowLength may
    // exceed width.
    auto* buffer = static_cast<uint8_t*>(zyr_calloc(paddedWidth * paddedHeight * bytesPerTexel));
    if (!buffer)
        return false;
    const auto* pixels = static_cast<const uint8_t*>(image.pixels);
    for (uint32_t y = 0; y < image.height; ++y)
        memcpy(buffer + ((y + 1) * paddedWidth + 1) * bytesPerTexel, pixels + y * image.rowLength * bytesPerTexel,
               image.width * bytesPerTexel);
    const bool ok = slot.sheet->texture->update(slot.x - 1, slot.y - 1, paddedWidth, paddedHeight, buffer);
    zyr_free(buffer);
    return ok;
}
}  // namespace

void init()
{
    gEnabled = false;
    if (!gPool)
    {
        gPool = new PagedMemoryPool<Span>("text sheet spans");
        gPool->create(kPoolPage);
    }
}

void shutdown()
{
    // The slots are not deleted here, because their holders still have the pointers. A later
    // freeSlot finds no spans and just deletes the slot.
    for (Slot* slot : gSlots)
    {
        slot->sheet = nullptr;
        slot->spans.clear();
    }
    gSlots.clear();
    for (Sheet* sheet : gSheets)
    {
        sheet->texture->release();
        for (Row& row : sheet->rows)
            while (Span* span = row.first)
            {
                row.first = span->next;
                gPool->remove(span);
            }
        delete sheet;
    }
    gSheets.clear();
    delete gPool;
    gPool = nullptr;
}

bool isEnabled()
{
    return gEnabled;
}

void setEnabled(bool enabled)
{
    gEnabled = enabled;
}

bool add(const TextImage& image, Placement& out)
{
    if (image.width < 1 || image.width > kMaxTextWidth || image.height < 1 || image.height > kMaxTextHeight)
        return false;
    // There is no pool before init or after shutdown, so nothing can be placed then.
    if (!gPool || !image.pixels || image.rowLength < image.width || image.format < 0 ||
        image.format >= Texture::numFormats || Texture::formatIsCompressed(image.format))
        return false;
    auto* slot = new Slot;
    bool placed = false;
    for (Sheet* sheet : gSheets)
        if (sheet->texture->getFormat() == image.format && (placed = allocate(sheet, image.width, image.height, *slot)))
            break;
    // The limit counts sheets of all formats together. A new sheet has room for the largest text:
    // 512 of 1024 texels and 9 of 16 rows.
    if (!placed && gSheets.size() < kMaxSheets)
        if (Sheet* sheet = createSheet(image.format))
            placed = allocate(sheet, image.width, image.height, *slot);
    if (!placed)
    {
        delete slot;
        return false;
    }
    // Listed before the upload, so that freeSlot can undo the whole placement when it fails.
    gSlots.push_back(slot);
    if (!upload(image, *slot))
    {
        freeSlot(slot);
        return false;
    }
    out = {slot, slot->sheet->texture, slot->x, slot->y, slot->w, slot->h};
    return true;
}

void freeSlot(Slot* slot)
{
    if (!slot)
        return;
    for (Span* span : slot->spans)
    {
        span->free = 1;
        // This may merge the span into the one before it and return it to the pool, so it is not
        // touched afterwards. A slot has one span per row, so its other spans are unaffected.
        rebuild(span->row);
    }
    auto it = std::find(gSlots.begin(), gSlots.end(), slot);
    if (it != gSlots.end())
        gSlots.erase(it);
    delete slot;
}

uint32_t getNumSheets()
{
    return uint32_t(gSheets.size());
}

Texture* getSheetTexture(uint32_t sheet)
{
    return sheet < gSheets.size() ? gSheets[sheet]->texture : nullptr;
}

uint32_t getWidestFree(uint32_t sheet, uint32_t row)
{
    if (sheet >= gSheets.size() || row >= kRowsPerSheet)
        return 0;
    return gSheets[sheet]->rows[row].widestFree;
}
}  // namespace text_sheet
