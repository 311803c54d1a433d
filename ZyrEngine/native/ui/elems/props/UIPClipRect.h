#pragma once

#include "ui/elems/props/UIClipPass.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>

// Clips everything on the element's global layer and the `depth` layers
// above it to the element's rectangle. The pass follows every move, resize,
// rescale and layer change of the element.
class UIPClipRect : public UIProp
{
public:
    static constexpr int32_t kType = uiptClipRect;

    explicit UIPClipRect(UIElement* owner) : UIProp(owner, false) {}

    // Stores the depth and registers the pass.
    void setup(uint32_t depth);
    int32_t getDepth() const { return mLayerDepth; }
    // The renderer's id of the held pass; -1 for none.
    int32_t getPassId() const { return mPass.getId(); }

    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& globalLT) override;
    void onSizeChanged(const Vec2& size) override;
    void onScaleChanged(const Vec2& factor) override;
    void onLayerChanged(int32_t globalLayer) override;
    void release() override;

protected:
    ~UIPClipRect() override;

private:
    void refresh();

    int32_t mLayerDepth = 0;  // layers above the element's own that are clipped
    UIClipPass mPass;
};
