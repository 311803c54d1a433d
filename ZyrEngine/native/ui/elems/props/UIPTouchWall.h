#pragma once

#include "ui/elems/props/UIProp.h"

#include <cstdint>

// Swallows every input event whose touches fall on its element, whatever
// the event type, so that nothing on lower layers reacts (modal backgrounds).
class UIPTouchWall : public UIProp
{
public:
    static constexpr int32_t kType = uiptTouchWall;

    explicit UIPTouchWall(UIElement* owner) : UIProp(owner, true) {}

    int32_t getType() const override { return kType; }
    bool handleInput(const InputEvent& event) override;
    void release() override {}

    // A disabled wall lets every event through.
    void setDisabled(bool disabled) { mDisabled = disabled ? 1 : 0; }
    bool isDisabled() const { return mDisabled != 0; }

protected:
    ~UIPTouchWall() override = default;

private:
    uint8_t mDisabled = 0;
};
