// An attack base going to the background: the restart checker is armed in
// the preview but not once the battle is starting or running, and the time
// the application may run on in the background follows the battle's timer.
#include "gameAPI/logic/attack/AttackInfo.h"

#include "app/App.h"
#include "common/config/Config.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "root/Root.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"

#include <vector>

namespace
{
std::vector<bool> gIdleTimer;  // what the platform was told, in order

using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;

class AttackBackgroundTest : public AttackTest
{
protected:
    void TearDown() override
    {
        GameRestartChecker::arm(false);
        GameRestartChecker::shutdown();
        app::onBecomeActive();
        AttackTest::TearDown();
    }

    // The session moved on to `status` (sInited to sBattle).
    bool reach(AttackInfo& info, AttackInfo::Status status)
    {
        if (status >= AttackInfo::sPreview && !info.startPreview())
            return false;
        if (status == AttackInfo::sGoingToBattle)
            return info.goToBattle();
        if (status == AttackInfo::sBattle)
            return toBattle(info);
        return true;
    }

    static void setRunInBackground(int32_t seconds)
    {
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::addInt(plist::addDict(root, "network"), "run_in_bg", seconds);
        ASSERT_TRUE(config::setConfig(0, root, config::MD5Text()));
    }
};

TEST_F(AttackBackgroundTest, TheRootArmsTheRestartCheckerOnlyBeforeTheBattleStarts)
{
    struct Case
    {
        AttackInfo::Status status;
        bool armed;
    };
    const Case kCases[] = {
        {AttackInfo::sInited, true},
        {AttackInfo::sPreview, true},
        {AttackInfo::sGoingToBattle, false},
        {AttackInfo::sBattle, false},
    };
    for (const Case& c : kCases)
    {
        StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        AttackInfo& info = base->getAttackInfo();
        ASSERT_TRUE(reach(info, c.status)) << c.status;
        ASSERT_EQ(info.getStatus(), c.status);
        GameRestartChecker::arm(false);
        root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
        EXPECT_EQ(GameRestartChecker::isArmed(), c.armed) << c.status;
    }
}

TEST_F(AttackBackgroundTest, ABattleLeftForTheBackgroundIsNotRestartedWhateverTheTimeAway)
{
    GameRestartChecker::init(game_queues::kRoot, 5);
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    mLogLines.clear();
    GameRestartChecker::touch();
    app::onResignActive();
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    mClock.setSystemMs(mClock.getSystemMs() + 600 * 1000);
    app::onBecomeActive();  // the checker looks at once
    EXPECT_FALSE(GameRestartChecker::isRestartPending());
    EXPECT_EQ(mLogLines.count("Try to restart game"), 0);

    // The same time away from the preview of the next attack restarts.
    base = loadAttack();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->getAttackInfo().startPreview());
    GameRestartChecker::touch();
    app::onResignActive();
    root::onEvent(EVENT_ENTERED_BACKGROUND, nullptr);
    mClock.setSystemMs(mClock.getSystemMs() + 600 * 1000);
    app::onBecomeActive();
    EXPECT_TRUE(GameRestartChecker::isRestartPending());
    EXPECT_EQ(mLogLines.count("Try to restart game after inactive time '600' seconds"), 1);
}

TEST_F(AttackBackgroundTest, TheBackgroundTimeIsTheBattlesTimeLeftOnceItStartsElseTheConfigs)
{
    setRunInBackground(7);
    EXPECT_EQ(root::getBackgroundRunSeconds(), 0);  // no base yet
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    EXPECT_EQ(root::getBackgroundRunSeconds(), 7);
    ASSERT_TRUE(info.startPreview());
    EXPECT_EQ(root::getBackgroundRunSeconds(), 7);
    ASSERT_TRUE(info.goToBattle());
    // The preview's timer ran out into the handshake: 30 s less what passed.
    EXPECT_EQ(root::getBackgroundRunSeconds(), int32_t(info.getTimer()) + 10);
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    info.setTimer(95.7f);
    EXPECT_EQ(root::getBackgroundRunSeconds(), 105);
    ASSERT_TRUE(info.finishBattle("test"));
    EXPECT_EQ(root::getBackgroundRunSeconds(), 7);
}

TEST_F(AttackBackgroundTest, TheScreenStaysAwakeThroughTheBattleUntilItHasFinished)
{
    gIdleTimer.clear();
    platform::setSetIdleTimerEnabled([](bool enabled) { gIdleTimer.push_back(enabled); });
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_FALSE(gIdleTimer.empty());
    EXPECT_FALSE(gIdleTimer.back());  // set up
    gIdleTimer.clear();
    ASSERT_TRUE(toBattle(info));
    // Each change on the way says so again: off every time.
    EXPECT_EQ(gIdleTimer, std::vector<bool>(gIdleTimer.size(), false));
    EXPECT_GE(gIdleTimer.size(), 3u);
    gIdleTimer.clear();
    ASSERT_TRUE(info.finishBattle("test"));
    EXPECT_EQ(gIdleTimer, std::vector<bool>{false});  // finishing
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    EXPECT_EQ(gIdleTimer, (std::vector<bool>{false, true}));
    platform::setSetIdleTimerEnabled(nullptr);
}
}  // namespace
