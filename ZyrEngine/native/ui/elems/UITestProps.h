/*
 * Test props that record what reaches them, so that a test can compare a whole sequence of calls
 * as text. An element's notices arrive at a TraceProp, which turns them into lines in the shared
 * trace() and then runs the test's own hook. The template's type number lets one element carry
 * several such props, and its flag tells UIProp whether the prop wants input.
 */
#pragma once

#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIProp.h"

#include <functional>
#include <string>
#include <vector>

namespace ui_test
{
// Every call that reaches a trace prop, as "<owner name> <what>", in order.
inline std::vector<std::string>& trace()
{
    // One list for the whole program, so lines from different props keep their true order. It
    // lives on between tests and has to be cleared by them.
    static std::vector<std::string> lines;
    return lines;
}

// A prop that writes each notification it gets into trace(). `onNotice`, when
// set, runs after each notice is written (tests remove elements from it).
template <int32_t TYPE, bool INPUT>
class TraceProp : public UIProp
{
public:
    static constexpr int32_t kType = TYPE;

    // The name is copied because later lines, such as the one from the destructor, may be written
    // when the owner is gone.
    explicit TraceProp(UIElement* owner) : UIProp(owner, INPUT), mName(owner ? owner->getCharName() : "?") {}

    int32_t getType() const override { return TYPE; }
    void onSizeChanged(const Vec2& s) override { note("size " + num(s.x) + "," + num(s.y)); }
    void onVisibilityChanged(bool v) override { note(std::string("visible ") + (v ? "1" : "0")); }
    void onLayerChanged(int32_t l) override { note("layer " + std::to_string(l)); }
    void onAlphaChanged(float a) override { note("alpha " + num(a)); }
    void onDisabledChanged(bool d) override { note(std::string("disabled ") + (d ? "1" : "0")); }
    void onColorAdjusted(float h, float s, float b) override { note("color " + num(h) + "," + num(s) + "," + num(b)); }
    void onMaskChanged(std::shared_ptr<Sprite> m) override { note(std::string("mask ") + (m ? "sprite" : "none")); }
    bool handleInput(const InputEvent&) override
    {
        note("input");
        // Read after the notice, so a hook can still change the answer to this very touch.
        return mTakesInput;
    }
    void update(float) override { note("update"); }
    void release() override
    {
        // Written directly and not through note(), so onNotice does not run on a release.
        trace().push_back(mName + " release owner=" + (getOwner() ? "set" : "null"));
        mReleased = true;
    }

    std::function<void()> onNotice;
    bool mTakesInput = false;
    bool mReleased = false;

protected:
    ~TraceProp() override { trace().push_back(mName + " prop deleted"); }

private:
    // Shortens the six decimals of std::to_string: 1.500000 becomes "1.5" and 10.000000 becomes
    // "10". The decimal point stops the erasing, so zeros before it stay.
    static std::string num(float v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    void note(const std::string& what)
    {
        // The line goes in before the hook runs, so whatever the hook causes is listed after its
        // cause.
        trace().push_back(mName + " " + what);
        if (onNotice)
            onNotice();
    }

    std::string mName;
};

using ImageProp = TraceProp<uiptImage, false>;
using TextProp = TraceProp<uiptText, false>;
using ButtonProp = TraceProp<uiptButton, true>;
using MaskProp = TraceProp<uiptMask, false>;
using LayoutProp = TraceProp<uiptLayout, false>;

// The names of the children of `parent`, first to last.
inline std::vector<std::string> childNames(const UIElement* parent)
{
    std::vector<std::string> names;
    // Follows the sibling links; an element without children gives an empty list.
    for (const UIElement* c = parent->getFirstChild(); c; c = c->getNext())
        names.push_back(c->getCharName());
    return names;
}
}  // namespace ui_test
