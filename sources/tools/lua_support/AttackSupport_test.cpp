// The attack session as scripts reach it on the loopback server's attack
// base: AttackInfo and the star-base helper's attack rows, a battle played
// through them, the path forms of a unit move, the rows without a base, and
// the attacker's modules and artifacts.
#include "tools/lua_support/AttackSupport.h"

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/modules/ModulesFixture.h"
#include "lua/LuaTestEval.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;
namespace units = gameAPI::units;

// One Lua chunk and the exact text its result must turn into, so numbers, booleans and nil are all
// compared as strings. Chunks share one Lua state: a global such as `a` set by one row is read by
// later rows, which makes the order of a table part of the test.
struct Row
{
    std::string code;
    std::string expected;
};

// Adds to the attack fixture what a script-side test needs: running Lua tables against the loaded
// session, handing raw position blocks to scripts, and reading back what the finish call sent to
// the server.
class AttackBindingsTest : public AttackTest
{
protected:
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }
    static void check(const Row* rows, size_t count)
    {
        // Each chunk runs exactly once, which matters because many rows change the session. EXPECT
        // rather than ASSERT lets the remaining rows run after a mismatch, though rows that build
        // on the failed one may then fail too.
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(eval(rows[i].code), rows[i].expected) << rows[i].code;
    }
    // A userdata of `points` positions (x = i, y = 2i) under a global name.
    static void setPoints(const char* name, int32_t points)
    {
        lua_State* L = luaZyr::getState();
        // The block is exactly `points` times the size of Vec2, so its byte size is what tells how
        // many positions it really holds. Lua owns the memory, and the global set below keeps it
        // from being collected.
        auto* data = static_cast<Vec2*>(lua_newuserdata(L, sizeof(Vec2) * size_t(points)));
        for (int32_t i = 0; i < points; ++i)
            data[i] = Vec2(float(i), float(2 * i));
        lua_setglobal(L, name);
    }
    // Gives the named argument of the last finish call the server received, since later matches
    // overwrite earlier ones. With no finish call at all the marker text comes back, so a
    // comparison fails readably instead of matching an empty value.
    std::string finishArg(const char* key) const
    {
        std::string value = "<no finish>";
        for (const Call& call : mServer.calls())
            if (call.path == attack_paths::kFinish)
                value = call.arg(key);
        return value;
    }
};

TEST_F(AttackBindingsTest, TheAttackersGoldNickAndLeagueComeFromItsRecord)
{
    // The record has to be filled before loadAttack(), which builds the session from it. A league
    // flagged as new must read as not yet seen, hence "false" from isPlayerSee in the second row.
    auto* player = attack()->mutable_player_info();
    player->mutable_player_ratings()->set_is_gold(true);
    player->set_league_id(1);
    player->set_is_new_league(true);
    ASSERT_NE(loadAttack(), nullptr);
    const Row rows[] = {
        {"return tostring(StarBaseHelper:getAttackerGoldNick())", "true"},
        {"l = StarBaseHelper:getAttackerLeague() return l:getLeagueId() .. ' ' .. tostring(l:isPlayerSee())",
         "1 false"},
    };
    check(rows, std::size(rows));
}

TEST_F(AttackBindingsTest, ScriptsReadTheSessionsSetUpThroughAttackInfoAndTheHelper)
{
    ASSERT_NE(loadAttack(), nullptr);
    // Unit types go into the Lua text as numbers taken from the C++ constants, so the rows stay
    // right if the constants are renumbered.
    const std::string rider = std::to_string(units::utRider);
    // Order matters here. The first row sets the global `a`, and selectStartPort(3) moves the
    // selection away from port 2: the mercenaries' cooldown is above 100 before it and 0 after it,
    // and the unit counts and sums that follow belong to port 3. With five ports, indexes 7 and 9
    // are out of range and must answer a fallback instead of raising: capacity 0 for port 9, group
    // count -1 for port 7.
    const Row rows[] = {
        {"a = StarBaseHelper:getAttackInfoPtr() return a:getStatus()", "1"},
        {"return a:isValid() and not a:inBattle()", "true"},
        {"return a:getStatus() == AttackInfo.sInited", "true"},
        {"return a:getNumStarports() .. ' ' .. a:getStarPortUID(4) .. ' ' .. a:getStarPortUnitsCapacity(9)", "5 104 0"},
        {"return a:getSelectedStarPortIndex() .. ' ' .. StarBaseHelper:getUnitType(0)", "2 " + rider},
        {"return StarBaseHelper:getUnitStringType(0)", units::getUnitName(units::utRider)},
        {"return a:getNumUnitGroups(7) .. ' ' .. a:getUnitGroupType(0, 9) .. ' ' .. a:getUnitGroupLevel(0, 9)",
         "-1 10 -1"},
        {"return a:getMercenariesCooldown() > 100", "true"},
        {"return tostring(a:selectStartPort(3)) .. ' ' .. StarBaseHelper:getUnitCount(0)", "true 5"},
        {"return a:getMercenariesCooldown()", "0"},
        {"return AttackInfo.getInfo_MercenrariesCooldownTime()", "600"},
        {"return StarBaseHelper:getNumMercs() .. ' ' .. StarBaseHelper:getMercStringType(1)",
         std::string("2 ") + units::getUnitName(units::utLightRobot)},
        // The mercenaries are in no sum and give no level.
        {"return StarBaseHelper:getAllUnitLevel(" + std::to_string(units::utBuggy) + ")", "1"},
        {"return StarBaseHelper:getAllUnitLevel(" + std::to_string(units::utHeavyRobot) + ")", "3"},
        {"return StarBaseHelper:getAllUnitCount(" + std::to_string(units::utGrenadier) +
             ") .. ' ' .. "
             "StarBaseHelper:getAddUnitCount(" +
             std::to_string(units::utGrenadier) + ")",
         "5 0"},
        {"return StarBaseHelper:getAllUnitCount(" + std::to_string(units::utBuggy) + ")", "0"},
        {"return a:getNumTechGroups(0) .. ' ' .. a:getTechGroupSize(0, 0) .. ' ' .. a:getTechGroupNumUsed(0, 3)",
         "1 2 -1"},
        {"return a:getAvailableHeroesSizeByType(0) .. ' ' .. a:getHeroLevelByType(0) .. ' ' .. "
         "a:getAvailableHeroesSizeByType(5)",
         "2 2 0"},
        {"return a:getHeroByType(0):getLevel()", "2"},
        {"return a:getHeroByID(99)", "nil"},
        {"return a:getHeroesInventory():isTutorial()", "false"},
        {"return a:getHQLevel() .. ' ' .. StarBaseHelper:getAttackerHeadquartersLevel()", "6 6"},
        {"return StarBaseHelper:getAttackerName() .. ' ' .. StarBaseHelper:getAttackerTrophies()", "Owner 300"},
        {"return a:getAttackerInfoPtr():getName()", "Owner"},
        {"return StarBaseHelper:getAttackerMinTrophies() .. ' ' .. StarBaseHelper:getAttackerMaxTrophies() .. ' ' .. "
         "StarBaseHelper:getAttackerTrophiesForStar(2) .. ' ' .. StarBaseHelper:getAttackerTrophiesForStar(4)",
         "0 30 20 0"},
        {"return StarBaseHelper:getAttackerResources(7)", "-1"},
        {"return a:getTimerEnabled() and a:getHasNext() and not a:getIgnoreResourceLootCoef()", "true"},
        {"return a:getAliveBuildingsCount(Building.btWall)", "2"},
        // Flow rows in the wrong status answer false.
        {"return tostring(StarBaseHelper:finishBattle('early')) .. ' ' .. tostring(a:goToBattle())", "false false"},
        {"return StarBaseHelper:getBattleMatchLog():isValid()", "false"},
    };
    check(rows, std::size(rows));
}

// Separates three outcomes that are easy to merge: a present count is passed on, a present zero
// stays 0, and an absent field reads as -1. The mode is checked as well, so 70 in a developer
// profile still gives -1.
TEST_F(AttackBindingsTest, TheAntimatterForGrabIsTheAttackProfilesOnly)
{
    struct Case
    {
        game_logic::profile_data::StarBaseMode mode;
        int32_t field;  // -2: absent
        const char* expected;
    };
    const Case kCases[] = {
        {game_logic::profile_data::MODE_ATTACK, 70, "70"},
        {game_logic::profile_data::MODE_ATTACK, 0, "0"},
        {game_logic::profile_data::MODE_ATTACK, -2, "-1"},
        // Another mode keeps -1 even when the profile carries it.
        {game_logic::profile_data::MODE_DEVELOPER, 70, "-1"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " field " << c.field);
        // The profile object is shared by all cases, so each one writes both the mode and the
        // field; otherwise a value from the previous case would leak in.
        mProfile.set_mode(c.mode);
        // Clearing makes the field absent, which is not the same as storing a number in it. The -2
        // is only this table's marker and never reaches the profile.
        if (c.field == -2)
            mProfile.clear_antimatter_for_grab_count();
        else
            mProfile.set_antimatter_for_grab_count(c.field);
        // The session takes its values while loading, so every case loads the attack again after
        // editing the profile.
        ASSERT_NE(loadAttack(), nullptr);
        EXPECT_EQ(eval("return StarBaseHelper:getAntimatterForGrabCount()"), c.expected);
    }
}

// A space attack takes the galaxy map of its profile: going on to another
// base needs a second base on it, whatever the attack data's own flags say.
TEST_F(AttackBindingsTest, ASpaceAttackHandsOutItsGalaxyMapWhichDecidesWhetherAnotherBaseFollows)
{
    struct Case
    {
        bool space;
        std::vector<const char*> ids;  // the profile's records; "" has no player id
        bool flags;                    // the attack data's has-next and can-search-other
        const char* expected;          // map items (or nil), has next, can search other
    };
    // The flags are set against the expected result on purpose. With orion and vega on a space
    // base, the map has 2 items, the last is vega, and both answers are true although the attack
    // data says false. The same two records on a ground base give no map, and the false flags
    // stand.
    const Case kCases[] = {
        {true, {"orion", "vega"}, false, "2 vega true true"},
        {true, {"orion", ""}, true, "1 orion false false"},
        {true, {}, true, "0 - false false"},
        // A ground base has none and keeps the attack data's flags.
        {false, {"orion", "vega"}, false, "nil false false"},
        {false, {"orion"}, true, "nil true true"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << (c.space ? "space" : "ground") << " " << c.ids.size());
        mProfile.mutable_star_base()->set_is_space_base(c.space);
        // Records are appended below, so without clearing, those of the previous case would add to
        // the count.
        mProfile.clear_space_maps();
        for (const char* id : c.ids)
            mProfile.add_space_maps()->set_player_id(id);
        attack()->set_has_next(c.flags);
        attack()->set_can_search_other(c.flags);
        ASSERT_NE(loadAttack(), nullptr);
        // The chunk joins three answers into one string. A missing map falls through to 'nil',
        // while an empty one gives "0 -", so the two stay distinguishable. The count is tested
        // before the last id is read, because an empty map would otherwise be asked for index -1.
        EXPECT_EQ(eval("local m = StarBaseHelper:getAttackerSpaceMap() local a = StarBaseHelper:getAttackInfoPtr() "
                       "local items = m and (m:getItemsCount() .. ' ' .. (m:getItemsCount() > 0 and "
                       "m:getPlayerId(m:getItemsCount() - 1) or '-')) or 'nil' "
                       "return items .. ' ' .. tostring(a:getHasNext()) .. ' ' .. "
                       "tostring(StarBaseHelper:canSearchOtherStarBaseForAttack())"),
                  c.expected);
    }
}

// Checks the range, the link between the base's speed and the speed of the attack log queue, and
// that setting the current speed again leaves the queue alone.
TEST_F(AttackBindingsTest, TheAttackSpeedTakesZeroToFourAndIsAppliedOncePerChange)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getAttackSpeed(), 1);
    struct Case
    {
        int32_t speed;
        int32_t kept;  // the speed afterwards
    };
    // The order carries meaning: a refused speed keeps the one before it, so 5 and -1 both leave
    // the 4 set just ahead of them. The list ends on 3, which the repeat check after the loop
    // relies on.
    const Case kCases[] = {{0, 0}, {4, 4}, {5, 4}, {-1, 4}, {2, 2}, {1, 1}, {3, 3}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.speed);
        eval("StarBaseHelper:setAttackSpeed(" + std::to_string(c.speed) + ")");
        EXPECT_EQ(base->getAttackSpeed(), c.kept);
        // The queue must follow the speed that was kept, not the one asked for: after a request
        // for 5 it still runs at 4.
        EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), float(c.kept));
    }
    // The same speed again is not applied: the queue keeps what it was set to.
    vary::setQueueSpeed(game_queues::kAttackLog, 7.0f);
    // The base is already at 3, so this call must not touch the queue. The 7 written just before
    // is outside the accepted range and therefore cannot have come from a script call.
    eval("StarBaseHelper:setAttackSpeed(3)");
    EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 7.0f);
    // A real change does reach the queue and replaces the 7, which shows that the previous check
    // did not pass merely because the queue had stopped following.
    eval("StarBaseHelper:setAttackSpeed(2)");
    EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 2.0f);
}

TEST_F(AttackBindingsTest, AScriptedBattleSpawnsHitsAndFinishesWithItsReasonAsText)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    // The preview has to come first, as goToBattle answers false on a freshly loaded session.
    // Lua's `and` gives "true" only if both steps were accepted.
    ASSERT_EQ(eval("return StarBaseHelper:startPreview() and StarBaseHelper:goToBattle()"), "true");
    // Being accepted is not yet being in battle: the test fires the end of loading itself and then
    // pumps until the status changes. Spawns before that point would record nothing.
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    attackActions();

    const std::string rider = std::to_string(units::utRider);
    const std::string pos = "{x = 3, y = 4}";
    // Units get consecutive ids from 10000 in spawn order, and a refused spawn uses none up:
    // riders 10000 to 10002, the clone 10003, the heavy robot 10004, the mercenary 10005, the hero
    // 10006. Later rows address units by these ids, so adding or moving a spawn shifts them. The
    // hit of 100 kills unit 10000, which is why the next hit on it is refused and one rider counts
    // as killed.
    const Row rows[] = {
        // The three riders of army 0, then no more unless as a clone.
        {"return StarBaseHelper:spawnUnitAll(" + rider + ", " + pos + ", false)", "true"},
        {"return StarBaseHelper:spawnUnitAll(" + rider + ", " + pos + ", false)", "true"},
        {"return StarBaseHelper:spawnUnitAll(" + rider + ", " + pos + ", false)", "true"},
        {"return StarBaseHelper:spawnUnitAll(" + rider + ", " + pos + ", false)", "false"},
        {"return StarBaseHelper:spawnUnitAll(" + rider + ", " + pos + ", true)", "true"},
        {"return StarBaseHelper:getUnitCount(0) .. ' ' .. StarBaseHelper:getUnitNumSpawned(0)", "4 4"},
        {"return StarBaseHelper:spawnUnitAll(" + std::to_string(units::utHeavyRobot) + ", " + pos + ", false)", "true"},
        {"return tostring(StarBaseHelper:isDailyUnitsSpawned()) .. ' ' .. "
         "tostring(StarBaseHelper:isMercenariesSpawned())",
         "true false"},
        {"return StarBaseHelper:spawnMercs(1, " + pos + ")", "true"},
        {"return StarBaseHelper:getArmyType(10005) .. ' ' .. StarBaseHelper:getArmyType(99999)", "2 0"},
        {"return StarBaseHelper:hitUnit(10000, 100)", "true"},
        {"return StarBaseHelper:hitUnit(10000, 5)", "false"},
        {"return StarBaseHelper:getAllUnitNumKilled(" + rider + ")", "1"},
        {"return StarBaseHelper:spawnHero(1, " + pos + ")", "true"},
        {"return StarBaseHelper:hitHero(1, 10006, 40)", "true"},
        {"return StarBaseHelper:getAttackInfoPtr():techUse(0, 0, " + pos + ")", "true"},
        {"return StarBaseHelper:getAttackInfoPtr():techUse(1, 0, " + pos + ")", "false"},
        {"return StarBaseHelper:unitTarget(10001, 1, 5)", "true"},
        {"return StarBaseHelper:setUnitShield(10001, true)", "true"},
        {"return StarBaseHelper:getAttackInfoPtr():unitAttack(10001)", "true"},
        {"return StarBaseHelper:getAttackInfoPtr():unitAttack(424242)", "false"},
    };
    check(rows, std::size(rows));
    // Three riders, one clone, one heavy robot, one mercenary and one hero make 7; the refused
    // fourth rider is not counted.
    EXPECT_EQ(info.getNumSpawnedUnits(), 7);

    // A reason with format characters travels as it is.
    const size_t before = mServer.calls().size();
    ASSERT_EQ(eval("return StarBaseHelper:finishBattle('100%s %d done')"), "true");
    // The finish only starts here. The status stays at sFinishing until pumping has brought the
    // session to sFinished, so the results are read after that wait.
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinishing);
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    EXPECT_GT(mServer.calls().size(), before);
    // If the reason were ever used as a format string, %s and %d would be replaced or read stray
    // arguments; the server must receive the same characters the script passed.
    EXPECT_EQ(finishArg("end_reason"), "100%s %d done");
    EXPECT_EQ(
        eval("return StarBaseHelper:getFinishedMatchId() .. ' ' .. StarBaseHelper:getBattleMatchLog():getNumStars()"),
        "m-77 2");
}

TEST_F(AttackBindingsTest, AUnitMoveNeedsItsPointsInUserdataAndRecordsOnlyAWholeOne)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    // The first unit spawned gets id 10000, the one the cases below move.
    ASSERT_TRUE(info.spawnUnit(0, 0, Vec2(1, 1), false));
    setPoints("here", 1);
    setPoints("path3", 3);
    setPoints("path2", 2);
    struct Case
    {
        const char* code;
        bool result;
    };
    // Arguments are the unit, its position, the path, the number of path points and a final
    // number. Position and path must be userdata, and path and count must agree: no path goes with
    // 0, a path with at least 1 and at most what its block holds. So path3 passes with 2 or 3
    // points and fails with 0, while path2 fails with 3.
    const Case kCases[] = {
        {"return a:unitMove(10000, here, nil, 0, 1.5)", true},
        {"return a:unitMove(10000, here, path3, 3, 1.5)", true},
        {"return a:unitMove(10000, here, path3, 2, 1.5)", true},   // fewer points than it holds
        {"return a:unitMove(10000, here, path2, 3, 1.5)", false},  // more points than it holds
        {"return a:unitMove(10000, here, nil, 2, 1.5)", false},
        {"return a:unitMove(10000, here, path3, 0, 1.5)", false},
        {"return a:unitMove(10000, {x = 1, y = 1}, nil, 0, 1.5)", false},
        {"return a:unitMove(10000, nil, nil, 0, 1.5)", false},
        {"return a:unitMove(10000, here, {}, 1, 1.5)", false},
        {"return a:unitMove(424242, here, nil, 0, 1.5)", false},  // no such unit
    };
    eval("a = StarBaseHelper:getAttackInfoPtr()");
    for (const Case& c : kCases)
    {
        // The captured log is emptied for each case, so the count below covers this one call.
        mLogLines.clear();
        // The size before the call shows whether anything was recorded: a refused move must not
        // leave a partly written event behind.
        const uint32_t size = info.getAttackLog().getDataSize();
        EXPECT_EQ(eval(c.code), c.result ? "true" : "false") << c.code;
        EXPECT_EQ(info.getAttackLog().getDataSize() > size, c.result) << c.code;
        // The move of unit 424242 has well-formed arguments and fails only because the unit does
        // not exist, so it is refused without the message about userdata.
        const bool shape = std::strstr(c.code, "424242") == nullptr;
        // The condition groups as (result or not shape) ? 0 : 1: no message for an accepted move
        // or an unknown unit, exactly one for badly shaped arguments.
        EXPECT_EQ(mLogLines.count("function must return a userdata"), c.result || !shape ? 0 : 1) << c.code;
    }
}

TEST_F(AttackBindingsTest, WithoutABaseThreeEventRowsAnswerFalseAndTheOthersRaise)
{
    ASSERT_NE(loadAttack(), nullptr);
    // The view is stored in a Lua global so that it outlives the base it points to.
    eval("kept = StarBaseHelper:getAttackInfoPtr()");
    // Shutting the profile down releases the base; starting it again leaves a working profile with
    // no base loaded, the state the remaining checks need.
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
    const Row rows[] = {
        {"return StarBaseHelper:hitHero(0, 10000, 50)", "false"},
        {"return StarBaseHelper:healEffect(10000)", "false"},
        {"return StarBaseHelper:unitTarget(10000, 1, 2)", "false"},
    };
    check(rows, std::size(rows));
    // An error raised in Lua comes back from eval as text, so the message is searched for instead
    // of compared whole. The two messages differ: the helper looks for a loaded base at each call,
    // while the kept view notices that its own base is gone.
    EXPECT_NE(eval("return StarBaseHelper:hitUnit(10000, 5)").find("no star base is loaded"), std::string::npos);
    EXPECT_NE(eval("return kept:getStatus()").find("used after its star base was released"), std::string::npos);
}

TEST_F(AttackBindingsTest, TheAttackersModulesAndArtifactsAnswerForTheAttackersUnitsAndHeroes)
{
    // The module configuration has to be in place before the attack is loaded, as the expected
    // numbers below are computed from the same fixture data.
    addConfig("modules", [](plist::Elem root) { fillModulesConfig(root); });
    const int32_t riderModule = gameAPI::Module::getTypeForUnit(units::utRider);
    auto* record = attack()->mutable_player_modules()->add_modules();
    // Module and tier types in the record are numbered one higher than the game's own constants,
    // hence the + 1 here and on the tier.
    record->set_module_type(game_logic::modules::ModuleType(riderModule + 1));
    record->set_tier_type(game_logic::modules::TierType(gameAPI::Module::tRare + 1));
    record->set_level(2);
    record->set_is_active(true);
    record->set_parts_count(0);
    record->set_upgrade_notification_seen(true);
    ASSERT_NE(loadAttack(), nullptr);
    const std::string rider = std::to_string(units::utRider);
    const std::string damage = std::to_string(gameAPI::Module::aDamage);
    // Computed for the same tier and level as the record above, rare and 2, so changing either
    // there means changing it here.
    const std::string stat = std::to_string(moduleStat(gameAPI::Module::tRare, 2, gameAPI::Module::aDamage));
    // For a unit the coefficient is 100 plus the module's value, so a value of 15 would read as
    // 115, and a marine without a module gives 100 and 0. Heroes differ: with no module their
    // coefficient is 0, not 100. The inventory rows ask both sides for the same module type, and
    // only the attacker's has it.
    const Row rows[] = {
        {"return StarBaseHelper:getModuleCoefForUnit(" + rider + ", " + damage + ")",
         std::to_string(100 + std::stoi(stat))},
        {"return StarBaseHelper:getModuleValueForUnit(" + rider + ", " + damage + ")", stat},
        {"return StarBaseHelper:getModuleCoefForUnit(" + std::to_string(units::utMarine) + ", " + damage + ")", "100"},
        {"return StarBaseHelper:getModuleValueForUnit(" + std::to_string(units::utMarine) + ", " + damage + ")", "0"},
        // No hero wears a module: no base value, empty slots.
        {"return StarBaseHelper:getModuleCoefForHero(0, " + damage + ", false)", "0"},
        {"return StarBaseHelper:getModuleCountForHero(0, false)", "0"},
        {"return StarBaseHelper:getModuleLevelForHero(0, 1, false) .. ' ' .. StarBaseHelper:getModuleTierForHero(0, 5, "
         "false)",
         "0 3"},
        // The attacker's inventory is not the base's own.
        {"return ModulesInventoryHelper:getAttackerInventory() ~= nil", "true"},
        {"return ModulesInventoryHelper:getAttackerInventory():getActiveModuleByType(" + std::to_string(riderModule) +
             "):getLevel()",
         "2"},
        {"return ModulesInventoryHelper:getBaseInventory():getActiveModuleByType(" + std::to_string(riderModule) + ")",
         "nil"},
        {"return ArtifactsHelper:getAttackerArtifactList() ~= nil", "true"},
        {"return ArtifactsHelper:getAttackerArtifactLevelForUnit(0, " + rider + ")", "0"},
        {"return ArtifactsHelper:checkAttackerArtifactWithParams(0, " + rider + ")", "false"},
    };
    check(rows, std::size(rows));
}
}  // namespace
