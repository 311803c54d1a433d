/*
 * Keeps one mask sprite lined up with its owner element and shares it with the props of the
 * elements in its dependents list. Changes of the owner's geometry and layer are passed on to the
 * sprite, while a new or cleared sprite is announced through onMaskChanged. On release the
 * dependents let go first and the sprite reference is dropped last. The element tree reaches all
 * this through the functions that installHooks registers.
 */
#include "ui/elems/props/UIPMask.h"

#include "core/Assert.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPropHooks.h"

#include <algorithm>

UIPMask::~UIPMask()
{
    // Harmless after an earlier release: the list is then empty and the sprite pointer null.
    release();
}

void UIPMask::onPositionChanged(const Vec2& globalLT)
{
    if (mMaskSprite)
        mMaskSprite->setPosition(globalLT);
}

void UIPMask::onSizeChanged(const Vec2& size)
{
    if (mMaskSprite)
        mMaskSprite->setSize(size);
}

void UIPMask::onScaleChanged(const Vec2&)
{
    // The factor is not needed, as the owner's current size is copied whole.
    if (mMaskSprite && getOwner())
        mMaskSprite->setSize(getOwner()->getSize());
}

void UIPMask::onLayerChanged(int32_t globalLayer)
{
    if (mMaskSprite)
        mMaskSprite->setLayer(globalLayer);
}

void UIPMask::release()
{
    // Takes the front until nothing is left instead of iterating, because setMaskElement can come
    // back into removeDependedElement and erase the entry, which would invalidate an iterator.
    while (!mDependedElement.empty())
    {
        UIElement* elem = mDependedElement.front();
        elem->setMaskElement(nullptr, false);
        // An element that no longer names this mask leaves the list here.
        if (!mDependedElement.empty() && mDependedElement.front() == elem)
            mDependedElement.erase(mDependedElement.begin());
    }
    mMaskSprite.reset();
}

void UIPMask::addDependedElement(UIElement* elem)
{
    if (!ZYR_CHECK(elem))
        return;
    auto it = std::find(mDependedElement.begin(), mDependedElement.end(), elem);
    if (!ZYR_CHECK(it == mDependedElement.end()))
        return;
    mDependedElement.push_back(elem);
}

void UIPMask::removeDependedElement(UIElement* elem)
{
    if (!ZYR_CHECK(elem))
        return;
    auto it = std::find(mDependedElement.begin(), mDependedElement.end(), elem);
    if (!ZYR_CHECK(it != mDependedElement.end()))
        return;
    mDependedElement.erase(it);
}

void UIPMask::setMaskSprite(Sprite* sprite)
{
    std::shared_ptr<Sprite> mask;
    if (sprite)
    {
        // The deleter runs when the last holder lets go, so a replaced mask lives on while a
        // masked sprite still refers to it.
        mask = std::shared_ptr<Sprite>(sprite, [](Sprite* s) { Sprite::remove(s); });
        sprite->keepForOwner();  // the mask destroys it
        sprite->setSBatchingEnabled(false);
        sprite->addFlags(SPRITE_FLAG_IS_MASK);
        if (UIElement* owner = getOwner())
        {
            if (owner->inScreenSpace())
                sprite->addFlags(SPRITE_FLAG_SCREEN_SPACE);
            sprite->setPosition(owner->getGlobalPositionLT());
            sprite->setSize(owner->getSize());
            sprite->setLayer(owner->getGlobalLayer());
        }
    }
    mMaskSprite = mask;
    // The masked sprites hold the old mask until they are told.
    for (UIElement* elem : mDependedElement)
    {
        for (UIProp* prop = elem->getFirstProp(); prop; prop = prop->getNext())
        {
            // A masked element's own mask prop is passed over, so its mask sprite is not handed
            // this one.
            if (prop->getType() != uiptMask)
                prop->onMaskChanged(mMaskSprite);
        }
    }
}

namespace
{
UIPMask* asMask(UIProp* prop)
{
    // The slot may hold another class of the same type id (test doubles).
    return dynamic_cast<UIPMask*>(prop);
}
}  // namespace

void UIPMask::installHooks()
{
    // Starts from the hooks already set, so entries filled by other props survive.
    UIPropHooks hooks = ui_prop_hooks();
    hooks.maskSprite = [](UIProp* prop) {
        UIPMask* mask = asMask(prop);
        return mask ? mask->getMaskSprite() : std::shared_ptr<Sprite>();
    };
    hooks.addMaskedElement = [](UIProp* prop, UIElement* element) {
        if (UIPMask* mask = asMask(prop))
            mask->addDependedElement(element);
    };
    hooks.removeMaskedElement = [](UIProp* prop, UIElement* element) {
        if (UIPMask* mask = asMask(prop))
            mask->removeDependedElement(element);
    };
    ui_set_prop_hooks(hooks);
}
