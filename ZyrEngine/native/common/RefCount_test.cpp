#include "common/RefCount.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class Counted : public RefCount
{
public:
    explicit Counted(int& destroyed) : mDestroyed(destroyed) {}
    void destroy() override
    {
        ++mDestroyed;
        delete this;
    }

private:
    int& mDestroyed;
};

TEST(RefCount, StartsAtOneAndTheLastReleaseDestroys)
{
    int destroyed = 0;
    auto* object = new Counted(destroyed);
    EXPECT_EQ(object->getRefCount(), 1);
    object->addRef();
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(destroyed, 1);
}
}  // namespace
