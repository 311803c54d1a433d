/*
 * Keeps the bytes of buffers and of textures that have a single level, and puts off filling a
 * whole texture until its texels are needed. A deferred fill is a pattern, a pending flag and one
 * rectangle of texels already written; claiming a region grows that rectangle and yields the bands
 * still to be written. CPU copies in and out flush the encoded draws first, then take the
 * texture's lock, which waits until nothing pins the texture. Facts derived from the texels, such
 * as opacity, alpha runs and a uniform word, are worked out once and kept until the texels change.
 */
#include "metal/Resources.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <immintrin.h>
#include <sys/mman.h>

#include "Fill.h"
#include "LargePages.h"
#include "PixelCodec.h"
#include "Rasterizer.h"
#include "metal/Validation.h"

namespace mtl
{
namespace
{

// Bytes of one PVRTC level: blocks are 4x4 (4 bpp) or 8x4 (2 bpp) texels of
// 8 bytes, and a level holds at least 2 x 2 blocks.
size_t pvrtcSize(PixelFormat format, uint32_t w, uint32_t h)
{
    bool twoBpp = format == PixelFormat::PVRTC_RGBA_2BPP || format == PixelFormat::PVRTC_RGB_2BPP;
    // Rounds up to whole blocks, then applies the minimum: 20x4 at 2 bpp gives 27 / 8 = 3 blocks
    // across and 2 down, so 48 bytes.
    size_t blocksX = std::max<size_t>((w + (twoBpp ? 7 : 3)) / (twoBpp ? 8 : 4), 2);
    size_t blocksY = std::max<size_t>((h + 3) / 4, 2);
    return blocksX * blocksY * 8;
}

std::atomic<uint64_t> gNextCompressedStamp{1};

uint64_t newCompressedStamp()
{
    // Relaxed order is enough because a stamp needs to be unique but publishes no other memory.
    return gNextCompressedStamp.fetch_add(1, std::memory_order_relaxed);
}

size_t levelSize(PixelFormat format, uint32_t w, uint32_t h)
{
    if (detail::isCompressed(format))
        return pvrtcSize(format, w, h);
    // Widening before the multiplication keeps large dimensions from wrapping in 32 bits. A format
    // that bitsPerPixel doesn't know gives 0 bytes.
    return size_t(w) * h * bitsPerPixel(format) / 8;
}

// Texels of a texture's row looked at together for their alpha.
constexpr uint32_t kBlock = 16;
static_assert(AlphaRuns::kGap >= kBlock, "a gap inside a block never ends a run");

// Bit i set when texel i of the kBlock RGBA or BGRA texels at p has alpha
// other than 0.
uint32_t shownTexels(const uint8_t* p)
{
    // Alpha is byte 3 in both channel orders, which is the top byte of a little-endian 32-bit
    // word.
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), zero = _mm_setzero_si128();
    uint32_t clear = 0;
    for (uint32_t k = 0; k < kBlock / 4; ++k)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // A lane becomes all ones where alpha is 0, and movemask then packs the four lane signs
        // into four bits of clear.
        const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), zero);
        clear |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(none))) << (4 * k);
    }
    // Inverts to the shown texels and drops the bits above the block: with texels 2 and 5 shown,
    // clear is 0xffdb and the result 0x24.
    return ~clear & ((1u << kBlock) - 1);
}

bool regionInside(const Region& r, uint32_t w, uint32_t h)
{
    // The origin is compared before it is subtracted, so the unsigned difference cannot wrap. An
    // empty region on the far edge passes.
    return r.size.depth == 1 && r.origin.z == 0 && r.origin.x <= w && r.size.width <= w - r.origin.x &&
           r.origin.y <= h && r.size.height <= h - r.origin.y;
}

}  // namespace

uint32_t bitsPerPixel(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::BGRA8Unorm:
        return 32;
    case PixelFormat::ABGR4Unorm:
    case PixelFormat::B5G6R5Unorm:
        return 16;
    case PixelFormat::Stencil8:
        return 8;
    case PixelFormat::PVRTC_RGB_4BPP:
    case PixelFormat::PVRTC_RGBA_4BPP:
        return 4;
    case PixelFormat::PVRTC_RGB_2BPP:
    case PixelFormat::PVRTC_RGBA_2BPP:
        return 2;
    default:
        return 0;
    }
}

Buffer::Buffer(const void* bytes, size_t length, uint32_t options) : mBytes(length, 0), mOptions(options)
{
    // The bytes were zeroed above, so a null pointer leaves a zero-filled buffer of the asked
    // length.
    if (bytes && length)
        std::memcpy(mBytes.data(), bytes, length);
}

// Returns with the mutex still held, so pin() and unpin() on other threads block until unlock(). A
// thread that holds the lock must not pin the same texture, or it waits for itself.
void TextureLock::lock()
{
    std::unique_lock<std::mutex> held(mMutex);
    mUnpinned.wait(held, [this] { return mPins == 0; });
    held.release();  // unlock() lets it go
}

void TextureLock::pin()
{
    // The mutex is held just for the count. Several pins can therefore coexist, and it is the
    // count that keeps lock() out.
    std::lock_guard<std::mutex> held(mMutex);
    ++mPins;
}

void TextureLock::unpin()
{
    bool last;
    {
        std::lock_guard<std::mutex> held(mMutex);
        // Decided under the mutex, so a waiter in lock() cannot test the count and then miss the
        // wake-up. The notification follows the release so that the woken thread doesn't run
        // straight into a held mutex.
        last = --mPins == 0;
    }
    if (last)
        mUnpinned.notify_all();
}

void Texture::FreeBytes::operator()(uint8_t* bytes) const
{
    // A nonzero mapped is the full length of the mapping; zero marks memory that came from calloc.
    if (mapped)
        munmap(bytes, mapped);
    else
        std::free(bytes);
}

namespace
{

// A texture of at least this many bytes takes large pages.
constexpr size_t kLargeStorage = detail::kLargePage;

// Sanitizer builds keep every texture in the allocator's memory, whose
// bounds they check.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeStorage = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeStorage = false;
#else
constexpr bool kMapLargeStorage = true;
#endif
#else
constexpr bool kMapLargeStorage = true;
#endif

}  // namespace

// Returns zeroed memory aligned to kLargePage, or null when the mapping fails. The length must be
// a multiple of the system page size, since the tail is unmapped from first + length.
uint8_t* detail::mapLargePages(size_t length)
{
    // A mapping a page longer than asked, trimmed to the boundaries within.
    void* p = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    // Rounds up to a boundary, which needs kLargePage to be a power of two. Were it 0x200000, a
    // start of 0x12345000 would give 0x12400000.
    const uintptr_t first = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    if (first > start)
        munmap(p, first - start);
    // Head and tail together make up the one extra page; when start is already aligned, the whole
    // of it is cut from the end.
    const uintptr_t end = first + length, mappedEnd = start + length + kLargePage;
    if (mappedEnd > end)
        munmap(reinterpret_cast<void*>(end), mappedEnd - end);
    // Only advice: without large pages the bytes are the same.
    madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t*>(first);
}

Texture::Texture(const TextureDescriptor& descriptor)
    : mDescriptor(descriptor), mStorageSize(levelSize(descriptor.pixelFormat, descriptor.width, descriptor.height)),
      mCompressedStamp(newCompressedStamp())
{
    if (kMapLargeStorage && mStorageSize >= kLargeStorage)
    {
        // The rounded length, not mStorageSize, goes into the deleter, because munmap has to cover
        // the whole mapping.
        const size_t length = (mStorageSize + detail::kLargePage - 1) & ~(detail::kLargePage - 1);
        if (uint8_t* bytes = detail::mapLargePages(length))
            mStorage = std::unique_ptr<uint8_t[], FreeBytes>(bytes, FreeBytes{length});
    }
    // Reached by small textures and when mapping failed. At least one byte is asked for because
    // calloc may return null for zero, which would look like a lack of memory. Either way new
    // storage starts zeroed.
    if (!mStorage)
        mStorage.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(mStorageSize, 1), 1)));
    if (!mStorage)
        throw std::bad_alloc();
}

// Touches no storage, so its cost doesn't depend on the texture's size. It replaces any fill still
// pending, whose unwritten texels would be covered anyway.
void Texture::deferFill(uint64_t pattern)
{
    forgetTexels();
    mFillPattern = pattern;
    mFillPending = true;
    // An empty rectangle means that no texel of this fill has reached the storage.
    mFilledX0 = mFilledY0 = mFilledX1 = mFilledY1 = 0;
}

void Texture::settle()
{
    if (!mFillPending)
        return;
    // With nothing written yet the storage is filled in one pass. Compressed formats also end
    // here, as their blocks cannot be addressed by texel, and this branch returns without going
    // back through claimRegion.
    if (mFilledX0 >= mFilledX1 || detail::isCompressed(pixelFormat()))
    {
        mFillPending = false;
        forgetTexels();
        detail::fillBytes(mStorage.get(), mStorageSize, mFillPattern);
        mCompressedStamp = newCompressedStamp();
        return;
    }
    // Texels written since the fill must survive, so just the part outside their rectangle is
    // filled.
    settleRegion(0, 0, width(), height());
}

void Texture::settleRegion(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    writeClaimed(claimRegion(x0, y0, x1, y1), 0, height());
}

// Marks the region as written before it is: the caller has to pass the result to writeClaimed
// before the texels are used. No rectangles come back when no fill is pending, the clipped region
// is empty or already covered, or the format is compressed.
ClaimedFill Texture::claimRegion(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    ClaimedFill fill;
    fill.pattern = mFillPattern;
    x1 = std::min(x1, width()), y1 = std::min(y1, height());
    if (!mFillPending || x0 >= x1 || y0 >= y1)
        return fill;
    forgetTexels();  // the claimed texels take the fill
    if (detail::isCompressed(pixelFormat()))
    {
        settle();
        return fill;
    }
    // Drops empty bands, so at most four rectangles remain and often fewer.
    auto add = [&fill](uint32_t a0, uint32_t b0, uint32_t a1, uint32_t b1) {
        if (a0 < a1 && b0 < b1)
            fill.rects[fill.count++] = FillRect{a0, b0, a1, b1};
    };
    if (mFilledX0 >= mFilledX1)
    {
        add(x0, y0, x1, y1);
    }
    else
    {
        if (x0 >= mFilledX0 && x1 <= mFilledX1 && y0 >= mFilledY0 && y1 <= mFilledY1)
            return fill;
        // The bounding rectangle of both, less the part already written: the
        // bands above and below it, then both sides of it.
        x0 = std::min(x0, mFilledX0), y0 = std::min(y0, mFilledY0);
        x1 = std::max(x1, mFilledX1), y1 = std::max(y1, mFilledY1);
        // With 2..4 by 2..4 written and 3..8 by 0..3 claimed, the bounds are 2..8 by 0..4. This
        // gives 2..8 by 0..2 above and 4..8 by 2..4 on the right; the other two are empty. Texels
        // outside the request are filled too, which keeps the written part a single rectangle.
        add(x0, y0, x1, mFilledY0);
        add(x0, mFilledY1, x1, y1);
        add(x0, mFilledY0, mFilledX0, mFilledY1);
        add(mFilledX1, mFilledY0, x1, mFilledY1);
    }
    mFilledX0 = x0, mFilledY0 = y0, mFilledX1 = x1, mFilledY1 = y1;
    // The fill is over once the rectangle covers the texture. The claimed bands carry their own
    // copy of the pattern, so a later deferFill doesn't alter them.
    if (x0 == 0 && y0 == 0 && x1 == width() && y1 == height())
        mFillPending = false;
    return fill;
}

// Writes the claimed rectangles within rows rowTop up to but not including rowBottom, so one claim
// can be split into bands of rows. It changes no fill state.
void Texture::writeClaimed(const ClaimedFill& fill, uint32_t rowTop, uint32_t rowBottom)
{
    // This is 0 for compressed formats, which is harmless because their claims hold no rectangles.
    const size_t texel = bitsPerPixel(pixelFormat()) / 8, row = size_t(width()) * texel;
    for (uint32_t i = 0; i < fill.count; ++i)
    {
        const FillRect& r = fill.rects[i];
        const uint32_t y0 = std::max(r.y0, rowTop), y1 = std::min(r.y1, rowBottom);
        if (y0 >= y1)
            continue;
        uint8_t* first = mStorage.get() + size_t(y0) * row + size_t(r.x0) * texel;
        if (r.x0 == 0 && r.x1 == width())  // whole rows lie end to end
            detail::fillBytes(first, size_t(y1 - y0) * row, fill.pattern);
        else
            detail::fillRows(first, row, size_t(r.x1 - r.x0) * texel, y1 - y0, fill.pattern);
    }
}

// Arguments are checked before anything is touched, so a false return leaves the texels as they
// were.
bool Texture::replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes, size_t bytesPerRow)
{
    if (mipmapLevel != 0 || !bytes)
    {
        reportValidation("replaceRegion: only level 0 with bytes is supported");
        return false;
    }
    if (!regionInside(region, width(), height()))
    {
        reportValidation("replaceRegion: region outside the texture");
        return false;
    }
    if (detail::isCompressed(pixelFormat()))
    {
        if (bytesPerRow != 0)
        {
            reportValidation("replaceRegion: bytesPerRow must be 0 for PVRTC");
            return false;
        }
        if (region.origin.x || region.origin.y || region.size.width != width() || region.size.height != height())
        {
            reportValidation("replaceRegion: PVRTC takes the whole level");
            return false;
        }
        // Must come before the lock: anything in the flush that pins or unpins this texture would
        // wait on the mutex held below.
        detail::flushDraws();
        std::lock_guard<TextureLock> lock(mLock);
        // The copy covers the whole level, so a pending fill is dropped instead of written.
        mFillPending = false;
        forgetTexels();
        std::memcpy(mStorage.get(), bytes, mStorageSize);
        mCompressedStamp = newCompressedStamp();
        return true;
    }
    size_t texel = bitsPerPixel(pixelFormat()) / 8;
    size_t rowBytes = texel * region.size.width;
    if (bytesPerRow < rowBytes)
    {
        reportValidation("replaceRegion: bytesPerRow smaller than a row");
        return false;
    }
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    detail::flushDraws();  // the draws encoded before read the old texels
    std::lock_guard<TextureLock> lock(mLock);
    // Marks the region as written; otherwise a later settle would lay the pending fill over the
    // new texels.
    settleRegion(region.origin.x, region.origin.y, region.origin.x + region.size.width,
                 region.origin.y + region.size.height);
    // The texels outside the region keep what they held, a pending fill
    // included, which is not known to be opaque.
    const bool whole =
        region.origin.x == 0 && region.origin.y == 0 && region.size.width == width() && region.size.height == height();
    const bool fourChannels = pixelFormat() == PixelFormat::RGBA8Unorm || pixelFormat() == PixelFormat::BGRA8Unorm;
    // A partial write can keep a texture opaque but never make it so, because the texels outside
    // the region are not looked at.
    bool opaque = fourChannels && (whole || (mOpaque && !mFillPending));
    for (uint32_t row = 0; row < region.size.height; ++row)
    {
        uint8_t* dst = mStorage.get() + ((size_t(region.origin.y) + row) * width() + region.origin.x) * texel;
        std::memcpy(dst, src + row * bytesPerRow, rowBytes);
        // Starts at the alpha byte and stops looking at the first value other than 255, while the
        // rows go on being copied.
        for (size_t i = 3; opaque && i < rowBytes; i += 4)
            opaque = dst[i] == 255;
    }
    forgetTexels();
    // Set after forgetTexels so that the result just found isn't discarded with the old facts.
    mOpaque = opaque;
    return true;
}

// The first request is merely counted and returns null; the second builds the runs and later ones
// reuse them. Callers must treat null as "no runs known", not as an empty texture.
const AlphaRuns* Texture::alphaRuns() const
{
    // An opaque texture has no clear texel to pass over.
    if ((pixelFormat() != PixelFormat::RGBA8Unorm && pixelFormat() != PixelFormat::BGRA8Unorm) || mFillPending ||
        mOpaque)
        return nullptr;
    if (mRunsAsked >= 2)
        return &mRuns;
    if (++mRunsAsked < 2)
        return nullptr;
    const uint32_t w = width(), h = height();
    // One entry more than there are rows, so the runs of row y lie from rowStart[y] up to
    // rowStart[y + 1], and a row without shown texels has two equal entries.
    mRuns.rowStart.assign(size_t(h) + 1, 0);
    mRuns.runs.clear();
    for (uint32_t y = 0; y < h; ++y)
    {
        mRuns.rowStart[y] = uint32_t(mRuns.runs.size());
        const uint8_t* row = mStorage.get() + size_t(y) * w * 4;
        // The row's texels of alpha other than 0, first and last of each
        // block of kBlock: a gap inside a block is shorter than kGap, so it
        // never ends a run, and a run ends where the next such texel lies
        // kGap or more past the last.
        bool open = false;
        uint32_t x0 = 0, last = 0;
        // Runs are half open. Were kGap 16, shown texels 3 to 10 followed by one at 60 leave a gap
        // of 49, so {3, 11} is stored and a new run opens at 60.
        auto shown = [&](uint32_t first, uint32_t end) {
            if (open && first - last - 1 >= AlphaRuns::kGap)
                mRuns.runs.push_back({x0, last + 1}), open = false;
            if (!open)
                x0 = first, open = true;
            last = end;
        };
        uint32_t x = 0;
        // A zero mask is skipped, as the bit counts are undefined for it. A mask of 0x24 reports x
        // + 2 and x + 5.
        for (; x + kBlock <= w; x += kBlock)
            if (const uint32_t m = shownTexels(row + size_t(x) * 4))
                shown(x + uint32_t(__builtin_ctz(m)), x + 31 - uint32_t(__builtin_clz(m)));
        // The last w % kBlock texels go one at a time, since a full block would read past the row.
        for (; x < w; ++x)
            if (row[size_t(x) * 4 + 3] != 0)
                shown(x, x);
        // Closes the run at the row's end, so no run spans two rows.
        if (open)
            mRuns.runs.push_back({x0, last + 1});
    }
    mRuns.rowStart[h] = uint32_t(mRuns.runs.size());
    return &mRuns;
}

std::optional<uint32_t> Texture::uniformWord() const
{
    if (mUniformKnown)
        return mUniformWord;
    // Set before the checks, so that "no uniform word" is remembered as well and the texels aren't
    // scanned again.
    mUniformKnown = true;
    mUniformWord.reset();
    const uint64_t count = uint64_t(width()) * height();
    if ((pixelFormat() != PixelFormat::RGBA8Unorm && pixelFormat() != PixelFormat::BGRA8Unorm) || count == 0 ||
        count > kUniformTexels)
        return mUniformWord;
    mUniformWord = detail::singleWord(mStorage.get(), count);
    return mUniformWord;
}

bool Texture::getBytes(void* out, size_t bytesPerRow, const Region& region) const
{
    if (detail::isCompressed(pixelFormat()) || !regionInside(region, width(), height()))
    {
        reportValidation("getBytes: region outside the texture or compressed format");
        return false;
    }
    size_t texel = bitsPerPixel(pixelFormat()) / 8;
    size_t rowBytes = texel * region.size.width;
    if (bytesPerRow < rowBytes)
        return false;
    uint8_t* dst = static_cast<uint8_t*>(out);
    detail::flushDraws();  // and wrote what is read
    std::lock_guard<TextureLock> lock(mLock);
    for (uint32_t row = 0; row < region.size.height; ++row)
    {
        uint32_t y = region.origin.y + row, x0 = region.origin.x, x1 = x0 + region.size.width;
        const uint8_t* src = mStorage.get() + (size_t(y) * width() + x0) * texel;
        uint8_t* out = dst + row * bytesPerRow;
        if (!mFillPending)
        {
            std::memcpy(out, src, rowBytes);
            continue;
        }
        // A deferred fill is read as it would be written, without writing it;
        // the texels written since are read from the storage.
        bool filledRow = y >= mFilledY0 && y < mFilledY1;
        // The row splits into fill, storage and fill. Reading 2..10 with 4..6 written gives a = 4
        // and b = 6. A row outside the written rectangle gets a = b = x1, all fill. Clamping b
        // from a keeps the middle length from going negative.
        uint32_t a = filledRow ? std::clamp(mFilledX0, x0, x1) : x1, b = filledRow ? std::clamp(mFilledX1, a, x1) : x1;
        detail::fillBytes(out, size_t(a - x0) * texel, mFillPattern);
        std::memcpy(out + size_t(a - x0) * texel, src + size_t(a - x0) * texel, size_t(b - a) * texel);
        detail::fillBytes(out + size_t(b - x0) * texel, size_t(x1 - b) * texel, mFillPattern);
    }
    return true;
}

}  // namespace mtl
