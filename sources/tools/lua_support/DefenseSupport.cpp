/*
 * Gives Lua scripts the defense mode in two forms: free functions over the running defense battle,
 * and a pointer class for the base's stored defense record. The free functions read their
 * arguments from index 1 and ask defense_logic directly. The class methods share one wrapper that
 * fetches the record and answers nil when there is none. Scripts get the record from a row added
 * to the base helper's own table, and that row relies on the helper class being stored first.
 */
#include "tools/lua_support/DefenseSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/defense/defense_logic.h"

#include <cstring>
#include <iterator>

ZYR_LUA_CLASS(gameAPI::DefenseInfo, "DefenseInfo")

namespace lua_support
{
namespace
{
using gameAPI::DefenseInfo;
using luaZyr::toLua;
namespace dl = defense_logic;

// A technology type: a number truncated toward zero and held within 32 bits;
// anything else is reported by the reader and taken as 0.
int32_t techType(lua_State* L)
{
    // Index 1 is the first argument, as these functions have no self. For example, 2.9 is read as
    // 2 and 3000000000 as 2147483647. The result can still lie outside the technology types, since
    // nothing is checked against their count here.
    return luaZyr::readInt32(L, 1, "double", luaZyr::IntOverflow::saturate);
}

// ---- defense_logic_ ----
int d_prepareToStart(lua_State*)
{
    dl::prepareToStart();
    return 0;
}
int d_getTechRadius(lua_State* L)
{
    return toLua(L, dl::getTechRadius(techType(L)));
}
int d_getTechPower(lua_State* L)
{
    return toLua(L, dl::getTechPower(techType(L)));
}
int d_getTechCooldown(lua_State* L)
{
    return toLua(L, dl::getTechCooldown(techType(L)));
}
int d_getTechCooldownMax(lua_State* L)
{
    return toLua(L, dl::getTechCooldownMax(techType(L)));
}
int d_useTech(lua_State* L)
{
    // Unlike the getters above, this call acts on the battle. Its answer goes back to the script.
    return toLua(L, dl::useTech(techType(L)));
}
int d_getWaveNumber(lua_State* L)
{
    return toLua(L, dl::getWaveState().waveNumber);
}
int d_getTotalDamage(lua_State* L)
{
    return toLua(L, dl::getTotalDamage());
}
int d_getEarnedRedCreditsCount(lua_State* L)
{
    // The earned rewards can hold several resources, and only the red credits are picked out for
    // the script.
    return toLua(L, dl::getEarnedRewards().getCount(ResourceWS::RED_CREDITS));
}
int d_getRedCreditsToEarnInWaveCount(lua_State* L)
{
    return toLua(L, dl::getRewardsToEarnInWave().getCount(ResourceWS::RED_CREDITS));
}
int d_getEarnedRedCreditsCountWithVip(lua_State* L)
{
    // The VIP amount comes from defense_logic as a whole and is not worked out here from the plain
    // one.
    return toLua(L, dl::getEarnedRedCreditsCountWithVip());
}
int d_getHeroHealthPercent(lua_State* L)
{
    // Read before the base is looked up, so a wrong argument is reported even when no base is
    // loaded.
    const uint32_t heroId = fromLua<unsigned int>(L, 1);
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // Without a base the answer is 0. Otherwise the record's value is passed on without scaling.
    return toLua(L, base ? base->getDefenseInfo().getHeroHealth(heroId) : 0.0f);
}

// The prefix is part of each name, as these are registered as plain functions and not as members
// of a table.
const luaL_Reg kFunctions[] = {
    {"defense_logic_prepareToStart", d_prepareToStart},
    {"defense_logic_getTechRadius", d_getTechRadius},
    {"defense_logic_getTechPower", d_getTechPower},
    {"defense_logic_getTechCooldown", d_getTechCooldown},
    {"defense_logic_getTechCooldownMax", d_getTechCooldownMax},
    {"defense_logic_useTech", d_useTech},
    {"defense_logic_getWaveNumber", d_getWaveNumber},
    {"defense_logic_getTotalDamage", d_getTotalDamage},
    {"defense_logic_getEarnedRedCreditsCount", d_getEarnedRedCreditsCount},
    {"defense_logic_getRedCreditsToEarnInWaveCount", d_getRedCreditsToEarnInWaveCount},
    {"defense_logic_getEarnedRedCreditsCountWithVip", d_getEarnedRedCreditsCountWithVip},
    {"defense_logic_getHeroHealthPercent", d_getHeroHealthPercent},
};

const luaZyr::LuaConstant kTechConstants[] = {
    {"dttRepair", dl::dttRepair},
    {"dttAirStrike", dl::dttAirStrike},
    {"dttDurtyBomb", dl::dttDurtyBomb},
    {"numDefenseTechTypes", dl::numDefenseTechTypes},
};

// ---- DefenseInfo ----
template <class T, T (DefenseInfo::*Get)() const>
int get(lua_State* L, DefenseInfo& info)
{
    // Get is a template argument, so each instance has the plain signature that infoMethod takes
    // as its Body. It suits getters whose type Lua can take as it is, and the functions below
    // convert the others first.
    return toLua(L, (info.*Get)());
}
int info_checkHQLevel(lua_State*, DefenseInfo& info)
{
    info.checkHQLevel();
    return 0;
}
int info_getRemainedTime(lua_State* L, DefenseInfo& info)
{
    // The cast fixes the value as an unsigned 32-bit number before it is pushed, as in the other
    // functions of this group.
    return toLua(L, uint32_t(info.getRemainedTime()));
}
int info_getBattleRemainedTime(lua_State* L, DefenseInfo& info)
{
    return toLua(L, uint32_t(info.getBattleRemainedTime()));
}
int info_getEarnedRedCredits(lua_State* L, DefenseInfo& info)
{
    return toLua(L, uint32_t(info.getEarnedRedCredits()));
}
int info_collectReward(lua_State* L, DefenseInfo& info)
{
    return toLua(L, info.collectReward());
}
int info_getNumLastResults(lua_State* L, DefenseInfo& info)
{
    return toLua(L, uint32_t(info.getNumLastResults()));
}
int info_getLastResultRedCreditsCount(lua_State* L, DefenseInfo& info)
{
    // The index is read as unsigned and handed on as signed, the type the record's method takes.
    // It is not compared with getNumLastResults here.
    return toLua(L, uint32_t(info.getLastResultRedCreditsCount(int32_t(fromLua<unsigned int>(L, 2)))));
}
int info_getResetProgressRemainedTime(lua_State* L, DefenseInfo& info)
{
    return toLua(L, uint32_t(info.getResetProgressRemainedTime()));
}
int info_resetProgress(lua_State*, DefenseInfo& info)
{
    info.resetProgress();
    return 0;
}

template <int (*Body)(lua_State*, DefenseInfo&)>
int infoMethod(lua_State* L)
{
    // The one place where a missing record is handled. Each Body gets a reference and need not
    // test for null.
    DefenseInfo* self = baseSelf<DefenseInfo>(L);
    if (!self)
    {
        // Also holds for methods that otherwise return nothing, so a call on the class table
        // always gives exactly one nil. Body is not run, and its arguments are not read.
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
// Class-wide: on the class table as on an object.
int infoMinHQLevel(lua_State* L)
{
    // Does not go through infoMethod, as the level belongs to the class and no record is needed.
    return toLua(L, uint32_t(DefenseInfo::getInfo_minHQLevel()));
}

// Rows go through infoMethod unless they are class-wide. A Body put in directly would not fit the
// Lua function type.
const luaL_Reg kInfoMethods[] = {
    {"isEnabled", infoMethod<get<bool, &DefenseInfo::isEnabled>>},
    {"getInfo_minHQLevel", infoMinHQLevel},
    {"checkHQLevel", infoMethod<info_checkHQLevel>},
    {"getWaveNumber", infoMethod<get<uint32_t, &DefenseInfo::getWaveNumber>>},
    {"getTotalDamage", infoMethod<get<uint64_t, &DefenseInfo::getTotalDamage>>},
    {"getRemainedTime", infoMethod<info_getRemainedTime>},
    {"getBattleRemainedTime", infoMethod<info_getBattleRemainedTime>},
    {"isFinished", infoMethod<get<bool, &DefenseInfo::isFinished>>},
    {"getEarnedRedCredits", infoMethod<info_getEarnedRedCredits>},
    {"canCollectReward", infoMethod<get<bool, &DefenseInfo::canCollectReward>>},
    {"collectReward", infoMethod<info_collectReward>},
    {"getNumLastResults", infoMethod<info_getNumLastResults>},
    {"getLastResultRedCreditsCount", infoMethod<info_getLastResultRedCreditsCount>},
    {"getResetProgressRemainedTime", infoMethod<info_getResetProgressRemainedTime>},
    {"resetProgress", infoMethod<info_resetProgress>},
};

// The base helper's class, owned by the caller and only borrowed here. A plain Lua C function
// carries no data of its own, so the class is kept at file level, and it must live as long as
// scripts can call the row.
luaZyr::LuaClass* gHelperClass = nullptr;

int sb_getDefenseInfo(lua_State* L)
{
    // Needs the pointer set by appendStarBaseHelperDefenseRows, which is also what adds this row,
    // so no script can get here before it.
    gHelperClass->checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // A missing base gives nil without a report. The record is pushed by address, so methods such
    // as resetProgress act on the base itself.
    return pushBaseObject<DefenseInfo>(L, base ? &base->getDefenseInfo() : nullptr);
}
}  // namespace

void addDefenseFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
}

void addDefenseConstants()
{
    luaZyr::addLuaConstants("defense_logic", kTechConstants);
}

void addDefenseInfoClass()
{
    luaZyr::addLuaClass<DefenseInfo>(kInfoMethods);
}

void appendStarBaseHelperDefenseRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Stored before the row is added, so the row is never in the table without its class.
    gHelperClass = &helperClass;
    const luaL_Reg row{"getDefenseInfo", sb_getDefenseInfo};
    // Keeps the helper's method order by placing the row just before getVip: A, getVip, B becomes
    // A, getDefenseInfo, getVip, B. The name is tested first because a closing row may have a null
    // one, which strcmp must not be given.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->name && std::strcmp(it->name, "getVip") == 0)
        {
            // Inserting invalidates the iterator, so the function must leave at once and not go on
            // with the loop.
            rows.insert(it, row);
            return;
        }
    // Without a getVip row the method is still offered, at the end of the table.
    rows.push_back(row);
}
}  // namespace lua_support
