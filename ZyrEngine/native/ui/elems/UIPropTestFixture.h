#pragma once

#include "graphics/render/RenderTestFixture.h"
#include "ui/elems/UITestFixture.h"
#include "ui/elems/UIElement.h"

// A started renderer on a 64 x 48 view whose frames the test draws, and the
// UI root with the props' real hooks; the screen size is known from the
// first frame on.
class UIPropFrameTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        ui_test::startUI();
        frame();
        mRoot = UIElement::getRoot();
    }

    void TearDown() override
    {
        ui_test::stopUI();
        SmallFrameTest::TearDown();
    }

    // An element in screen space under `parent` at `position`, sized `size`.
    static UIElement* element(const char* name, UIElement* parent, int32_t layer, Vec2 position, Vec2 size,
                              bool screenSpace = true)
    {
        UIElement* elem = UIElement::create(name, parent, layer, screenSpace);
        elem->setPosition(position, true);
        elem->setSize(size);
        return elem;
    }

    UIElement* mRoot = nullptr;
};
