// The debug hot keys over a started own base and the loopback server: each
// key's effect, the developer setting that gates them all, the debug
// restart that waits for the batch in flight.
#include "tools/debug_hotkeys/debug_hotkeys.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "common/config/Config.h"
#include "common/config/ConfigTestSupport.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "root/Root.h"
#include "tools/profiler/Profiler.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;

std::vector<std::string> gHotkeySteps;

class HotKeysTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameAPI::protocol::setRequestHook(nullptr);
        gHotkeySteps.clear();
        root::setStepObserver(
            [](const char* list, const char* step) { gHotkeySteps.push_back(std::string(list) + ": " + step); });
        useDeveloperSetting(true);
        debug_hotkeys::init();
        ASSERT_TRUE(loadOwnBase());
        gameAPI::profile::getStarBase()->start();
    }
    void TearDown() override
    {
        debug_hotkeys::shutdown();
        root::setStepObserver(nullptr);
        GameAPITest::TearDown();
    }

    static void useDeveloperSetting(bool on)
    {
        const std::string xml = zyr_test::plistXml(std::string("<key>game</key><dict><key>developer_settings</key>") +
                                                   (on ? "<true/>" : "<false/>") + "</dict>");
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }

    static void press(int32_t key, bool modifier = false, int32_t type = InputEvent::itKeyUp)
    {
        InputEvent record;
        record.type = type;
        InputKeys keys;
        keys.keyCode = key;
        keys.modifier = modifier;
        app::onTouches(record, keys);
    }

    static size_t restarts()
    {
        size_t n = 0;
        for (const std::string& step : gHotkeySteps)
            n += step == "restart: main page" ? 1 : 0;
        return n;
    }
};

TEST_F(HotKeysTest, F1RestartsTheOwnSessionOnlyWithoutTheModifierAndOtherKeysDoNothing)
{
    press(debug_hotkeys::kF1, true);
    press(debug_hotkeys::kF1, false, InputEvent::itBegan);  // a touch record with that code
    press(65);
    EXPECT_EQ(restarts(), 0u);
    const gameAPI::StarBase* before = gameAPI::profile::getStarBase();
    // The restart waits for the root queue's next step, outside the key's
    // delivery; a second press meanwhile adds nothing.
    press(debug_hotkeys::kF1);
    press(debug_hotkeys::kF1);
    EXPECT_EQ(restarts(), 0u);
    EXPECT_EQ(gameAPI::profile::getStarBase(), before);
    ASSERT_TRUE(pumpUntil([] { return restarts() > 0; }));
    EXPECT_EQ(restarts(), 1u);
    // The base outlived the restart, kept for its re-entry.
    EXPECT_EQ(gameAPI::profile::getKeptStarBase(), before);
    EXPECT_FALSE(gameAPI::profile::getKeptStarBase()->isStarted());

    // A kept base that is never entered again goes with the game's stop.
    const root::StepList stop = root::stopSteps();
    bool ran = false;
    for (uint32_t i = 0; i < stop.count; ++i)
        if (std::string(stop.steps[i].name) == "page manager and profile root")
        {
            stop.steps[i].run();
            ran = true;
        }
    ASSERT_TRUE(ran);
    EXPECT_EQ(gameAPI::profile::getKeptStarBase(), nullptr);
}

TEST_F(HotKeysTest, F2TogglesTheProfilerOverlayWithItsFlag)
{
    EXPECT_TRUE(debug_hotkeys::isDebugOverlayOn());
    press(debug_hotkeys::kF2);
    EXPECT_FALSE(debug_hotkeys::isDebugOverlayOn());
    EXPECT_FALSE(profiler::isOverlayVisible());
    press(debug_hotkeys::kF2);
    EXPECT_TRUE(debug_hotkeys::isDebugOverlayOn());
    EXPECT_TRUE(profiler::isOverlayVisible());
}

TEST_F(HotKeysTest, F3SendsThePendingActionsAndRestartsOnceTheBatchIsAnswered)
{
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaBuildingUpgradeStart);
    mServer.setHandler(kApply, [](const Call&) { return Reply::stall(300); });
    press(debug_hotkeys::kF3);
    EXPECT_TRUE(debug_hotkeys::isDebugRestartPending());
    ASSERT_TRUE(pumpUntil([] { return gameAPI::protocol::isActionRequestInFlight(); }));
    mLogLines.clear();
    press(debug_hotkeys::kF3);
    EXPECT_EQ(mLogLines.count("Fail to restart game due to not all actions were completed, waiting..."), 1);
    EXPECT_EQ(restarts(), 0u);
    ASSERT_TRUE(pumpUntil([] { return !debug_hotkeys::isDebugRestartPending(); }));
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(mServer.callCount(kApply), 1u);
}

TEST_F(HotKeysTest, WithTheDeveloperSettingOffOrNoStartedBaseNoKeyActs)
{
    useDeveloperSetting(false);
    for (int32_t key : {debug_hotkeys::kF1, debug_hotkeys::kF2, debug_hotkeys::kF3})
        press(key);
    EXPECT_EQ(restarts(), 0u);
    EXPECT_TRUE(debug_hotkeys::isDebugOverlayOn());
    EXPECT_FALSE(debug_hotkeys::isDebugRestartPending());
    useDeveloperSetting(true);
    gameAPI::profile::getStarBase()->stop();
    press(debug_hotkeys::kF1);
    press(debug_hotkeys::kF2);
    EXPECT_EQ(restarts(), 0u);
    EXPECT_TRUE(debug_hotkeys::isDebugOverlayOn());
}
}  // namespace
