#include "ui/elems/props/UIClipPass.h"

#include "graphics/render/Render.h"
#include "ui/elems/UIElement.h"

#include <algorithm>
#include <climits>

void UIClipPass::refresh(const UIElement& element, int32_t layerRange)
{
    remove();
    Render* render = Render::get();
    if (!render)
        return;
    const int32_t layer = element.getGlobalLayer();
    // A range past the last layer ends at the last layer.
    const int64_t top = std::min<int64_t>(int64_t(layer) + layerRange, INT32_MAX);
    const Vec2& lt = element.getGlobalPositionLT();
    const Vec2& size = element.getSize();
    const float rect[4] = {lt.x, lt.y, size.x, size.y};
    mId = render->addLayerPass(layer, int32_t(top), rect, element.inScreenSpace() ? 1 : 0);
}

void UIClipPass::remove()
{
    if (mId < 0)
        return;
    // The renderer may already have stopped; its lists went with it.
    if (Render* render = Render::get())
        render->removeLayerPass(mId);
    mId = -1;
}
