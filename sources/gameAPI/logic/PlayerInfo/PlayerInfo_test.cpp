/*
 * Checks how a player's record is loaded, changed and reported, together with the unlock states it
 * holds. The first tests load hand-made messages into objects without a base, so they need no
 * server. The fixture tests load the own base from a loopback server and give the Lua side a
 * `journal` table that gathers the statuses the scripts receive. Requests are answered while the
 * test pumps, so each check on an answer waits for the server call or the journal first.
 */
#include "gameAPI/logic/PlayerInfo/PlayerInfo.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "player_info.pb.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <string>

namespace
{
using gameAPI::StarBase;
using gameAPI::Unlocks;
using namespace qor_test;

// The smallest message the load tests start from. What is not set here stays absent, so each test
// adds just the fields it is about.
game_logic::player_info::PlayerInfo record(const std::string& name)
{
    game_logic::player_info::PlayerInfo info;
    info.set_name(name);
    info.set_exp(40);
    info.set_rank(3);
    info.set_trophies(12);
    info.set_is_tutorial(true);
    return info;
}

// Walks the name limit from both sides: 63 bytes is the longest name kept whole, 64 the shortest
// one cut. Lengths are in bytes, not characters.
TEST(PlayerInfoLoad, TheNameFitsTheRecordAndTakesTheDefaultWhenEmpty)
{
    struct Case
    {
        std::string received;
        std::string kept;
        bool warned;
    };
    const std::string a63(63, 'a'), a64(64, 'a');
    // 59 ASCII bytes, then a two-byte character across the cut at 60.
    const std::string accented = std::string(59, 'a') + "\xC3\xA9" + std::string(10, 'b');
    // The cut names keep at most 60 bytes plus three dots. In the fourth case the accented
    // character fills bytes 59 and 60, so it is dropped and 59 bytes stay. In the fifth it fills
    // bytes 58 and 59, ends just before the cut and is kept.
    const Case cases[] = {
        {"Kira", "Kira", false},
        {a63, a63, false},
        {a64, std::string(60, 'a') + "...", true},
        {accented, std::string(59, 'a') + "...", true},
        {std::string(58, 'a') + "\xC3\xA9" + "bbbbbbb", std::string(58, 'a') + "\xC3\xA9" + "...", true},
        {"", "Nomad", false},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so a warning from one name is not found while checking the
        // next.
        zyr_test::LogCapture log;
        gameAPI::PlayerInfo info;
        const auto message = record(c.received);
        EXPECT_TRUE(info.load(&message));
        EXPECT_EQ(info.getName(), c.kept) << c.received;
        const std::string warning =
            "PlayerInfo: WARNING: playerName length( " + std::to_string(c.received.size()) + " ) > 64 !";
        EXPECT_EQ(log.contains(warning), c.warned) << c.received;
        EXPECT_TRUE(info.isValid());
        EXPECT_FALSE(info.isOwn());
    }
}

// Covers the three ways a resource can arrive: titan with an amount and a maximum, energy with an
// amount only, and the third type not at all.
TEST(PlayerInfoLoad, ResourcesThenCapacitiesAndTheCountersAreRead)
{
    zyr_test::AssertCapture asserts;
    auto message = record("Kira");
    message.set_crystals(250);
    auto* titanHeld = message.add_resources();
    titanHeld->set_type(game_logic::resources::TITAN);
    titanHeld->set_count(100);
    auto* energyHeld = message.add_resources();
    energyHeld->set_type(game_logic::resources::ENERGY);
    energyHeld->set_count(50);
    auto* titanCap = message.add_max_resources();
    titanCap->set_type(game_logic::resources::TITAN);
    titanCap->set_max_count(500);
    message.set_detected_country_code("ZZ");
    // A bad country code must not fail the load: the field is left empty and the rest is still
    // read.
    message.set_selected_country_code("DEU");
    message.set_name_select_count(2);
    message.set_force_unit_counter(4);
    message.set_account_creation_timestamp(1234);
    message.set_corporation_join_crystals_received(false);
    message.set_corporation_join_crystals(75);

    gameAPI::PlayerInfo info;
    ASSERT_TRUE(info.load(&message));
    EXPECT_EQ(info.getResource(0), 100);
    EXPECT_EQ(info.getResourceCapacity(0), 500);
    EXPECT_EQ(info.getResource(1), 50);
    EXPECT_EQ(info.getResourceCapacity(1), 50);
    EXPECT_EQ(info.getResource(2), 0);
    // Index 3 is the first past the stored types, so it gives -1 and the one report counted below.
    EXPECT_EQ(info.getResource(3), -1);
    EXPECT_EQ(asserts.countExpression("resourceType < numResourceTypes"), 1);
    EXPECT_EQ(info.getCrystals(), 250);
    EXPECT_EQ(info.getExp(), 40);
    EXPECT_EQ(info.getRank(), 3);
    EXPECT_EQ(info.getTrophies(), 12);
    EXPECT_TRUE(info.isTutorial());
    EXPECT_EQ(info.getCountNameSelected(), 2);
    EXPECT_EQ(info.getForceUnitCounter(), 4);
    EXPECT_EQ(info.getAccountCreationTime(), 1234u);
    EXPECT_STREQ(info.getDetectedCountryCode(), "ZZ");
    // Three letters are no country code.
    EXPECT_STREQ(info.getSelectedCountryCode(), "");
    // Counted before the `selectCountry` call further down, which reports the same expression
    // again.
    EXPECT_EQ(asserts.countExpression("countryCode && strlen(countryCode) == 2"), 1);

    // A read-only record changes nothing and pays nothing.
    EXPECT_FALSE(info.setPlayerName("Other", false));
    EXPECT_EQ(asserts.countExpression("can && playerName && *playerName"), 1);
    // Gives 0 because there is no base to pay into, although the message left 75 crystals
    // uncollected.
    EXPECT_EQ(info.receiveCrystalsForCorporationJoin(), 0);
    // Refused for its three letters, before anything is stored or sent.
    EXPECT_FALSE(info.selectCountry("DEU"));
}

// Takes one `Unlocks` object through an empty, a full and an overfull message, so each load also
// shows what happens to the states of the one before.
TEST(UnlocksLoad, TooManyOrNoEntriesLeaveEveryFeatureLocked)
{
    zyr_test::LogCapture log;
    game_logic::player_info::PlayerInfo message = record("Kira");
    Unlocks unlocks;
    // No entries is not an error: the load succeeds, yet the table counts as not loaded and its
    // features as locked.
    EXPECT_TRUE(unlocks.load(&message));
    EXPECT_FALSE(unlocks.isLoaded());
    EXPECT_EQ(unlocks.getState(Unlocks::QUESTS), Unlocks::NOTLOADED);
    EXPECT_TRUE(unlocks.isStateLocked(Unlocks::QUESTS));

    // One entry for each of the types 1 to 16, which is as many as the table takes.
    for (int32_t type = 1; type <= 16; ++type)
    {
        auto* entry = message.add_unlocks();
        entry->set_unlock_type(game_logic::unlocks::UnlockType(type));
        entry->set_unlock_state(game_logic::unlocks::OPENED);
    }
    EXPECT_TRUE(unlocks.load(&message));
    EXPECT_EQ(unlocks.getState(Unlocks::QUESTS), Unlocks::OPENED);
    EXPECT_FALSE(unlocks.isStateLocked(Unlocks::HEROES));

    // The seventeenth entry fails the whole load and also clears the states opened by the previous
    // one.
    message.add_unlocks()->set_unlock_type(game_logic::unlocks::MAIN);
    EXPECT_FALSE(unlocks.load(&message));
    EXPECT_TRUE(log.contains("Unlocks loaded states count( 17 ) != states count in Enum( 16 )"));
    EXPECT_EQ(unlocks.getState(Unlocks::QUESTS), Unlocks::NOTLOADED);

    // 17 and 0 lie just outside the valid range. An invalid type is not reported as locked, unlike
    // a valid type that is not loaded.
    EXPECT_EQ(unlocks.getState(17), Unlocks::NOTLOADED);
    EXPECT_FALSE(unlocks.isStateLocked(0));
    EXPECT_TRUE(log.contains("Unlock type( 17 ) incorrect! Valide range[ 1: 16 ]"));
    // With no table loaded, opening a feature is only logged.
    unlocks.openState(Unlocks::QUESTS);
    EXPECT_TRUE(log.contains("Fail openUnlock state_type( 2 ): Unlucks struct don't load!"));
}

// The own base on the loopback server, with scripts that record what
// "GUICallbackCenter" is told.
class PlayerRecordTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // `journal` is a Lua global, so the helpers below can read and empty it between steps.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
            journal = {}
            GUICallbackCenter = {onPlayerNameSetup = function(status) journal[#journal + 1] = status end}
        )"),
                  0);
        mProfile.mutable_player_info()->set_name("Commander");
        mProfile.mutable_player_info()->set_name_select_count(2);
        // The handler reads `mRefusal` and `mAnswerName` when a call arrives, so a test can change
        // the next answer without setting a new handler. The request is noted before the refusal
        // is decided, so refused names are listed too.
        mServer.setHandler(kSetName, [this](const Call& call) {
            mNames.push_back(call.arg("name") + "/" + call.arg("set_to_zero"));
            if (mRefusal != 0)
                return Reply::error(mRefusal, "NAME_REFUSED", "refused");
            return Reply::success(gameserver::xmlDictionary({{"player_name", mAnswerName}}), 1000);
        });
    }
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }
    // Returns the statuses gathered so far, separated by spaces, and empties the journal, so the
    // next check sees only what came later.
    static std::string journal()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local j = table.concat(journal, ' ') journal = {} return j");
        // The text is copied before the stack is cleared, as Lua may free a string that is no
        // longer on it.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return text;
    }
    // Sends one name change and pumps until the server has been called and the scripts have a
    // status. Read `journal()` after each use: with an old status left in it, the second wait of
    // the next rename would end at once.
    bool rename(gameAPI::PlayerInfo& info, const char* name, bool setToZero)
    {
        mAnswerName = name;
        if (!info.setPlayerName(name, setToZero))
            return false;
        return pumpUntil([this] { return mServer.callCount(kSetName) > mCalls; }) &&
               pumpUntil([] { return !journal_empty(); }) && (++mCalls, true);
    }
    // Looks without emptying, so it can be polled while pumping.
    static bool journal_empty()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "return #journal");
        const bool empty = lua_tointeger(L, -1) == 0;
        lua_settop(L, 0);
        return empty;
    }

    static constexpr const char* kSetName = "proto_gs_api/star_base/owner/set_name";
    std::vector<std::string> mNames;
    std::string mAnswerName;
    // Zero accepts the name; any other value is the error code the handler answers with.
    int32_t mRefusal = 0;
    // The number of name requests already waited for; `rename` waits until the server has seen
    // more than this.
    size_t mCalls = 0;
};

// Follows the count of name choices from 2 to 1 with a plain change, then to 0 with the flag set,
// before trying the refusals.
TEST_F(PlayerRecordTest, ANameChangeIsAskedOfTheServerAndItsAnswerReachesTheScripts)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    gameAPI::PlayerInfo& info = base->getPlayerInfo();
    ASSERT_TRUE(info.isOwn());

    ASSERT_TRUE(rename(info, "Nova", false));
    EXPECT_EQ(journal(), "0");
    EXPECT_STREQ(info.getName(), "Nova");
    EXPECT_EQ(info.getCountNameSelected(), 1);
    ASSERT_TRUE(rename(info, "Vega", true));
    EXPECT_EQ(journal(), "0");
    EXPECT_EQ(info.getCountNameSelected(), 0);
    EXPECT_EQ(mNames, (std::vector<std::string>{"Nova/false", "Vega/true"}));

    // Each refusal keeps the name and gives its status.
    const std::pair<int32_t, const char*> refusals[] = {{555400, "1"}, {555405, "2"}, {555406, "4"}, {4100, "3"}};
    // Three codes have a status of their own. 4100 gives 3, the same status as an answer that
    // carries no name.
    for (auto [code, status] : refusals)
    {
        mRefusal = code;
        ASSERT_TRUE(rename(info, "Refused", false)) << code;
        EXPECT_EQ(journal(), status) << code;
        EXPECT_STREQ(info.getName(), "Vega");
    }
    // An empty name is not asked for.
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(info.setPlayerName("", false));
    EXPECT_EQ(asserts.countExpression("can && playerName && *playerName"), 1);
    // Two accepted and four refused requests; the empty name never reached the server.
    EXPECT_EQ(mNames.size(), 6u);
}

// The server reports success but leaves out `player_name`. The scripts must get status 3, and the
// record keeps its loaded name.
TEST_F(PlayerRecordTest, AnAnswerWithoutANameIsAFailure)
{
    mServer.setHandler(kSetName, [](const Call&) { return Reply::success(gameserver::xmlDictionary({}), 1000); });
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    zyr_test::AssertCapture asserts;
    ASSERT_TRUE(base->getPlayerInfo().setPlayerName("Nova", false));
    ASSERT_TRUE(pumpUntil([] { return !journal_empty(); }));
    EXPECT_EQ(journal(), "3");
    EXPECT_EQ(asserts.countExpression("!\"wtf?\""), 1);
    EXPECT_STREQ(base->getPlayerInfo().getName(), "Commander");
}

TEST_F(PlayerRecordTest, CountryAndCorporationRewardGoToTheServerOnce)
{
    mProfile.mutable_player_info()->set_corporation_join_crystals_received(false);
    mProfile.mutable_player_info()->set_corporation_join_crystals(75);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Read before the reward, so the check measures the difference and does not depend on the
    // starting amount.
    const int32_t crystals = base->getCrystals();
    gameAPI::PlayerInfo& info = base->getPlayerInfo();
    EXPECT_EQ(info.receiveCrystalsForCorporationJoin(), 75);
    EXPECT_EQ(info.receiveCrystalsForCorporationJoin(), 0);
    EXPECT_EQ(base->getCrystals(), crystals + 75);
    zyr_test::AssertCapture asserts;
    // Refused locally, so it must add nothing to the actions counted below.
    EXPECT_FALSE(info.selectCountry("FRA"));
    EXPECT_TRUE(info.selectCountry("FR"));
    EXPECT_STREQ(info.getSelectedCountryCode(), "FR");
    ASSERT_TRUE(gameAPI::protocol::sendActionsForced(false));
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    // One reward and one country code, in the order they were made. The second collection and the
    // three-letter code sent nothing.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].name, "collect_corporation_join_reward");
    // The prefix tells the argument's type: `i:` for the integer amount, `s:` for the country
    // text.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"crystals", "i:75"}}));
    EXPECT_EQ(actions[1].name, "set_country_code");
    EXPECT_EQ(actions[1].args, (std::vector<std::pair<std::string, std::string>>{{"country_code", "s:FR"}}));
}

TEST_F(PlayerRecordTest, UnlocksFollowTheModeAndTheEditorOpensWithTheHeadquarters)
{
    // Sent as locked, which differs from never sent: this one can be opened later, while the
    // modules' type cannot.
    auto* entry = mProfile.mutable_player_info()->add_unlocks();
    entry->set_unlock_type(game_logic::unlocks::QUESTS);
    entry->set_unlock_state(game_logic::unlocks::LOCKED);
    addStorage(1, gameAPI::buildings::btHeadquarters, 4);
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Unlocks& unlocks = Unlocks::getCurrentUnlocks();
    EXPECT_EQ(&unlocks, &base->getPlayerInfo().getUnlocks());
    // Below headquarters level 5 the editor is locked; from 5 it is in its tutorial.
    EXPECT_EQ(unlocks.getState(Unlocks::EDITOR), Unlocks::LOCKED);
    // The editor's state follows the building's level without another load, and the change sends
    // no action.
    ASSERT_TRUE(base->getBuildingByUID(1)->setLevel(5));
    EXPECT_EQ(unlocks.getState(Unlocks::EDITOR), Unlocks::TUTORIAL);
    EXPECT_EQ(unlocks.getState(Unlocks::QUESTS), Unlocks::LOCKED);

    unlocks.openState(Unlocks::QUESTS);
    EXPECT_EQ(unlocks.getState(Unlocks::QUESTS), Unlocks::OPENED);
    ASSERT_TRUE(gameAPI::protocol::sendActionsForced(false));
    ASSERT_TRUE(settle());
    const std::vector<PostedAction> actions = postedActions();
    // Only opening the quests is sent.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "set_unlock_state");
    EXPECT_EQ(actions[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"unlock_type", "i:2"}, {"unlock_state", "i:3"}}));
    // A type never sent stays not loaded and cannot be opened.
    zyr_test::LogCapture log;
    unlocks.openState(Unlocks::MODULES);
    EXPECT_TRUE(log.contains("Fail open Unlock state_type( 5 ) not loaded."));

    // In a replay the accessor answers with the replayed base's states.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    zyr_test::AssertCapture replayAsserts;
    base = load(game_logic::profile_data::MODE_REPLAY);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(&Unlocks::getCurrentUnlocks(), &base->getUnlocksOfMode(StarBase::modeReplay));
    EXPECT_NE(&Unlocks::getCurrentUnlocks(), &base->getPlayerInfo().getUnlocks());

    // Without a base: a cleared temporary instance.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(Unlocks::getCurrentUnlocks().isLoaded());
    EXPECT_EQ(asserts.countExpression("starBase"), 1);
}
}  // namespace
