#pragma once

#include "common/RefCount.h"
#include "common/SimpleString.h"
#include "core/file/File.h"

#include <cstdint>

// Turns an image file of a storage into texels in memory: a texture format
// id (Texture::Format), a size and a buffer. One subclass per file kind
// parses the bytes; the module picks the kind from the file's extension.
// Loaders are reference counted; the release to zero resets a loader and,
// once the initial loading is over, keeps it in a small pool for reuse.
// Every failure is a status in the returned loader: only an unknown kind
// gives null. The caller turns a finished loader into a texture with
// Texture::create and releases it.
class TextureLoader : public RefCount
{
public:
    enum Type : int32_t
    {
        tPNG = 0,
        tPVR = 1,
        tATC = 2,
        tASTC = 3,
        tJPG = 4,
        tWEBP = 5,
        tDDS = 6,
        tUnknown = 7,
        numTypes = 8
    };

    enum Status : int32_t
    {
        stOk = 0,
        stFileNotFound = 1,
        stOpenError = 2,
        stInvalidFormat = 3,
        stInvalidData = 4,
        stNotEnoughMemory = 5,
        stNotPowerOfTwo = 6,
        stNotSquare = 7,
        stUnsupported = 8,
        stUnknown = 9
    };

    // Who holds the bytes given to parse and the texels.
    enum Ownership : int32_t
    {
        owOwnsData = 0,    // the loader owns its buffer and frees the input it parses
        owCallerData = 1,  // the input stays the caller's; the loader copies what it keeps
        owNone = 2         // nothing held (initial and after a reset)
    };

    // A filter of the files to reduce to 16 bits, by path.
    using ColorReductionFilter = bool (*)(const char* path);

    static constexpr uint32_t kPoolSize = 8;
    // The cache record's head: format id, width, height (32 bits each, little-endian).
    static constexpr uint32_t kCacheHeadSize = 12;

    // --- module life (the renderer's start and stop) ---
    static void init();
    static void shutdown();

    // A name without an extension is tried with the preferred compressed
    // extension, then ".webp", then ".png", moving on only while the file is
    // missing. The directory may be empty.
    static TextureLoader* load(const char* name, const char* directory, file::StorageType storage);
    // One file, with the variant search and the texture cache.
    static TextureLoader* loadFile(const char* path, file::StorageType storage);
    // A loader with one reference, from the pool when it holds one of the kind.
    static TextureLoader* createLoader(uint32_t type);

    // ".png" 0, ".pvrtc" 1, ".webp" 5 (case-sensitive), anything else 7.
    static uint32_t kindFromExtension(const char* extension);
    // The part from the last '.', or null; a '.' in the first character does not count.
    static const char* getExtension(const char* path);
    static const char* getErrorText(int32_t code);

    static const char* getCompressedExtension();
    static void setCompressedExtension(const char* extension);
    static bool isHiResEnabled();
    static bool isLowResEnabled();
    static void setHiResEnabled(bool enabled);
    static void setLowResEnabled(bool enabled);
    static void setColorReduction(bool enabled);
    static void setColorReductionFilter(ColorReductionFilter filter);
    // Loaders waiting in the pool.
    static uint32_t getNumPooled();

    // Resets and returns to the pool (or deletes; see the class comment).
    void destroy() override;
    virtual uint32_t getType() const { return tUnknown; }
    // Parses `size` bytes of a file. Under owOwnsData the loader takes the
    // input (allocated with zyr_malloc) and frees or keeps it; otherwise it
    // stays the caller's.
    virtual void parse(uint8_t* data, uint32_t size);
    virtual bool isCacheable() const { return false; }

    // Parses the file of the loader's storage and path, then reduces colours.
    void loadFromFile();
    // Takes the texels from the texture cache's record of the loader's file.
    void loadFromCache();
    // Writes the texels as a cache record when the cache may write.
    void saveToCache() const;

    int32_t getFormat() const { return mFormat; }
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    bool isHiRes() const { return mHiRes; }
    bool isLowRes() const { return mLowRes; }
    const uint8_t* getData() const { return mData; }
    uint32_t getDataSize() const { return mDataSize; }
    int32_t getOwnership() const { return mOwnership; }
    void setOwnership(int32_t ownership) { mOwnership = ownership; }
    int32_t getStatus() const { return mStatus; }
    file::StorageType getStorage() const { return mStorage; }
    const char* getPath() const { return mPath.c_str(); }

protected:
    TextureLoader() = default;
    ~TextureLoader() override;

    // Frees the buffer held under owOwnsData or owCallerData; back to the initial state.
    void reset();
    // Frees the parse input when the loader owns it.
    void releaseInput(uint8_t* data) const;
    // The largest side a loader accepts; sides are refused before any allocation.
    static bool isValidSide(uint64_t side);
    // In-place reduction of "8888" and "888" texels to 16 bits, when switched on for the path.
    void reduceColors();

    int32_t mFormat = 15;  // Texture::fmtNone
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    bool mHiRes = false;
    bool mLowRes = false;
    uint8_t* mData = nullptr;
    uint32_t mDataSize = 0;
    int32_t mOwnership = owNone;
    uint8_t* mBuffer = nullptr;  // what reset frees
    int32_t mStatus = stOk;
    file::StorageType mStorage = file::stUnknown;
    SimpleString<512> mPath;
};
