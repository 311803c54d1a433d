/*
 * Exercises the element accessors on one small tree that is rebuilt for each fixture test:
 * conversions, path and index lookups, adding and removing children, text output and the debug
 * switches. Quiet fallbacks are checked as closely as values, because a wrong type, a missing name
 * or an empty handle has to give a known result instead of a failure. The fixture owns the tree
 * through a single handle and clears it afterwards, while a test that makes its own allocator must
 * release its own reference. The last test works without the fixture and follows the reference
 * count of the allocator shared through Serializable.
 */
#include "core/Memory.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using plist_test::dump;

class PlistAccessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // No allocator is given, so the root lives on the heap and is deleted on its own when
        // cleared.
        mRoot = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::addInt(mRoot, "int", 3);
        plist::addFloat(mRoot, "up", 2.9f);
        plist::addFloat(mRoot, "down", -2.9f);
        plist::addString(mRoot, "text", "5");
        plist::addBool(mRoot, "flag", true);
        plist::Elem a = plist::addDict(mRoot, "a");
        plist::Elem b = plist::addDict(a, "b");
        plist::addInt(b, "c", 7);
        plist::Elem list = plist::addArray(mRoot, "list");
        plist::addInt(list, nullptr, 10);
        plist::addInt(list, nullptr, 20);
    }
    void TearDown() override
    {
        plist::clear(mRoot);
        // The switches are globals: left on, they would make the silent misses of later tests
        // raise asserts.
        plist::gTypeValidation = false;
        plist::gCheckForConsistancy = false;
    }

    plist::Elem mRoot;
};

TEST_F(PlistAccessTest, FloatsOutsideTheIntegerRangeReadAsTheNearestIntegerAndNanAsZero)
{
    // 2147483648 is 2^31, one more than INT32_MAX, so it has to clamp, while -2^31 is exactly
    // INT32_MIN. Casting an out-of-range float or a NaN straight to an integer is undefined in
    // C++, hence the explicit cases.
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {
        {3e9f, INT32_MAX},
        {-3e9f, INT32_MIN},
        {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {-0.5f, 0},
    };
    for (const auto& c : cases)
    {
        // Each pass reuses the name "big", so the element of the pass before is replaced and
        // destroyed. A handle must not be kept across passes.
        plist::Elem e = plist::addFloat(mRoot, "big", c.value);
        EXPECT_EQ(plist::getInt(e, -1), c.expected) << c.value;
    }
    // 1e300 does not fit in a float, so these lines reach the clamp with a double. In range the
    // fraction is cut towards zero: -7.9 gives -7, not -8.
    EXPECT_EQ(plist::clampToInt(1e300), INT32_MAX);
    EXPECT_EQ(plist::clampToInt(-1e300), INT32_MIN);
    EXPECT_EQ(plist::clampToInt(-7.9), -7);
}

TEST_F(PlistAccessTest, TypedReadsConvertNumbersAndOtherwiseGiveTheDefault)
{
    // Numbers convert into each other with the fraction cut, so 2.9 reads as 2 and -2.9 as -2.
    // Nothing else converts: the string "5" is not parsed, a bool is not a number and a number is
    // not a bool, so those reads give the default.
    const struct
    {
        const char* name;
        int32_t asInt;
        float asFloat;
        bool asBool;
    } cases[] = {
        {"int", 3, 3.0f, false},    {"up", 2, 2.9f, false},    {"down", -2, -2.9f, false},
        {"text", -1, -1.0f, false}, {"flag", -1, -1.0f, true}, {"missing", -1, -1.0f, false},
    };
    for (const auto& c : cases)
    {
        plist::Elem e = plist::getElem(mRoot, c.name);
        EXPECT_EQ(plist::getInt(e, -1), c.asInt) << c.name;
        EXPECT_FLOAT_EQ(plist::getFloat(e, -1.0f), c.asFloat) << c.name;
        EXPECT_EQ(plist::getBool(e, false), c.asBool) << c.name;
    }
    EXPECT_STREQ(plist::getString(plist::getElem(mRoot, "text"), "def"), "5");
    EXPECT_STREQ(plist::getString(plist::getElem(mRoot, "int"), "def"), "def");
    EXPECT_EQ(plist::getData(plist::getElem(mRoot, "text"), nullptr), nullptr) << "a string is not data";
    EXPECT_EQ(plist::getType(plist::getElem(mRoot, "list")), uint32_t(plist::tArray));
    // tNum is one past the last real type, so an empty handle cannot be mistaken for an element of
    // some type.
    EXPECT_EQ(plist::getType({}), uint32_t(plist::tNum));
    EXPECT_STREQ(plist::getName(plist::getElem(mRoot, "flag")), "flag");
    EXPECT_STREQ(plist::getName({}), "");
    // A nameless element gives null, unlike the empty handle above, which gives an empty string.
    EXPECT_EQ(plist::getName(mRoot), nullptr);
}

TEST_F(PlistAccessTest, PathsWalkNestedDictionaries)
{
    zyr_test::AssertCapture asserts;
    plist::Elem nested = plist::getElem(plist::getElem(plist::getElem(mRoot, "a"), "b"), "c");
    ASSERT_TRUE(nested);
    EXPECT_EQ(plist::getElemByPath(mRoot, "a.b.c"), nested);
    EXPECT_EQ(plist::getElemByPath(mRoot, "int"), plist::getElem(mRoot, "int"));
    // The misses are, in turn: a wrong middle step, a wrong first step, a step into an integer, an
    // empty last step, an array addressed by number and an empty path. None of them may assert.
    for (const char* path : {"a.x.c", "x.b.c", "a.b.c.d", "a.b.", "list.0", ""})
        EXPECT_FALSE(plist::getElemByPath(mRoot, path)) << path;
    EXPECT_EQ(asserts.count(), 0u);

    // The 64-character segment fails the length check of the walk, which asserts and gives an
    // empty handle. This is the one miss here that is reported.
    const std::string longSegment = std::string(64, 's') + ".c";
    EXPECT_FALSE(plist::getElemByPath(mRoot, longSegment.c_str()));
    EXPECT_EQ(asserts.countExpression("dotPos-parsePos < ARR_SZ(elemName)"), 1);
}

TEST_F(PlistAccessTest, IndexesAndCounts)
{
    plist::Elem list = plist::getElem(mRoot, "list");
    EXPECT_EQ(plist::getNumElems(list), 2u);
    EXPECT_EQ(plist::getInt(plist::getElemByIndex(list, 1), 0), 20);
    EXPECT_FALSE(plist::getElemByIndex(list, 2));
    EXPECT_FALSE(plist::getElemByIndex(plist::getElem(mRoot, "int"), 0));
    EXPECT_EQ(plist::getNumElems(plist::getElem(mRoot, "int")), 0u);
    EXPECT_EQ(plist::end(list) - plist::begin(list), 2);
    EXPECT_EQ(plist::begin(plist::getElem(mRoot, "int")), nullptr);
    // A dictionary's index follows the names.
    EXPECT_STREQ(plist::getName(plist::getElemByIndex(mRoot, 0)), "a");
}

TEST_F(PlistAccessTest, AddersNeedAContainerAndUseItsAllocator)
{
    plist::Elem number = plist::getElem(mRoot, "int");
    // An integer cannot hold children and an empty handle has nowhere to put them, so both adds
    // give an empty handle.
    EXPECT_FALSE(plist::addInt(number, "x", 1));
    EXPECT_FALSE(plist::addDict(plist::Elem(), "x"));
    EXPECT_FALSE(plist::addString(mRoot, nullptr, "nameless")) << "a dictionary needs a name";
    EXPECT_EQ(dump(number.elem), "int=i3");

    // Read x1 before the next add: storing "second" under the same name destroys the element that
    // x1 refers to.
    plist::Elem x1 = plist::addInt(mRoot, "x", 1);
    EXPECT_EQ(plist::getInt(x1, 0), 1);
    plist::addString(mRoot, "x", "second");
    EXPECT_STREQ(plist::getString(plist::getElem(mRoot, "x"), nullptr), "second");

    // The test holds one reference and each of the two elements another. Clearing the tree drops
    // the count from 3 to 1, and the final release frees the allocator.
    plist::Allocator* allocator = new plist::Allocator(512);
    plist::Elem tree = plist::createElement(plist::tArray, nullptr, allocator);
    plist::Elem child = plist::addString(tree, "name", "text");
    EXPECT_EQ(child.elem->getAllocator(), allocator);
    EXPECT_TRUE(allocator->owns(plist::getString(child, nullptr)));
    plist::clear(tree);
    EXPECT_FALSE(tree);
    allocator->release();
}

TEST_F(PlistAccessTest, RemovingChildren)
{
    plist::removeElem(mRoot, "flag");
    EXPECT_FALSE(plist::getElem(mRoot, "flag"));
    plist::Elem list = plist::getElem(mRoot, "list");
    plist::removeElem(list, "anything");  // not a dictionary: nothing happens
    // The items behind the removed one move down, so 20 is now at index 0.
    plist::removeElemAt(list, 0);
    EXPECT_EQ(dump(list.elem), "list=[i20]");
}

TEST_F(PlistAccessTest, ElemToStringTexts)
{
    const struct
    {
        plist::Elem elem;
        const char* text;
    } cases[] = {
        {plist::getElem(mRoot, "int"), "3"},    {plist::getElem(mRoot, "flag"), "true"},
        {plist::getElem(mRoot, "text"), "5"},   {plist::getElem(mRoot, "list"), "[array]"},
        {plist::getElem(mRoot, "a"), "[dict]"}, {plist::Elem(), ""},
    };
    for (const auto& c : cases)
    {
        // The text belongs to the caller, who must free it with zyr_free, even the empty text of
        // an empty handle.
        char* text = plist::elemToString(c.elem);
        EXPECT_STREQ(text, c.text);
        zyr_free(text);
    }
    plist::Elem half = plist::addFloat(mRoot, "half", 1.5f);
    char* text = plist::elemToString(half);
    EXPECT_STREQ(text, "1.500000");
    zyr_free(text);
}

TEST_F(PlistAccessTest, DebugSwitchesReportSilentFallbacks)
{
    zyr_test::AssertCapture asserts;
    // With both switches off, a wrong type and a missing name fall back without a word.
    plist::getInt(plist::getElem(mRoot, "text"), 0);
    plist::getElem(mRoot, "missing");
    EXPECT_EQ(asserts.count(), 0u);

    plist::gTypeValidation = true;
    plist::getInt(plist::getElem(mRoot, "text"), 0);
    plist::getString(plist::getElem(mRoot, "int"), "");
    EXPECT_EQ(asserts.countExpression("!gTypeValidation"), 1);
    EXPECT_EQ(asserts.countExpression("str != nullptr || !gTypeValidation"), 1);

    // The three lookups below each miss in another way: a name not found, an empty handle and an
    // index past the end of a two-item list.
    plist::gCheckForConsistancy = true;
    plist::getElem(mRoot, "missing");
    plist::getType({});
    plist::getElemByIndex(plist::getElem(mRoot, "list"), 5);
    EXPECT_EQ(asserts.countExpression("elem != nullptr || !gCheckForConsistancy"), 1);
    EXPECT_EQ(asserts.countExpression("!gCheckForConsistancy"), 2);
}

TEST(PlistSerializable, SharedAllocatorAndAddElem)
{
    EXPECT_EQ(plist::Serializable::getAllocator(), nullptr);
    plist::Allocator* allocator = new plist::Allocator(256);
    plist::Serializable::setAllocator(allocator);
    // One reference is the test's own and the other is held by Serializable.
    EXPECT_EQ(allocator->getRefCount(), 2);

    // The root is on the heap while its children come from the shared allocator, so the two kinds
    // are mixed in one tree.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    EXPECT_TRUE(plist::Serializable::addBool(root, true, "on"));
    EXPECT_TRUE(plist::Serializable::addString(root, "hi", "greeting"));
    EXPECT_EQ(dump(root), "{greeting='hi',on=true}");
    EXPECT_EQ(plist::getElem(root, "on").elem->getAllocator(), allocator);

    plist::Element* number = plist::createElement(plist::tInt, "n", nullptr);
    // The count is 4 here: the test, Serializable and the two children of root. The heap elements
    // root and number add none.
    const int32_t refsBefore = allocator->getRefCount();
    EXPECT_FALSE(plist::Serializable::addBool(number, true, "child"));
    EXPECT_EQ(allocator->getRefCount(), refsBefore) << "the refused child is destroyed";
    EXPECT_FALSE(plist::Serializable::addElem(nullptr, plist::createElement(plist::tBool, "x", nullptr)));
    EXPECT_FALSE(plist::Serializable::addElem(root, nullptr));

    // Serializable lets go of its reference, but the two children keep theirs until root is
    // destroyed. Only then is the test's own left.
    plist::Serializable::setAllocator(nullptr);
    EXPECT_EQ(plist::Serializable::getAllocator(), nullptr);
    plist::destroyElement(number);
    plist::destroyElement(root);
    EXPECT_EQ(allocator->getRefCount(), 1);
    allocator->release();
}
}  // namespace
