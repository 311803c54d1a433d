// Placement of UI elements: alignment and anchors turn a local position into
// the cached global top-left; sizes and scaling pass down the tree.
#include "ui/elems/UIElement.h"

#include "graphics/render/Render.h"
#include "graphics/render/View.h"
#include "ui/elems/props/UIPropHooks.h"

namespace
{
// The parent's box for a root or detached element; empty without a renderer.
Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

// Reference point of an alignment code on one axis of a box of `extent`.
float aligned(float position, uint8_t align, float extent)
{
    switch (align)
    {
    case uiaCenter:
        return position + extent / 2;
    case uiaEnd:
        return extent - position;
    default:
        return position;
    }
}

float anchorPart(uint8_t anchor, float extent)
{
    switch (anchor)
    {
    case uiaCenter:
        return extent / 2;
    case uiaEnd:
        return extent;
    default:
        return 0;
    }
}

Vec2 mul(const Vec2& a, const Vec2& b)
{
    return Vec2(a.x * b.x, a.y * b.y);
}
}  // namespace

Vec2 UIElement::anchorOffset(uint8_t anchorH, uint8_t anchorV, const Vec2& size)
{
    return Vec2(anchorPart(anchorH, size.x), anchorPart(anchorV, size.y));
}

Vec2 UIElement::mirrored(const Vec2& move) const
{
    return Vec2(mAlignH == uiaEnd ? -move.x : move.x, mAlignV == uiaEnd ? -move.y : move.y);
}

Vec2 UIElement::placeInParent() const
{
    const Vec2 box = mParent ? mParent->mSize : screenSize();
    const Vec2 point(aligned(mPosition.x, mAlignH, box.x), aligned(mPosition.y, mAlignV, box.y));
    return point - anchorOffset(mAnchorH, mAnchorV, mSize);
}

Vec2 UIElement::getPositionByAnchor(uint8_t anchorH, uint8_t anchorV) const
{
    checkAlive();
    return mPosition - anchorOffset(mAnchorH, mAnchorV, mSize) + anchorOffset(anchorH, anchorV, mSize);
}

Vec2 UIElement::getGlobalPositionByAnchor(uint8_t anchorH, uint8_t anchorV) const
{
    checkAlive();
    const Vec2 base = mParent ? mParent->mGlobalLT : Vec2();
    return base + placeInParent() + anchorOffset(anchorH, anchorV, mSize);
}

void UIElement::updateGlobalPosition(bool descend)
{
    UIProp* layout = mTypeProps[uiptLayout];
    Vec2 placed;
    Vec2 placedSize;
    const UIPropHooks& hooks = ui_prop_hooks();
    if (layout && hooks.selfPlacement && hooks.selfPlacement(layout, placed, placedSize))
    {
        mGlobalLT = placed;
        if (placedSize.x > 0 && placedSize.y > 0 && !(placedSize == mSize))
        {
            mSize = placedSize;
            forEachProp([&placedSize](UIProp* prop) { prop->onSizeChanged(placedSize); });
        }
    }
    else
    {
        const Vec2 base = mParent ? mParent->mGlobalLT : Vec2();
        mGlobalLT = base + placeInParent();
    }
    arrangeByLayoutProp();
    const Vec2 globalLT = mGlobalLT;
    forEachProp([&globalLT](UIProp* prop) { prop->onPositionChanged(globalLT); });
    if (descend)
        forEachChild([](UIElement* child) { child->updateGlobalPosition(true); });
}

void UIElement::setPosition(const Vec2& position, bool updateChildren)
{
    checkAlive();
    if (position == mPosition)
        return;
    if (!updateChildren)
    {
        // The children keep their place on screen: each moves back by the
        // change, measured its own way on a right or bottom alignment.
        const Vec2 change = position - mPosition;
        forEachChild(
            [&change](UIElement* child) { child->setPosition(child->mPosition - child->mirrored(change), true); });
    }
    mPosition = position;
    // The children's cached corners hang on this one even when they stay put.
    updateGlobalPosition(true);
}

void UIElement::setGlobalPosition(const Vec2& target, bool updateChildren)
{
    checkAlive();
    setPosition(mPosition + mirrored(target - mGlobalLT), updateChildren);
}

void UIElement::setAlign(uint8_t alignH, uint8_t alignV)
{
    checkAlive();
    ZYR_CHECK(alignH < numAlignesH);
    ZYR_CHECK(alignV < numAlignesV);
    if (alignH == mAlignH && alignV == mAlignV)
        return;
    mAlignH = alignH;
    mAlignV = alignV;
    updateGlobalPosition(true);
}

void UIElement::setAnchor(uint8_t anchorH, uint8_t anchorV)
{
    checkAlive();
    ZYR_CHECK(anchorH < numAnchorsH);
    ZYR_CHECK(anchorV < numAnchorsV);
    if (anchorH == mAnchorH && anchorV == mAnchorV)
        return;
    mAnchorH = anchorH;
    mAnchorV = anchorV;
    updateGlobalPosition(true);
}

void UIElement::setSize(const Vec2& size)
{
    checkAlive();
    const Vec2 old = mSize;
    mSize = size;
    if (size == old)
        return;
    const bool arranged = mParent && mParent->arrangeByLayoutProp();
    forEachProp([&size](UIProp* prop) { prop->onSizeChanged(size); });
    if (!arranged && !mAlreadyRemoved)
        updateGlobalPosition(true);
}

void UIElement::setScaledSize(const Vec2& size, bool keepCenter)
{
    checkAlive();
    if (size == mSize)
        return;
    const Vec2 old = mSize;
    const Vec2 factor(size.x / (old.x > 0 ? old.x : 1), size.y / (old.y > 0 ? old.y : 1));
    if (keepCenter)
    {
        // The centre stays when the top-left moves by half the shrink and the
        // position is taken back to the anchor for the new size. A right or
        // bottom alignment measures the position the other way, so the move
        // turns round on that axis.
        const Vec2 lt = getPositionLT() + (old - size) / 2;
        setPosition(mPosition + mirrored(lt + anchorOffset(mAnchorH, mAnchorV, size) - mPosition), true);
    }
    mSize = size;
    updateGlobalPosition(true);
    forEachProp([&factor](UIProp* prop) { prop->onScaleChanged(factor); });
    forEachChild([&factor](UIElement* child) {
        const Vec2 childSize = mul(child->mSize, factor);
        const Vec2 lt = mul(child->getPositionLT(), factor);
        child->setPosition(lt + anchorOffset(child->mAnchorH, child->mAnchorV, childSize), true);
        child->setScaledSize(childSize, false);
    });
    arrangeByLayoutProp();
}

void UIElement::refreshLayout()
{
    checkAlive();
    updateGlobalPosition(true);
}

void UIElement::adjustSizeToFit()
{
    checkAlive();
}

void UIElement::setInputScale(const Vec2& scale, bool recursive)
{
    checkAlive();
    mInputScale = scale;
    if (recursive)
        forEachChild([&scale](UIElement* child) { child->setInputScale(scale, true); });
}

Rect UIElement::getInputRect(Vec2& inflate) const
{
    checkAlive();
    Vec2 lt = mGlobalLT;
    Vec2 size = mSize;
    if (!mInScreenSpace)
    {
        // Scene elements move with the 2D view and are zoomed by the input scale.
        Render* render = Render::get();
        Vec2 view;
        if (render)
        {
            View2D* view2D = render->getView2D();
            view = view2D->getPosition() + view2D->getOffset() - render->getScreenSize() / 2;
        }
        lt = mul(lt - Vec2(view.x / mInputScale.x, view.y / mInputScale.y), mInputScale);
        size = mul(size, mInputScale);
        inflate = mul(inflate, mInputScale);
    }
    const float w = size.x;
    const float h = size.y;
    const float dx = inflate.x;
    const float dy = inflate.y;
    // clang-format off
    ZYR_CHECK(w + 2*dx >= 0 && h + 2*dy >= 0);
    // clang-format on
    return Rect(lt.x - dx, lt.y - dy, w + 2 * dx, h + 2 * dy);
}
