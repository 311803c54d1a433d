#pragma once

#include "ui/elems/props/UIProp.h"

#include <cstdint>

// One number that other code hangs on an element. The scroll-area clip of a
// "_container" reads its parent's value as the number of layers it covers.
class UIPUserData : public UIProp
{
public:
    static constexpr int32_t kType = uiptUserData;

    explicit UIPUserData(UIElement* owner) : UIProp(owner, false) {}

    int32_t getType() const override { return kType; }
    void release() override {}

    void setValue(int64_t value) { mValue = value; }
    int64_t getValue() const { return mValue; }

private:
    int64_t mValue = 0;
};
