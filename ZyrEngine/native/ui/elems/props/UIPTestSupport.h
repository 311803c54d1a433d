#pragma once

// What the prop tests share: a renderer on a small view with the UI root, a
// page that records every prop event, the button's click sound recorded in
// the same log, and touch records.

#include "app/InputEvent.h"
#include "graphics/render/RenderTestFixture.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/UITestFixture.h"
#include "ui/elems/props/UIPButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui_prop_test
{
// Each prop event as "<path> <kind>/<event>(<parameter>)", in order.
class Recorder : public UIElement::Listener
{
public:
    bool onButtonClicked(UIElement*, const char* path) override
    {
        log.push_back(std::string(path) + " clicked");
        return false;
    }
    bool onCustomPropEvent(UIElement* source, const char* path, int kind, int event, long parameter) override
    {
        log.push_back(std::string(path) + " " + std::to_string(kind) + "/" + std::to_string(event) + "(" +
                      std::to_string(parameter) + ")");
        if (onEvent)
            onEvent(source, kind, event);
        return false;
    }
    void onElementRemoved(UIElement*) override {}

    // Runs after each event is written (tests remove elements from it).
    std::function<void(UIElement*, int kind, int event)> onEvent;
    std::vector<std::string> log;
};

inline std::vector<std::string>*& soundLog()
{
    static std::vector<std::string>* log = nullptr;
    return log;
}

inline bool recordSound(const char* name, void* context)
{
    if (soundLog())
        soundLog()->push_back(std::string("sound ") + name + (context ? " context" : ""));
    return true;
}

// One touch; the previous position defaults to the current one.
inline InputEvent touch(int32_t type, Vec2 position, Vec2 previous)
{
    InputEvent event;
    event.type = type;
    event.count = 1;
    event.positions[0] = position;
    event.previousPositions[0] = previous;
    event.allCount = 1;
    event.allPositions[0] = position;
    event.allPreviousPositions[0] = previous;
    return event;
}

inline InputEvent touch(int32_t type, Vec2 position)
{
    return touch(type, position, position);
}

inline InputEvent wheel(Vec2 position, Vec2 delta)
{
    InputEvent event;
    event.type = InputEvent::itWheel;
    event.wheelPosition = position;
    event.wheelDelta = delta;
    return event;
}

// A started renderer on a 64 x 48 view (frames are drawn as in the game),
// the UI root and a recording page under it.
class PropTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        ui_test::startUI();
        mPage = UIElement::create("page", UIElement::getRoot(), 0, true);
        mPage->addListener(&mRecorder);
        soundLog() = &mRecorder.log;
        UIPButton::setClickSoundPlayer(recordSound);
    }

    void TearDown() override
    {
        UIPButton::setClickSoundPlayer(nullptr);
        soundLog() = nullptr;
        ui_test::stopUI();
        SmallFrameTest::TearDown();
    }

    bool input(const InputEvent& event) { return mPage->processInput(event); }

    // The events recorded since the last call.
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        out.swap(mRecorder.log);
        return out;
    }

    UIElement* element(const char* name, UIElement* parent, int32_t layer, Vec2 position, Vec2 size)
    {
        UIElement* e = UIElement::create(name, parent, layer, true);
        e->setPosition(position, true);
        e->setSize(size);
        return e;
    }

    // A named material of a w x h texture of one colour (R, G, B, A from the low byte).
    Material* named(const char* name, uint32_t colour, uint32_t w = 4, uint32_t h = 4)
    {
        return keep(Material::create(keep(Texture::create(Texture::fmt8888, w, h, colour, nullptr)), name, nullptr));
    }

    UIElement* mPage = nullptr;
    Recorder mRecorder;
};
}  // namespace ui_prop_test
