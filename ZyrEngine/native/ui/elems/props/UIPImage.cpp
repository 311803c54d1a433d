/*
 * Shows one picture for an element by owning a sprite and passing the element's changes on to it.
 * The sprite arrives either through setSprite or on the first setMaterial call, and from then on
 * the callbacks update it in place. Until one exists the callbacks do nothing, so both entry
 * points read the element's current state when they bring a sprite in. The material lookup by name
 * ends in the overload that takes a pointer.
 */
#include "ui/elems/props/UIPImage.h"

#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyr.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"

UIPImage::UIPImage(UIElement* owner) : UIProp(owner, false) {}

UIPImage::~UIPImage()
{
    destroySprite();
}

void UIPImage::destroySprite()
{
    Sprite::remove(mSprite);
    // Every callback tests this pointer, so clearing it makes later notifications harmless after
    // release.
    mSprite = nullptr;
}

void UIPImage::onPositionChanged(const Vec2& globalLT)
{
    if (mSprite)
        mSprite->setPosition(globalLT);
}

void UIPImage::onSizeChanged(const Vec2& size)
{
    if (mSprite)
        mSprite->setSize(size);
}

// The factor is not applied here; the element's size already includes it. An element of 20 by 12
// in a parent scaled by two reports 40 by 24.
void UIPImage::onScaleChanged(const Vec2&)
{
    if (mSprite && getOwner())
        mSprite->setSize(getOwner()->getSize());
}

void UIPImage::onVisibilityChanged(bool visible)
{
    if (mSprite)
        mSprite->setVisible(visible);
}

void UIPImage::onLayerChanged(int32_t globalLayer)
{
    if (mSprite)
        mSprite->setLayer(globalLayer);
}

void UIPImage::onAlphaChanged(float alpha)
{
    if (mSprite)
        mSprite->setAlpha(alpha);
}

void UIPImage::onColorAdjusted(float hue, float saturation, float brightness)
{
    adjustColor(hue, saturation, brightness);
}

void UIPImage::onMaskChanged(std::shared_ptr<Sprite> maskSprite)
{
    if (mSprite)
        mSprite->setMaskSprite(maskSprite);
}

void UIPImage::release()
{
    destroySprite();
}

void UIPImage::attachMask()
{
    UIElement* owner = getOwner();
    if (mSprite && owner && owner->getMaskElement())
        mSprite->setMaskSprite(owner->getMaskElement()->getMaskPropSprite());
}

void UIPImage::setSprite(Sprite* sprite)
{
    // Setting the held sprite again must stop here, or the next step would destroy the very sprite
    // that is being set.
    if (sprite == mSprite)
        return;
    destroySprite();
    mSprite = sprite;
    UIElement* owner = getOwner();
    // The sprite is already stored at this point, so the prop owns it even when there is no
    // element to align it with.
    if (!mSprite || !owner)
        return;
    if (mAdditive)
        mSprite->addFlags(SPRITE_FLAG_ADDITIVE);
    if (mNearest)
        mSprite->addFlags(SPRITE_FLAG_NEAREST);
    if (owner->inScreenSpace())
        mSprite->addFlags(SPRITE_FLAG_SCREEN_SPACE);
    mSprite->setSize(owner->getSize());
    mSprite->setPosition(owner->getGlobalPositionLT());
    mSprite->setLayer(owner->getGlobalLayer());
    // The sprite has one visibility flag, while the element can be switched off in two ways;
    // either one is enough to hide it.
    mSprite->setVisible(owner->isVisible() && !owner->isHidden());
    attachMask();
}

void UIPImage::setMaterial(Material* material, bool resize)
{
    UIElement* owner = getOwner();
    if (!material || !owner)
        return;
    if (!mSprite)
    {
        // Later calls reuse this sprite and only exchange its material, so its flags and the
        // pointers others hold to it stay valid.
        mSprite = createSprite(material, 0);
        if (!mSprite)
            return;
        if (mAdditive)
            mSprite->addFlags(SPRITE_FLAG_ADDITIVE);
        if (mNearest)
            mSprite->addFlags(SPRITE_FLAG_NEAREST);
        mSprite->setSize(owner->getSize());
    }
    // With resize the sprite takes its size from the material, and the element is then set to that
    // size; the order cannot be turned round.
    mSprite->setMaterial(material, resize);
    mSprite->setPosition(owner->getGlobalPositionLT());
    if (resize)
        owner->setSize(mSprite->getSize());
    // A resize may have taken the element away through its listeners.
    if (getOwner())
        attachMask();
}

void UIPImage::setMaterial(const char* name, bool resize)
{
    Material* material = name ? Material::get(name) : nullptr;
    if (!material)
    {
        // The path stays empty when the prop has no element; the message is still written.
        UIElement::Path path;
        if (getOwner())
            getOwner()->getPath(path, nullptr);
        SimpleString<2048> traceback;
        luaZyr::getTraceback(traceback);
        ZYR_LOG_ERROR("Fail to set image of UI element with path '%s', material with name '%s' not found! %s\n",
                      path.c_str(), name ? name : "null", traceback.c_str());
    }
    // This also runs after a failed lookup: the other overload returns on null before it touches
    // the picture or the element's size.
    setMaterial(material, resize);
}

Material* UIPImage::getMaterial() const
{
    return mSprite ? mSprite->getMaterial() : nullptr;
}

void UIPImage::setAddEffect(bool additive)
{
    mAdditive = additive ? 1 : 0;
    if (mSprite)
        mSprite->setFlag(SPRITE_FLAG_ADDITIVE, additive);
}

void UIPImage::setNearestFiltering(bool nearest)
{
    mNearest = nearest ? 1 : 0;
    if (mSprite)
        mSprite->setFlag(SPRITE_FLAG_NEAREST, nearest);
}

void UIPImage::setFlipX(bool flip)
{
    mFlipX = flip ? 1 : 0;
    if (mSprite)
        mSprite->setFlag(SPRITE_FLAG_FLIP_X, flip);
}

void UIPImage::setFlipY(bool flip)
{
    mFlipY = flip ? 1 : 0;
    if (mSprite)
        mSprite->setFlag(SPRITE_FLAG_FLIP_Y, flip);
}

void UIPImage::setColor(uint32_t argb)
{
    if (!mSprite)
        return;
    // The colour carries its own alpha, so the element's alpha has to be written after it. Nothing
    // is remembered without a sprite.
    mSprite->setColorARGB(argb);
    if (getOwner())
        mSprite->setAlpha(getOwner()->getAlpha());
}

void UIPImage::setAngle(float angle)
{
    mAngle = angle;
    if (mSprite)
        mSprite->setAngle(angle);
}

bool UIPImage::adjustColor(float hue, float saturation, float brightness)
{
    // Mesh sprites are left out before the lookup below, so their shader info stays as it was.
    if (!mSprite || mSprite->isMeshSprite())
        return false;
    SpriteShaderInfo* info = getSpriteColorMatrix(mSprite);
    if (!info)
        return false;
    // The cast relies on getSpriteColorMatrix handing back colour matrix info whenever it is not
    // null.
    static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
    return true;
}
