#pragma once
// GPU resources and immutable states. Objects are shared through
// std::shared_ptr: whoever binds or stores one keeps it alive, as the
// platform API retains what an encoder uses.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "metal/Types.h"

namespace mtl
{

class Buffer
{
public:
    Buffer(const void* bytes, size_t length, uint32_t options);

    void* contents() { return mBytes.data(); }
    const void* contents() const { return mBytes.data(); }
    size_t length() const { return mBytes.size(); }
    uint32_t resourceOptions() const { return mOptions; }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mOptions;
};

// Texels that a deferred fill still has to be written into, in rectangles of
// exclusive ends: what a draw claimed of the fill (see Texture::claimRegion).
struct FillRect
{
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct ClaimedFill
{
    uint64_t pattern = 0;
    uint32_t count = 0;  // rectangles in use
    FillRect rects[4];
};

// The lock of a texture's bytes. A run of queued draws uses more textures
// than one thread should hold locks (the thread sanitizer keeps 64), so it
// pins each of them instead, holding none: whoever locks a pinned texture
// waits until the run unpins it. Pinning waits only for whoever holds the
// lock now, so a run pins its textures in address order, as draws lock them.
class TextureLock
{
public:
    void lock();
    void unlock() { mMutex.unlock(); }
    void pin();
    void unpin();

private:
    std::mutex mMutex;  // guards mPins, and the texture while held by lock()
    std::condition_variable mUnpinned;
    uint32_t mPins = 0;  // runs now using the texture
};

// The texels of alpha other than 0 in each row of a texture, as runs
// [x0, x1) left to right: row y's are runs[rowStart[y]] up to
// runs[rowStart[y + 1]]. Gaps of fewer than kGap clear texels lie inside
// a run. Empty (no rowStart) while not known.
struct AlphaRuns
{
    static constexpr uint32_t kGap = 16;
    struct Run
    {
        uint32_t x0, x1;
    };
    std::vector<uint32_t> rowStart;
    std::vector<Run> runs;
};

// A 2D texture, level 0 only. Its bytes are guarded by a lock so that a
// loader thread may fill it while the main thread encodes draws.
class Texture
{
public:
    explicit Texture(const TextureDescriptor& descriptor);

    uint32_t width() const { return mDescriptor.width; }
    uint32_t height() const { return mDescriptor.height; }
    PixelFormat pixelFormat() const { return mDescriptor.pixelFormat; }
    uint32_t usage() const { return mDescriptor.usage; }

    // Copies rows into the region. Uncompressed formats need bytesPerRow of
    // at least width x bytes per texel; PVRTC takes the whole level with
    // bytesPerRow 0. Refuses (false, with a validation report) otherwise.
    bool replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes, size_t bytesPerRow);
    // Reads the region back in the texture's own layout (uncompressed only).
    bool getBytes(void* out, size_t bytesPerRow, const Region& region) const;

    size_t storageSize() const { return mStorageSize; }
    // Names what a compressed level holds: a number no other content of any
    // texture had, renewed whenever the level's bytes change, so that a
    // decoded copy can be kept by it. The caller holds lock().
    uint64_t compressedStamp() const { return mCompressedStamp; }

    // Raw access for the rasteriser; the caller holds lock() (or has pinned
    // it for a run of draws) and has settled a deferred fill first.
    TextureLock& lock() const { return mLock; }
    uint8_t* data() { return mStorage.get(); }
    const uint8_t* data() const { return mStorage.get(); }

    // A clear is kept as a fill still to write: every texel takes the packed
    // texel repeated in pattern (8 bytes) when the bytes are next needed, or
    // never, when a draw replaces every texel first. A draw that reaches only
    // part of the texture writes the fill there alone: the written part is
    // one rectangle, grown to take in each region asked for. The caller
    // holds lock().
    void deferFill(uint64_t pattern);
    // True while some texel still waits for the fill.
    bool hasDeferredFill() const { return mFillPending; }
    // Writes the deferred fill wherever it is still to write.
    void settle();
    // Writes it at least into columns x0..x1 and rows y0..y1 (ends exclusive,
    // clamped to the texture).
    void settleRegion(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Counts the region as written, as settleRegion does, but leaves the
    // writing to the caller: returns the rectangles it then has to fill with
    // writeClaimed before anything reads or writes their texels. No texel
    // written since the fill was deferred lies in them, so they may be
    // written at any time before the draw that claimed them.
    ClaimedFill claimRegion(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Writes rows rowTop..rowBottom (exclusive) of the claimed rectangles.
    // Threads may write rows of their own at once; whoever started them
    // holds lock() or has pinned it.
    void writeClaimed(const ClaimedFill& fill, uint32_t rowTop, uint32_t rowBottom);
    // Forgets a deferred fill: the coming draw writes every texel.
    void dropDeferredFill() { mFillPending = false; }
    // Whether every texel of a texture of 8-bit channels in RGBA or BGRA
    // order holds alpha 255, as its uploads have left it (false for any
    // other format, and once it is cleared or drawn on). The caller holds
    // lock().
    bool opaque() const { return mOpaque; }
    // The word (the texel's four bytes in the texture's order) that every
    // texel of a texture of 8-bit channels in RGBA or BGRA order holds, when
    // one does and the texture has at most kUniformTexels texels; none
    // otherwise. The answer is kept until the bytes next change, so the
    // texels are looked at once a change. The caller holds lock().
    static constexpr uint64_t kUniformTexels = 4096;
    std::optional<uint32_t> uniformWord() const;
    // The runs of a texture of 8-bit channels in RGBA or BGRA order that
    // holds no pending fill and is not opaque, worked out when asked for
    // the second time since its bytes last changed (a texture that changes
    // before each use is not looked at in vain); null otherwise. Whatever
    // writes the bytes runs the queued draws first (and a pending fill comes
    // only from a clear, which does too), so the runs a queued draw holds
    // stay as they are until it has run. The caller holds lock().
    const AlphaRuns* alphaRuns() const;
    // A draw onto the texture is encoded, or its bytes are written other
    // than through the texture's own calls: what is known of its texels
    // (opaque, a single value) no longer holds.
    void forgetTexels()
    {
        mOpaque = false;
        mUniformKnown = false;
        mRunsAsked = 0;
        mRuns.rowStart.clear();
        mRuns.runs.clear();
    }

private:
    TextureDescriptor mDescriptor;
    mutable TextureLock mLock;
    // Rows top to bottom (v = 0 first), zeroed by the allocator: a large
    // texture's pages are fresh from the system and already zero, so they
    // are only touched when a fill, an upload or a draw writes them. A
    // texture of several megabytes is mapped whole in 2 MB pages where the
    // system gives them (mapped is then the mapping's length): the
    // rasteriser's reads of a large texture cross a 4 KB page every few
    // texel rows.
    struct FreeBytes
    {
        FreeBytes() : mapped(0) {}
        explicit FreeBytes(size_t length) : mapped(length) {}
        void operator()(uint8_t* bytes) const;
        size_t mapped;
    };
    std::unique_ptr<uint8_t[], FreeBytes> mStorage;
    size_t mStorageSize = 0;

    bool mFillPending = false;
    uint64_t mFillPattern = 0;
    uint64_t mCompressedStamp = 0;
    bool mOpaque = false;  // the storage starts as zeros: alpha 0
    // uniformWord's answer while mUniformKnown.
    mutable bool mUniformKnown = false;
    mutable std::optional<uint32_t> mUniformWord;
    // Calls of alphaRuns since the bytes changed (the runs are known from 2 on).
    mutable uint32_t mRunsAsked = 0;
    mutable AlphaRuns mRuns;
    // The texels already holding the pending fill; empty when x0 >= x1.
    uint32_t mFilledX0 = 0, mFilledY0 = 0, mFilledX1 = 0, mFilledY1 = 0;
};

// Error of a refused creation; description() is never empty.
class Error
{
public:
    explicit Error(std::string description) : mDescription(std::move(description)) {}
    const std::string& description() const { return mDescription; }

private:
    std::string mDescription;
};

class SamplerState
{
public:
    explicit SamplerState(const SamplerDescriptor& d) : mDescriptor(d) {}
    const SamplerDescriptor& descriptor() const { return mDescriptor; }

private:
    SamplerDescriptor mDescriptor;
};

class DepthStencilState
{
public:
    explicit DepthStencilState(const DepthStencilDescriptor& d) : mDescriptor(d) {}
    const DepthStencilDescriptor& descriptor() const { return mDescriptor; }

private:
    DepthStencilDescriptor mDescriptor;
};

namespace detail
{
struct PipelinePlan;
}

class RenderPipelineState
{
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& d);
    ~RenderPipelineState();
    const RenderPipelineDescriptor& descriptor() const { return mDescriptor; }
    // The rasteriser's loops for this descriptor, chosen at creation.
    const detail::PipelinePlan& plan() const { return *mPlan; }

private:
    RenderPipelineDescriptor mDescriptor;
    std::unique_ptr<const detail::PipelinePlan> mPlan;
};

using BufferRef = std::shared_ptr<Buffer>;
using TextureRef = std::shared_ptr<Texture>;
using ErrorRef = std::shared_ptr<Error>;
using SamplerStateRef = std::shared_ptr<SamplerState>;
using DepthStencilStateRef = std::shared_ptr<DepthStencilState>;
using RenderPipelineStateRef = std::shared_ptr<RenderPipelineState>;

// Bytes one texel takes, in bits (PVRTC: 2 or 4; unknown formats 0).
uint32_t bitsPerPixel(PixelFormat format);

}  // namespace mtl
