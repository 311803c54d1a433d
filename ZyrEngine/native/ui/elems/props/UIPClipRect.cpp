/*
 * Keeps one clip pass in line with the owning element. The setup call and the four geometry
 * callbacks end in refresh, which hands the pass the owner and the stored depth, so the callbacks'
 * own arguments go unused.
 */
#include "ui/elems/props/UIPClipRect.h"

#include "ui/elems/UIElement.h"

#include <algorithm>
#include <climits>

UIPClipRect::~UIPClipRect()
{
    release();
}

void UIPClipRect::setup(uint32_t depth)
{
    // Depths beyond the layer range mean "every layer above".
    mLayerDepth = int32_t(std::min<uint32_t>(depth, INT32_MAX));
    refresh();
}

void UIPClipRect::refresh()
{
    if (UIElement* owner = getOwner())
        mPass.refresh(*owner, mLayerDepth);
}

void UIPClipRect::onPositionChanged(const Vec2&)
{
    refresh();
}

void UIPClipRect::onSizeChanged(const Vec2&)
{
    refresh();
}

void UIPClipRect::onScaleChanged(const Vec2&)
{
    refresh();
}

void UIPClipRect::onLayerChanged(int32_t)
{
    refresh();
}

void UIPClipRect::release()
{
    mPass.remove();
}
