// The six tower classes: their creators on the scene object, the shared
// method set and each kind's own methods, the fresh tower's answers, heal's
// integer amount, the building view that follows the tower's overrides, the
// live-object rule and the full registry.
#include "tools/lua_support/TowerLogicLuaSupport.h"

#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/towers/TowerLogicBase.h"

#include <string>

namespace
{
using namespace qor_test;

// Runs Lua snippets through the map fixture's eval and compares the answers as text. Variables
// that the snippets set without `local` are globals, so `o`, `t` and `l` carry over from one eval
// to the next within a test.
class TowerLogicLuaSupportTest : public MapTest
{
protected:
    // rfind with position 0 can match only at the start, so this is a prefix test; an answer that
    // merely contains the word later on does not count as an error.
    static bool isError(const std::string& text) { return text.rfind("<error", 0) == 0; }
    // A scene object and its Lua table as the globals `o` and `t`.
    void object(const std::string& name, const std::string& answers = "")
    {
        // create appends to the Lua list `created`, so its last entry is the new object. The
        // ASSERT below leaves only this helper when it fails; the calling test goes on.
        create(name, answers);
        ASSERT_EQ(eval("t = created[#created] o = t.object return true"), "true");
    }
};

// Lists the creators for the full-registry test. The table in the next test names them again, so a
// new kind needs an entry in both.
const char* const kCreators[] = {"createGatlingUpdateLogic",     "createPlasmaUpdateLogic",
                                 "createTeslaUpdateLogic",       "createRocketLauncherUpdateLogic",
                                 "createMultiRocketUpdateLogic", "createAntiAirUpdateLogic"};

TEST_F(TowerLogicLuaSupportTest, EachCreatorGivesItsClassWithTheSharedSetAndOnlyItsOwnMethods)
{
    struct Row
    {
        const char* creator;
        // Carries a "luaL_" prefix that is cut off before use.
        const char* metatable;
        const char* own;      // methods the class has
        const char* foreign;  // methods it must not have
    };
    const Row rows[] = {
        {"createGatlingUpdateLogic", "luaL_GatlingUpdateLogic", "", "setBulletSpeed setAppeared setSplashRange"},
        {"createPlasmaUpdateLogic", "luaL_PlasmaUpdateLogic",
         "setAppeared hasAppeared setAppearDelay setBulletSpeed startAppearTowerSprite", "setSplashRange"},
        {"createTeslaUpdateLogic", "luaL_TeslaUpdateLogic", "setLightningsDelays setAdditionalAttackRange",
         "setBulletSpeed"},
        {"createRocketLauncherUpdateLogic", "luaL_RocketLauncherUpdateLogic",
         "setBulletSpeed setShootingAnimationTotalTime", "setSplashRange setTimeToTarget"},
        {"createMultiRocketUpdateLogic", "luaL_MultiRocketUpdateLogic",
         "setTimeToTarget setShootingAnimationTotalTime setSplashRange setPrepareForAttackState", "setBulletSpeed"},
        {"createAntiAirUpdateLogic", "luaL_AntiAirUpdateLogic",
         "setBulletSpeed setShootingAnimationTotalTime setSplashRange", "setTimeToTarget setAppeared"},
    };
    // A hand-kept copy of the names in sharedMethods. A method added there and not here goes
    // unchecked, while one removed there shows up as missing.
    const std::string shared =
        "pause isActive setDestroyed setAttackRange setDeadZone setDPS setAttackUnitShieldDeactivated "
        "canDeactivateUnitShield getDPS heal configureAttackSound configureAnimation setSpriteNames createSprites "
        "destroySprites getSprite getShadowSprite setCanRotate setAttackCycleTime setTargetType getRotation "
        "IsAttackUnitShieldDeactivated setVisible setGameAPIBaseObjectUniqueID updateSpritePosition getDirection "
        "asBuildingUpdateLogic setNeedExternalUpdate getTargetsAvg clearTarget";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.creator);
        object("tower");
        // Adding 5 to the pointer skips "luaL_", so "luaL_TeslaUpdateLogic" is compared as the
        // global TeslaUpdateLogic.
        ASSERT_EQ(eval(std::string("l = o:") + row.creator + "() return getmetatable(l) == " + (row.metatable + 5)),
                  "true");
        // Collects the absent names into one string, so a failure prints which methods are missing
        // and an empty answer means success. The split on blanks also copes with an empty `own`
        // list, which leaves just a trailing space.
        const std::string check = "local missing = {} for name in (...):gmatch('%S+') do "
                                  "if type(l[name]) ~= 'function' then missing[#missing + 1] = name end end "
                                  "return table.concat(missing, ' ')";
        EXPECT_EQ(eval("return (function(...) " + check + " end)('" + shared + " " + row.own + "')"), "");
        // Counts the foreign names that resolve to something; a single one would mean that the
        // kinds' tables had leaked into each other.
        EXPECT_EQ(eval("local n = 0 for name in ('" + std::string(row.foreign) +
                       "'):gmatch('%S+') do if l[name] then n = n + 1 end end return n"),
                  "0");
    }
}

TEST_F(TowerLogicLuaSupportTest, AFreshTowerAnswersItsDefaultsAndHealTakesTheIntegerAmount)
{
    // Sets the scene object's answer to receiveDamage, the call heal makes below.
    object("tower", "{receiveDamage = true}");
    EXPECT_EQ(eval("l = o:createGatlingUpdateLogic() return tostring(l:getDPS()) .. ' ' .. l:getTargetsAvg() .. ' ' "
                   ".. tostring(l:isActive()) .. ' ' .. tostring(l:getSprite()) .. ' ' .. "
                   "tostring(l:canDeactivateUnitShield()) .. ' ' .. tostring(l:IsAttackUnitShieldDeactivated())"),
              "0 0 true nil false false");
    // The starting direction is checked as a range, 0 to 7, and not as one exact value.
    EXPECT_EQ(eval("local d = l:getDirection() return d >= 0 and d <= 7"), "true");
    EXPECT_EQ(eval("l:setAttackUnitShieldDeactivated(true) "
                   "return tostring(l:canDeactivateUnitShield()) .. tostring(l:IsAttackUnitShieldDeactivated())"),
              "truetrue");
    // Empties the call log of whatever creation left there, so the next takeCalls shows heal's
    // call alone.
    takeCalls();
    // 2.9 is cut to 2, and healing reaches the object as negative damage, hence the -2 in the log.
    EXPECT_EQ(eval("return l:heal(2.9)"), "true");
    EXPECT_EQ(takeCalls(), "tower:receiveDamage -2");
    // An amount of zero answers false and does not reach the scene object at all.
    EXPECT_EQ(eval("return l:heal(0)"), "false");
    EXPECT_EQ(takeCalls(), "");
    EXPECT_EQ(eval("l:pause() return l:isActive()"), "false");
    // setDPS and the cycle reach the logic; a cycle of 0 is refused.
    EXPECT_EQ(eval("l:setDPS(12.5) l:setAttackCycleTime(0) return l:getDPS()"), "12.5");
    // A number past the float range reads as the infinity of its sign.
    EXPECT_EQ(eval("l:setDPS(1e300) return l:getDPS()"), "inf");
    EXPECT_EQ(eval("l:setDPS(-1e300) return l:getDPS()"), "-inf");
    // An id out of the unsigned range is narrowed without undefined behaviour.
    EXPECT_EQ(eval("l:setGameAPIBaseObjectUniqueID(-1) l:setGameAPIBaseObjectUniqueID(0/0) return true"), "true");
}

TEST_F(TowerLogicLuaSupportTest, TheBuildingViewIsTheSameLogicAndFollowsTheTowersOverrides)
{
    // The view `b` has another class than `l` but stands on the same logic: with an appear delay
    // of 2, both answer that the tower has not appeared.
    object("plasma");
    EXPECT_EQ(eval("l = o:createPlasmaUpdateLogic() l:setAppearDelay(2) b = l:asBuildingUpdateLogic() "
                   "return getmetatable(b) == BuildingUpdateLogic and tostring(b:hasAppeared()) .. ' ' .. "
                   "tostring(l:hasAppeared()) .. ' ' .. tostring(b:isHacking())"),
              "false false false");
    // Changed through `l` and read through `b`, which a copied state could not pass.
    EXPECT_EQ(eval("l:setAppeared() return b:hasAppeared()"), "true");
    // A new logic on the object ends both script objects.
    EXPECT_EQ(eval("n = o:createTeslaUpdateLogic() return true"), "true");
    // Both handles must raise an error here and not answer nil or false, since a script could
    // mistake those for a real reply.
    EXPECT_TRUE(isError(eval("return l:hasAppeared()")));
    EXPECT_TRUE(isError(eval("return b:hasAppeared()")));
    // Another class's object is refused by name.
    EXPECT_TRUE(isError(eval("return PlasmaUpdateLogic.hasAppeared(n)")));
    // A plain number as self has to be refused as well, not just an object of another class.
    EXPECT_TRUE(isError(eval("return GatlingUpdateLogic.getDPS(5)")));
}

TEST_F(TowerLogicLuaSupportTest, AFullTowerRegistryMakesTheCreatorAnswerNil)
{
    // Starts from the current count and fills up to the limit. Each pass needs a new scene object,
    // because a second creator on the same one would replace its logic and the count would not
    // grow.
    while (towers_logic::TowerLogicBase::getTowerCount() < int32_t(towers_logic::TowerLogicBase::kMaxTowers))
    {
        object("t" + std::to_string(towers_logic::TowerLogicBase::getTowerCount()));
        ASSERT_EQ(eval("return tostring(o:createGatlingUpdateLogic() ~= nil)"), "true");
    }
    for (const char* creator : kCreators)
    {
        // The object is fresh so that it has no old logic whose removal would free a place for the
        // new one.
        object(std::string("spare_") + creator);
        // Cleared for each creator, so the count of exactly 1 below belongs to this call alone.
        mAsserts.clear();
        EXPECT_EQ(eval(std::string("return tostring(o:") + creator + "())"), "nil") << creator;
        EXPECT_EQ(mAsserts.count(), 1u) << creator;
    }
}
}  // namespace
