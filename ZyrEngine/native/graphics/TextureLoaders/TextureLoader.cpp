/*
 * Finds an image file, picks a loader by its extension and turns the bytes into texels. loadFile()
 * settles the path, tries the texture cache if it is enabled, and otherwise reads the file and
 * passes it to the loader's own parse(). Colours are reduced after parsing and before the cache is
 * written. mOwnership decides who frees the input and the buffer, so it has to be set before
 * parse() runs. Finished loaders can return to a pool for createLoader(). The pool and the
 * settings are shared under gLock, which exists from init() to shutdown().
 */
#include "graphics/TextureLoaders/TextureLoader.h"

#include "app/App.h"
#include "common/SimpleArray.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/TextureLoaders/ColorReduction.h"
#include "graphics/TextureLoaders/PNGTextureLoader.h"
#include "graphics/TextureLoaders/PVRTextureLoader.h"
#include "graphics/TextureLoaders/RefusingTextureLoaders.h"
#include "graphics/TextureLoaders/WEBPTextureLoader.h"
#include "graphics/render/Texture.h"
#include "tools/texture_cache/TextureCache.h"

#include <cstring>

namespace
{
// Paths built by the loaders; longer results are not made.
using LoadPath = SimpleString<256>;

// Module state, under gLock.
CriticalSection* gLock = nullptr;
SimpleArray<TextureLoader*, TextureLoader::kPoolSize> gPool;
SimpleString<8> gCompressedExtension(".png");
bool gHiResEnabled = false;
bool gLowResEnabled = false;
bool gColorReduction = false;
TextureLoader::ColorReductionFilter gColorReductionFilter = nullptr;

// Indexed by status code, so the order must match the status values, with stUnknown last.
const char* const kErrorTexts[] = {
    "OK",
    "File not found",
    "Error while opening file",
    "File has invalid format",
    "Invalid file data",
    "Not enough memory",
    "Size not power of two",
    "Size not square",
    "Unsupported for current configuration",
    "Unknown",
};

TextureLoader* makeLoader(uint32_t type)
{
    switch (type)
    {
    case TextureLoader::tPNG:
        return new PNGTextureLoader();
    case TextureLoader::tPVR:
        return new PVRTextureLoader();
    case TextureLoader::tATC:
        return new ATCTextureLoader();
    case TextureLoader::tASTC:
        return new ASTCTextureLoader();
    case TextureLoader::tJPG:
        return new JPGTextureLoader();
    case TextureLoader::tWEBP:
        return new WEBPTextureLoader();
    case TextureLoader::tDDS:
        return new DDSTextureLoader();
    default:
        return nullptr;
    }
}

bool contains(const LoadPath& path, const char* text)
{
    return path.find(text) >= 0;
}

// Tries the variant of `path` with `marker` before its extension ("a.png" ->
// "a@2x.png"). A path already naming the variant is taken as it is. True
// (and `path` the variant) when that file exists.
bool takeVariant(LoadPath& path, const char* extension, const char* marker, file::StorageType storage)
{
    // For ".png" and "@2x" this is "@2x.png", which serves both to recognise a variant and to
    // build one.
    const auto markedExtension = SimpleString<16>::fromFormat("%s%s", marker, extension);
    if (contains(path, markedExtension.c_str()))
        return file::isExists(storage, path.c_str());
    LoadPath variant = path;
    variant.replace(extension, markedExtension.c_str());
    // If the replacement did not happen, the variant still equals the plain path. The first test
    // keeps that path from passing as a variant.
    if (!contains(variant, markedExtension.c_str()) || !file::isExists(storage, variant.c_str()))
        return false;
    path = variant;
    return true;
}

uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the low byte first, matching readLE32(), so a cache record does not depend on the byte
// order of the machine.
void writeLE32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// The formats a loader hands to the cache (decoded, possibly reduced).
bool isCacheableFormat(uint32_t format)
{
    return format == Texture::fmt8888 || format == Texture::fmt4444 || format == Texture::fmt888 ||
           format == Texture::fmt565;
}
}  // namespace

// ---- module

void TextureLoader::init()
{
    if (!gLock)
        gLock = task::createCriticalSection();
}

void TextureLoader::shutdown()
{
    {
        // Deleting under the lock works because the destructor only calls reset(), which does not
        // take gLock.
        CriticalSectionLock lock(gLock);
        for (TextureLoader* loader : gPool)
            delete loader;
        gPool.clear();
    }
    task::destroyCriticalSection(gLock);
    gLock = nullptr;
}

// Prefers a pooled loader of the same kind. It leaves the pool before it is handed out, so two
// callers cannot get the same one. A new loader is built outside the lock.
TextureLoader* TextureLoader::createLoader(uint32_t type)
{
    ZYR_FATAL_CHECK(type < numTypes);
    {
        CriticalSectionLock lock(gLock);
        for (uint32_t i = 0; i < gPool.size(); ++i)
        {
            TextureLoader* pooled = gPool[i];
            if (pooled->getType() != type)
                continue;
            gPool.removeAt(i, false);
            pooled->addRef();
            return pooled;
        }
    }
    TextureLoader* loader = makeLoader(type);
    if (!loader)
        ZYR_LOG(elError, "Couldn't create loader, unknown type ('%d')!\n", int32_t(type));
    return loader;
}

void TextureLoader::destroy()
{
    // Frees the texels and clears the state first, so a pooled loader holds no image memory and
    // starts its next load with stOk.
    reset();
    // Loaders released during the initial loading are deleted and do not enter the pool.
    if (!app::isInitialLoadingComplete())
    {
        delete this;
        return;
    }
    CriticalSectionLock lock(gLock);
    // A second entry for the same loader would let it be handed out twice.
    if (gPool.find(this) >= 0)
        return;
    // A full pool gives up its front entry to make room.
    if (!gPool.canAdd())
    {
        delete gPool[0];
        gPool.removeAt(0, true);
    }
    gPool.pushBack(this);
}

uint32_t TextureLoader::getNumPooled()
{
    CriticalSectionLock lock(gLock);
    return gPool.size();
}

// ---- names and settings

const char* TextureLoader::getExtension(const char* path)
{
    if (!path)
        return nullptr;
    const char* dot = strrchr(path, '.');
    // The result points into path and includes the dot: "a.b.png" gives ".png". A name whose only
    // dot is its first character, such as ".png", counts as having no extension.
    return dot && dot != path ? dot : nullptr;
}

// The comparison is exact, so ".PNG" is tUnknown. PVR files are recognised as ".pvrtc".
uint32_t TextureLoader::kindFromExtension(const char* extension)
{
    if (!extension)
        return tUnknown;
    if (strcmp(extension, ".png") == 0)
        return tPNG;
    if (strcmp(extension, ".pvrtc") == 0)
        return tPVR;
    if (strcmp(extension, ".webp") == 0)
        return tWEBP;
    return tUnknown;
}

const char* TextureLoader::getErrorText(int32_t code)
{
    if (code < 0 || code > stUnknown)
        return "Unknown error code!";
    return kErrorTexts[code];
}

const char* TextureLoader::getCompressedExtension()
{
    CriticalSectionLock lock(gLock);
    return gCompressedExtension.c_str();
}

void TextureLoader::setCompressedExtension(const char* extension)
{
    if (!ZYR_CHECK(extension))
        return;
    CriticalSectionLock lock(gLock);
    gCompressedExtension = extension;  // a longer text is cut after a report
}

bool TextureLoader::isHiResEnabled()
{
    CriticalSectionLock lock(gLock);
    return gHiResEnabled;
}

bool TextureLoader::isLowResEnabled()
{
    CriticalSectionLock lock(gLock);
    return gLowResEnabled;
}

void TextureLoader::setHiResEnabled(bool enabled)
{
    CriticalSectionLock lock(gLock);
    gHiResEnabled = enabled;
}

void TextureLoader::setLowResEnabled(bool enabled)
{
    CriticalSectionLock lock(gLock);
    gLowResEnabled = enabled;
}

void TextureLoader::setColorReduction(bool enabled)
{
    CriticalSectionLock lock(gLock);
    gColorReduction = enabled;
}

void TextureLoader::setColorReductionFilter(ColorReductionFilter filter)
{
    CriticalSectionLock lock(gLock);
    gColorReductionFilter = filter;
}

// ---- loading

TextureLoader* TextureLoader::load(const char* name, const char* directory, file::StorageType storage)
{
    if (!ZYR_CHECK(name && directory))
        return nullptr;
    const char* separator = *directory ? "/" : "";
    // A name with an extension is tried once, as given. The search below is for bare names.
    if (getExtension(name))
        return loadFile(LoadPath::fromFormat("%s%s%s", directory, separator, name).c_str(), storage);

    const SimpleString<8> preferred(getCompressedExtension());
    // The configured extension goes first. While it is ".png", a missing image is looked up as
    // .png, .webp and .png again.
    const char* const extensions[] = {preferred.c_str(), ".webp", ".png"};
    TextureLoader* loader = nullptr;
    for (const char* extension : extensions)
    {
        if (loader)
            loader->release();
        const auto path = LoadPath::fromFormat("%s%s%s%s", directory, separator, name, extension);
        loader = loadFile(path.c_str(), storage);
        // Only a missing file moves the search on. A file that exists but fails to load ends it,
        // and the caller gets that loader with its error status.
        if (loader && loader->getStatus() != stFileNotFound)
            return loader;
    }
    return loader;
}

TextureLoader* TextureLoader::loadFile(const char* path, file::StorageType storage)
{
    const char* extension = getExtension(path);
    TextureLoader* loader = createLoader(kindFromExtension(extension));
    if (!loader)
        return nullptr;
    // Makes parse() responsible for the bytes that loadFromFile() reads: it has to free them or
    // keep them as the loader's buffer.
    loader->mOwnership = owOwnsData;
    loader->mHiRes = false;
    loader->mLowRes = false;

    LoadPath filePath(path);
    // extension points into the path argument and not into filePath, so it stays valid when
    // takeVariant() replaces filePath.
    if (isHiResEnabled() && !filePath.empty())
        loader->mHiRes = takeVariant(filePath, extension, "@2x", storage);
    // The low-resolution variant is looked for only when no high-resolution one was taken.
    if (!loader->mHiRes && isLowResEnabled() && !filePath.empty())
        loader->mLowRes = takeVariant(filePath, extension, "@05x", storage);
    // takeVariant() has already confirmed that a chosen variant exists, so only the plain path
    // needs the check.
    if (!loader->mHiRes && !loader->mLowRes && !file::isExists(storage, filePath.c_str()))
    {
        loader->mStatus = stFileNotFound;
        return loader;
    }

    loader->mStorage = storage;
    loader->mPath = filePath.c_str();
    if (!texture_cache::isEnabled())
    {
        loader->loadFromFile();
        return loader;
    }
    if (loader->isCacheable() && texture_cache::exists(storage, loader->getPath()))
    {
        loader->loadFromCache();
        if (loader->mStatus == stOk)
            return loader;
        loader->reset();
        // reset() has set the ownership to owNone. Without this line the fallback to the file
        // would treat the bytes as belonging to someone else.
        loader->mOwnership = owOwnsData;
    }
    loader->mStatus = stOk;
    loader->loadFromFile();
    // Only a successful load is stored, and its colours are already reduced, so a cache hit needs
    // no further conversion.
    if (loader->isCacheable() && loader->mStatus == stOk)
        loader->saveToCache();
    return loader;
}

void TextureLoader::loadFromFile()
{
    uint32_t size = 0;
    uint8_t* data = file::readData(mStorage, mPath.c_str(), &size);
    if (!data || size == 0)
    {
        zyr_free(data);
        mStatus = stOpenError;
        return;
    }
    // Exactly one side frees the input: parse() when the loader owns it, this method otherwise.
    const bool callerKeepsInput = mOwnership != owOwnsData;
    parse(data, size);
    if (callerKeepsInput)
        zyr_free(data);
    if (mStatus == stOk)
        reduceColors();
}

void TextureLoader::loadFromCache()
{
    uint32_t size = 0;
    uint8_t* record = texture_cache::read(mStorage, mPath.c_str(), &size);
    if (!record || size == 0)
    {
        zyr_free(record);
        mStatus = stOpenError;
        return;
    }
    // Assumes a bad record until every check has passed, so each failed test below simply falls
    // through with this status.
    mStatus = stInvalidData;
    // Also keeps the subtraction size - kCacheHeadSize below from wrapping around.
    if (size > kCacheHeadSize)
    {
        const uint32_t format = readLE32(record);
        const uint32_t width = readLE32(record + 4);
        const uint32_t height = readLE32(record + 8);
        if (isCacheableFormat(format) && isValidSide(width) && isValidSide(height))
        {
            // Below the side limit the product fits 32 bits; it is still computed in 64.
            const uint64_t bytes = uint64_t(width) * height * Texture::formatGetBitsPerPixel(int32_t(format)) / 8;
            // A 64 x 64 fmt8888 record needs 16384 bytes after the head. Extra bytes are
            // tolerated, missing ones are not.
            if (bytes <= size - kCacheHeadSize)
            {
                uint8_t* texels = static_cast<uint8_t*>(zyr_malloc(size_t(bytes)));
                // Running out of memory says nothing against the record, so this status does not
                // lead to its removal below.
                mStatus = texels ? stOk : stNotEnoughMemory;
                if (texels)
                {
                    memcpy(texels, record + kCacheHeadSize, size_t(bytes));
                    mOwnership = owOwnsData;
                    mBuffer = mData = texels;
                    mDataSize = uint32_t(bytes);
                    mFormat = int32_t(format);
                    mWidth = width;
                    mHeight = height;
                }
            }
        }
    }
    zyr_free(record);
    // A record that cannot be right would fail every later load too.
    if (mStatus == stInvalidData)
    {
        ZYR_LOG(elWarning, "Couldn't use the cached texture of '%s', removing it\n", mPath.c_str());
        texture_cache::remove(mStorage, mPath.c_str());
    }
}

void TextureLoader::saveToCache() const
{
    if (!texture_cache::canWrite())
        return;
    // The record is a head with format, width and height at offsets 0, 4 and 8, then the texels
    // from kCacheHeadSize on. loadFromCache() reads the same layout, so the two must change
    // together.
    const uint64_t length = uint64_t(kCacheHeadSize) + mDataSize;
    uint8_t* record = static_cast<uint8_t*>(zyr_malloc(size_t(length)));
    // Without memory the image is just not cached; the load itself still counts as successful.
    if (!ZYR_CHECK(record))
        return;
    writeLE32(record, uint32_t(mFormat));
    writeLE32(record + 4, mWidth);
    writeLE32(record + 8, mHeight);
    memcpy(record + kCacheHeadSize, mData, mDataSize);
    texture_cache::write(mStorage, mPath.c_str(), record, uint32_t(length));
    zyr_free(record);
}

void TextureLoader::reduceColors()
{
    bool reduce = false;
    {
        CriticalSectionLock lock(gLock);
        // With no filter set, every path qualifies. The filter runs while gLock is held, so it
        // must not wait for another thread that needs the lock.
        reduce = gColorReduction && (!gColorReductionFilter || gColorReductionFilter(mPath.c_str()));
    }
    if (!reduce || !mData)
        return;
    if (mFormat == Texture::fmt888)
    {
        // The conversion works in place, so mBuffer stays the block to free and keeps its original
        // size.
        color_reduction::rgb888To565(mData, mWidth, mHeight);
        mFormat = Texture::fmt565;
    }
    else if (mFormat == Texture::fmt8888)
    {
        color_reduction::rgba8888To4444(mData, mWidth, mHeight);
        mFormat = Texture::fmt4444;
    }
    else
        return;
    // The texels now take fewer bytes: a 64 x 64 fmt888 image goes from 12288 to 8192.
    // saveToCache() copies this many.
    mDataSize = mWidth * mHeight * (Texture::formatGetBitsPerPixel(mFormat) / 8);
}

// ---- one loader

TextureLoader::~TextureLoader()
{
    reset();
}

// The base version decodes nothing and leaves the status as it was; it only settles the ownership
// of the input.
void TextureLoader::parse(uint8_t* data, uint32_t)
{
    releaseInput(data);
}

void TextureLoader::reset()
{
    // With owCallerData the buffer is a block the loader allocated itself, not the caller's input,
    // so it is freed here too.
    if (mOwnership == owOwnsData || mOwnership == owCallerData)
        zyr_free(mBuffer);
    mBuffer = nullptr;
    mStatus = stOk;
    mFormat = Texture::fmtNone;
    mWidth = 0;
    mHeight = 0;
    mData = nullptr;
    mDataSize = 0;
    mOwnership = owNone;
}

// For inputs that are not kept after parsing. With any ownership but owOwnsData the bytes are left
// to whoever passed them in.
void TextureLoader::releaseInput(uint8_t* data) const
{
    if (mOwnership == owOwnsData)
        zyr_free(data);
}

// Takes 64 bits so that a side is compared without being narrowed first. Zero is refused, so
// accepted images are never empty.
bool TextureLoader::isValidSide(uint64_t side)
{
    return side > 0 && side <= Texture::getMaxTextureSize();
}
