/*
 * Keeps a list of textures sorted by name and creates them through back-end hooks that init
 * installs when the renderer's API is 1. The create functions share one path: createTexture makes
 * an unlisted object, the arguments are checked into its status, the storage is made, and
 * finishCreation lists it. A returned texture can therefore carry an error status, while null
 * means that it could not be made or listed. One critical section guards the list; functions
 * holding it call others that take it again, so it has to be recursive. Render targets get their
 * storage later, from updateRTSize.
 */
#include "graphics/render/Texture.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Render.h"
#include "tools/Tools.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct FormatInfo
{
    const char* label;
    bool compressed;
    uint32_t bitsPerPixel;  // buffer sizes of uncompressed formats; memory statistics of all
};

// Indexed by the format value, so the rows must stay in the order of the format enum. At 32 bits a
// texel takes 4 bytes; a row with 0 bits counts as no memory in the statistics.
const FormatInfo kFormats[Texture::numFormats] = {
    {"8888", false, 32},   {"4444", false, 16},   {"888", false, 24},     {"565", false, 16},    {"PVRTC2", true, 2},
    {"PVRTC4", true, 4},   {"ETC1", true, 4},     {"ETC2", true, 8},      {"RGBA_ATC", true, 0}, {"RGB_ATC", true, 0},
    {"ASTC_6x6", true, 4}, {"RGB_DXT1", true, 4}, {"RGBA_DXT1", true, 5}, {"DXT3", true, 8},     {"DXT5", true, 8},
};

// Indexed by status; getStatusText keeps the index between 0 and stUnknown.
const char* const kStatusTexts[] = {
    "OK",        "Invalid param", "Invalid format", "Size not power of two", "Not enough memory",
    "API error", "Invalid state", "Unknown"};

// Serves as the largest side when the back end has no size hook, and as the upper limit of what
// getMaxTextureSize reports.
constexpr uint32_t kMaxTextureSizeCap = 4096;
constexpr uint32_t kMaxNameLength = 128;

// Plain pointers without a reference of their own: a texture leaves the list when it is destroyed.
std::vector<Texture*> gTextures;  // sorted by name (strcmp)
CriticalSection* gMutex = nullptr;
Texture::Backend gBackend = {nullptr, nullptr, nullptr};

// First position whose name is not below `name`.
std::vector<Texture*>::iterator lowerBound(const char* name)
{
    // The result can be end() or a texture with a higher name, so callers test both before they
    // treat it as a match.
    return std::lower_bound(gTextures.begin(), gTextures.end(), name,
                            [](const Texture* t, const char* n) { return strcmp(t->getName(), n) < 0; });
}

bool isValidFormat(int32_t format)
{
    return format >= 0 && format < Texture::numFormats;
}

// The largest side storage may have: sizes from image headers are refused
// above it before anything is allocated.
uint32_t backendMaxSide()
{
    return gBackend.maxSide ? gBackend.maxSide() : kMaxTextureSizeCap;
}

uint64_t bufferBytes(int32_t format, uint32_t width, uint32_t height)
{
    // Widened to 64 bits before multiplying, as 65536 x 65536 would wrap to 0 in 32 bits. Dividing
    // last keeps formats below one byte per texel right: 4x4 at 4 bits is 8 bytes. The format must
    // have been validated, since it indexes the table.
    return uint64_t(width) * height * kFormats[format].bitsPerPixel / 8;
}

bool sidesFit(uint32_t width, uint32_t height)
{
    const uint32_t maxSide = backendMaxSide();
    if (width <= maxSide && height <= maxSide)
        return true;
    ZYR_LOG_ERROR("Texture size %ux%u exceeds the largest side %u\n", width, height, maxSide);
    return false;
}

void fillTexels(int32_t format, uint32_t colour, uint8_t* out, uint64_t texelCount)
{
    // Red sits in the lowest byte and alpha in the highest, so 0xff0000ff is opaque red.
    const uint32_t r = colour & 0xff, g = (colour >> 8) & 0xff, b = (colour >> 16) & 0xff, a = colour >> 24;
    for (uint64_t i = 0; i < texelCount; ++i)
    {
        switch (format)
        {
        case Texture::fmt8888:
            memcpy(out + i * 4, &colour, 4);
            break;
        case Texture::fmt4444:
        {
            // Keeps the upper four bits per channel, alpha on top and red at the bottom:
            // 0x80402010 becomes 0x8421.
            const uint16_t v = uint16_t(((a >> 4) << 12) | ((b >> 4) << 8) | ((g >> 4) << 4) | (r >> 4));
            memcpy(out + i * 2, &v, 2);
            break;
        }
        case Texture::fmt888:
            // Alpha has no place in three bytes and is dropped.
            out[i * 3] = uint8_t(r);
            out[i * 3 + 1] = uint8_t(g);
            out[i * 3 + 2] = uint8_t(b);
            break;
        case Texture::fmt565:
        {
            // Blue takes the top five bits, green six and red the lowest five, so opaque red
            // 0xff0000ff becomes 0x001f.
            const uint16_t v = uint16_t(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3));
            memcpy(out + i * 2, &v, 2);
            break;
        }
        // Compressed formats write nothing; the colour version of create refuses them before it
        // gets here.
        default:
            break;
        }
    }
}

// The creation name: generated when missing, cut to 63 characters.
SimpleString<64> creationName(const char* name)
{
    if (!name || !name[0])
        return tools::makeUniqueName("_tex_");
    // Two long names that agree in their first 63 characters end up equal, and the second creation
    // is then refused as a duplicate.
    return SimpleString<64>(name);
}
}  // namespace

Texture::Texture(const char* name) : mName(name) {}

void Texture::init()
{
    // Made whatever the API is, because the list functions take this lock even when no back end is
    // installed.
    gMutex = task::createCriticalSection();
    Render* render = Render::get();
    if (render && render->getApi() == 1)
        gBackend = texture_mt::backend();
}

void Texture::shutdown()
{
    {
        // The inner scope ends the lock before the critical section itself is destroyed below.
        CriticalSectionLock lock(gMutex);
        if (!gTextures.empty())
        {
            ZYR_LOG_ERROR("Not all textures released while shutdown: %d\n", int32_t(gTextures.size()));
            // Removal needs the destroy hook, so this runs before the hooks are cleared. Textures
            // go from the end, which shifts no entries, and regardless of references still held.
            while (!gTextures.empty())
                removeTexture(gTextures.back());
        }
        // The size hook stays: the largest side is still known after the stop.
        gBackend.create = nullptr;
        gBackend.destroy = nullptr;
    }
    task::destroyCriticalSection(gMutex);
    gMutex = nullptr;
}

// Returns an object that is not in the list yet. The caller has to pass it to finishCreation,
// which makes it visible to find.
Texture* Texture::createTexture(const char* name)
{
    CriticalSectionLock lock(gMutex);
    if (!gBackend.create)
    {
        ZYR_LOG_ERROR("Fail to create texture! Texture subsystem not initialized!\n");
        return nullptr;
    }
    // Up to 127 characters pass here, but the create functions have already cut their names to 63.
    if (!name || !name[0] || strlen(name) >= kMaxNameLength)
    {
        ZYR_LOG_ERROR("Fail to create texture! Texture name is invalid!\n");
        return nullptr;
    }
    if (find(name))
    {
        ZYR_LOG_ERROR("Fail to create texture! Texture with name '%s' already exist!\n", name);
        return nullptr;
    }
    Texture* texture = gBackend.create(name);
    if (!texture)
        ZYR_LOG_ERROR("Fail to create texture with name '%s'!\n", name);
    return texture;
}

// Takes over the caller's reference on failure: a duplicate is released here and null returned, so
// the pointer passed in must not be used afterwards.
Texture* Texture::addTexture(Texture* texture)
{
    CriticalSectionLock lock(gMutex);
    auto where = lowerBound(texture->getName());
    if (where != gTextures.end() && strcmp((*where)->getName(), texture->getName()) == 0)
    {
        ZYR_LOG_WARNING("Attempt to add texture with duplicated name: '%s'\n", texture->getName());
        ZYR_REPORT("Duplicated texture name");
        texture->release();
        return nullptr;
    }
    gTextures.insert(where, texture);
    return texture;
}

void Texture::removeTexture(Texture* texture)
{
    CriticalSectionLock lock(gMutex);
    // A duplicate dropped by addTexture can arrive here under the name of a listed texture.
    // Comparing the pointer keeps that other entry in the list.
    auto where = lowerBound(texture->getName());
    // Several candidates cannot share a name, but the exact pointer is what counts.
    if (where != gTextures.end() && *where == texture)
        gTextures.erase(where);
    else
        ZYR_LOG_ERROR("Fail to remove texture from list! Texture with name '%s' not found!\n", texture->getName());
    // Without the hook the texture is out of the list but its object is not destroyed.
    if (!gBackend.destroy)
    {
        ZYR_LOG_ERROR("Fail to remove texture with name '%s'! Texture subsystem not initialized!\n",
                      texture->getName());
        return;
    }
    gBackend.destroy(texture);
}

Texture* Texture::find(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    // Guards the search alone. No reference is added, so the caller must make sure that the
    // texture outlives its use.
    CriticalSectionLock lock(gMutex);
    auto where = lowerBound(name);
    if (where != gTextures.end() && strcmp((*where)->getName(), name) == 0)
        return *where;
    return nullptr;
}

uint32_t Texture::getNumTextures()
{
    CriticalSectionLock lock(gMutex);
    return uint32_t(gTextures.size());
}

// The index follows name order and shifts when textures are added or removed, so it holds only
// while the list stays unchanged.
Texture* Texture::getTexture(uint32_t i)
{
    CriticalSectionLock lock(gMutex);
    if (!ZYR_CHECK(i < gTextures.size()))
        return nullptr;
    return gTextures[i];
}

Texture* Texture::finishCreation(Texture* texture)
{
    // Reached with failed statuses too, so a broken texture is listed and keeps its name until it
    // is released.
    return addTexture(texture);
}

Texture* Texture::create(const TextureLoader* loader, const char* name)
{
    // Held from the duplicate check to the listing, so that no other thread can list the same name
    // in between.
    CriticalSectionLock lock(gMutex);
    const SimpleString<64> textureName = creationName(name);
    Texture* texture = createTexture(textureName.c_str());
    if (!texture)
        return nullptr;
    // The null test comes first because the later branches read the loader.
    if (!loader || loader->getStatus() != TextureLoader::stOk)
        texture->mStatus = stInvalidParam;
    else if (!isValidFormat(loader->getFormat()))
        texture->mStatus = stInvalidFormat;  // a finished loader always has one; never trust it blindly
    else if (!sidesFit(loader->getWidth(), loader->getHeight()))
        texture->mStatus = stInvalidParam;
    else
    {
        texture->createImpl(loader->getFormat(), loader->getWidth(), loader->getHeight(), loader->getData(),
                            loader->getDataSize());
        if (loader->isHiRes())
        {
            // Changed after createImpl, which was given the loader's real size. A hi-res image 512
            // wide is then reported as 256, and a low-res one 128 wide also as 256.
            texture->mWidth /= 2;
            texture->mHeight /= 2;
        }
        if (loader->isLowRes())
        {
            texture->mWidth *= 2;
            texture->mHeight *= 2;
        }
    }
    return finishCreation(texture);
}

Texture* Texture::create(int32_t format, uint32_t width, uint32_t height, const void* texels, uint32_t byteSize,
                         const char* name)
{
    CriticalSectionLock lock(gMutex);
    const SimpleString<64> textureName = creationName(name);
    Texture* texture = createTexture(textureName.c_str());
    if (!texture)
        return nullptr;
    // The format is checked first, as bufferBytes uses it as an index. The byte count must then
    // match exactly: 4x4 texels at 16 bits need 32 bytes.
    if (!isValidFormat(format) || kFormats[format].compressed)
        texture->mStatus = stInvalidFormat;
    else if (!sidesFit(width, height))
        texture->mStatus = stInvalidParam;
    else if (uint64_t(byteSize) != bufferBytes(format, width, height))
    {
        texture->mStatus = stInvalidParam;
        ZYR_LOG_WARNING("Invalid texels size while creating texture\n");
    }
    // Skipped after a failed check, leaving a listed texture whose status tells the reason.
    if (texture->mStatus == stOk)
        texture->createImpl(format, width, height, texels, byteSize);
    return finishCreation(texture);
}

Texture* Texture::create(int32_t format, uint32_t width, uint32_t height, uint32_t colour, const char* name)
{
    CriticalSectionLock lock(gMutex);
    const SimpleString<64> textureName = creationName(name);
    Texture* texture = createTexture(textureName.c_str());
    if (!texture)
        return nullptr;
    if (!isValidFormat(format) || kFormats[format].compressed)
        texture->mStatus = stInvalidFormat;
    else if (!sidesFit(width, height))
        texture->mStatus = stInvalidParam;
    else
    {
        // The side check above bounds this: with the fallback limit of 4096, four bytes per texel
        // come to 67108864 bytes, which fits the 32-bit sizes passed on below.
        const uint64_t bytes = bufferBytes(format, width, height);
        auto* buffer = static_cast<uint8_t*>(zyr_malloc(uint32_t(bytes)));
        if (!buffer)
            texture->mStatus = stNotEnoughMemory;
        else
        {
            // Colour 0 is all zero bytes in each uncompressed format, so clearing gives the same
            // result as the texel loop.
            if (colour == 0)
                memset(buffer, 0, bytes);
            else
                fillTexels(format, colour, buffer, uint64_t(width) * height);
            texture->createImpl(format, width, height, buffer, uint32_t(bytes));
            // Freed as soon as createImpl returns, so an implementation must not keep the pointer.
            zyr_free(buffer);
        }
    }
    return finishCreation(texture);
}

Texture* Texture::createRT(const char* name)
{
    CriticalSectionLock lock(gMutex);
    const SimpleString<64> textureName = creationName(name);
    Texture* texture = createTexture(textureName.c_str());
    if (!texture)
        return nullptr;
    // No size or storage is set here. The target needs setRTSizePolicy and then updateRTSize
    // before it can be drawn into.
    texture->mIsRT = true;
    texture->mFormat = fmt8888;
    return finishCreation(texture);
}

bool Texture::formatIsCompressed(int32_t format)
{
    CriticalSectionLock lock(gMutex);
    // A format of numFormats or above is fatal here, whereas formatGetLabel answers it with
    // "none".
    ZYR_FATAL_CHECK(format < numFormats);
    return kFormats[format].compressed;
}

uint32_t Texture::formatGetBitsPerPixel(int32_t format)
{
    CriticalSectionLock lock(gMutex);
    ZYR_FATAL_CHECK(format < numFormats);
    return kFormats[format].bitsPerPixel;
}

const char* Texture::formatGetLabel(int32_t format)
{
    return isValidFormat(format) ? kFormats[format].label : "none";
}

const char* Texture::getStatusText(int32_t status)
{
    if (status < 0 || status > stUnknown)
        return "Unknown error!";
    return kStatusTexts[status];
}

uint32_t Texture::getMaxTextureSize()
{
    // Needs no lock, and shutdown keeps the size hook, so this also works once the subsystem has
    // stopped. A back end that allows 16384 is still reported as 4096, while the creation checks
    // use its full limit.
    return gBackend.maxSide ? std::min(gBackend.maxSide(), kMaxTextureSizeCap) : kMaxTextureSizeCap;
}

uint32_t Texture::getMemorySize(const Texture* texture)
{
    // A texture whose creation failed may have no valid format and then counts as 0. Otherwise
    // 256x256 in fmt8888 gives 262144 bytes, without any mip levels.
    if (!isValidFormat(texture->mFormat))
        return 0;
    return uint32_t(bufferBytes(texture->mFormat, texture->mWidth, texture->mHeight));
}

uint64_t Texture::getTotalMemory()
{
    CriticalSectionLock lock(gMutex);
    uint64_t total = 0;
    for (const Texture* texture : gTextures)
        total += getMemorySize(texture);
    return total;
}

void Texture::_debugPrintAllTextures()
{
    CriticalSectionLock lock(gMutex);
    uint64_t total = 0;
    for (const Texture* texture : gTextures)
    {
        const uint32_t size = getMemorySize(texture);
        total += size;
        ZYR_LOG_INFO("texture name: '%s', size: %dx%d, texture mem size: %d \n", texture->getName(),
                     int32_t(texture->mWidth), int32_t(texture->mHeight), int32_t(size));
    }
    ZYR_LOG_INFO("total texture mem size: %d\n", int32_t(total));
}

bool Texture::setRTSizePolicy(Texture* texture, int32_t policy, int32_t a, int32_t b)
{
    CriticalSectionLock lock(gMutex);
    // Refused before anything is stored, so a bad call leaves the former policy in force.
    if (policy < 0 || policy >= rtNoPolicy || a == 0 || b == 0)
        return false;
    if (policy == rtFixedSize)
    {
        texture->mRTWantedWidth = a;
        texture->mRTWantedHeight = b;
    }
    else
    {
        // Percentages above 100 are cut to 100. The new policy takes effect at the next
        // updateRTSize.
        texture->mRTPercentX = std::min(a, 100);
        texture->mRTPercentY = std::min(b, 100);
    }
    texture->mRTSizePolicy = policy;
    return true;
}

// Smallest power of two not below the side: 100 gives 128, 128 stays 128, and 0 stays 0.
uint32_t Texture::powerOfTwoAbove(uint32_t side)
{
    if (side == 0)
        return 0;
    uint32_t p = 1;
    // Stops at 2^31, since one more shift would make p zero and the loop would never end.
    while (p < side && p < 0x80000000u)
        p <<= 1;
    return p;
}

bool Texture::updateRTSize(Texture* texture, int32_t referenceWidth, int32_t referenceHeight, Vec2* maxTexCoords)
{
    CriticalSectionLock lock(gMutex);
    if (texture->mRTSizePolicy < 0 || texture->mRTSizePolicy >= rtNoPolicy)
    {
        ZYR_REPORT("Invalid RT size policy!");
        return false;
    }
    if (texture->mRTSizePolicy == rtPercentOfReference)
    {
        // Multiplied before dividing, so 50 percent of 1001 gives 500 instead of losing the
        // fraction of 50/100 to integer division.
        texture->mRTWantedWidth = referenceWidth * texture->mRTPercentX / 100;
        texture->mRTWantedHeight = referenceHeight * texture->mRTPercentY / 100;
    }
    // Negative sides are raised to 0 first, or the cast would turn them into huge unsigned ones.
    const uint32_t backingWidth = powerOfTwoAbove(uint32_t(std::max(texture->mRTWantedWidth, 0)));
    const uint32_t backingHeight = powerOfTwoAbove(uint32_t(std::max(texture->mRTWantedHeight, 0)));
    // Storage is remade only when the rounded size changes: going from 500 to 510 keeps the 512
    // backing and its contents. After a resize the target no longer counts as filled.
    if (backingWidth != texture->mWidth || backingHeight != texture->mHeight)
    {
        texture->resizeImpl(backingWidth, backingHeight);
        texture->mWidth = backingWidth;
        texture->mHeight = backingHeight;
        texture->mRTFilled = false;
    }
    if (maxTexCoords)
    {
        // Gives the part of the backing in use, for example 500 / 512 = 0.9765625. A zero side
        // leaves the caller's value untouched and avoids a division by zero.
        if (backingWidth != 0)
            maxTexCoords->x = float(texture->mRTWantedWidth) / float(backingWidth);
        if (backingHeight != 0)
            maxTexCoords->y = float(texture->mRTWantedHeight) / float(backingHeight);
    }
    return true;
}

void Texture::setRTFilled(Texture* texture)
{
    texture->markRTFilled();
}

void Texture::markRTFilled()
{
    // Marked all the same: the renderer only draws into it.
    ZYR_CHECK(mIsRT);
    // Stays set until updateRTSize changes the backing size.
    mRTFilled = true;
}

void Texture::resetBatchInfo()
{
    // Held for the whole walk, as adding or removing a texture meanwhile would invalidate the
    // loop's iterators.
    CriticalSectionLock lock(gMutex);
    for (Texture* texture : gTextures)
    {
        texture->mBatchUseCount = 0;
        texture->mBatchIndex = -1;
    }
}

void Texture::destroy()
{
    // The back end destroys the object in this call, so nothing may touch its members afterwards.
    removeTexture(this);
}
