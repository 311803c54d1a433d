#pragma once

#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/Time.h"
#include "graphics/render/Render.h"
#include "metal/Validation.h"
#include "metal/ZyrMTKView.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zyr_test
{
// The software GPU's view, a virtual clock, the event bus and a started
// renderer; GPU validation reports fail the test.
class RenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mtl::setValidationHandler([this](const std::string& m) { mValidation.push_back(m); });
        zyr_time::init();
        event::enable();
        if (mMakeView)
            mView = ZyrMTKView::create(mViewWidth, mViewHeight);
        if (mStartRenderer)
        {
            ASSERT_TRUE(Render::init(1));
        }
    }

    void TearDown() override
    {
        Render::shutdown();
        mView.reset();
        event::disableAndClear();
        zyr_time::shutdown();
        mtl::setValidationHandler(nullptr);
        if (!mExpectValidation && !mValidation.empty())
            ADD_FAILURE() << mValidation.front();
    }

    // Frames are rasterised in software: small views keep them quick.
    uint32_t mViewWidth = 2048;
    uint32_t mViewHeight = 1536;
    bool mMakeView = true;
    bool mStartRenderer = true;
    bool mExpectValidation = false;
    std::vector<std::string> mValidation;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    LogCapture mLog;
    AssertCapture mAsserts;
    std::shared_ptr<ZyrMTKView> mView;
};

// A renderer on a 64 x 48 view whose frames run as the platform drives them.
class SmallFrameTest : public RenderTest
{
protected:
    SmallFrameTest()
    {
        mViewWidth = 64;
        mViewHeight = 48;
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        Render* render = Render::get();
        mView->setResizeHandler([render](uint32_t w, uint32_t h) { render->resize(int32_t(w), int32_t(h)); });
    }

    // The view's frame start, the renderer's begin; the caller draws.
    void beginFrame()
    {
        mView->startFrame();
        Render::get()->beginFrame();
    }

    void endFrame()
    {
        Render::get()->endFrame();
        mView->finishFrame();
    }
};
}  // namespace zyr_test
