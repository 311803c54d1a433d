/*
 * Builds a battle setting for hero tests and records what the logics say to their scripts. SetUp
 * installs the heroes config and the Lua recorder, after which hero and unit create logics bound
 * to recording script objects. Calls those logics make collect in the global heroCalls list until
 * takeCalls reads and empties it. The fixture owns the positions, paths and logics it hands out as
 * raw pointers, so these are valid only within the test.
 */
#pragma once

// Heroes on the attack base: the heroes config with its three abilities and
// defender settings, noting script objects, and hero logics standing on
// cells of the battle map.

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "testing/LogCapture.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qor_test
{
// Script objects that note every call as "name:method args" and answer
// from their table of answers (a function answers with its result).
inline const char* const kHeroScript = R"(
heroCalls = {}
-- Positions reach the scripts through their global Vec2.
if not Vec2 then function Vec2(x, y) return {x = x, y = y} end end
function makeHero(name, answers)
    answers = answers or {}
    return setmetatable({name = name, answers = answers}, {__index = function(t, key)
        return function(self, ...)
            local parts = {name .. ':' .. key}
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                if type(v) == 'table' then v = v.name or (v.x and string.format('%g,%g', v.x, v.y)) or 'table' end
                if type(v) == 'number' then v = string.format('%g', v) end
                parts[#parts + 1] = tostring(v)
            end
            heroCalls[#heroCalls + 1] = table.concat(parts, ' ')
            local a = answers[key]
            if type(a) == 'function' then return a(self, ...) end
            return a
        end
    end})
end
)";

// The abilities' numbers: {first start, reload, duration} and their own keys.
struct AbilityNumbers
{
    // The order differs from HeroAbility::setTimes, which takes the duration before the reload.
    float firstStart, reload, duration;
};
// First start after 5 seconds, a reload of 12 and an active time of 4.
constexpr AbilityNumbers kShieldNumbers{5, 12, 4};
constexpr AbilityNumbers kCriticalNumbers{2, 6, 1};
constexpr AbilityNumbers kHealingNumbers{1, 5, 2};

class HeroLogicTest : public AttackTest
{
protected:
    // The base set-up comes first because the config helpers and the Lua state are used right
    // after it. A script that fails to load is a fatal failure, so the test body does not run.
    void SetUp() override
    {
        AttackTest::SetUp();
        addHeroesWithAbilities(4, 1.0f);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kHeroScript), 0);
    }
    void TearDown() override
    {
        // Logics go before the paths they may point to, and all of them before the base fixture is
        // torn down. The positions stay until the fixture object itself is destroyed.
        mHeroes.clear();
        mUnits.clear();
        mPaths.clear();
        AttackTest::TearDown();
    }

    // The heroes config of the fixture, with the abilities and the
    // defenders' limit and delay.
    void addHeroesWithAbilities(int32_t maxDefenders, float spawnDelay)
    {
        // The old config is dropped first, so a test can call this again with another limit or
        // delay after SetUp has installed the defaults.
        dropConfig("heroes");
        // Captures by value, so the builder keeps its own copies of the limit and delay however
        // late it is run.
        addConfig("heroes", [=](plist::Elem root) {
            plist::Elem params = plist::addDict(root, "heroes_params");
            plist::Elem grades = plist::addDict(root, "grade_info");
            for (const char* name : {"tank", "killer", "healer"})
            {
                plist::Elem levels = plist::addArray(params, name);
                // Array entries carry no key: level 1 sits at index 0 and has kHeroHealthPerLevel
                // health, level 6 has six times that.
                for (int32_t level = 1; level <= 6; ++level)
                    plist::addInt(plist::addDict(levels, nullptr), "hp", kHeroHealthPerLevel * level);
                plist::Elem list = plist::addArray(grades, name);
                for (int32_t grade = 1; grade <= 3; ++grade)
                    plist::addInt(plist::addDict(list, nullptr), "max_hero_level", 10);
            }
            plist::addInt(root, "max_heroes_in_battle", 10);
            plist::addInt(root, "max_heroes_in_defend", maxDefenders);
            plist::addFloat(root, "defenders_spawn_delay", spawnDelay);
            plist::Elem abilities = plist::addDict(root, "abilities");
            // Writes the three timings every ability shares and returns the entry, so that the
            // caller can add the keys of that one kind.
            auto common = [&](const char* name, const AbilityNumbers& n) {
                plist::Elem entry = plist::addDict(abilities, name);
                plist::addFloat(entry, "first_start_countdown", n.firstStart);
                plist::addFloat(entry, "reload_countdown", n.reload);
                plist::addFloat(entry, "duration", n.duration);
                return entry;
            };
            plist::addFloat(common("full_shield", kShieldNumbers), "shield_percent", 50);
            plist::Elem critical = common("critical_damage", kCriticalNumbers);
            plist::addFloat(critical, "dps_coef", 3);
            plist::addInt(critical, "shots_count", 4);
            plist::Elem healing = common("healing", kHealingNumbers);
            // Becomes 10 map cells once HealingAbility::setup has scaled it.
            plist::addFloat(healing, "radius", 50);
            plist::addFloat(healing, "hp_recover_percent", 20);
        });
    }

    // The registry reference of a new noting script object.
    static int32_t scriptObject(const std::string& name, const std::string& answers = "{}")
    {
        // Both strings are pasted into Lua source: answers must be a table expression, and name
        // must not contain a single quote.
        lua_State* L = luaZyr::getState();
        EXPECT_EQ(luaL_dostring(L, ("return makeHero('" + name + "', " + answers + ")").c_str()), 0);
        // The registry reference keeps the object alive after the pop, which leaves the stack as
        // it was found.
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        lua_pop(L, 1);
        return ref;
    }
    // Returns the calls since the last take, in order and joined by '|', then starts a new list;
    // with no calls the result is an empty string.
    static std::string takeCalls()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(heroCalls, '|') heroCalls = {} return t");
        // Copied before the pop, since the characters belong to Lua and may be collected once the
        // value leaves the stack.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // The result stays owned by mHeroes. A path given here must live as long as the hero, as one
    // from path() does.
    HeroUpdateLogic* hero(const std::string& name, const Vec2& cell, const std::string& answers = "{}",
                          UnitPath* path = nullptr)
    {
        mPositions.emplace_back();
        mPositions.back().setPosFromCenter(cell);
        mHeroes.push_back(HeroUpdateLogic::create(&mPositions.back(), path));
        mHeroes.back()->setLuaObj(scriptObject(name, answers));
        return mHeroes.back().get();
    }
    UnitUpdateLogic* unit(const std::string& name, const Vec2& cell, const std::string& answers = "{}")
    {
        mPositions.emplace_back();
        mPositions.back().setPosFromCenter(cell);
        mUnits.push_back(UnitUpdateLogic::create(&mPositions.back(), nullptr, true));
        mUnits.back()->setLuaObj(scriptObject(name, answers));
        return mUnits.back().get();
    }
    // Owned by mPaths, so the pointer stays good when later paths make the vector grow.
    UnitPath* path(const Vec2& cell, int32_t walker = PathFinder::kDefaulWalker)
    {
        mPaths.push_back(std::make_unique<UnitPath>(cell, 2.0f, 1, walker, nullptr));
        return mPaths.back().get();
    }
    // Null when the attack does not load or the battle cannot be entered, so tests need to check
    // the result before using it.
    gameAPI::StarBase* battleBase()
    {
        gameAPI::StarBase* base = loadAttack();
        if (!base || !toBattle(base->getAttackInfo()))
            return nullptr;
        return base;
    }
    // Gives the most recent captured report, or an empty string when nothing was reported.
    std::string lastAssert() const { return mAsserts.count() ? mAsserts.reports().back().expression : ""; }

    // A deque, because the logics keep pointers to its elements: adding at the back leaves
    // existing elements in place, where a vector could move them.
    std::deque<GamePosition> mPositions;
    std::vector<std::unique_ptr<UnitPath>> mPaths;
    std::vector<std::unique_ptr<UnitUpdateLogic>> mUnits;
    std::vector<std::unique_ptr<HeroUpdateLogic>> mHeroes;
    zyr_test::AssertCapture mAsserts;
};
}  // namespace qor_test
