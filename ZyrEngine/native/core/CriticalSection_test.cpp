#include "core/CriticalSection.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST(CriticalSection, SlotsAreTakenInIndexOrderAndReused)
{
    CriticalSection* a = task::createCriticalSection();
    CriticalSection* b = task::createCriticalSection();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);

    task::destroyCriticalSection(a);
    // The freed slot is the first free one again.
    CriticalSection* c = task::createCriticalSection();
    EXPECT_EQ(c, a);

    task::destroyCriticalSection(b);
    task::destroyCriticalSection(c);
}

TEST(CriticalSection, ReleasingAFreeSlotIsReported)
{
    zyr_test::AssertCapture asserts;
    CriticalSection* a = task::createCriticalSection();
    task::destroyCriticalSection(a);
    task::destroyCriticalSection(a);
    EXPECT_EQ(asserts.countExpression("gMutexes[i].inited"), 1);
    task::destroyCriticalSection(nullptr);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(CriticalSection, TheLockIsRecursiveAndExcludesOtherThreads)
{
    CriticalSection* section = task::createCriticalSection();
    std::atomic<bool> otherGotIt{false};

    task::lockCriticalSection(section);
    task::lockCriticalSection(section);  // the same thread again: no deadlock
    std::thread other([&] {
        CriticalSectionLock lock(section);
        otherGotIt = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt.load());
    task::unlockCriticalSection(section);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt.load()) << "still held once";
    task::unlockCriticalSection(section);
    other.join();
    EXPECT_TRUE(otherGotIt.load());

    task::destroyCriticalSection(section);
}

TEST(CriticalSectionDeathTest, The2049thLiveSectionStopsTheProgram)
{
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            while (task::getNumCriticalSectionsInUse() < task::kMaxCriticalSections)
                task::createCriticalSection();
            fprintf(stderr, "all taken\n");
            task::createCriticalSection();
        },
        "all taken\n.*Coulnd't create mutex! Max num limit reached \\(2048\\).*"
        "Fail to create critical section! Limit reached!");
}
}  // namespace
