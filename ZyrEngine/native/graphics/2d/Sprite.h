#pragma once

#include "common/FlagSet.h"
#include "lua/ScriptLife.h"
#include "math/Vec2.h"

#include <cstdint>
#include <memory>

class Entity;
class Material;
class Mesh;
class SpriteShaderInfo;
class Texture;

enum SpriteFlag : uint32_t
{
    SPRITE_FLAG_HIDDEN = 0x1,
    SPRITE_FLAG_NEAREST = 0x2,
    SPRITE_FLAG_SCREEN_SPACE = 0x4,
    SPRITE_FLAG_ANIM_LOOP = 0x8,
    SPRITE_FLAG_ANIM_HOLD = 0x10,
    SPRITE_FLAG_ANIM_KEEP_SIZE = 0x20,
    SPRITE_FLAG_FLIP_X = 0x40,
    SPRITE_FLAG_FLIP_Y = 0x80,
    SPRITE_FLAG_ADDITIVE = 0x100,
    SPRITE_FLAG_NEAREST_UNLESS_SHAKING = 0x200,
    SPRITE_FLAG_IS_MASK = 0x400,
    SPRITE_FLAG_WRAP_S_REPEAT = 0x800,
    SPRITE_FLAG_WRAP_T_REPEAT = 0x1000,
    SPRITE_FLAG_WRAP_S_MIRROR = 0x2000,
    SPRITE_FLAG_WRAP_T_MIRROR = 0x4000,
    SPRITE_FLAG_PASSES_ONCE = 0x8000,
    SPRITE_FLAG_PASSES_DONE = 0x10000,
};

// One render pass of a sprite; the sprite owns the records and releases
// their shader infos and render targets. Texture codes of source and
// destination: 0 the main render target, 1 the sprite's own texture,
// 2 offscreen render target 1, 3 offscreen render target 2.
struct SpriteRenderPass
{
    SpriteRenderPass* next = nullptr;
    Texture* renderTarget = nullptr;  // one reference, or null
    uint8_t source = 0;
    uint8_t destination = 0;
    // One reference, or null: the command's own shader info (the default
    // one when drawing into the sprite's own texture).
    SpriteShaderInfo* shaderInfo = nullptr;
    uint8_t filter = 0;     // both directions: 0 linear, 1 nearest
    uint8_t blendMode = 0;  // 0 to 10
};

namespace static_batching
{
struct Entry;
}

// A textured, coloured, rotated and scaled quad of a material, a member of
// the one process-wide list sorted by layer (drawn first to last). Created
// with new or Sprite::create and destroyed through destroy or remove; not
// reference counted. Main thread only.
class Sprite : public luaZyr::ScriptLife, private FlagSet<unsigned int, unsigned int>
{
public:
    // Changes below this leave static batches alone.
    static constexpr float kBatchThreshold = 0.001f;

    // --- module life (the renderer's start and stop) ---
    static void init();
    static void shutdown();

    static Sprite* create(Material* material, int32_t layer);
    static void remove(Sprite* sprite);
    static int32_t getNumObtained();
    static Sprite* _root();
    static void sortByLayer();

    // The sorted list as an array, each sprite beside its layer, so that a
    // walk in list order can read ahead. Null when the list changed since the
    // last sort (a sprite added, removed or moved to another layer).
    struct DrawEntry
    {
        int32_t layer;
        Sprite* sprite;
    };
    static const DrawEntry* _drawOrder(size_t& count);

    // The material must not be null.
    Sprite(Material* material, int32_t layer);

    virtual void destroy();
    // Game sprites that draw through this sprite hold it while they do: a
    // script may not destroy a held sprite under them, and its destruction
    // while held is reported.
    void holdForGameSprite() { ++mGameSpriteHolds; }
    void letGoForGameSprite() { mGameSpriteHolds -= mGameSpriteHolds > 0 ? 1 : 0; }
    bool isHeldByGameSprite() const { return mGameSpriteHolds > 0; }
    // An owner outside the scripts that keeps this sprite and destroys it
    // itself (a UI prop, the map, a tower, a static batch...) marks it kept
    // when it makes it: a script that reaches it (through the sprite list or
    // the owner's getters) may neither destroy it nor give it to a game
    // sprite, which would destroy it or draw through it after the owner did.
    void keepForOwner() { mKeptByOwner = 1; }
    bool isKeptByOwner() const { return mKeptByOwner != 0; }
    virtual void setSBatchingEnabled(bool enabled);
    virtual bool isMeshSprite() const { return false; }
    // A mesh sprite's mesh and texture, drawn in place of a material quad.
    virtual Mesh* getMesh() const { return nullptr; }
    virtual Texture* getMeshTexture() const { return nullptr; }

    // --- reads ---
    int32_t getLayer() const { return mLayer; }
    Material* getMaterial() const { return mMaterial; }
    bool isVisible() const { return !test(SPRITE_FLAG_HIDDEN); }
    const Vec2& getPosition() const { return mPosition; }
    Vec2 getCenter() const { return Vec2(mPosition.x + mSize.x / 2, mPosition.y + mSize.y / 2); }
    Vec2 getMaterialOffset() const;
    const Vec2& getSize() const { return mSize; }
    float getAngle() const { return mAngle; }
    const Vec2& getScale() const { return mScale; }
    float getColorR() const { return mColor[0]; }
    float getColorG() const { return mColor[1]; }
    float getColorB() const { return mColor[2]; }
    float getAlpha() const { return mColor[3]; }
    const float* getColor() const { return mColor; }
    uint32_t getColorARGB() const;
    SpriteShaderInfo* getShaderInfo() const { return mShaderInfo; }
    const std::shared_ptr<Sprite>& getMaskSprite() const { return mMask; }
    static_batching::Entry* getBatchEntry() const { return mBatchEntry; }
    SpriteRenderPass* getRenderPasses() const { return mRenderPasses; }
    Entity* getAttachedEntities() const { return mAttachedEntities; }
    Sprite* _next() const { return mNext; }
    Sprite* _prev() const { return mPrev; }
    unsigned int getFlags() const { return FlagSet::getFlags(); }
    bool hasFlag(unsigned int bits) const { return testAny(bits); }

    // --- setters; each tells static batching when the batch must be rebuilt ---
    void setLayer(int32_t layer);
    void setMaterial(Material* material, bool resize);
    bool setMaterialByName(const char* name, bool resize);
    void setShaderInfo(SpriteShaderInfo* info);
    bool isBatchable() const;
    void setPosition(const Vec2& position);
    void setSize(const Vec2& size);
    void setScale(const Vec2& scale);
    void setAngle(float angle);
    void setColorR(float value);
    void setColorG(float value);
    void setColorB(float value);
    void setAlpha(float value);
    // Alpha below 0 is left unchanged.
    void setColorRGBA(float r, float g, float b, float a);
    void setColorARGB(uint32_t argb);
    void setVisible(bool visible);
    void setFlag(unsigned int bits, bool on);
    void setFlags(unsigned int flags);
    void addFlags(unsigned int bits);
    void removeFlags(unsigned int bits);
    void setMaskSprite(const std::shared_ptr<Sprite>& mask);
    // Appends a pass record; the sprite owns it from now on.
    void addRenderPass(SpriteRenderPass* pass);
    void setAttachedEntities(Entity* head) { mAttachedEntities = head; }

    // The frame's pixel size of a material: its region times its texture's size.
    static Vec2 materialFrameSize(const Material* material);

protected:
    // Mesh sprites: no material, size 0.
    explicit Sprite(int32_t layer);
    virtual ~Sprite();

private:
    void construct(Material* material, int32_t layer);
    void markBatch();
    void markIfMoved(float from, float to);
    // Sets one scalar field and marks the batch when it changed enough.
    void setTracked(float& field, float value);
    void append();
    void unlink();
    void insertAfter(Sprite* at);
    // The layer sort's bookkeeping: the changed sprites and, per layer, the
    // last unchanged one, kept as sprites change so that a sort never walks
    // the whole list.
    void markLayerDirty();
    void leaveLayerEnds();
    // Order keys evenly spread along the whole list again: by the draw order
    // array while it is up to date (as after a sort), else by a walk of the list.
    static void renumberOrder();
    // The array of _drawOrder brought up to the list after a sort placed the
    // changed sprites, given in list order.
    static void updateDrawOrder(const DrawEntry* placed, size_t count);

    // In the padding after the base's flags: it costs the record no size.
    uint8_t mKeptByOwner = 0;
    // The list links first, beside the flags and the layer, so that the
    // renderer's walk finds the next sprite in the line it reads first.
    Sprite* mPrev = nullptr;
    Sprite* mNext = nullptr;
    Entity* mAttachedEntities = nullptr;
    Material* mMaterial = nullptr;
    int32_t mLayer = 0;
    Vec2 mPosition;
    Vec2 mSize;
    float mAngle = 0;
    Vec2 mScale{1, 1};
    float mColor[4] = {1, 1, 1, 1};
    SpriteShaderInfo* mShaderInfo = nullptr;
    std::shared_ptr<Sprite> mMask;
    static_batching::Entry* mBatchEntry = nullptr;
    SpriteRenderPass* mRenderPasses = nullptr;
    // Ascending along the list, so that list order is known without a walk.
    uint64_t mOrder = 0;
    uint32_t mDirtyIndex = 0;  // place in the changed sprites while mLayerDirty is set
    uint8_t mLayerDirty = 1;
    uint8_t mValid = 0;
    uint16_t mGameSpriteHolds = 0;

    static Sprite* msRoot;
    static Sprite* msLast;
    static int32_t msNumObtained;
    static int32_t msNumLayerDirty;  // sprites whose layer dirty byte is set
};
