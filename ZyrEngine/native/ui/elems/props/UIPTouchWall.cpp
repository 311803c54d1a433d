#include "ui/elems/props/UIPTouchWall.h"

#include "app/InputEvent.h"
#include "ui/elems/UIElement.h"

#include <algorithm>

bool UIPTouchWall::handleInput(const InputEvent& event)
{
    // The count comes from the platform: never read past the arrays.
    const int32_t count = std::clamp(event.count, 0, InputEvent::kMaxTouches);
    UIElement* owner = getOwner();
    if (count == 0 || mDisabled || !owner)
        return false;
    // The element's own rectangle, moved with the 2D view for a scene element.
    Vec2 noInflate;
    const Rect rect = owner->getInputRect(noInflate);
    for (int32_t i = 0; i < count; ++i)
    {
        const Vec2& p = event.positions[i];
        if (p.x >= rect.pos.x && p.x < rect.pos.x + rect.size.x && p.y >= rect.pos.y && p.y < rect.pos.y + rect.size.y)
            return true;
    }
    return false;
}
