// The scripts' popup queue: unique names in order, the information trees it
// owns, read back as Elem values that stay valid while the script state lives.
#include "pages/PopupQueue.h"

#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "pages/GUIPage.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace qor_test;

class PopupQueueTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        pages::linkCreators();
        ToolsTest::SetUp();
        popup_queue::clear();
    }
    void TearDown() override
    {
        popup_queue::clear();
        ToolsTest::TearDown();
        popup_queue::releaseRetired();
    }
    static std::string keys()
    {
        std::string out;
        for (uint32_t i = 0; i < popup_queue::size(); ++i)
            out += std::string(i ? "," : "") + popup_queue::keyAt(int32_t(i));
        return out;
    }
};

TEST_F(PopupQueueTest, ANameAddedTwiceKeepsItsPlaceWithTheSecondInfoAndRemovalKeepsTheOrder)
{
    EXPECT_EQ(eval("popupQueue_add('a', {n = 1}) popupQueue_add('b', {n = 2}) popupQueue_add('c', {n = 3}) "
                   "popupQueue_add('a', {n = 4}) return popupQueue_size()"),
              "3");
    EXPECT_EQ(keys(), "a,b,c");
    EXPECT_EQ(eval("return popupQueue_infoAt(0):getElem('n'):getInt()"), "4");
    eval("popupQueue_remove('b') popupQueue_remove('unknown') popupQueue_remove(nil)");
    EXPECT_EQ(keys(), "a,c");
    EXPECT_EQ(eval("return popupQueue_infoAt(1):getElem('n'):getInt()"), "3");
}

TEST_F(PopupQueueTest, OutsideTheListTheKeyIsEmptyAndTheInfoNil)
{
    eval("popupQueue_add('only', {})");
    const std::pair<int, const char*> kCases[] = {{-1, ""}, {1, ""}, {99, ""}, {0, "only"}};
    for (const auto& [index, key] : kCases)
        EXPECT_EQ(eval("return popupQueue_keyAt(" + std::to_string(index) + ")"), key) << index;
    EXPECT_EQ(eval("return popupQueue_infoAt(1)"), "nil");
    EXPECT_EQ(eval("return popupQueue_infoAt(-1)"), "nil");
    EXPECT_EQ(eval("return popupQueue_infoAt(0):isValid()"), "true");
}

TEST_F(PopupQueueTest, ATableIsConvertedWithItsNestingAndValueKinds)
{
    eval("popupQueue_add('offer', {title = 'Sale', count = 3, price = 2.5, on = true, "
         "items = {'x', 'y'}, more = {depth = {level = 7}}, [5] = 'five', skipped = print})");
    plist::Elem info = popup_queue::infoAt(0);
    ASSERT_TRUE(info);
    EXPECT_STREQ(plist::getString(plist::getElem(info, "title"), ""), "Sale");
    EXPECT_EQ(plist::getType(plist::getElem(info, "count")), uint32_t(plist::tInt));
    EXPECT_EQ(plist::getInt(plist::getElem(info, "count"), 0), 3);
    EXPECT_EQ(plist::getType(plist::getElem(info, "price")), uint32_t(plist::tFloat));
    EXPECT_FLOAT_EQ(plist::getFloat(plist::getElem(info, "price"), 0), 2.5f);
    EXPECT_TRUE(plist::getBool(plist::getElem(info, "on"), false));
    plist::Elem items = plist::getElem(info, "items");
    EXPECT_EQ(plist::getType(items), uint32_t(plist::tArray));
    ASSERT_EQ(plist::getNumElems(items), 2u);
    EXPECT_STREQ(plist::getString(plist::getElemByIndex(items, 1), ""), "y");
    EXPECT_EQ(plist::getInt(plist::getElemByPath(info, "more.depth.level"), 0), 7);
    EXPECT_STREQ(plist::getString(plist::getElem(info, "5"), ""), "five");
    EXPECT_FALSE(plist::getElem(info, "skipped"));
    EXPECT_TRUE(mLog.contains("popupQueue_add: a value of type function is skipped"));
}

TEST_F(PopupQueueTest, AnElemValueIsCopiedSoTheScriptsTreeAndTheQueuesAreReleasedOnce)
{
    // The script owns its root and clears it; the queue keeps its own copy.
    EXPECT_EQ(eval("local d = plist_createNewDict() d:addInt('n', 5) popupQueue_add('k', d) d:clear() "
                   "return popupQueue_infoAt(0):getElem('n'):getInt()"),
              "5");
    // A value read back stays readable after its entry was replaced or removed.
    EXPECT_EQ(eval("held = popupQueue_infoAt(0) popupQueue_add('k', {n = 6}) popupQueue_remove('k') "
                   "return held:getElem('n'):getInt()"),
              "5");
    EXPECT_EQ(popup_queue::getNumRetired(), 2u);
    popup_queue::releaseRetired();
    EXPECT_EQ(popup_queue::getNumRetired(), 2u);  // the state still lives
    luaZyr::destroy();
    popup_queue::releaseRetired();
    EXPECT_EQ(popup_queue::getNumRetired(), 0u);
}

TEST_F(PopupQueueTest, ALongNameIsCutAndAValueThatIsNoInfoAddsAnEmptyEntry)
{
    zyr_test::AssertCapture asserts;
    eval("popupQueue_add(string.rep('n', 40), 5)");
    EXPECT_EQ(std::string(popup_queue::keyAt(0)), std::string(31, 'n'));
    EXPECT_GE(asserts.countExpression("!*p"), 1);
    EXPECT_EQ(eval("return popupQueue_infoAt(0):isValid()"), "false");
    EXPECT_EQ(eval("popupQueue_add(nil, {}) return popupQueue_size()"), "1");
}

TEST_F(PopupQueueTest, ClearingEmptiesTheQueue)
{
    eval("popupQueue_add('a', {}) popupQueue_add('b', {})");
    popup_queue::clear();
    EXPECT_EQ(popup_queue::size(), 0u);
    EXPECT_EQ(eval("return popupQueue_size()"), "0");
}
}  // namespace
