/*
 * Checks how a 64-byte UniParam box stores plain values, strings and owning objects, and how it
 * answers a wrong request. Each test builds its own boxes, so the order of the tests does not
 * matter. Where a misuse is expected, a capture object is created before the faulty call and the
 * reports are then counted; the typed getter is stricter and ends the process.
 */
#include "common/UniParam.h"

#include "core/Log.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
TEST(UniParam, TypeIdsStartAtOneAndAreStable)
{
    const uint32_t intId = getUniTypeId<int>();
    EXPECT_GE(intId, 1u);
    EXPECT_EQ(getUniTypeId<int>(), intId);
    EXPECT_NE(getUniTypeId<float>(), intId);
    EXPECT_EQ(UniParam<64>().getTypeId(), 0u);
}

TEST(UniParam, HoldsPlainValuesWithTheirTypeAndSize)
{
    UniParam<64> i(42);
    UniParam<64> f(2.5f);
    UniParam<64> b(true);
    int target = 0;
    UniParam<64> p(&target);
    EXPECT_EQ(i.getValue<int>(), 42);
    EXPECT_EQ(i.getSize(), sizeof(int));
    EXPECT_FLOAT_EQ(f.getValue<float>(), 2.5f);
    EXPECT_TRUE(b.getValue<bool>());
    EXPECT_EQ(p.getValue<int*>(), &target);

    UniParam<64> copy;
    copy = i;
    EXPECT_EQ(copy.getValue<int>(), 42);
    EXPECT_EQ(copy.getTypeId(), i.getTypeId());
}

TEST(UniParam, StringsUpToTheCapacity)
{
    const std::string fits(63, 's');
    UniParam<64> box(fits.c_str());
    // The size includes the closing zero: 63 characters and the zero fill the 64 bytes exactly.
    EXPECT_EQ(box.getSize(), 64u);
    EXPECT_EQ(std::string(box.getString()), fits);

    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    const std::string tooLong(64, 's');
    // One character more needs 65 bytes. The text is refused as a whole, not cut, so the box stays
    // empty with size 0.
    UniParam<64> empty(tooLong.c_str());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_EQ(log.count("String for UniParam is too long (64), max len is 63"), 1);
    EXPECT_EQ(asserts.countExpression("String is too long"), 1);
}

TEST(UniParam, TheWrongGetterIsReportedAndAnswersEmpty)
{
    zyr_test::AssertCapture asserts;
    UniParam<64> number(7);
    EXPECT_STREQ(number.getString(), "");
    EXPECT_STREQ(number.getWString(), L"");
    EXPECT_EQ(asserts.countExpression("Wrong value type, not string!"), 1);
    EXPECT_EQ(asserts.countExpression("Wrong value type, not wide string!"), 1);

    UniParam<64> wide(L"wide");
    EXPECT_STREQ(wide.getWString(), L"wide");
}

TEST(UniParam, OwningValuesAreCopiedAndReleasedThroughTheBox)
{
    auto shared = std::make_shared<int>(5);
    {
        UniParam<64> box(shared);
        EXPECT_EQ(shared.use_count(), 2);
        // Each box holding the pointer counts as one owner besides the local variable: box makes
        // 2, copy makes 3, and the reset goes back to 2.
        UniParam<64> copy(box);
        EXPECT_EQ(shared.use_count(), 3);
        EXPECT_EQ(*copy.getValue<std::shared_ptr<int>>(), 5);
        copy.reset();
        EXPECT_EQ(shared.use_count(), 2);
        EXPECT_TRUE(copy.empty());
        copy = box;
        EXPECT_EQ(shared.use_count(), 3);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(UniParamDeathTest, GettingAnotherTypeIsFatal)
{
    // The statement runs in a child process whose error output is matched against the text, so
    // logging must be sent there inside the statement itself.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            UniParam<64> box(1.5f);
            (void)box.getValue<int>();
        },
        "Invalid value type!");
}
}  // namespace
