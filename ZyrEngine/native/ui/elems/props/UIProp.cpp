/*
 * Supplies the do-nothing defaults of a prop, its detaching, and the creation of sprites that
 * match the owner. createSprite picks the layer and then lets syncSprite copy the remaining state.
 * That copy is made once, so later changes of the owner have to reach the sprite through the
 * on...Changed operations.
 */
#include "ui/elems/props/UIProp.h"

#include "core/Assert.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"

UIProp::UIProp(UIElement* owner, bool handlesInput) : mOwner(owner), mHandlesInput(handlesInput ? 1 : 0)
{
    // Only reports: construction goes on with a null owner, which is why the sprite functions
    // check it again.
    ZYR_CHECK(owner);
}

UIProp::~UIProp() = default;

void UIProp::onPositionChanged(const Vec2&) {}
void UIProp::onSizeChanged(const Vec2&) {}
void UIProp::onScaleChanged(const Vec2&) {}
void UIProp::onVisibilityChanged(bool) {}
void UIProp::onLayerChanged(int32_t) {}
void UIProp::onAlphaChanged(float) {}
void UIProp::onDisabledChanged(bool) {}
void UIProp::onColorAdjusted(float, float, float) {}
void UIProp::onMaskChanged(std::shared_ptr<Sprite>) {}
void UIProp::onChildRemoved(UIElement*) {}
bool UIProp::handleInput(const InputEvent&)
{
    return false;
}
void UIProp::update(float) {}

void UIProp::detach()
{
    // Must precede the clearing of the owner, since subclasses may still need getOwner while they
    // free their resources.
    release();
    mOwner = nullptr;
}

Sprite* UIProp::createSprite(Material* material, int32_t layerOffset)
{
    if (!ZYR_CHECK(material))
        return nullptr;
    // A detached prop has no layer or state to take.
    if (!ZYR_CHECK(mOwner))
        return nullptr;
    // For an owner of layer 3 under a parent at 20, an offset of 2 gives layer 25.
    Sprite* sprite = Sprite::create(material, mOwner->getGlobalLayer() + layerOffset);
    if (sprite)
    {
        sprite->keepForOwner();  // the prop destroys it
        syncSprite(sprite);
    }
    return sprite;
}

void UIProp::syncSprite(Sprite* sprite)
{
    if (!ZYR_CHECK(sprite) || !ZYR_CHECK(mOwner))
        return;
    if (mOwner->isColorAdjusted())
    {
        // Null when no colour matrix can be had; the sprite then stays untinted and the remaining
        // state is still copied.
        if (SpriteShaderInfo* info = getSpriteColorMatrix(sprite))
            static_cast<SSISpriteColorMatrix*>(info)->adjustColor(mOwner->getHue(), mOwner->getSaturation(),
                                                                  mOwner->getBrightness());
    }
    sprite->setPosition(mOwner->getGlobalPositionLT());
    sprite->setAlpha(mOwner->getAlpha());
    sprite->setVisible(mOwner->isVisible() && !mOwner->isHidden());
    // The flag is only ever added here, so a sprite that already has it keeps it even if the owner
    // is in the scene.
    if (mOwner->inScreenSpace())
        sprite->addFlags(SPRITE_FLAG_SCREEN_SPACE);
    if (getType() != uiptMask && mOwner->getMaskElement())
    {
        if (std::shared_ptr<Sprite> mask = mOwner->getMaskElement()->getMaskPropSprite())
            sprite->setMaskSprite(mask);
    }
}
