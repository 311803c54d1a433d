/*
 * Computes positions for UI elements in two directions: an element can place itself within its
 * parent, or arrange its children in a row or column. Arranging either packs the children and
 * sizes the owner to them, or keeps the owner's size and shares it out by weight. The element code
 * reaches both through hooks, which installHooks has to register first. Children without a layout
 * prop get one while they are arranged, since their margins and weights are read from it.
 */
#include "ui/elems/props/UIPLayout.h"

#include "graphics/render/Render.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPropHooks.h"

#include <algorithm>
#include <cfloat>

// Only stores the values; they take effect the next time the layout is computed.
void UIPLayout::setMargins(int32_t top, int32_t bottom, int32_t left, int32_t right)
{
    mTop = top;
    mBottom = bottom;
    mLeft = left;
    mRight = right;
}

// Returns false, with both outputs untouched, when the element does not place itself, so the
// caller can tell this apart from a computed place.
bool UIPLayout::place(Vec2& globalTopLeft, Vec2& size) const
{
    UIElement* owner = getOwner();
    if (mMode != lmSelfPlacement || !owner)
        return false;
    Vec2 p;
    Vec2 box;
    if (UIElement* parent = owner->getParent())
    {
        p = parent->getGlobalPositionLT();
        box = parent->getSize();
    }
    else if (Render* render = Render::get())
    {
        // An element without a parent is placed against the whole screen.
        box = render->getScreenSize();
    }
    const Vec2 s = owner->getSize();
    const float top = float(mTop);
    const float bottom = float(mBottom);
    const float left = float(mLeft);
    const float right = float(mRight);
    // Columns: begin, centre, end; the same for rows.
    const float xs[3] = {p.x + left, p.x + (box.x - s.x) / 2 + left - right, p.x + box.x - (s.x + right)};
    // At the centre, opposite margins only shift the element by their difference. With a parent at
    // 10 that is 100 high, an element 20 high, top 4 and bottom 6, the rows are 14, 10 + 40 - 2 =
    // 48 and 110 - 26 = 84.
    const float ys[3] = {p.y + top, p.y + (box.y - s.y) / 2 + top - bottom, p.y + box.y - (s.y + bottom)};
    // Only a stretched element gets a size below. Placements 0 to 8 count through the grid row by
    // row: 5 is column 2 and row 1, the right edge at middle height.
    size = Vec2();
    if (mPlacement >= 0 && mPlacement <= 8)
        globalTopLeft = Vec2(xs[mPlacement % 3], ys[mPlacement / 3]);
    else
        globalTopLeft = p;
    if (mPlacement == kStretch)
        size = Vec2(box.x - (left + right), box.y - (top + bottom));
    return true;
}

bool UIPLayout::arrange()
{
    UIElement* owner = getOwner();
    if ((mMode != lmRow && mMode != lmColumn) || !owner || !owner->getFirstChild())
        return false;
    if (mFitToContent)
        arrangePacked(mMode == lmRow);
    else
        arrangeByWeight(mMode == lmRow);
    return true;
}

// Works in two passes, because centring across the line needs the largest child first. Children of
// 10 by 4 and 20 by 8 in a row give a content of 30 by 8 and land at (0,2) and (10,0).
void UIPLayout::arrangePacked(bool row)
{
    UIElement* owner = getOwner();
    Vec2 content;
    for (UIElement* child = owner->getFirstChild(); child; child = child->getNext())
    {
        const Vec2& s = child->getSize();
        if (row)
            content = Vec2(content.x + s.x, std::max(content.y, s.y));
        else
            content = Vec2(std::max(content.x, s.x), content.y + s.y);
    }
    int32_t along = 0;
    for (UIElement* child = owner->getFirstChild(); child; child = child->getNext())
    {
        UIPLayout* childLayout = child->getOrCreateProp<UIPLayout>();
        const Vec2 s = child->getSize();
        // The cast drops the fraction: a child 5 high in a row 8 high starts at 1, not 1.5.
        const int32_t across = row ? int32_t((content.y - s.y) / 2) : int32_t((content.x - s.x) / 2);
        const float x = float(row ? along : across);
        const float y = float(row ? across : along);
        // With alignment and anchor both at the beginning, the position below counts from the
        // owner's top-left corner.
        child->setAlign(uiaBegin, uiaBegin);
        child->setAnchor(uiaBegin, uiaBegin);
        // Margins move a child but take no room: neither the content size nor the step to the next
        // child includes them.
        child->setPosition(Vec2(x + float(childLayout->mLeft - childLayout->mRight),
                                y + float(childLayout->mTop - childLayout->mBottom)),
                           true);
        along += int32_t(row ? s.x : s.y);
    }
    // An owner that already fits is not resized again, which spares it a needless size change.
    if (!(content == owner->getSize()))
        owner->setSize(content);
}

// Children keep their size and are centred in cells proportional to their weights. In a row 100
// wide, weights 1 and 3 give cells of 25 and 75; a child 15 wide in the second starts at 25 + (75
// - 15) / 2 = 55.
void UIPLayout::arrangeByWeight(bool row)
{
    UIElement* owner = getOwner();
    uint32_t totalWeight = 0;
    for (UIElement* child = owner->getFirstChild(); child; child = child->getNext())
        totalWeight += child->getOrCreateProp<UIPLayout>()->mWeight;
    // Nothing to share out: every child weighs 0.
    if (totalWeight == 0)
        return;
    const Vec2 size = owner->getSize();
    const Vec2 unit = size / float(totalWeight);
    float cursor = 0;
    for (UIElement* child = owner->getFirstChild(); child; child = child->getNext())
    {
        UIPLayout* childLayout = child->getOrCreateProp<UIPLayout>();
        const float weight = float(childLayout->mWeight);
        const Vec2 cell = row ? Vec2(unit.x * weight, size.y) : Vec2(size.x, unit.y * weight);
        const Vec2 origin = row ? Vec2(cursor, 0) : Vec2(0, cursor);
        const Vec2 margins(float(childLayout->mLeft - childLayout->mRight),
                           float(childLayout->mTop - childLayout->mBottom));
        child->setAlign(uiaBegin, uiaBegin);
        child->setAnchor(uiaBegin, uiaBegin);
        child->setPosition(origin + margins + (cell - child->getSize()) / 2, true);
        cursor += row ? cell.x : cell.y;
    }
}

void UIPLayout::fitToChildren()
{
    UIElement* owner = getOwner();
    if (!mFitToContent || !owner || !owner->getFirstChild())
        return;
    // The bounds start inside out, so the first child sets all four. The check above guarantees at
    // least one child, without which the size would be meaningless.
    Vec2 lo(FLT_MAX, FLT_MAX);
    Vec2 hi(-FLT_MAX, -FLT_MAX);
    for (UIElement* child = owner->getFirstChild(); child; child = child->getNext())
    {
        Vec2 noInflate;
        const Rect r = child->getInputRect(noInflate);
        lo = Vec2(std::min(lo.x, r.pos.x), std::min(lo.y, r.pos.y));
        hi = Vec2(std::max(hi.x, r.pos.x + r.size.x), std::max(hi.y, r.pos.y + r.size.y));
    }
    // Only the size is set; the owner is not moved to the corner of the bounds.
    owner->setSize(hi - lo);
}

void UIPLayout::refresh()
{
    if (UIElement* owner = getOwner())
        owner->refreshLayout();
}

void UIPLayout::installHooks()
{
    // Starts from the current hooks and replaces two, so the others survive when the table is
    // written back.
    UIPropHooks hooks = ui_prop_hooks();
    // The slot may hold another class of the same type id (test doubles).
    hooks.arrangeChildren = [](UIProp* prop) {
        UIPLayout* layout = dynamic_cast<UIPLayout*>(prop);
        return layout && layout->arrange();
    };
    hooks.selfPlacement = [](UIProp* prop, Vec2& globalLT, Vec2& size) {
        const UIPLayout* layout = dynamic_cast<const UIPLayout*>(prop);
        return layout && layout->place(globalLT, size);
    };
    ui_set_prop_hooks(hooks);
}
