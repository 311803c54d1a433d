#pragma once

#include <cstdint>

class UIElement;

// The renderer's clip pass that a prop keeps over its element: layers from
// the element's global layer to that layer plus `layerRange`, cut to the
// element's global rectangle. A prop holds at most one; every refresh
// replaces it under a new id.
class UIClipPass
{
public:
    // Removes the held pass, then registers one for the element as it is now.
    // Without a renderer no pass is held.
    void refresh(const UIElement& element, int32_t layerRange);
    // Removes the held pass, if any.
    void remove();

    bool isHeld() const { return mId >= 0; }
    int32_t getId() const { return mId; }

private:
    int32_t mId = -1;  // from Render::addLayerPass; -1 for none
};
