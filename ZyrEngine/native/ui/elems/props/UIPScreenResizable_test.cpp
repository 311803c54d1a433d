/*
 * Checks the fill methods through real screen resizes and through direct calls. The fixture puts a
 * 200 x 100 element in a 300 x 50 parent and records the element's name at each callback, so a
 * test can verify both the size and the number of applications.
 */
#include "ui/elems/props/UIPScreenResizable.h"

#include "core/Vary.h"
#include "ui/elems/UIPropTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class UIPScreenResizableTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        UIPropFrameTest::SetUp();
        mParent = element("parent", mRoot, 0, Vec2(0, 0), Vec2(300, 50));
        mElem = element("fitted", mParent, 0, Vec2(0, 0), Vec2(200, 100));
        mProp = mElem->getOrCreateProp<UIPScreenResizable>();
        mProp->setResizeCallback([this](UIElement* e) { mCalls.push_back(e->getCharName()); });
    }

    UIElement* mParent = nullptr;
    UIElement* mElem = nullptr;
    UIPScreenResizable* mProp = nullptr;
    std::vector<std::string> mCalls;
};

TEST_F(UIPScreenResizableTest, EachFillMethodSizesTheElementOnAScreenResize)
{
    struct Case
    {
        int32_t method;
        Vec2 size;
    };
    // Methods 5, 6 and -1 stand for "no change", so they keep 200 x 100. Method 3 gives 1000 x 500
    // because the width grows by a factor of 5.
    const Case cases[] = {
        {0, {1000, 600}}, {1, {1000, 100}}, {2, {200, 600}}, {3, {1000, 500}},
        {4, {300, 50}},   {5, {200, 100}},  {6, {200, 100}}, {-1, {200, 100}},
    };
    for (const Case& c : cases)
    {
        // The closing resize of the previous case also ran the prop, so the size has to be set
        // anew.
        mElem->setSize(Vec2(200, 100));
        mProp->setFillMethod(c.method, false);
        EXPECT_EQ(mElem->getSize(), Vec2(200, 100)) << "not applied yet: " << c.method;
        mCalls.clear();
        // Two resizes: each applies the method again.
        Render::get()->resize(999, 600);
        Render::get()->resize(1000, 600);
        EXPECT_EQ(mElem->getSize(), c.size) << c.method;
        // The callback is expected twice even for methods that leave the size alone.
        EXPECT_EQ(mCalls, (std::vector<std::string>{"fitted", "fitted"})) << c.method;
        // Moves the screen away from 1000 x 600 before the next case.
        Render::get()->resize(64, 48);
    }
}

TEST_F(UIPScreenResizableTest, AppliedOnDemandAndWithoutAParentOnlyTheCallbackRuns)
{
    mProp->setFillMethod(0, true);
    EXPECT_EQ(mElem->getSize(), Render::get()->getScreenSize());
    EXPECT_EQ(mCalls.size(), 1u);

    UIElement* loose = UIElement::create("loose", true);
    mRoot->addChild(loose);
    mRoot->removeChild(loose);  // alive, without a parent
    loose->setSize(Vec2(7, 9));
    auto* prop = loose->getOrCreateProp<UIPScreenResizable>();
    prop->setResizeCallback([this](UIElement* e) { mCalls.push_back(e->getCharName()); });
    // Method 4 needs a parent and finds none, so 7 x 9 must survive.
    prop->setFillMethod(4, true);
    EXPECT_EQ(loose->getSize(), Vec2(7, 9));
    EXPECT_EQ(mCalls.back(), "loose");

    // No width to scale by: nothing changes, the callback still runs.
    mElem->setSize(Vec2(0, 100));
    mCalls.clear();
    mProp->setFillMethod(3, true);
    EXPECT_EQ(mElem->getSize(), Vec2(0, 100));
    EXPECT_EQ(mCalls.size(), 1u);
    mRoot->addChild(loose);
    loose->remove();
}

TEST_F(UIPScreenResizableTest, ARemovedElementIsNoLongerResized)
{
    mProp->setFillMethod(0, false);
    mElem->remove();
    Render::get()->resize(500, 400);
    // The removed element can still be read here, as the flush comes later.
    EXPECT_EQ(mElem->getSize(), Vec2(200, 100));
    EXPECT_TRUE(mCalls.empty());
    vary::update(0.02f);  // the flush deletes the prop
    Render::get()->resize(64, 48);
    EXPECT_TRUE(mCalls.empty());
}
}  // namespace
