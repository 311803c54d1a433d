// The technology classes: the ten creators on the scene object, the shared
// method set and the two kinds of own methods, the state the methods set
// and read, "addTarget" with what it refuses, "hasAliveTech", the
// live-object rule and the full registry.
#include "tools/lua_support/TechLogicLuaSupport.h"

#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/techs_logic/TechUpdateLogic.h"
#include "testing/LogCapture.h"

#include <string>

namespace
{
using namespace qor_test;

// Scripts run through eval(), which hands back the first result as text, so a raised Lua error
// arrives as a string to compare and not as a C++ exception.
class TechLogicLuaSupportTest : public MapTest
{
protected:
    // rfind() with position 0 can match only at the very start, so a result that merely contains
    // "<error" further on is not taken for an error.
    static bool isError(const std::string& text) { return text.rfind("<error", 0) == 0; }
    // A scene object and its Lua table as the globals `o` and `t`.
    void object(const std::string& name, const std::string& answers = "")
    {
        // create() comes from MapTest. The new table is then read as the last entry of `created`,
        // so a second call replaces both `o` and `t`; a test that needs an earlier object must
        // first keep it under another Lua name.
        create(name, answers);
        ASSERT_EQ(eval("t = created[#created] o = t.object return true"), "true");
    }
};

// One row per creator: the scene-object method, the global class table it should give, the number
// getTechType() should answer, and the method the kind adds to the shared set. An empty `own`
// means that the kind adds none.
struct Kind
{
    const char* creator;
    const char* cls;
    int32_t type;
    const char* own;
};
const Kind kKinds[] = {
    {"createKineticArmorUpdateLogic", "KineticArmorUpdateLogic", 1, ""},
    {"createAirStrikeUpdateLogic", "AirStrikeUpdateLogic", 0, "addTarget"},
    {"createEarthquakeUpdateLogic", "EarthquakeUpdateLogic", 2, "addTarget"},
    {"createFuryUpdateLogic", "FuryUpdateLogic", 3, ""},
    {"createEmpStrikeUpdateLogic", "EmpStrikeUpdateLogic", 4, "addTarget"},
    {"createNanoHealUpdateLogic", "NanoHealUpdateLogic", 5, ""},
    {"createTeleportUpdateLogic", "TeleportUpdateLogic", 6, "isCanPlaceTeleportHere"},
    {"createEnergyShieldUpdateLogic", "EnergyShieldUpdateLogic", 7, ""},
    {"createDurtyBombUpdateLogic", "DurtyBombUpdateLogic", 8, "addTarget"},
    {"createHackingUpdateLogic", "HackingUpdateLogic", 9, "addTarget"},
};

TEST_F(TechLogicLuaSupportTest, EachCreatorGivesItsClassWithTheSharedSetAndOnlyItsOwnMethod)
{
    // The names are split on spaces inside the Lua check below. `end` is a reserved word in Lua,
    // so it is looked up as l[name] and could not be written as l.end.
    const std::string shared = "setUID setType setLevel getLevel start end forceEnd setRange setLiveTime getRange "
                               "getLiveTime getCenterPosition getTechType setState setPosition";
    for (const Kind& kind : kKinds)
    {
        SCOPED_TRACE(kind.creator);
        object("tech");
        // Comparing the metatable with the global class table proves the exact class; a base-class
        // metatable would fail here even if the methods worked.
        ASSERT_EQ(eval(std::string("l = o:") + kind.creator + "() return getmetatable(l) == " + kind.cls), "true");
        EXPECT_EQ(eval("return l:getTechType()"), std::to_string(kind.type));
        // The chunk joins the names that are no functions, so a failure prints which methods are
        // missing and an empty string means success.
        const std::string check = "local missing = {} for name in (...):gmatch('%S+') do "
                                  "if type(l[name]) ~= 'function' then missing[#missing + 1] = name end end "
                                  "return table.concat(missing, ' ')";
        EXPECT_EQ(eval("return (function(...) " + check + " end)('" + shared + " " + kind.own + "')"), "");
        // Counts methods that belong to another kind. For "addTarget" the other two names are
        // probed, for an empty `own` all three are, and hasAliveTech must be absent from each
        // script object because it lives on the base class table.
        int32_t foreign = 0;
        for (const char* name : {"addTarget", "isCanPlaceTeleportHere", "hasAliveTech"})
            if (std::string(kind.own).find(name) == std::string::npos)
                foreign += eval(std::string("return l.") + name + " ~= nil") == "true" ? 1 : 0;
        EXPECT_EQ(foreign, 0);
    }
    EXPECT_EQ(eval("return type(TechUpdateLogic.hasAliveTech) .. ' ' .. type(TechUpdateLogic.forceEnd)"),
              "function nil");
}

TEST_F(TechLogicLuaSupportTest, TheMethodsSetAndReadTheStateAndHasAliveTechFollowsTheLiveTime)
{
    zyr_test::LogCapture logs;
    object("fury");
    // A fresh logic starts with level -1, range 0 and live time 0.
    EXPECT_EQ(eval("l = o:createFuryUpdateLogic() return l:getLevel() .. ' ' .. l:getRange() .. ' ' .. "
                   "l:getLiveTime()"),
              "-1 0 0");
    // setState() takes the range first and the live time second: 3.5 and 2 come back through their
    // getters. The third value, 7, has no check here.
    EXPECT_EQ(eval("l:setState(3.5, 2, 7) l:setPosition(Vec2(10, 12)) local c = l:getCenterPosition() "
                   "return l:getRange() .. ' ' .. l:getLiveTime() .. ' ' .. c.x .. ',' .. c.y"),
              "3.5 2 10,12");
    // A fury logic is type 3, so setting type 4 is logged and leaves the type at 3.
    EXPECT_EQ(eval("l:setType(4) return l:getTechType()"), "3");
    EXPECT_TRUE(logs.contains("Wrong Tech Type(4)!"));
    EXPECT_EQ(eval("l:setLevel(-2) return l:getLevel()"), "-1");
    EXPECT_TRUE(logs.contains("Wrong Tech level(-2)!"));
    // The fury logic has live time 2, so type 3 counts as alive; no logic of type 4 was made.
    EXPECT_EQ(
        eval("return tostring(TechUpdateLogic:hasAliveTech(3)) .. ' ' .. tostring(TechUpdateLogic:hasAliveTech(4))"),
        "true false");
    // Calling `end` neither clears the live time nor takes the logic out of the registry:
    // findByUID() still finds it under the UID set just before.
    EXPECT_EQ(eval("l:setUID(4242) l['end'](l) return l:getLiveTime()"), "2");
    EXPECT_EQ(TechUpdateLogic::findByUID(4242) != nullptr, true);
    EXPECT_EQ(eval("l:setLiveTime(0) return tostring(TechUpdateLogic:hasAliveTech(3))"), "false");
    // The placement check works on the class table too; no base view: false.
    EXPECT_EQ(eval("return tostring(TeleportUpdateLogic:isCanPlaceTeleportHere(Vec2(40, 40), 3))"), "false");
}

TEST_F(TechLogicLuaSupportTest, AddTargetTakesAScriptTableOfABuildingAndRefusesAnythingElseOnce)
{
    zyr_test::LogCapture logs;
    object("hq", "{receiveDamage = true}");
    // The building's table is kept as `hq` because the next object() call overwrites `t` and `o`.
    ASSERT_EQ(eval("hq = t hq.object:createBuildingUpdateLogic() return true"), "true");
    object("strike");
    ASSERT_EQ(eval("l = o:createAirStrikeUpdateLogic() l:setState(3, 0, 0) return true"), "true");
    // These global functions stand in for the game's damage scripts and record each call in
    // `hits`, so the order and the arguments can be compared afterwards.
    ASSERT_EQ(eval("hits = {} function inflictDamageToDefenser(target, amount) "
                   "hits[#hits + 1] = target.name .. ' ' .. amount end "
                   "function techDebug_inflictDamageToDefenser(target, amount) hits[#hits + 1] = 'debug' end "
                   "return true"),
              "true");
    // The last value is the scene object itself: addTarget() wants the script table that holds it,
    // not the object.
    const char* refused[] = {"nil", "5", "{}", "o"};
    for (const char* value : refused)
    {
        SCOPED_TRACE(value);
        // The count is taken before each call, so the check asks for exactly one new log line per
        // refused value, while the script itself carries on.
        const size_t before = logs.count("addTarget");
        EXPECT_EQ(eval(std::string("l:addTarget(") + value + ") return true"), "true");
        EXPECT_EQ(logs.count("addTarget"), before + 1);
    }
    // One target gives two entries: the damage function gets the building's own table with amount
    // 0, then the debug function is called.
    EXPECT_EQ(eval("l:addTarget(hq) l['end'](l) return table.concat(hits, '|')"), "hq 0|debug");
    // A new logic on the object ends the old script object.
    EXPECT_EQ(eval("n = o:createEarthquakeUpdateLogic() return true"), "true");
    EXPECT_TRUE(isError(eval("return l:getRange()")));
    EXPECT_TRUE(isError(eval("return EarthquakeUpdateLogic.addTarget(l, hq)")));
}

TEST_F(TechLogicLuaSupportTest, AFullTechnologyRegistryMakesTheCreatorAnswerNil)
{
    // The loop asks for the current count and does not assume an empty registry, so logics that
    // already exist are counted too.
    while (TechUpdateLogic::getCount() < int32_t(TechUpdateLogic::kMaxTechs))
    {
        object("t" + std::to_string(TechUpdateLogic::getCount()));
        ASSERT_EQ(eval("return tostring(o:createFuryUpdateLogic() ~= nil)"), "true");
    }
    for (const Kind& kind : kKinds)
    {
        // Each creator gets a fresh object, so the nil comes from the full registry and not from a
        // logic already on that object.
        object(std::string("spare_") + kind.creator);
        // Clearing first makes the count below belong to this one creator.
        mAsserts.clear();
        EXPECT_EQ(eval(std::string("return tostring(o:") + kind.creator + "())"), "nil") << kind.creator;
        EXPECT_EQ(mAsserts.count(), 1u) << kind.creator;
    }
}
}  // namespace
