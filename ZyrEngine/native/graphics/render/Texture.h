#pragma once

#include "common/RefCount.h"
#include "common/SimpleString.h"
#include "lua/ScriptLife.h"
#include "math/Vec2.h"

#include <cstdint>

class TextureLoader;

// The engine's image on the graphics device, and the process-wide registry of
// textures sorted by name. A failed creation still gives a registered texture
// with a nonzero status and no storage whenever its name could be reserved;
// only a missing back end, a bad or duplicate name or a failed object
// allocation give null. The registry holds no reference: the release that
// takes the count to zero unlinks and destroys the texture.
class Texture : public RefCount, public luaZyr::ScriptLife
{
public:
    enum Format : int32_t
    {
        fmt8888 = 0,
        fmt4444 = 1,
        fmt888 = 2,  // widened to 8888 when created
        fmt565 = 3,
        fmtPVRTC2 = 4,
        fmtPVRTC4 = 5,
        fmtETC1 = 6,
        fmtETC2 = 7,
        fmtRGBA_ATC = 8,
        fmtRGB_ATC = 9,
        fmtASTC_6x6 = 10,
        fmtRGB_DXT1 = 11,
        fmtRGBA_DXT1 = 12,
        fmtDXT3 = 13,
        fmtDXT5 = 14,
        numFormats = 15,
        fmtNone = numFormats  // no storage yet
    };

    enum Status : int32_t
    {
        stOk = 0,
        stInvalidParam = 1,
        stInvalidFormat = 2,
        stSizeNotPowerOfTwo = 3,
        stNotEnoughMemory = 4,
        stApiError = 5,
        stInvalidState = 6,
        stUnknown = 7
    };

    enum RTSizePolicy : int32_t
    {
        rtFixedSize = 0,
        rtPercentOfReference = 1,
        rtNoPolicy = 2
    };

    // Back-end hooks: make an unregistered texture object for a name, destroy
    // one, and the back end's largest texture side.
    struct Backend
    {
        Texture* (*create)(const char* name);
        void (*destroy)(Texture* texture);
        uint32_t (*maxSide)();
    };

    // --- module life (called by the renderer's start and stop) ---
    static void init();
    static void shutdown();

    // --- registry ---
    static Texture* createTexture(const char* name);
    static Texture* addTexture(Texture* texture);
    static void removeTexture(Texture* texture);
    static Texture* find(const char* name);
    static uint32_t getNumTextures();
    static Texture* getTexture(uint32_t index);

    // --- creation; a null or empty name becomes "_tex_<n>". The caller owns
    // the one reference and tests getStatus(). ---
    // From a decoded image, compressed formats included. The size is the
    // storage's, halved for an "@2x" file and doubled for an "@05x" one, so
    // that it is in the same units as the file's nominal size.
    static Texture* create(const TextureLoader* loader, const char* name);
    static Texture* create(int32_t format, uint32_t width, uint32_t height, const void* texels, uint32_t byteSize,
                           const char* name);
    // Filled with one colour whose bytes from the least significant are R, G, B, A.
    static Texture* create(int32_t format, uint32_t width, uint32_t height, uint32_t colour, const char* name);
    static Texture* createRT(const char* name);

    // --- formats and statistics ---
    static bool formatIsCompressed(int32_t format);
    static uint32_t formatGetBitsPerPixel(int32_t format);
    static const char* formatGetLabel(int32_t format);
    static const char* getStatusText(int32_t status);
    static uint32_t getMaxTextureSize();
    static uint32_t getMemorySize(const Texture* texture);
    static uint64_t getTotalMemory();
    static void _debugPrintAllTextures();

    // --- render targets ---
    static bool setRTSizePolicy(Texture* texture, int32_t policy, int32_t a, int32_t b);
    // Makes the backing storage follow the wanted size (powers of two). When
    // maxTexCoords is given it receives the used share of the backing
    // texture, each side only when its backing side is nonzero.
    static bool updateRTSize(Texture* texture, int32_t referenceWidth, int32_t referenceHeight, Vec2* maxTexCoords);
    static void setRTFilled(Texture* texture);
    static bool isRT(const Texture* texture) { return texture->mIsRT; }
    static bool isRTFilled(const Texture* texture) { return texture->mRTFilled; }

    // --- batching counters of the render command batcher ---
    static void resetBatchInfo();
    // Once a sprite: inline.
    static void addBatchUse(Texture* texture) { ++texture->mBatchUseCount; }
    static int32_t getBatchUseCount(const Texture* texture) { return texture->mBatchUseCount; }
    static int32_t getBatchIndex(const Texture* texture) { return texture->mBatchIndex; }
    static void setBatchIndex(Texture* texture, int32_t index) { texture->mBatchIndex = index; }

    // The smallest power of two not below the side (0 stays 0).
    static uint32_t powerOfTwoAbove(uint32_t side);

    const char* getName() const { return mName.c_str(); }
    int32_t getFormat() const { return mFormat; }
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    int32_t getStatus() const { return mStatus; }
    int32_t getRTSizePolicy() const { return mRTSizePolicy; }
    int32_t getRTWantedWidth() const { return mRTWantedWidth; }
    int32_t getRTWantedHeight() const { return mRTWantedHeight; }

    // Unlinks from the registry and destroys (the release to zero).
    void destroy() override;
    virtual void bind(uint32_t unit) = 0;
    virtual void unbind(uint32_t unit) = 0;
    // Replaces a region of an uncompressed texture that has storage.
    virtual bool update(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const void* texels) = 0;

protected:
    explicit Texture(const char* name);
    ~Texture() override = default;

    // Creates the storage (padded to powers of two) and uploads the texels
    // when given; failures are left in the status.
    virtual void createImpl(int32_t format, uint32_t width, uint32_t height, const void* texels, uint32_t byteSize) = 0;
    virtual void resizeImpl(uint32_t width, uint32_t height) = 0;

    SimpleString<128> mName;
    int32_t mFormat = fmtNone;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    bool mIsRT = false;
    int32_t mRTSizePolicy = rtNoPolicy;
    int32_t mRTPercentX = 0;
    int32_t mRTPercentY = 0;
    int32_t mRTWantedWidth = 0;
    int32_t mRTWantedHeight = 0;
    bool mRTFilled = false;
    int32_t mStatus = stOk;
    int32_t mBatchUseCount = 0;
    int32_t mBatchIndex = -1;

private:
    static Texture* finishCreation(Texture* texture);
    void markRTFilled();
};
