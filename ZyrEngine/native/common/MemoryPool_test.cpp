#include "common/MemoryPool.h"
#include "common/PagedMemoryPool.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Particle
{
    float x, y;
    int id;
};

TEST(MemoryPool, ServesFromTheEndOfTheBlockAndTakesElementsBack)
{
    MemoryPool<Particle> pool("particles");
    pool.create(3);
    Particle* first = pool.obtain();
    Particle* second = pool.obtain();
    Particle* third = pool.obtain();
    EXPECT_TRUE(pool.own(first));
    // The free stack is filled in block order, so the last element comes first.
    EXPECT_EQ(first - third, 2);
    EXPECT_EQ(second - third, 1);
    EXPECT_FALSE(pool.canObtain());

    pool.remove(second);
    EXPECT_EQ(pool.obtain(), second);
    pool.remove(first);
    pool.remove(second);
    pool.remove(third);
    EXPECT_TRUE(pool.empty());
    pool.destroy();
}

TEST(MemoryPool, DestroyWithElementsOutIsReported)
{
    zyr_test::AssertCapture asserts;
    MemoryPool<int> pool("ints");
    pool.create(2);
    pool.obtain();
    pool.destroy();
    EXPECT_EQ(asserts.countExpression("empty()"), 1);
    EXPECT_EQ(pool.getCapacity(), 0u);
}

TEST(MemoryPoolDeathTest, AnExhaustedPoolStopsTheProgramWithItsName)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            MemoryPool<int> pool("bullets", true);
            pool.create(1);
            pool.obtain();
            pool.obtain();
        },
        "MemoryPool 'bullets' failed with 'canObtain\\(\\)'");
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            MemoryPool<int> pool("bullets", true);
            pool.create(2);
            int stranger = 0;
            pool.remove(&stranger);
        },
        "failed with 'own\\(ptr\\)'");
}

TEST(PagedMemoryPool, GrowsByEqualPagesAndNeverRefuses)
{
    PagedMemoryPool<Particle> pool("paged");
    pool.create(2);
    std::set<Particle*> seen;
    Particle* a = pool.obtain();
    Particle* b = pool.obtain();
    EXPECT_EQ(pool.getNumPages(), 1u);
    Particle* c = pool.obtain();
    EXPECT_EQ(pool.getNumPages(), 2u);
    seen = {a, b, c};
    EXPECT_EQ(seen.size(), 3u);

    // A freed element on the first page is found before another page is made.
    pool.remove(a);
    pool.obtain();
    EXPECT_EQ(pool.getNumPages(), 2u);
    EXPECT_EQ(pool.obtain(), a);
    EXPECT_EQ(pool.getNumPages(), 2u);
    pool.obtain();
    EXPECT_EQ(pool.getNumPages(), 3u);
}
}  // namespace
