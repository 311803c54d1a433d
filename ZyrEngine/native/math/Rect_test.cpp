#include "math/Rect.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(Rect, InflateGrowsOnEverySide)
{
    Rect r(10, 20, 100, 50);
    r.inflate(5, 2);
    EXPECT_EQ(r, Rect(5, 18, 110, 54));
    EXPECT_TRUE(r.contains({5, 18}));
    EXPECT_FALSE(r.contains({115, 18}));
}

TEST(Rect, ShrinkingBelowZeroIsReported)
{
    zyr_test::AssertCapture asserts;
    Rect r(0, 0, 4, 4);
    r.inflate(-3, 0);
    EXPECT_EQ(asserts.countExpression("w + 2*dx >= 0 && h + 2*dy >= 0"), 1);
}

TEST(Vec2, Arithmetic)
{
    const Vec2 a(3, 4);
    EXPECT_FLOAT_EQ(a.length(), 5.0f);
    EXPECT_EQ(a + Vec2(1, 1), Vec2(4, 5));
    EXPECT_EQ(a * 2, Vec2(6, 8));
    EXPECT_EQ(a - a, Vec2());
}
}  // namespace
