#pragma once

#include "core/Event.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>
#include <functional>

// Keeps its element sized to the screen or to its parent: on every screen
// resize (event 20), and on demand, it applies its fill method and then
// calls the resize callback.
class UIPScreenResizable : public UIProp, public event::Listener
{
public:
    static constexpr int32_t kType = uiptScreenResizable;

    enum FillMethod : int32_t
    {
        fmScreen = 0,              // the screen size
        fmScreenWidth = 1,         // screen width, own height
        fmScreenHeight = 2,        // own width, screen height
        fmScaleToScreenWidth = 3,  // own size times screen width over own width
        fmParent = 4,              // the parent's size; nothing without a parent
        fmNone = 5,                // and every other value: no change
    };
    using ResizeCallback = std::function<void(UIElement*)>;

    // Listens to event 20 from here on.
    explicit UIPScreenResizable(UIElement* owner);

    int32_t getType() const override { return kType; }
    void release() override;
    void onEvent(unsigned char id, void* data) override;

    void setFillMethod(int32_t method, bool applyNow);
    int32_t getFillMethod() const { return mFillMethod; }
    void setResizeCallback(ResizeCallback callback) { mCallback = std::move(callback); }
    // Resizes the element by the fill method, then calls the callback.
    void apply();

protected:
    ~UIPScreenResizable() override;

private:
    int32_t mFillMethod = fmNone;
    ResizeCallback mCallback;
};
