#pragma once

#include "math/Rect.h"
#include "math/Vec2.h"
#include "ui/elems/props/UIClipPass.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>

// A scrolling viewport. The items live in a child element "_container" that
// scrolling moves inside the element; a clip pass cuts the element's layers
// (and `layerRange` above them) to its rectangle. Touches drag the content,
// a released drag keeps moving with inertia, wheel events scroll directly.
// Reports through the element's prop events with kind 5.
class UIPScroller : public UIProp
{
public:
    static constexpr int32_t kType = uiptScroller;

    enum ScrollType : int32_t
    {
        stHorz = 0,
        stVert = 1,
        stBoth = 2,
    };
    static constexpr int32_t numScrollTypes = 3;

    enum Event : unsigned
    {
        evDragBegan = 1,
        evDragEnded = 2,
        evScrollChanged = 3,  // parameter: the scroll percent
        evOvershoot = 4,      // parameter: the part of a request beyond the range
    };

    // Inertia: the velocity's shrink per frame, and the squared length below
    // which it stops.
    static constexpr float kInertiaDecay = 0.95f;
    static constexpr float kInertiaStopSq = 1.0f;

    explicit UIPScroller(UIElement* owner) : UIProp(owner, true) {}

    // Makes the element hear touches taken above it, stores the type (a bad
    // one is reported and the old kept) and the layer range, refreshes the
    // clip pass and creates the container once.
    void setup(int32_t scrollType, int32_t layerRange);

    // Links the item into the container.
    void add(UIElement* e);
    void remove(UIElement* e);
    void removeAll(bool destroy);
    // Scrolls back to the start and sizes the container to its items.
    void flush();
    // Lines the items up along the scroll axis with `spacing` between them
    // (the last first when reverse), then flushes.
    void flushAndArrange(const Vec2& spacing, bool reverse);

    // Clamped per axis to the scroll range; the rest is reported as overshoot.
    void setScrollPosition(const Vec2& position);
    const Vec2& getScrollPosition() const { return mScrollPosition; }
    // 0 to 100 along the scroll axis; 0 for stBoth.
    int32_t getScrollPercent() const;
    void setScrollPercent(int32_t percent);

    void forceStop() { mVelocity = Vec2(); }
    int32_t getScrollType() const { return mScrollType; }
    int32_t getLayerRange() const { return mLayerRange; }
    UIElement* getContainer() const { return mContainer; }
    UIElement* getFirstChild() const;
    const Vec2& getVelocity() const { return mVelocity; }
    bool isTouched() const { return mDragging != 0; }
    void setTouched(bool touched) { mDragging = touched ? 1 : 0; }
    void setNeedClipRect(bool need);
    void setAdditionalSpace(const Vec2& space) { mAdditionalSpace = space; }
    // The renderer's id of the held clip pass; -1 for none.
    int32_t getClipPassId() const { return mClipPass.getId(); }

    // A whole number of units: the float truncated toward zero, limited to
    // the 32-bit range (0 for NaN).
    static int32_t truncated(float value);
    // Two such numbers in one event parameter: x in the high 16 bits, the low
    // 16 bits of y below, sign-extended from 32 bits.
    static long packPair(int32_t x, int32_t y);

    // Cuts rect to the viewport of the first scroll area around element
    // whose layers cover the element's; false (rect unchanged) without one.
    static bool clipToScrollArea(const UIElement* element, Rect& rect);

    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& globalLT) override;
    void onSizeChanged(const Vec2& size) override;
    void onScaleChanged(const Vec2& factor) override;
    void onVisibilityChanged(bool visible) override;
    void onLayerChanged(int32_t globalLayer) override;
    void onDisabledChanged(bool disabled) override;
    void onColorAdjusted(float hue, float saturation, float brightness) override;
    void onChildRemoved(UIElement* child) override;
    bool handleInput(const InputEvent& event) override;
    // Inertia, once a frame; the step does not depend on dt.
    void update(float dt) override;
    void release() override;

protected:
    ~UIPScroller() override;

private:
    void refreshClipPass();
    void scrollBy(const Vec2& delta);
    // Sends a prop event; false when a listener removed the element.
    bool send(unsigned event, long parameter);
    Rect touchRect() const;

    int32_t mScrollType = stHorz;
    UIElement* mContainer = nullptr;
    int32_t mLayerRange = 0;  // layers above the element's global layer that the clip covers
    UIClipPass mClipPass;
    Vec2 mScrollPosition;  // how far the content is scrolled, 0 or more per axis
    uint8_t mDragging = 0;
    Vec2 mLastTouch;  // the dragging touch at the last event
    Vec2 mVelocity;   // inertia step per frame
    uint8_t mNeedClipRect = 1;
    Vec2 mAdditionalSpace;  // grows the touch rectangle on every side
};
