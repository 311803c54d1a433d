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
#include <cstdint>
#include <vector>

Sprite* Sprite::msRoot = nullptr;
Sprite* Sprite::msLast = nullptr;
int32_t Sprite::msNumObtained = 0;
int32_t Sprite::msNumLayerDirty = 0;

namespace
{
CriticalSection* gListMutex = nullptr;

// Gap between the order keys of appended sprites.
constexpr uint64_t kAppendGap = uint64_t(1) << 32;

struct LayerEnd
{
    int32_t layer;
    Sprite* last;  // the layer's last unchanged sprite in the list
};
// Sprites whose layer changed (or that are new) since the last sort, in no order.
std::vector<Sprite*> gLayerDirty;
// Every layer holding unchanged sprites, ascending. Unchanged sprites lie in
// ascending layer order along the list, changed ones anywhere between them.
std::vector<LayerEnd> gLayerEnds;

// The list in order as of the last sort, while gDrawOrderKept; sprites that
// left it since (removed, or changed layer) in gLeftDrawOrder.
std::vector<Sprite::DrawEntry> gDrawOrder;
std::vector<Sprite::DrawEntry> gDrawOrderSpare;
std::vector<Sprite*> gLeftDrawOrder;
bool gDrawOrderKept = false;

// Sprites among those left, found by a bit of their address before a search.
class LeftSet
{
public:
    explicit LeftSet(std::vector<Sprite*>& left) : mLeft(left)
    {
        std::sort(mLeft.begin(), mLeft.end());
        std::fill(std::begin(mBits), std::end(mBits), 0);
        for (const Sprite* sprite : mLeft)
            mBits[bitOf(sprite) / 64] |= uint64_t(1) << (bitOf(sprite) % 64);
    }

    bool holds(const Sprite* sprite) const
    {
        if (!(mBits[bitOf(sprite) / 64] & (uint64_t(1) << (bitOf(sprite) % 64))))
            return false;
        return std::binary_search(mLeft.begin(), mLeft.end(), sprite);
    }

private:
    static constexpr size_t kBits = 1 << 15;
    static size_t bitOf(const Sprite* sprite) { return (reinterpret_cast<uintptr_t>(sprite) >> 4) % kBits; }

    std::vector<Sprite*>& mLeft;
    uint64_t mBits[kBits / 64];
};

std::vector<LayerEnd>::iterator findLayerEnd(int32_t layer)
{
    return std::lower_bound(gLayerEnds.begin(), gLayerEnds.end(), layer,
                            [](const LayerEnd& end, int32_t l) { return end.layer < l; });
}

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

// A component out of [0, 1] is clamped; one that is not a number (a script
// may set any) gives 0, as a clamp would pass it through to a conversion
// that has no answer for it.
uint32_t colourByte(float component)
{
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return uint32_t(std::min(scaled, 255.0f));
}
}  // namespace

// ---- module

void Sprite::init()
{
    // A second start while sprites live (the scripts may ask for one) would
    // free the static batches' entries that they still point to.
    if (gListMutex)
    {
        ZYR_LOG_WARNING("Sprite::init: the sprites are started already\n");
        return;
    }
    gListMutex = task::createCriticalSection();
    SpriteShaderInfo::setPlacementReader(readPlacement);
    static_batching::init();
}

void Sprite::shutdown()
{
    if (msNumObtained > 0)
    {
        _zyr_log_assert(__FILE__, __LINE__, "Forgotten sprites found!", "count: %d", msNumObtained);
        // Each by its material and layer, so that its owner can be found.
        for (const Sprite* sprite = msRoot; sprite; sprite = sprite->mNext)
            ZYR_LOG_WARNING("forgotten sprite: material '%s', layer %d\n",
                            sprite->mMaterial ? sprite->mMaterial->getName() : "none", sprite->mLayer);
    }
    while (msRoot)
        msRoot->destroy();
    gDrawOrder.clear();
    gLeftDrawOrder.clear();
    gDrawOrderKept = false;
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
    // Sorted in at the next sort.
    mDirtyIndex = uint32_t(gLayerDirty.size());
    gLayerDirty.push_back(this);
    ++msNumLayerDirty;
}

Sprite::~Sprite()
{
    ZYR_CHECK(mValid);
    // The game sprite would go on drawing through it: whoever destroys it
    // was to let the game sprite go first.
    (void)ZYR_CHECK_TEXT(!isHeldByGameSprite(), "A sprite destroyed while a game sprite holds it");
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
    if (mLayerDirty)
    {
        // Out of the changed sprites: the last one takes this one's place.
        Sprite* moved = gLayerDirty.back();
        gLayerDirty[mDirtyIndex] = moved;
        moved->mDirtyIndex = mDirtyIndex;
        gLayerDirty.pop_back();
        --msNumLayerDirty;
    }
    else
    {
        leaveLayerEnds();
        gLeftDrawOrder.push_back(this);
    }
    unlink();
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
    if (msLast && msLast->mOrder > UINT64_MAX - kAppendGap)
        renumberOrder();
    mOrder = (msLast ? msLast->mOrder : 0) + kAppendGap;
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

void Sprite::markLayerDirty()
{
    if (mLayerDirty)
        return;
    leaveLayerEnds();
    gLeftDrawOrder.push_back(this);
    mLayerDirty = 1;
    mDirtyIndex = uint32_t(gLayerDirty.size());
    gLayerDirty.push_back(this);
    ++msNumLayerDirty;
}

// Called while the sprite is unchanged and linked, with its layer still the
// one it is sorted by.
void Sprite::leaveLayerEnds()
{
    auto end = findLayerEnd(mLayer);
    if (end == gLayerEnds.end() || end->layer != mLayer || end->last != this)
        return;
    // The nearest unchanged sprite before it is of its layer or of a lower one.
    Sprite* before = mPrev;
    while (before && before->mLayerDirty)
        before = before->mPrev;
    if (before && before->mLayer == mLayer)
        end->last = before;
    else
        gLayerEnds.erase(end);
}

void Sprite::renumberOrder()
{
    // The draw order array, while it is the list's, holds every sprite in
    // order, and its stores need not wait for the load of the next link.
    size_t count = 0;
    const DrawEntry* const order = _drawOrder(count);
    if (!order)
        for (Sprite* sprite = msRoot; sprite; sprite = sprite->mNext)
            ++count;
    const uint64_t step = UINT64_MAX / (uint64_t(count) + 2);
    uint64_t key = 0;
    if (order)
        for (size_t i = 0; i < count; ++i)
            order[i].sprite->mOrder = key += step;
    else
        for (Sprite* sprite = msRoot; sprite; sprite = sprite->mNext)
            sprite->mOrder = key += step;
}

const Sprite::DrawEntry* Sprite::_drawOrder(size_t& count)
{
    count = 0;
    if (!gDrawOrderKept || msNumLayerDirty != 0 || !gLeftDrawOrder.empty())
        return nullptr;
    count = gDrawOrder.size();
    return gDrawOrder.data();
}

void Sprite::updateDrawOrder(const DrawEntry* placed, size_t count)
{
    std::vector<DrawEntry>& next = gDrawOrderSpare;
    next.clear();
    // Each sprite that left was in the array once: when as many left, the
    // placed ones are the whole list.
    if (gDrawOrderKept && gLeftDrawOrder.size() == gDrawOrder.size())
        next.assign(placed, placed + count);
    // Most of them left, or none kept: one walk of the list.
    else if (!gDrawOrderKept || gLeftDrawOrder.size() * 2 > gDrawOrder.size())
    {
        for (Sprite* sprite = msRoot; sprite; sprite = sprite->mNext)
            next.push_back({sprite->mLayer, sprite});
    }
    else
    {
        // The kept ones in their order, the placed ones merged in after the
        // kept ones of their layer, as the sort linked them.
        const LeftSet left(gLeftDrawOrder);
        next.reserve(gDrawOrder.size() + count);
        const DrawEntry* add = placed;
        const DrawEntry* const addEnd = placed + count;
        for (const DrawEntry& kept : gDrawOrder)
        {
            if (left.holds(kept.sprite))
                continue;
            for (; add != addEnd && add->layer < kept.layer; ++add)
                next.push_back(*add);
            next.push_back(kept);
        }
        next.insert(next.end(), add, addEnd);
    }
    gDrawOrder.swap(next);
    gLeftDrawOrder.clear();
    gDrawOrderKept = true;
}

void Sprite::sortByLayer()
{
    if (msNumLayerDirty == 0)
    {
        if (!gLeftDrawOrder.empty() || !gDrawOrderKept)
            updateDrawOrder(nullptr, 0);
        return;
    }
    // The changed sprites are lifted out and sorted by layer, then by list
    // order; the unchanged ones stay linked, in ascending layer order.
    // The sprites are unlinked in the order they changed and their keys
    // copied out, so that the passes after this one touch each sprite only to
    // link it back. New sprites changed in list order, so the list order
    // sort is mostly skipped; the layer sort is then one of plain integers.
    struct Changed
    {
        uint64_t order;
        int32_t layer;
        Sprite* sprite;
    };
    static std::vector<Changed> changed;
    changed.clear();
    for (Sprite* sprite : gLayerDirty)
    {
        changed.push_back({sprite->mOrder, sprite->mLayer, sprite});
        sprite->unlink();
        sprite->mLayerDirty = 0;
    }
    auto byOrder = [](const Changed& a, const Changed& b) { return a.order < b.order; };
    if (!std::is_sorted(changed.begin(), changed.end(), byOrder))
        std::sort(changed.begin(), changed.end(), byOrder);
    // Layer in the high half, list rank in the low one.
    static std::vector<int64_t> ranks;
    ranks.clear();
    for (size_t i = 0; i < changed.size(); ++i)
        ranks.push_back(int64_t(changed[i].layer) * (int64_t(1) << 32) + int64_t(i));
    std::sort(ranks.begin(), ranks.end());
    struct SortKey
    {
        int32_t layer;
        Sprite* sprite;
        Sprite* anchor;
    };
    static std::vector<SortKey> keys;
    keys.clear();
    for (int64_t rank : ranks)
    {
        const Changed& entry = changed[size_t(rank & 0xFFFFFFFF)];
        keys.push_back({entry.layer, entry.sprite, nullptr});
    }
    // Each goes after the last unchanged sprite of a layer not above its own
    // (the head when there is none), after the changed ones placed there before
    // it. Those placed after one sprite take the first half of the keys
    // between it and the next: the next sprites to join the layer's end go
    // after them, and find half the room left instead of a share as small as
    // each of theirs, so that the list is renumbered (a walk of every sprite)
    // seldom even while sprites change layers every frame.
    auto above = gLayerEnds.begin();
    for (SortKey& key : keys)
    {
        while (above != gLayerEnds.end() && above->layer <= key.layer)
            ++above;
        key.anchor = above == gLayerEnds.begin() ? nullptr : (above - 1)->last;
    }
    bool renumber = false;
    for (size_t first = 0; first < keys.size();)
    {
        Sprite* const at = keys[first].anchor;
        size_t last = first + 1;
        while (last < keys.size() && keys[last].anchor == at)
            ++last;
        const Sprite* after = at ? at->mNext : msRoot;
        const uint64_t low = at ? at->mOrder : 0;
        const uint64_t high = after ? after->mOrder : UINT64_MAX;
        const uint64_t step = (high - low) / (2 * (last - first) + 1);
        renumber = renumber || step == 0;
        Sprite* previous = at;
        for (size_t i = first; i < last; ++i)
        {
            Sprite* sprite = keys[i].sprite;
            sprite->insertAfter(previous);
            sprite->mOrder = low + step * (i - first + 1);
            previous = sprite;
        }
        first = last;
    }
    // The last placed sprite of each layer now ends its layer's run.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (i + 1 < keys.size() && keys[i + 1].layer == keys[i].layer)
            continue;
        auto end = findLayerEnd(keys[i].layer);
        if (end == gLayerEnds.end() || end->layer != keys[i].layer)
            gLayerEnds.insert(end, {keys[i].layer, keys[i].sprite});
        else
            end->last = keys[i].sprite;
    }
    std::vector<Sprite*>& lifted = gLayerDirty;
    lifted.clear();
    msNumLayerDirty = 0;
    static std::vector<DrawEntry> placed;
    placed.clear();
    for (const SortKey& key : keys)
        placed.push_back({key.layer, key.sprite});
    updateDrawOrder(placed.data(), placed.size());
    if (renumber)
        renumberOrder();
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
    markLayerDirty();  // leaves its old layer's end first
    mLayer = layer;
    if (mBatchEntry)
        static_batching::relink(mBatchEntry);
}

namespace
{
// One side of a material's frame in whole pixels: its texture-coordinate span
// times the texture's side, truncated. A reversed span (a script may set any
// coordinates) or one that is not a number gives 0, as a script's
// Material:getWidth answers.
float frameSide(float span, uint32_t textureSide)
{
    const float side = span * float(textureSide);
    if (!(side > 0.0f))
        return 0.0f;
    return std::trunc(std::min(side, float(UINT32_MAX)));
}
}  // namespace

Vec2 Sprite::materialFrameSize(const Material* material)
{
    if (!material)
        return Vec2();
    const Texture* texture = material->getTexture();
    return Vec2(frameSide(material->getUMax() - material->getUMin(), texture->getWidth()),
                frameSide(material->getVMax() - material->getVMin(), texture->getHeight()));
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
        (void)ZYR_CHECK_MSG(!mBatchEntry,
                            "Invalid sprite for masking! Are you really want to use batching with masking!?");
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
