#pragma once

#include "lua/ScriptLife.h"
#include "math/Vec2.h"

#include <cstdint>
#include <memory>

class Material;
class Sprite;
class UIElement;
struct InputEvent;

// Prop type ids: the value of getType and the index of the owner's per-type
// prop slot. Ids 8, 13, 14, 17 and 18 are free.
enum UIPropType : int32_t
{
    uiptImage = 0,
    uiptText = 1,
    uiptButton = 2,
    uiptBar = 3,
    uiptScaledBg = 4,
    uiptScroller = 5,
    uiptSlider = 6,
    uiptTextEdit = 7,
    uiptTouchWall = 9,
    uiptClipRect = 10,
    uiptUserData = 11,
    uiptScreenResizable = 12,
    uiptMask = 15,
    uiptLayout = 16,
    uiptNumSlots = 19,
};

// The base of every prop: what an element shows or does. A prop belongs to
// one element, which creates it on first request (UIElement::getOrCreateProp),
// tells it of every change through the virtual operations below, and on its
// own removal detaches it and queues it for the next frame's deletion.
// Subclasses declare `static constexpr int32_t kType` and a constructor
// taking the owner. The order of the virtual operations is fixed: prop
// classes append their own after release.
class UIProp : public luaZyr::ScriptLife
{
public:
    // A null owner is reported; the prop is still built.
    UIProp(UIElement* owner, bool handlesInput);
    UIProp(const UIProp&) = delete;
    UIProp& operator=(const UIProp&) = delete;

    virtual int32_t getType() const = 0;
    // After every recomputation of the owner's global top-left, changed or not.
    virtual void onPositionChanged(const Vec2& globalLT);
    virtual void onSizeChanged(const Vec2& size);
    // The owner was rescaled; new size over old size per axis.
    virtual void onScaleChanged(const Vec2& factor);
    // The owner's effective visibility (visible and not hidden) flipped.
    virtual void onVisibilityChanged(bool visible);
    // The owner's own layer plus its parent's global layer.
    virtual void onLayerChanged(int32_t globalLayer);
    // The owner's alpha times its alpha rate.
    virtual void onAlphaChanged(float alpha);
    virtual void onDisabledChanged(bool disabled);
    virtual void onColorAdjusted(float hue, float saturation, float brightness);
    // The mask sprite of the owner's new mask element, or empty.
    virtual void onMaskChanged(std::shared_ptr<Sprite> maskSprite);
    // A child of the owner was unlinked from it: detached, moved to another
    // parent or removed. A prop that keeps a child of its own forgets it.
    virtual void onChildRemoved(UIElement* child);
    // True takes the event; the owner offers it to no further prop.
    virtual bool handleInput(const InputEvent& event);
    // Once a frame while the owner is visible, not hidden and not disabled.
    virtual void update(float dt);
    // The owner is being removed: free sprites and resources here. The
    // object itself lives on until the deferred deletion.
    virtual void release() = 0;

    UIElement* getOwner() const { return mOwner; }
    bool handlesInput() const { return mHandlesInput != 0; }
    UIProp* getNext() const { return mNext; }
    void setNext(UIProp* next) { mNext = next; }

    // release, then forget the owner. A prop that sent an event through its
    // owner checks getOwner afterwards: null means the owner went meanwhile.
    void detach();

    // A sprite on the owner's global layer plus layerOffset, brought in line
    // with the owner (syncSprite). The prop owns it and removes it in release.
    // Null for a null material (reported) or a prop without owner.
    Sprite* createSprite(Material* material, int32_t layerOffset);
    // Gives a new sprite the owner's colour adjustment (once the owner has
    // one), global top-left, alpha (without the rate), effective visibility,
    // screen space and mask sprite (never for the mask prop itself).
    void syncSprite(Sprite* sprite);

protected:
    // Deleted only by the element tree's deferred deletion.
    virtual ~UIProp();

private:
    friend class UIElement;

    UIElement* mOwner;
    UIProp* mNext = nullptr;
    uint8_t mHandlesInput;
};
