#include "gameAPI/logic/processes/Process.h"

#include "core/ClockSource.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/testing/ProfileFixtures.h"
#include "testing/LogCapture.h"

#include "profile_data.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using game_logic::profile_data::ProfileData;
using gameAPI::Building;
using gameAPI::Process;
using gameAPI::StarBase;

// What the test kinds did, in order: "<name> update <seconds>", "<name> finish", "<name> gone".
std::vector<std::string> gTrace;

// A countdown of the tests' own: ends by itself after `duration` seconds.
// Its kind number is chosen by the test, so that the base rules of any kind
// can be tried.
class TestKind : public Process
{
public:
    TestKind(StarBase* base, gameAPI::BaseObject* owner, const char* name, int32_t type, float duration)
        : Process(base, owner, false), mName(name), mType(type), mDuration(duration)
    {
    }
    ~TestKind() override { gTrace.push_back(mName + " gone"); }

    int32_t getType() const override { return mType; }
    bool update(float seconds) override
    {
        // A queue step that measured no time leaves no line.
        if (seconds > 0)
            gTrace.push_back(mName + " update " + std::to_string(int(seconds * 10 + 0.5f)));
        if (mCancelled)
            return false;
        mElapsed += seconds;
        if (mElapsed < mDuration)
            return true;
        onFinish();
        return false;
    }
    bool canFinishNow() const override { return mFinishable; }
    float getRemainedTime() const override { return mDuration > mElapsed ? mDuration - mElapsed : 0; }
    void onFinish() override { gTrace.push_back(mName + " finish"); }

    bool mFinishable = true;

private:
    std::string mName;
    int32_t mType;
    float mDuration;
    float mElapsed = 0;
};

ProfileData profileOfMode(game_logic::profile_data::StarBaseMode mode)
{
    ProfileData profile;
    qor_fixture::OwnBaseOptions none;
    none.buildings = none.garbage = none.decorations = none.matches = 0;
    qor_fixture::buildOwnBaseProfile(profile, none);
    // Without the fixture's space part, whose buildings are of ground types.
    profile.clear_space_star_base();
    profile.set_mode(mode);
    return profile;
}

// A started star base of the mode on the game-API queue, run by a virtual
// clock; a plain building owns the test processes.
class ProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gTrace.clear();
        vary::init();
        vary::QueueParams params;
        params.capacity = 4;
        params.minStep = 1.0f;
        params.maxStep = 1.0f;
        params.name = "VARY_GAME_API_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kGameAPI, params));
    }
    void TearDown() override
    {
        mBase.reset();
        vary::shutdown();
    }

    StarBase& makeBase(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        mProfile = profileOfMode(mode);
        mBase = std::make_unique<StarBase>(mProfile);
        mBase->start();
        mOwner = Building::create(gameAPI::buildings::btWall, 0, mBase.get());
        mAsserts.clear();
        return *mBase;
    }

    TestKind* add(const char* name, float duration, int32_t type = 3)
    {
        auto* process = new TestKind(mBase.get(), mOwner, name, type, duration);
        EXPECT_TRUE(mBase->addProcess(process));
        return process;
    }

    // Real time passes; the base measures it at its next update.
    void run(double seconds)
    {
        mClock.advanceSeconds(seconds);
        vary::update(1.0f);
    }

    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_test::AssertCapture mAsserts;
    ProfileData mProfile;
    std::unique_ptr<StarBase> mBase;
    Building* mOwner = nullptr;
};

TEST_F(ProcessTest, TheFactoryRefusesABadBaseOwnerOrKindAndRegistersNothing)
{
    StarBase& base = makeBase();
    struct Case
    {
        int32_t type;
        bool withBase;
        bool withOwner;
        const char* report;
    };
    const Case cases[] = {
        {1, false, true, "starBase"},
        {1, true, false, "type < numProcessTypes && owner && starBase"},
        {14, true, true, "type < numProcessTypes && owner && starBase"},
        {-1, true, true, "!\"Unknown process type!\""},
    };
    for (const Case& c : cases)
    {
        mAsserts.clear();
        EXPECT_EQ(Process::create(c.type, c.withBase ? &base : nullptr, c.withOwner ? mOwner : nullptr), nullptr)
            << c.type;
        EXPECT_EQ(mAsserts.countExpression(c.report), 1) << c.type << " " << c.report;
        EXPECT_EQ(base.getProcessesCount(), 0u);
    }
    // Outside the own base no new work may start.
    ProfileData guest = profileOfMode(game_logic::profile_data::MODE_DEVELOPER);
    StarBase developer(guest);
    mAsserts.clear();
    EXPECT_EQ(developer.createProcess(Process::ptMining, mOwner), nullptr);
    EXPECT_EQ(mAsserts.countExpression("canChange()"), 1);
}

TEST_F(ProcessTest, KindNamesComeFromTheTableWithTheCountLastAndInvalidOutside)
{
    makeBase();
    const std::pair<int32_t, const char*> names[] = {
        {0, "Upgrade"},         {1, "Mining"},          {4, "StarPortShipUpgrade"}, {7, "MercTime"},
        {12, "UnlockResearch"}, {13, "MineAntimatter"}, {14, "numProcessTypes"},
    };
    for (auto [type, name] : names)
        EXPECT_STREQ(Process::getTypeName(type), name) << type;
    EXPECT_EQ(mAsserts.count(), 0u);
    for (int32_t type : {-1, 15})
        EXPECT_STREQ(Process::getTypeName(type), "InvalidType") << type;
    EXPECT_EQ(mAsserts.countExpression("type >= 0 && type < ARR_SZ(names)"), 2);

    // A process is named by its kind.
    TestKind* counted = add("counted", 5, 14);
    EXPECT_STREQ(Process::getTypeName(counted), "numProcessTypes");
    EXPECT_STREQ(Process::getTypeName(add("research", 5, 12)), "UnlockResearch");
}

TEST_F(ProcessTest, TheOwnBaseAdvancesProcessesByRealTimeTimesSpeedAndDestroysEachThatEnds)
{
    StarBase& base = makeBase();
    add("a", 1.0f);
    add("b", 1.0f);
    add("c", 10.0f);
    vary::setQueueSpeed(game_queues::kGameAPI, 2.0f);

    // 0.75 s of real time at twice the speed: 1.5 s of game time each. "a"
    // and "b" end in the same update: the entry moving into a destroyed
    // one's place is visited next, and none is visited twice.
    run(0.75);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"a update 15", "a finish", "a gone", "b update 15", "b finish",
                                                "b gone", "c update 15"}));
    ASSERT_EQ(base.getProcessesCount(), 1u);
    EXPECT_FLOAT_EQ(base.getProcess(0)->getRemainedTime(), 8.5f);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ProcessTest, OtherModesKeepTheirProcessesStill)
{
    for (auto mode : {game_logic::profile_data::MODE_GUEST, game_logic::profile_data::MODE_ATTACK,
                      game_logic::profile_data::MODE_REPLAY, game_logic::profile_data::MODE_DEVELOPER})
    {
        StarBase& base = makeBase(mode);
        gTrace.clear();
        TestKind* process = add("p", 1.0f);
        run(30.0);
        EXPECT_TRUE(gTrace.empty()) << mode;
        EXPECT_EQ(process->getRemainedTime(), 1.0f) << mode;
        EXPECT_EQ(base.getProcessesCount(), 1u) << mode;
    }
    // The base deletes what it still holds.
    mBase.reset();
    EXPECT_EQ(gTrace, std::vector<std::string>{"p gone"});
}

TEST_F(ProcessTest, ACancelledProcessEndsAtItsNextUpdateWithoutItsFinishEffect)
{
    StarBase& base = makeBase();
    TestKind* cancelled = add("cancelled", 100.0f);
    EXPECT_TRUE(cancelled->cancel());
    EXPECT_TRUE(cancelled->cancel());  // already marked
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_EQ(cancelled->getNumCrystalsForFinish(), -1);
    EXPECT_EQ(base.getProcessesCount(), 1u);  // registered until then
    run(1.0);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"cancelled update 10", "cancelled gone"}));
    EXPECT_EQ(base.getProcessesCount(), 0u);

    // The kinds marked as not cancellable answer false and change nothing.
    for (int32_t type : {int32_t(Process::ptMining), int32_t(Process::ptLimitedTime), int32_t(Process::ptMercTime)})
    {
        TestKind* refused = add("refused", 100.0f, type);
        EXPECT_FALSE(refused->cancel()) << type;
        EXPECT_FALSE(refused->isCancelled()) << type;
        // A new owner clears a mark; here there is none to clear.
        EXPECT_TRUE(refused->setOwner(mOwner));
        Process::destroy(refused);
    }
    // setOwner clears the cancel mark of a cancellable kind.
    TestKind* moved = add("moved", 100.0f);
    moved->cancel();
    EXPECT_TRUE(moved->setOwner(mOwner));
    EXPECT_FALSE(moved->isCancelled());
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ProcessTest, FinishNowRunsTheFinishEffectAndDestroysOnlyWhenAllowed)
{
    StarBase& base = makeBase();
    TestKind* stuck = add("stuck", 100.0f);
    stuck->mFinishable = false;
    EXPECT_FALSE(stuck->finishNow());
    EXPECT_EQ(mAsserts.countExpression("canFinishNow()"), 1);
    EXPECT_TRUE(gTrace.empty());
    EXPECT_EQ(base.getProcessesCount(), 1u);

    TestKind* quick = add("quick", 100.0f);
    EXPECT_TRUE(quick->finishNow());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"quick finish", "quick gone"}));
    ASSERT_EQ(base.getProcessesCount(), 1u);
    EXPECT_EQ(base.getProcess(0), stuck);
}

TEST_F(ProcessTest, TheFinishPriceIsTheWaitingPriceOfTheWholeSecondsLeft)
{
    makeBase();
    struct Case
    {
        float remaining;
        int32_t price;
    };
    // With the default prices: 1 a minute, 20 an hour, 260 a day.
    const Case cases[] = {
        {0.0f, -1},      {0.99f, -1},                                  // less than a second cannot be bought
        {1.0f, 1},       {30.0f, 1},  {3600.0f, 20}, {86399.9f, 259},  // the fraction is dropped, not rounded
        {86400.0f, 260},
    };
    for (const Case& c : cases)
    {
        TestKind* process = add("priced", c.remaining);
        EXPECT_EQ(process->getNumCrystalsForFinish(), c.price) << c.remaining;
        Process::destroy(process);
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ProcessTest, TheRegistryRefusesNullTwiceAndPastItsCapacity)
{
    StarBase& base = makeBase();
    EXPECT_FALSE(base.addProcess(nullptr));
    TestKind* first = add("first", 5);
    EXPECT_FALSE(base.addProcess(first));
    EXPECT_EQ(mAsserts.countExpression("process && mProcesses.find(process) < 0 && mProcesses.canAdd()"), 2);
    while (base.getProcessesCount() < StarBase::kMaxProcesses)
        add("filler", 5);
    mAsserts.clear();
    TestKind extra(&base, mOwner, "extra", 3, 5);
    EXPECT_FALSE(base.addProcess(&extra));
    EXPECT_EQ(mAsserts.countExpression("process && mProcesses.find(process) < 0 && mProcesses.canAdd()"), 1);
    EXPECT_FALSE(extra.isRegistered());
    EXPECT_EQ(base.getProcessesCount(), StarBase::kMaxProcesses);

    // A process the registry does not hold leaves without touching it; one
    // removed twice is reported.
    Process::destroy(nullptr);
    base.removeProcess(first);
    mAsserts.clear();
    base.removeProcess(first);
    EXPECT_EQ(mAsserts.countExpression("index >= 0"), 1);
    Process::destroy(first);
    EXPECT_EQ(base.getProcessesCount(), StarBase::kMaxProcesses - 1);
}

TEST_F(ProcessTest, AProcessGoesWithItsOwnerAndIsNeverUpdatedAfter)
{
    StarBase& base = makeBase();
    Building* other = Building::create(gameAPI::buildings::btWall, 0, &base);
    add("mine", 10.0f);
    base.addProcess(new TestKind(&base, other, "other's", 3, 10.0f));
    add("mine too", 10.0f);

    mOwner->removeAndDelete();
    mOwner = nullptr;
    EXPECT_EQ(gTrace, (std::vector<std::string>{"mine gone", "mine too gone"}));
    run(1.0);
    EXPECT_EQ(gTrace.back(), "other's update 10");
    EXPECT_EQ(base.getProcessesCount(), 1u);
    EXPECT_EQ(mAsserts.count(), 0u);
}
}  // namespace
