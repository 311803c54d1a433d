/*
 * Holds three tower shield settings in memory and lets Lua scripts set and read them. The
 * functions in debug_logic own the state; the wrappers below, named alike, convert Lua arguments
 * and results and forward to them. The wrappers are registered through a static object, and reset
 * returns the settings to their starting values.
 */
#include "gameAPI/services/debug_logic/debug_logic.h"

#include "lua/LuaZyrPrivate.h"

#include <map>

namespace debug_logic
{
namespace
{
int32_t gTowerShieldAttackType = eNone;
// A type without an entry counts as false.
std::map<int32_t, bool> gTowerShieldAttackFor;  // building type -> uses the shield attack
bool gDisableShieldByAmplifying = false;
}  // namespace

void setTowerShieldAttackType(int32_t type)
{
    gTowerShieldAttackType = type;
}

int32_t getTowerShieldAttackType()
{
    return gTowerShieldAttackType;
}

void setTowerShieldAttackFor(int32_t buildingType, bool flag)
{
    gTowerShieldAttackFor[buildingType] = flag;
}

// Uses find instead of operator[], so that asking about an unknown type does not add an entry for
// it.
bool canUseTowerShieldAttackFor(int32_t buildingType)
{
    const auto found = gTowerShieldAttackFor.find(buildingType);
    return found != gTowerShieldAttackFor.end() && found->second;
}

void setTowerDisableShieldByAmplifying(bool flag)
{
    gDisableShieldByAmplifying = flag;
}

bool isTowerDisableShieldByAmplifying()
{
    return gDisableShieldByAmplifying;
}

void reset()
{
    gTowerShieldAttackType = eNone;
    gTowerShieldAttackFor.clear();
    gDisableShieldByAmplifying = false;
}

// The body is empty because only the reference counts: a call from elsewhere makes the linker keep
// this object file, and gBindings with it, when it comes from a static library.
void linkScriptFunctions() {}
}  // namespace debug_logic

namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// The debug_logic:: prefix is needed to reach the C++ function, as the plain name means this
// wrapper. Returning 0 tells Lua that there are no results.
int setTowerShieldAttackType(lua_State* L)
{
    debug_logic::setTowerShieldAttackType(fromLua<int32_t>(L, 1));
    return 0;
}

// What toLua returns goes back to Lua as the number of results.
int getTowerShieldAttackType(lua_State* L)
{
    return toLua(L, debug_logic::getTowerShieldAttackType());
}

int setTowerShieldAttackFor(lua_State* L)
{
    debug_logic::setTowerShieldAttackFor(fromLua<int32_t>(L, 1), fromLua<bool>(L, 2));
    return 0;
}

int canUseTowerShieldAttackFor(lua_State* L)
{
    return toLua(L, debug_logic::canUseTowerShieldAttackFor(fromLua<int32_t>(L, 1)));
}

int setTowerDisableShieldByAmplifying(lua_State* L)
{
    debug_logic::setTowerDisableShieldByAmplifying(fromLua<bool>(L, 1));
    return 0;
}

int isTowerDisableShieldByAmplifying(lua_State* L)
{
    return toLua(L, debug_logic::isTowerDisableShieldByAmplifying());
}

// Scripts call the functions by these strings, so renaming one breaks its callers; a new wrapper
// needs an entry here.
const luaL_Reg kFunctions[] = {
    {"debug_logic_setTowerShieldAttackType", setTowerShieldAttackType},
    {"debug_logic_setTowerShieldAttackFor", setTowerShieldAttackFor},
    {"debug_logic_getTowerShieldAttackType", getTowerShieldAttackType},
    {"debug_logic_canUseTowerShieldAttackFor", canUseTowerShieldAttackFor},
    {"debug_logic_setTowerDisableShieldByAmplifying", setTowerDisableShieldByAmplifying},
    {"debug_logic_isTowerDisableShieldByAmplifying", isTowerDisableShieldByAmplifying},
};

// Constructed during static initialisation, so no function here has to start the registration.
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace
