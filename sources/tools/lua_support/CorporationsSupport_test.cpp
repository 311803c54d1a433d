// The script side of corporations, the corporation war and the massacres:
// CorporationInfo, CorporateWars and its logos, CorpMassacre, PlayerMassacre
// and their helpers through StarBase and StarBaseHelper, with the status
// constants on their class tables and the objects refused after their base.
#include "tools/lua_support/CorporationsSupport.h"
#include "tools/lua_support/MassacreSupport.h"

#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include <string>

namespace
{
using namespace qor_test;
using zyr_test::evalLua;

// Fixture for the script calls on corporations, the war and the massacres. SetUp fills the profile
// and its configs, a test then loads the base from them, and eval runs Lua chunks against it.
// Globals a chunk sets, such as corp or war, stay for later chunks.
class CorporationsBindingsTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        // Headquarters of level 3 lie between the two hq_required values below, 2 and 8, so the
        // player massacre is open while the corporation massacre asks for an upgrade.
        addHeadquarters(3);
        addConfig("corporations", [](plist::Elem root) {
            // The first argument of getInfo_warGroupReward indexes this list: 0 picks 150, 1 picks
            // 300.
            plist::Elem rewards = plist::addArray(root, "war_group_reward");
            plist::addInt(rewards, nullptr, 150);
            plist::addInt(rewards, nullptr, 300);
            plist::Elem groups = plist::addDict(root, "war_group_place_group");
            plist::Elem top = plist::addDict(groups, "top");
            // 33 percent of 150 is 49.5, which the script reads as 49.
            plist::addInt(top, "reward_percent", 33);
            plist::addInt(top, "size", 3);
            // A negative share must not become a negative reward: 300 at -5 percent would be -15,
            // and the expected answer is 0.
            plist::addInt(plist::addDict(groups, "bad"), "reward_percent", -5);
        });
        // A list of levels as its root.
        plist::Element* levels = plist::createElement(plist::tArray, nullptr, nullptr);
        // Entries differ by level so that a test can tell which one was read: builds_attack runs
        // 0, 10, 20 and add_capacity 0, 5, 10.
        for (int32_t level = 0; level < 3; ++level)
        {
            plist::Elem entry = plist::addDict(levels, nullptr);
            plist::addInt(entry, "builds_attack", 10 * level);
            plist::addInt(entry, "add_capacity", 5 * level);
        }
        uint32_t length = 0;
        // Save returns a buffer of its own, released with zyr_free once the profile entry has its
        // bytes. The element tree is a separate allocation and needs its own destroyElement.
        uint8_t* bytes = plist::save(levels, true, &length);
        auto* entry = mProfile.add_configs();
        entry->set_name("corporation_bonuces");
        entry->set_data(bytes, length);
        entry->set_md5("");
        zyr_free(bytes);
        plist::destroyElement(levels);
        // A coefficient becomes a bonus in percent relative to 1: place 1 with 1.25 gives 25.
        // Place 3 has no entry here and gives 0.
        addConfig("massacre", [](plist::Elem root) {
            plist::addInt(root, "hq_required", 2);
            plist::addFloat(plist::addDict(root, "reward_coeff_from_place"), "1", 1.25f);
        });
        // A coefficient below 1 gives a negative bonus: 0.9 for place 2 is read as -10.
        addConfig("corp_massacre", [](plist::Elem root) {
            plist::addInt(root, "hq_required", 8);
            plist::addFloat(plist::addDict(root, "reward_coeff_from_place"), "2", 0.9f);
        });
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name("Wolves");
        corp->set_level(2);
        corp->set_trophies(40);
        corp->set_player_position("member");
        // The id is held twice, in the corporation record and in the profile itself, and both must
        // name the same corporation.
        mProfile.set_corporation_id("corp7");
    }
    // Every result of the chunk, as text, separated by tabs.
    static std::string eval(const std::string& code)
    {
        // select('#', ...) counts nil results too, so "nil, nil, 0" keeps all three places, where
        // the length of a table would not be reliable. The inner parentheses cut select down to
        // one value. The line break before the closing "end" keeps a trailing Lua comment in the
        // chunk from swallowing it.
        return evalLua(
            "local function join(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) "
            "end return table.concat(t, '\\t') end return join((function() " +
            code + "\nend)())");
    }
};

// Reads the record through its script object, then changes it step by step. The rows share one
// record, so their order is part of the test.
TEST_F(CorporationsBindingsTest, TheCorporationRecordReadsSetsAndRefusesAsItsClassDoes)
{
    ASSERT_NE(loadWithHandler(), nullptr);
    // Leaves corp as a global, which the rows below use without fetching it again.
    ASSERT_EQ(eval("corp = StarBaseHelper:getCorporationInfo() return corp:getName()"), "Wolves");
    const struct
    {
        // What a chunk changes is still there for the next row. The crystals show it: 3 minus 5
        // would fall below zero and leaves 3, 8 minus 5 gives 3, and setting -1 is refused and
        // leaves that 3.
        const char* code;
        const char* expected;
    } cases[] = {
        {"return corp:getId()", "corp7"},
        {"return StarBaseHelper:getStarBase():getCorporationInfo():getLevel()", "2"},
        {"return corp:getTrophies()", "40"},
        {"corp:setLevel(0) return corp:getLevel()", "1"},
        {"return corp:getPlayerCapacityBonus()", "5"},
        {"return StarBaseHelper:getCorpBonus_buildingsDamageCoef()", "1.2000000476837"},
        {"corp:setCorporationCrystals(3) corp:addCorporationCrystals(-5) return corp:getCorporationCrystals()", "3"},
        {"corp:setCorporationCrystals(8) corp:addCorporationCrystals(-5) return corp:getCorporationCrystals()", "3"},
        {"corp:setCorporationCrystals(-1) return corp:getCorporationCrystals()", "3"},
        {"corp:updateTimeToNextRequestTroopsFromString('abc') return corp:getTimeToNextRequestTroopsAvailable()", "0"},
        {"corp:setPlayerPosition('officer') return corp:getPlayerPosition()", "officer"},
        {"return CorporationInfo:getInfo_warGroupReward(0, 'top')", "49"},
        {"return corp:getInfo_warGroupReward(1, 'bad')", "0"},
        {"return CorporationInfo:getInfo_warGroupSize('top')", "3"},
        {"return CorporationInfo:getInfo_warRewardType()", "crystals"},
        {"corp:setId('') return corp:getPlayerCapacityBonus()", "0"},
    };
    // By the time the capacity bonus is read, setLevel(0) has been raised to level 1, hence the 5
    // of entry 1. The long damage coefficient is the float 1.2 widened to a double and printed by
    // Lua with 14 digits.
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    // setId and setLevel told the scripts and the chat.
    EXPECT_NE(journal().find("onCorporationLevelChanged"), std::string::npos);
}

// Asks the war and both massacres for values while no war is running, mostly with indexes outside
// their ranges, and checks that each answers a default instead of failing.
TEST_F(CorporationsBindingsTest, TheWarAndTheMassacresAnswerTheirGuardsAndConstantsFromScripts)
{
    ASSERT_NE(loadWithHandler(), nullptr);
    // Status 5 equals STATUS_NUM, the count of statuses, so it stands for none of them.
    ASSERT_EQ(eval("war = StarBaseHelper:getCorporatWars() cm = StarBaseHelper:getCorpMassacre() "
                   "pm = StarBaseHelper:getPlayerMassacre() return war:getStatus()"),
              "5");
    // Starts after the objects are fetched, so only what the rows log is counted.
    zyr_test::LogCapture log;
    const struct
    {
        // Some rows hold several calls because the sequence is the point. Selecting 10, 4 and -1
        // leaves 4, since the out-of-range picks do not replace a good one. After showInHUD the
        // first needShowInHUD answers true and clears the request, so the second answers false.
        const char* code;
        const char* expected;
    } cases[] = {
        {"return CorporateWars.STATUS_NUM, CorporateWars.FAIL_RESULTS", "5\t-1"},
        {"return BaseMassacre.WAITING_RESULTS, cm:getStatus(), pm:getStatus()", "2\t3\t3"},
        {"return war:playerCorporationId(), cm:playerCorporationId()", "corp7\tcorp7"},
        {"return war:getPlayerRole()", "member"},
        {"war:selectBaseForAttack(10) war:selectBaseForAttack(4) war:selectBaseForAttack(-1) "
         "return war:selectedBase()",
         "4"},
        {"return war:getDestroyPercent(10), war:chestType(12)", "0\t0"},
        {"return war:getCorporationName(0), war:getLogo(0), war:totalDamage(3)", "nil\tnil\t0"},
        {"return war:getCorporationId(-1), cm:getCorporationName(-1), cm:getLogo(-1):bg()", "\t\t0"},
        {"return pm:getPlayerRank(5), pm:getPlayerRank(-1), pm:getPlayerId(-1)", "20\t0\t"},
        {"return cm:isNeedCorp(), cm:isNeedUpgradeHQ(), cm:isDisabled(), pm:isDisabled()", "false\ttrue\ttrue\tfalse"},
        {"return war:canJoinWar(), war:getCantJoinTimer(), war:needShowInHUD()", "true\t0\tfalse"},
        {"war:showInHUD() return war:needShowInHUD(), war:needShowInHUD()", "true\tfalse"},
        {"return PlayerMassacreHelper:config_rewardBonus(1), PlayerMassacreHelper:config_rewardBonus(3)", "25\t0"},
        {"return CorpMassacreHelper:config_rewardBonus(2), CorpMassacreHelper:getInfo_minHQLevel(), "
         "PlayerMassacreHelper:getInfo_minHQLevel()",
         "-10\t8\t2"},
        {"return cm:isUnitAvailable(0), pm:getTotalDestroyPercent(), pm:getLastWarResult(0)", "false\t0\t0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    // Just one row asks getDestroyPercent for an index past the bases, so the message must appear
    // once.
    EXPECT_EQ(log.count("getDestroyPercent():index > base count."), 1);
}

// Follows the qualification fail from cleared, through a refused argument and a real result, back
// to cleared.
TEST_F(CorporationsBindingsTest, TheQualificationFailTakesAnElementAndRefusesOtherValues)
{
    ASSERT_NE(load(), nullptr);
    ASSERT_EQ(eval("war = StarBaseHelper:getCorporatWars() war:resetQualificationFail() "
                   "return war:isQualificationFail()"),
              "false");
    zyr_test::LogCapture log;
    // A number where an element is expected is reported, and the flag must stay false.
    EXPECT_EQ(eval("war:qualificationFail(5) return war:isQualificationFail()"), "false");
    // Index 2 is the first script argument, as index 1 holds the war object itself.
    EXPECT_EQ(log.count("function must return a userdata [number], index: 2"), 1);
    // Index -1, the value of FAIL_RESULTS, reads the stored fail result. The foreground colour and
    // the corporation id are left out of the dictionary and come back as empty text, which makes
    // the two empty fields at the end.
    EXPECT_EQ(eval("local d = plist_createNewDict() d:addString('corp_name', 'Losers') d:addInt('result', 12) "
                   "d:addInt('bg', 3) d:addString('shape_color', '#fff') war:qualificationFail(d) "
                   "return war:isQualificationFail(), war:getCorporationName(-1), war:totalDamage(-1), "
                   "war:getLogo(-1):bg(), war:getLogo(-1):shapeColor(), war:getLogo(-1):fgColor(), "
                   "war:getCorporationId(-1)"),
              "true\tLosers\t12\t3\t#fff\t\t");
    EXPECT_EQ(eval("war:resetQualificationFail() return war:isQualificationFail()"), "false");
}

// Script objects point into the base, so a script that holds one across a reload must get an error
// instead of reaching released memory.
TEST_F(CorporationsBindingsTest, ObjectsKeptPastTheirBaseAreRefused)
{
    ASSERT_NE(load(), nullptr);
    // The global table keeps all five objects reachable in Lua after their base is gone. The logo
    // is included because it is reached through a massacre and not from the helper directly.
    ASSERT_EQ(eval("kept = {StarBaseHelper:getCorporationInfo(), StarBaseHelper:getCorporatWars(), "
                   "StarBaseHelper:getCorpMassacre(), StarBaseHelper:getPlayerMassacre(), "
                   "StarBaseHelper:getCorpMassacre():getLogo(-1)} return #kept"),
              "5");
    // The second load replaces the base that the kept objects belong to.
    ASSERT_NE(load(), nullptr);
    // One method per kept object, in the same order, and each must exist on that object's class.
    // Otherwise the call would fail for another reason than the released base.
    const char* const methods[] = {"getId", "getStatus", "getStatus", "getStatus", "bg"};
    for (int index = 1; index <= 5; ++index)
    {
        // Lua counts from 1 and the array from 0, hence index - 1. The error text comes back as
        // the result of eval, where it can be searched.
        const std::string code = "return kept[" + std::to_string(index) + "]:" + methods[index - 1] + "()";
        EXPECT_NE(eval(code).find("used after its star base was released"), std::string::npos) << code;
    }
}
}  // namespace
