#pragma once

#include "ui/elems/props/UIProp.h"

#include <cstdint>

// Automatic geometry. In self placement the element is put into its parent
// (or the screen) by a 3 x 3 grid code with margins, or stretched over it
// (code 9). In row and column modes the element's children are laid out
// along the axis: packed and centred across it with the element resized to
// them (fit to content), or spread over the element by weight. A child's
// own layout prop carries its margins and weight for that arrangement; the
// arrangement gives every child one. The element calls the prop when it
// places itself, after addChild, after a child's setSize and after
// setScaledSize; the setters only store, refresh applies them at once.
class UIPLayout : public UIProp
{
public:
    static constexpr int32_t kType = uiptLayout;

    enum Mode : int32_t
    {
        lmNone = 0,
        lmSelfPlacement = 1,
        lmRow = 2,
        lmColumn = 3,
    };
    static constexpr int32_t kStretch = 9;

    explicit UIPLayout(UIElement* owner) : UIProp(owner, false) {}

    int32_t getType() const override { return kType; }
    void release() override {}

    void setMode(int32_t mode) { mMode = mode; }
    void setFitToContent(bool fit) { mFitToContent = fit ? 1 : 0; }
    // Grid codes 0..8 read row by row from the top-left; 9 stretches.
    void setPlacement(int32_t placement) { mPlacement = placement; }
    void setMargins(int32_t top, int32_t bottom, int32_t left, int32_t right);
    void setWeight(uint32_t weight) { mWeight = weight; }
    int32_t getMode() const { return mMode; }
    bool isFitToContent() const { return mFitToContent != 0; }
    int32_t getPlacement() const { return mPlacement; }
    uint32_t getWeight() const { return mWeight; }

    // Self placement only: the global top-left and, for a stretch, the size
    // (else 0, 0). False in the other modes.
    bool place(Vec2& globalTopLeft, Vec2& size) const;
    // Rows and columns: true after an arrangement; false in the other modes
    // and without children.
    bool arrange();
    // With fit to content: the element takes the bounding box of its
    // children's input rectangles.
    void fitToChildren();
    // Places the element again and arranges its children now.
    void refresh();

    // Fills the element tree's layout entries (the UI root's start).
    static void installHooks();

protected:
    ~UIPLayout() override = default;

private:
    void arrangePacked(bool row);
    void arrangeByWeight(bool row);

    int32_t mMode = lmNone;
    uint8_t mFitToContent = 0;
    int32_t mPlacement = 4;
    int32_t mTop = 0;
    int32_t mBottom = 0;
    int32_t mLeft = 0;
    int32_t mRight = 0;
    uint32_t mWeight = 1;
};
