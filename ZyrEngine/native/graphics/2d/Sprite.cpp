#include "graphics/2d/Sprite.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/internal/StaticBatching.h"
#include "graphics/render/Render.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

Sprite* Sprite::msRoot = nullptr;
Sprite* Sprite::msLast = nullptr;
int32_t Sprite::msNumObtained = 0;
int32_t Sprite::msNumLayerDirty = 0;

namespace
{
CriticalSection* gListMutex = nullptr;

bool readPlacement(const Sprite* sprite, SpritePlacement& out)
{
    out.position = sprite->getPosition();
    out.scale = sprite->getScale();
    out.angle = sprite->getAngle();
    std::copy(sprite->getColor(), sprite->getColor() + 4, out.color);
    const Render* render = Render::get();
    out.layerScale = render ? render->getFrameView().layerScale : 1.0f;
    out.screenSpace = sprite->hasFlag(SPRITE_FLAG_SCREEN_SPACE);
    return true;
}

uint32_t colourByte(float component)
{
    return uint32_t(std::clamp(component * 255.0f, 0.0f, 255.0f));
}
}  // namespace

// ---- module

void Sprite::init()
{
    if (!gListMutex)
        gListMutex = task::createCriticalSection();
    SpriteShaderInfo::setPlacementReader(readPlacement);
    static_batching::init();
}

void Sprite::shutdown()
{
    if (msNumObtained > 0)
        _zyr_log_assert(__FILE__, __LINE__, "Forgotten sprites found!", "count: %d", msNumObtained);
    while (msRoot)
        msRoot->destroy();
    static_batching::shutdown();
    SpriteShaderInfo::setPlacementReader(nullptr);
    task::destroyCriticalSection(gListMutex);
    gListMutex = nullptr;
}

Sprite* Sprite::create(Material* material, int32_t layer)
{
    return new Sprite(material, layer);
}

void Sprite::remove(Sprite* sprite)
{
    if (sprite)
        sprite->destroy();
}

int32_t Sprite::getNumObtained()
{
    return msNumObtained;
}

Sprite* Sprite::_root()
{
    CriticalSectionLock lock(gListMutex);
    return msRoot;
}

// ---- life

Sprite::Sprite(Material* material, int32_t layer)
{
    ZYR_FATAL_CHECK(material);
    construct(material, layer);
}

Sprite::Sprite(int32_t layer)
{
    construct(nullptr, layer);
}

void Sprite::construct(Material* material, int32_t layer)
{
    mValid = 1;
    if (material)
    {
        material->addRef();
        mMaterial = material;
        mSize = materialFrameSize(material);
    }
    mShaderInfo = SSISpriteDefault::obtain();
    ++msNumObtained;
    append();
    mLayer = layer;
    mLayerDirty = 1;  // sorted in at the next sort
    ++msNumLayerDirty;
}

Sprite::~Sprite()
{
    ZYR_CHECK(mValid);
    mMask.reset();
    setSBatchingEnabled(false);
    if (mShaderInfo)
        mShaderInfo->release();
    if (mMaterial)
        mMaterial->release();
    while (SpriteRenderPass* pass = mRenderPasses)
    {
        mRenderPasses = pass->next;
        if (pass->renderTarget)
            pass->renderTarget->release();
        if (pass->shaderInfo)
            pass->shaderInfo->release();
        delete pass;
    }
    unlink();
    if (mLayerDirty)
        --msNumLayerDirty;
    --msNumObtained;
    ZYR_CHECK(msNumObtained >= 0);
    mValid = 0;
}

void Sprite::destroy()
{
    ZYR_CHECK(mValid);
    delete this;
}

// ---- the list

void Sprite::append()
{
    mPrev = msLast;
    mNext = nullptr;
    if (msLast)
        msLast->mNext = this;
    else
        msRoot = this;
    msLast = this;
}

void Sprite::unlink()
{
    ZYR_FATAL_CHECK(mPrev || this == msRoot);
    if (mPrev)
        mPrev->mNext = mNext;
    else
        msRoot = mNext;
    if (mNext)
        mNext->mPrev = mPrev;
    else
        msLast = mPrev;
    mPrev = mNext = nullptr;
}

// After `at`, or at the head for null.
void Sprite::insertAfter(Sprite* at)
{
    mPrev = at;
    mNext = at ? at->mNext : msRoot;
    if (mNext)
        mNext->mPrev = this;
    else
        msLast = this;
    if (at)
        at->mNext = this;
    else
        msRoot = this;
}

void Sprite::sortByLayer()
{
    if (msNumLayerDirty == 0)
        return;
    // The unchanged sprites stay linked, still in ascending layer order, and
    // the last of each layer is noted; the changed ones are lifted out and
    // sorted by layer, then by list order.
    struct LayerEnd
    {
        int32_t layer;
        Sprite* last;
    };
    static std::vector<Sprite*> lifted;
    static std::vector<int64_t> keys;
    static std::vector<LayerEnd> ends;
    lifted.clear();
    keys.clear();
    ends.clear();
    for (Sprite* sprite = msRoot; sprite;)
    {
        Sprite* next = sprite->mNext;
        if (sprite->mLayerDirty)
        {
            sprite->unlink();
            keys.push_back(int64_t(sprite->mLayer) * (int64_t(1) << 32) + int64_t(lifted.size()));
            lifted.push_back(sprite);
        }
        else if (ends.empty() || ends.back().layer != sprite->mLayer)
            ends.push_back({sprite->mLayer, sprite});
        else
            ends.back().last = sprite;
        sprite = next;
    }
    std::sort(keys.begin(), keys.end());
    // Each goes after the last unchanged sprite of a layer not above its own
    // (the head when there is none), after the changed ones placed there before it.
    Sprite* anchor = nullptr;
    Sprite* previous = nullptr;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        Sprite* sprite = lifted[size_t(keys[i] & 0xFFFFFFFF)];
        auto above = std::upper_bound(ends.begin(), ends.end(), sprite->mLayer,
                                      [](int32_t layer, const LayerEnd& end) { return layer < end.layer; });
        Sprite* const at = above == ends.begin() ? nullptr : (above - 1)->last;
        sprite->insertAfter(i > 0 && at == anchor ? previous : at);
        anchor = at;
        previous = sprite;
        sprite->mLayerDirty = 0;
    }
    msNumLayerDirty = 0;
    lifted.clear();
}

// ---- static batching

void Sprite::markBatch()
{
    if (mBatchEntry)
        static_batching::markDirty(mBatchEntry);
}

void Sprite::markIfMoved(float from, float to)
{
    if (!test(SPRITE_FLAG_HIDDEN) && std::fabs(to - from) >= kBatchThreshold)
        markBatch();
}

void Sprite::setTracked(float& field, float value)
{
    ZYR_CHECK(mValid);
    const float old = field;
    field = value;
    markIfMoved(old, value);
}

void Sprite::setSBatchingEnabled(bool enabled)
{
    ZYR_CHECK(mValid);
    if (enabled && !mBatchEntry && isBatchable())
        mBatchEntry = static_batching::addSprite(this);
    else if (!enabled && mBatchEntry)
    {
        static_batching::removeSprite(mBatchEntry);
        mBatchEntry = nullptr;
    }
}

bool Sprite::isBatchable() const
{
    return mShaderInfo && mShaderInfo->getKind() == SpriteShaderInfo::kDefault;
}

// ---- setters

void Sprite::setLayer(int32_t layer)
{
    ZYR_CHECK(mValid);
    if (layer == mLayer)
        return;
    mLayer = layer;
    if (!mLayerDirty)
        ++msNumLayerDirty;
    mLayerDirty = 1;
    if (mBatchEntry)
        static_batching::relink(mBatchEntry);
}

Vec2 Sprite::materialFrameSize(const Material* material)
{
    if (!material)
        return Vec2();
    const Texture* texture = material->getTexture();
    return Vec2(float(uint32_t((material->getUMax() - material->getUMin()) * float(texture->getWidth()))),
                float(uint32_t((material->getVMax() - material->getVMin()) * float(texture->getHeight()))));
}

Vec2 Sprite::getMaterialOffset() const
{
    return mMaterial ? Vec2(mMaterial->getOffsetX(), mMaterial->getOffsetY()) : Vec2();
}

void Sprite::setMaterial(Material* material, bool resize)
{
    ZYR_CHECK(mValid);
    if (material)
        material->addRef();
    if (mMaterial)
        mMaterial->release();
    mMaterial = material;
    if (resize && material)
    {
        const Vec2 size = materialFrameSize(material);
        if (mSize.x > 0 && mSize.y > 0)
            mPosition = Vec2(mPosition.x - (size.x - mSize.x) / 2, mPosition.y - (size.y - mSize.y) / 2);
        mSize = size;
    }
    markBatch();
}

bool Sprite::setMaterialByName(const char* name, bool resize)
{
    Material* material = Material::get(name);
    setMaterial(material, resize);
    return material != nullptr;
}

void Sprite::setShaderInfo(SpriteShaderInfo* info)
{
    ZYR_CHECK(mValid);
    if (info == mShaderInfo)
        return;
    if (mShaderInfo)
        mShaderInfo->release();
    mShaderInfo = info;
    if (info)
        info->addRef();
    if (mBatchEntry && !isBatchable())
        setSBatchingEnabled(false);
    markBatch();
}

void Sprite::setPosition(const Vec2& position)
{
    ZYR_CHECK(mValid);
    const Vec2 old = mPosition;
    mPosition = position;
    markIfMoved(0, std::max(std::fabs(position.x - old.x), std::fabs(position.y - old.y)));
}

void Sprite::setSize(const Vec2& size)
{
    ZYR_CHECK(mValid);
    const Vec2 old = mSize;
    mSize = size;
    markIfMoved(0, std::max(std::fabs(size.x - old.x), std::fabs(size.y - old.y)));
}

void Sprite::setScale(const Vec2& scale)
{
    ZYR_CHECK(mValid);
    const Vec2 old = mScale;
    mScale = scale;
    markIfMoved(0, std::max(std::fabs(scale.x - old.x), std::fabs(scale.y - old.y)));
}

void Sprite::setAngle(float angle)
{
    setTracked(mAngle, angle);
}

void Sprite::setColorR(float value)
{
    setTracked(mColor[0], value);
}

void Sprite::setColorG(float value)
{
    setTracked(mColor[1], value);
}

void Sprite::setColorB(float value)
{
    setTracked(mColor[2], value);
}

void Sprite::setAlpha(float value)
{
    setTracked(mColor[3], value);
}

void Sprite::setColorRGBA(float r, float g, float b, float a)
{
    ZYR_CHECK(mValid);
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    if (a >= 0)
        mColor[3] = a;
    markBatch();
}

void Sprite::setColorARGB(uint32_t argb)
{
    ZYR_CHECK(mValid);
    mColor[0] = float((argb >> 16) & 0xFF) / 255.0f;
    mColor[1] = float((argb >> 8) & 0xFF) / 255.0f;
    mColor[2] = float(argb & 0xFF) / 255.0f;
    mColor[3] = float(argb >> 24) / 255.0f;
    markBatch();
}

uint32_t Sprite::getColorARGB() const
{
    ZYR_CHECK(mValid);
    return colourByte(mColor[3]) << 24 | colourByte(mColor[0]) << 16 | colourByte(mColor[1]) << 8 |
           colourByte(mColor[2]);
}

void Sprite::setVisible(bool visible)
{
    ZYR_CHECK(mValid);
    if (visible != isVisible())
        markBatch();
    setFlag(SPRITE_FLAG_HIDDEN, !visible);
}

void Sprite::setFlag(unsigned int bits, bool on)
{
    if (on)
        addFlags(bits);
    else
        removeFlags(bits);
}

void Sprite::setFlags(unsigned int flags)
{
    ZYR_CHECK(mValid);
    const unsigned int old = getFlags();
    FlagSet::setFlags(flags);
    if (flags != old && !(old & SPRITE_FLAG_HIDDEN))
        markBatch();
}

void Sprite::addFlags(unsigned int bits)
{
    ZYR_CHECK(mValid);
    const unsigned int old = getFlags();
    FlagSet::setFlags(old | bits);
    if (!(old & (SPRITE_FLAG_HIDDEN | bits)))
        markBatch();
}

void Sprite::removeFlags(unsigned int bits)
{
    ZYR_CHECK(mValid);
    const unsigned int old = getFlags();
    FlagSet::setFlags(old & ~bits);
    if ((old & bits) && !(old & SPRITE_FLAG_HIDDEN))
        markBatch();
}

void Sprite::setMaskSprite(const std::shared_ptr<Sprite>& mask)
{
    ZYR_CHECK(mValid);
    (void)ZYR_CHECK_MSG(!this->hasFlag(SPRITE_FLAG_IS_MASK), "Masking a mask? Really?");
    if (mask)
    {
        (void)ZYR_CHECK_MSG(mask->hasFlag(SPRITE_FLAG_IS_MASK),
                            "Invalid mask sprite! Do you forgot to add SPRITE_FLAG_IS_MASK?");
        (void)ZYR_CHECK_MSG(!mask->mBatchEntry, "Invalid mask sprite! Are you really want to use batching for mask!?");
        (void)ZYR_CHECK_MSG(!mBatchEntry, "Invalid sprite for masking! Are you really want to use batching with masking!?");
    }
    if (mask != mMask)
        mMask = mask;
}

void Sprite::addRenderPass(SpriteRenderPass* pass)
{
    if (!ZYR_CHECK(pass))
        return;
    SpriteRenderPass** end = &mRenderPasses;
    while (*end)
        end = &(*end)->next;
    *end = pass;
}
