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
            mView = ZyrMTKView::create(2048, 1536);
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
}  // namespace zyr_test
