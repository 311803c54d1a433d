#pragma once

#include "ui/elems/props/UIProp.h"

#include <memory>
#include <vector>

class Sprite;

// Holds a mask sprite that follows its element and is handed to the sprites
// of every element that names this element as its mask element; those
// sprites are then drawn only inside the mask's shape. The masked elements
// are kept in the order they took the mask (not owned).
class UIPMask : public UIProp
{
public:
    static constexpr int32_t kType = uiptMask;

    explicit UIPMask(UIElement* owner) : UIProp(owner, false) {}

    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& globalLT) override;
    void onSizeChanged(const Vec2& size) override;
    void onScaleChanged(const Vec2& factor) override;
    void onLayerChanged(int32_t globalLayer) override;
    // Every masked element drops this mask, then the sprite goes.
    void release() override;

    // Called by UIElement::setMaskElement and the element's removal; a null
    // element, one added twice or one removed that is absent is reported.
    void addDependedElement(UIElement* elem);
    void removeDependedElement(UIElement* elem);
    const std::vector<UIElement*>& getDependedElements() const { return mDependedElement; }

    // Takes the sprite (owned from now on; null clears the mask), marks it as
    // a mask, keeps it out of static batching, brings it in line with the
    // element and hands it to the masked elements' props.
    void setMaskSprite(Sprite* sprite);
    const std::shared_ptr<Sprite>& getMaskSprite() const { return mMaskSprite; }

    // Fills the element tree's mask entries (the UI root's start).
    static void installHooks();

protected:
    ~UIPMask() override;

private:
    std::vector<UIElement*> mDependedElement;
    std::shared_ptr<Sprite> mMaskSprite;
};
