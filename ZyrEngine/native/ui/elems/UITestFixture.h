#pragma once

#include "core/Event.h"
#include "core/Vary.h"
#include "graphics/render/RenderTestFixture.h"
#include "testing/LogCapture.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/UITestProps.h"
#include "ui/elems/props/UIPropHooks.h"

#include <gtest/gtest.h>

namespace ui_test
{
// Update queue 0 and the UI root, on an event bus already enabled.
inline void startUI()
{
    vary::init();
    vary::createQueue(vary::kAppQueue, vary::appQueueParams());
    UIElement::init();
}

// Stops both and forgets the prop hooks a test installed.
inline void stopUI()
{
    UIElement::shutdown();
    vary::shutdown();
    ui_set_prop_hooks(UIPropHooks());
}

// The UI root on a running event bus and update queue 0; no renderer.
class UIRootTest : public testing::Test
{
protected:
    void SetUp() override
    {
        trace().clear();
        event::enable();
        startUI();
        mRoot = UIElement::getRoot();
    }

    void TearDown() override
    {
        stopUI();
        event::disableAndClear();
    }

    zyr_test::LogCapture mLog;
    zyr_test::AssertCapture mAsserts;
    UIElement* mRoot = nullptr;
};

// A started renderer on a 64 x 48 view and the UI root.
class UIScreenTest : public zyr_test::RenderTest
{
protected:
    UIScreenTest()
    {
        mViewWidth = 64;
        mViewHeight = 48;
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        startUI();
    }

    void TearDown() override
    {
        stopUI();
        RenderTest::TearDown();
    }
};
}  // namespace ui_test
