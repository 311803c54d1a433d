/*
 * Drives the smaller services of a loaded base: chat moderation, seen markers, one-shot want
 * flags, the free-video cooldown, the guest record and the scene-object step. A test fills
 * mProfile first and then loads, because the base is checked as it stands after reading the
 * profile; a later profile edit is followed by another load. Results come from the base's getters,
 * from actionLines() for the actions sent, from the captured log and from the Lua journal of scene
 * objects. Times are compared with the server time, which is read only after a first load has
 * synced it.
 */
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/Garbage/testing/PlacedObjectsFixture.h"
#include "gameplay/game/Game.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using gameAPI::Decoration;
using gameAPI::Garbage;
using gameAPI::StarBase;

class ServicesTest : public qor_test::PlacedObjectsTest
{
protected:
    void SetUp() override
    {
        // The parent's set-up comes first because the chunk below captures the current
        // LuaCreateGameObject in a local and calls it for each object. Were the function not
        // defined yet, the wrapper would hold nil and fail at the first object made.
        PlacedObjectsTest::SetUp();
        // Scene objects also journal their making: "made <name>".
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
            local make = LuaCreateGameObject
            function LuaCreateGameObject(name, object)
                journal[#journal + 1] = 'made ' .. name
                return make(name, object)
            end
        )"),
                  0);
    }
    // Puts a headquarters in the profile and loads it in load()'s default mode. Tests that load
    // more than once take the returned pointer anew each time.
    StarBase* loadOwn()
    {
        addHeadquarters(1);
        return load();
    }
    // The scene-ready step that makes the base's scene objects.
    static void runMapObjectsStep()
    {
        // The step is looked up by name, so its place in the list does not matter and the other
        // steps stay out of the journal. If no step has that name nothing runs, and the tests see
        // it as missing "made" lines.
        const root::StepList steps = game::sceneLoadedSteps();
        for (uint32_t i = 0; i < steps.count; ++i)
            if (strcmp(steps.steps[i].name, "map objects") == 0)
                steps.steps[i].run();
    }
};

TEST_F(ServicesTest, ChatModerationTellsTheServerAndKeepsTheLoadedListWithinItsBounds)
{
    // Twenty names are four more than the list holds. Entry 1 is then replaced by one of 70
    // characters, so a single load meets both limits: entries 0 to 15 stay, and the long name is
    // cut to 63 characters but keeps its place, with "player15" still at index 15.
    for (int i = 0; i < 20; ++i)
        mProfile.add_ignored_chat_players("player" + std::to_string(i));
    mProfile.set_ignored_chat_players(1, std::string(70, 'x'));
    // The server time as the loaded base sees it: the answer syncs it.
    ASSERT_NE(loadOwn(), nullptr);
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // The end of a ban is an absolute server time. A value of now + 100 is still ahead when the
    // base loads, so the ban holds; now - 1, set at the end of the test, has already passed.
    mProfile.set_chat_ban_end_time(uint32_t(now + 100));
    zyr_test::LogCapture log;
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getNumIgnoredPlayersInChat(), 16);
    EXPECT_STREQ(base->getIgnoredPlayerInChat(0), "player0");
    EXPECT_EQ(std::string(base->getIgnoredPlayerInChat(1)), std::string(63, 'x'));
    EXPECT_STREQ(base->getIgnoredPlayerInChat(15), "player15");
    // Valid indexes are 0 to 15. One past the end and -1 both give an empty string, not null.
    EXPECT_STREQ(base->getIgnoredPlayerInChat(16), "");
    EXPECT_STREQ(base->getIgnoredPlayerInChat(-1), "");
    EXPECT_TRUE(log.contains("ignores more than 16 chat players"));
    EXPECT_TRUE(log.contains("is longer than 63 characters"));
    EXPECT_TRUE(base->isBannedInChat());
    EXPECT_EQ(base->timestampBannedInChat(), int32_t(now + 100));

    // The list is already full, so its count stays at 16, yet the ignore action still goes out,
    // followed by the blame action.
    base->ignorePlayerInChat("troll");
    base->blamePlayerInChat("troll");
    EXPECT_EQ(base->getNumIgnoredPlayersInChat(), 16);
    EXPECT_EQ(actionLines(),
              (std::vector<std::string>{"chat_ignore_user player_id=troll", "chat_blame_user player_id=troll"}));

    mProfile.set_chat_ban_end_time(uint32_t(now - 1));
    EXPECT_FALSE(loadOwn()->isBannedInChat());
}

TEST_F(ServicesTest, SeenMarkersRatePopupAndInterfaceAnalytics)
{
    mProfile.set_heroes_discount_duration(600);
    mProfile.set_rate_popup_needed(true);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    // A configured duration alone starts nothing: the end stays 0 until the player first sees the
    // window.
    EXPECT_EQ(base->getEndHeroesDiscountTimestamp(), 0);
    const int64_t now = GSProtocol::getServerTimeCurrent();
    base->setPlayerSeeHeroesUnlockWindow();
    const int32_t end = base->getEndHeroesDiscountTimestamp();
    // Only a lower bound is checked, as the server clock may move on between reading now and
    // making the call.
    EXPECT_GE(end, int32_t(now + 600));
    // After 30 more seconds a restarted discount would end later, so an equal end proves that the
    // second call left it alone. That call still sends its action, which is why the list below
    // holds it twice.
    mClock.advanceSeconds(30);
    base->setPlayerSeeHeroesUnlockWindow();
    EXPECT_EQ(base->getEndHeroesDiscountTimestamp(), end);  // the first call's
    base->setPlayerSeeTemporaryDroneWindow();
    base->setPlayerSeeDiscountV2();
    EXPECT_TRUE(base->rateIsNeedShowPopup());
    // Showing the popup is enough to clear the need for it, and sends no action; closing it
    // without an action does send one.
    base->rateOnShowPopup();
    EXPECT_FALSE(base->rateIsNeedShowPopup());
    base->rateOnPopupCloseWithoutAction();
    base->hudAnalytics("open_shop", "decorations");
    EXPECT_EQ(actionLines(),
              (std::vector<std::string>{"player_see_heroes_unlock_window", "player_see_heroes_unlock_window",
                                        "player_see_temporary_drone_window", "player_see_discount_v2",
                                        "close_rate_window", "ui_action event_type=open_shop label_type=decorations"}));
}

TEST_F(ServicesTest, EachWantFlagAnswersOnceAndFallsBackToItsResetValue)
{
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    // Each row pairs a setter with the getter that clears it, and gives the value that getter
    // falls back to. The three fall-back values differ, so a shared default would not pass.
    struct Case
    {
        void (StarBase::*set)(int32_t);
        int32_t (StarBase::*take)();
        int32_t reset;
    };
    const Case cases[] = {
        {&StarBase::setWantResearchUnlock, &StarBase::getAndClearWantResearchUnlock, 0},
        {&StarBase::setWantUpgradeInBuilding, &StarBase::getAndClearWantUpgradeInBuilding, -1},
        {&StarBase::setWantOpenShopForBuilding, &StarBase::getAndClearWantOpenShopForBuilding, 57},
    };
    for (const Case& c : cases)
    {
        // The first take shows that a fresh base already holds the reset value. After 12 is set,
        // one take returns 12 and the next returns the reset value again, so a request is handed
        // out once.
        EXPECT_EQ((base->*c.take)(), c.reset);
        (base->*c.set)(12);
        EXPECT_EQ((base->*c.take)(), 12);
        EXPECT_EQ((base->*c.take)(), c.reset);
    }
}

TEST_F(ServicesTest, TheConfiguredVideoCountStartsADaysCooldownOnlyWhenNoneRuns)
{
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    // The count that starts the cooldown is 15 before a config changes it, so 14 leaves the end at
    // 0.
    base->setVideoWatchCount(14);
    EXPECT_EQ(base->getFreeVideoCooldownEnd(), 0);
    const int64_t now = GSProtocol::getServerTimeCurrent();
    base->setVideoWatchCount(15);
    const int32_t end = base->getFreeVideoCooldownEnd();
    // The cooldown lasts 86400 seconds, one day. The extra second above allows for a clock tick
    // between reading now and setting the count.
    EXPECT_GE(end, int32_t(now + 86400));
    EXPECT_LE(end, int32_t(now + 86401));
    // A count of 16 is past the threshold too, but a cooldown is running: its end must not move by
    // the 100 seconds that have gone by.
    mClock.advanceSeconds(100);
    base->setVideoWatchCount(16);
    EXPECT_EQ(base->getFreeVideoCooldownEnd(), end);
    EXPECT_EQ(base->getVideoWatchCount(), 16);

    // With the threshold lowered to 3, a count far below the former 15 starts the cooldown, so the
    // configured value is the one in use.
    addConfig("player_settings", [](plist::Elem root) { plist::addInt(root, "video_watch_freebie_count", 3); });
    base = loadOwn();
    base->setVideoWatchCount(3);
    EXPECT_GT(base->getFreeVideoCooldownEnd(), 0);
}

TEST_F(ServicesTest, TheGuestRecordLoadsOnlyInGuestMode)
{
    // The guest record is a copy of the owner's with only the name changed, so the name tells
    // which record was read. The second load finds the same guest data in the profile and still
    // leaves the guest name empty.
    mProfile.mutable_player_info()->set_name("owner");
    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    mProfile.mutable_guest_mode_data()->mutable_player_info()->set_name("visited");
    addHeadquarters(1);
    StarBase* base = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->getGuestInfo().getPlayerInfo().getName(), "visited");
    base = load();
    EXPECT_STREQ(base->getGuestInfo().getPlayerInfo().getName(), "");
}

TEST_F(ServicesTest, TheSceneGivesEveryGarbageAndDecorationItsObjectAndDropsThoseThatCannotStand)
{
    // The misplaced asteroid stands between two good objects, so removing it must not make the
    // walk skip the one after it.
    addGarbage(101, Garbage::gtAsteroid1, 20, 20);
    addGarbage(102, Garbage::gtAsteroid1, -10, 20);  // off the map
    addGarbage(103, Garbage::gtShip1, 30, 20);
    addDecoration(201, Decoration::dtFlagRus, 40, 40);
    addDecoration(202, Decoration::dtBones, 200, 40);  // off the map
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    base->setEventHandler(GameAPIEventHandler::createFromScripts());
    // The result is dropped on purpose: the call empties the journal, so that the text read later
    // holds only what the step wrote.
    journal();
    zyr_test::LogCapture log;
    runMapObjectsStep();
    ASSERT_EQ(base->getGarbageCount(), 2);
    EXPECT_EQ(base->getGarbageByIndex(0)->getUID(), 101u);
    EXPECT_EQ(base->getGarbageByIndex(1)->getUID(), 103u);
    ASSERT_EQ(base->getDecorationsCount(), 1);
    EXPECT_EQ(base->getDecoration(0)->getUID(), 201u);
    // The logged positions lie 2 further on both axes than the stored ones: -10, 20 is reported as
    // -8:22, and 200, 40 as 202:42.
    EXPECT_TRUE(log.contains("asteroid1 cannot establish (-8:22, 1)"));
    EXPECT_TRUE(log.contains("dec_bones cannot establish (202:42, 1)"));
    const std::string events = journal();
    // An object that fits is made, bound to its API object, set up and established. One that
    // cannot stand is made and bound, then destroyed without being set up, and the walk goes on to
    // ship1.
    EXPECT_NE(events.find("made asteroid1; map asteroid1 setStarbaseObjectAPI; map asteroid1 setupWithAPI; "
                          "map asteroid1 establishHere; made asteroid1; map asteroid1 setStarbaseObjectAPI; map "
                          "asteroid1 destroy; made ship1"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find("map ship1 establishHere; made flag_rus; map flag_rus setStarbaseObjectAPI"),
              std::string::npos)
        << events;
    // This profile sets neither an event window nor the New Year flag, so neither extra object may
    // appear.
    EXPECT_EQ(events.find("event_ship"), std::string::npos) << events;
    EXPECT_EQ(events.find("christmas_tree"), std::string::npos) << events;
}

TEST_F(ServicesTest, TheEventShipShowsInsideTheEventsWindowOrOnAnEventBaseAndTheTreeWithItsFlag)
{
    // The server time as the loaded base sees it: the answer syncs it.
    ASSERT_NE(loadOwn(), nullptr);
    const int64_t now = GSProtocol::getServerTimeCurrent();
    struct Case
    {
        int64_t start;
        int64_t end;
        bool eventBase;
        bool newYear;
        bool ship;
    };
    // The window opens the ship in the first row only; the fourth row has no window and gets the
    // ship from the event base alone. The tree follows its own flag whatever the window says, as
    // the second and fifth rows show.
    const Case cases[] = {
        {now - 10, now + 1000, false, false, true},
        {now + 500, now + 1000, false, true, false},   // not yet
        {now - 1000, now - 500, false, false, false},  // over
        {0, 0, true, false, true},
        {0, 0, false, true, false},
    };
    for (const Case& c : cases)
    {
        mProfile.mutable_periodic_event()->set_start_timestamp(uint32_t(c.start));
        mProfile.mutable_periodic_event()->set_finish_timestamp(uint32_t(c.end));
        mProfile.set_is_new_year(c.newYear);
        // Drops the headquarters left by the previous load, since loadOwn() adds one each time.
        mProfile.mutable_star_base()->clear_buildings();
        StarBase* base = loadOwn();
        (void)base;
        // The headquarters is already in the profile from loadOwn(), so only the mode changes for
        // this second load.
        if (c.eventBase)
            base = load(game_logic::profile_data::MODE_EVENT_OWN);
        ASSERT_NE(base, nullptr);
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        journal();
        runMapObjectsStep();
        const std::string events = journal();
        EXPECT_EQ(events.find("made event_ship") != std::string::npos, c.ship) << events;
        EXPECT_EQ(events.find("made christmas_tree") != std::string::npos, c.newYear) << events;
        EXPECT_EQ(base->getSurfaces().isNewYear(), c.newYear);
    }
}
}  // namespace
