// The script API of the engine's services: server answers and the server
// clock, the account, the device's scores, notifications, consent, the
// application's flags, the game service and text case.

#include "lua/LuaZyrEngineExportServices.h"

#include "common/account/Account.h"
#include "core/Assert.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/game_center/GameCenter.h"
#include "tools/StringFunctions.h"
#include "tools/profiler/PerformanceTester.h"

#include <cstdlib>
#include <string>

ZYR_LUA_CLASS(GSProtocol::Response, "Response")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// ---- Server answers and the server clock

const GSProtocol::Response* response(lua_State* L)
{
    return luaZyr::luaSelf<GSProtocol::Response>(L);
}

// The answer's property list as an element the script does not own: its
// clear is refused, so the tree stays whole for the rest of the event.
int response_getInfo(lua_State* L)
{
    const GSProtocol::Response* r = response(L);
    return toLua(L, plist::Elem(r ? r->info : nullptr));
}

int response_getStatus(lua_State* L)
{
    const GSProtocol::Response* r = response(L);
    return toLua(L, r ? r->status : int32_t(GSProtocol::sPending));
}

int response_getUrl(lua_State* L)
{
    const GSProtocol::Response* r = response(L);
    return toLua(L, r ? r->url : nullptr);
}

int response_getErrorCode(lua_State* L)
{
    const GSProtocol::Response* r = response(L);
    return toLua(L, r ? r->errorCode : 0);
}

// Seconds from the server's now to the timestamp, on 32 bits with wrap-around:
// positive when the timestamp lies in the server's future.
int getTimeDifferenceWithServerTime(lua_State* L)
{
    const char* timestamp = fromLua<const char*>(L, 1);
    if (!ZYR_CHECK(timestamp != nullptr))
        return toLua(L, 0);
    const long long value = strtoll(timestamp, nullptr, 10);
    const uint32_t now = uint32_t(GSProtocol::getServerTimeCurrent());
    return toLua(L, int32_t(uint32_t(value) - now));
}

int gsProtocol_isDebug(lua_State* L)
{
    return toLua(L, GSProtocol::isDebug());
}

int getServerTimeCurrent(lua_State* L)
{
    return toLua(L, static_cast<long long>(GSProtocol::getServerTimeCurrent()));
}

const luaZyr::LuaConstant kResponseStatuses[] = {
    {"sCompleted", GSProtocol::sCompleted},
    {"sFailed", GSProtocol::sFailed},
    {"sCancelled", GSProtocol::sCancelled},
    {"sConnectionError", GSProtocol::sConnectionError},
    {"sConnectionTimeout", GSProtocol::sConnectionTimeout},
};
const luaL_Reg kResponseMethods[] = {
    {"getInfo", response_getInfo},
    {"getStatus", response_getStatus},
    {"getUrl", response_getUrl},
    {"getErrorCode", response_getErrorCode},
};
const luaL_Reg kServerTimeFunctions[] = {
    {"GSProtocol_getTimeDifferenceWithServerTime", getTimeDifferenceWithServerTime},
    {"GSProtocol_isDebug", gsProtocol_isDebug},
    {"getServerTimeCurrent", getServerTimeCurrent},
};

// ---- The account

int account_getId(lua_State* L)
{
    return toLua(L, account::getId());
}

int account_debugSetAccountId(lua_State* L)
{
    const char* id = fromLua<const char*>(L, 1);
    account::debugSetAccountId(id ? id : "");
    return 0;
}

const luaL_Reg kAccountFunctions[] = {
    {"account_getId", account_getId},
    {"account_debugSetAccountId", account_debugSetAccountId},
};

// ---- Device scores, notifications and consent

int performance_tester_getMemoryScore(lua_State* L)
{
    return toLua(L, performance_tester::getMemoryScore());
}

int performance_tester_getCpuScore(lua_State* L)
{
    return toLua(L, performance_tester::getCpuScore());
}

int notification_scheduleLocalNotification(lua_State* L)
{
    const char* text = fromLua<const char*>(L, 1);
    const char* action = fromLua<const char*>(L, 2);
    const int delaySeconds = fromLua<int>(L, 3);
    const int tag = fromLua<int>(L, 4);
    const bool withSound = fromLua<bool>(L, 5);
    const bool withVibrate = fromLua<bool>(L, 6);
    const char* icon = fromLua<const char*>(L, 7);
    return toLua(L, platform::scheduleLocalNotification(text ? text : "", action ? action : "", delaySeconds, tag,
                                                        withSound, withVibrate, icon) != 0);
}

int platform_consentHasFlag(lua_State* L)
{
    uint8_t answer = 0;
    platform::consentGetFlag(luaZyr::readNumberArg(L, 1), &answer);
    return toLua(L, answer != 0);
}

int consent_showPreferences(lua_State* L)
{
    return toLua(L, platform::consentShowPreferences() != 0);
}

const luaL_Reg kDeviceFunctions[] = {
    {"performance_tester_getMemoryScore", performance_tester_getMemoryScore},
    {"performance_tester_getCpuScore", performance_tester_getCpuScore},
    {"notification_scheduleLocalNotification", notification_scheduleLocalNotification},
};
const luaZyr::LuaConstant kConsentFlags[] = {
    {"IsConsentRequired", 0},
    {"HasAcceptedAdvertising", 1},
    {"HasAcceptedPersonalizedAdvertising", 2},
    {"IsGDPRShown", 3},
    {"CanShowConsentPreferences", 4},
};
const luaL_Reg kConsentFunctions[] = {
    {"platform_consentHasFlag", platform_consentHasFlag},
    {"consent_showPreferences", consent_showPreferences},
};

// ---- The application's flags

int isDebugTest(lua_State* L)
{
    return toLua(L, true);
}

int isOtherPlatform(lua_State* L)
{
    return toLua(L, false);
}

int isFullScreen(lua_State* L)
{
    return toLua(L, platform::isFullScreen());
}

int setFullScreen(lua_State* L)
{
    platform::setFullScreen(fromLua<bool>(L, 1));
    return 0;
}

[[noreturn]] int doCrash(lua_State*)
{
    std::abort();
}

const luaZyr::LuaConstant kVideoStatuses[] = {
    {"sNotExist", 0}, {"sInitial", 1}, {"sOpened", 2}, {"sPlaying", 3},
    {"sPaused", 4},   {"sStoped", 5},  {"numStatuses", 6},
};
const luaL_Reg kAppFlagFunctions[] = {
    {"isDebugTest", isDebugTest},   {"isAndroidApp", isOtherPlatform}, {"isWebApp", isOtherPlatform},
    {"isSteamApp", isOtherPlatform}, {"isFullScreen", isFullScreen},   {"setFullScreen", setFullScreen},
    {"doCrash", doCrash},
};

// ---- The engine's version, the game service and text case

int engine_getEngineGsAppVersion(lua_State* L)
{
    return toLua(L, kEngineGsAppVersion);
}

int gameCenter_login(lua_State* L)
{
    return toLua(L, game_center::login());
}

int gameCenter_isLoggedIn(lua_State* L)
{
    return toLua(L, game_center::isLoggedIn());
}

int gameCenter_showAchievementsUI(lua_State* L)
{
    return toLua(L, game_center::showAchievementsUI());
}

int gameCenter_getPlayerName(lua_State* L)
{
    const char* name = game_center::getPlayerName();
    return toLua(L, name && *name ? name : nullptr);
}

// The kept strings change at the next call; the script gets its own copy.
int tools_stringToLower(lua_State* L)
{
    const char* text = fromLua<const char*>(L, 1);
    return toLua(L, tools::stringToLower(text ? text : ""));
}

int tools_stringToUpper(lua_State* L)
{
    const char* text = fromLua<const char*>(L, 1);
    return toLua(L, tools::stringToUpper(text ? text : ""));
}

const luaL_Reg kLastFunctions[] = {
    {"engine_getEngineGsAppVersion", engine_getEngineGsAppVersion},
    {"GameCenter_login", gameCenter_login},
    {"GameCenter_isLoggedIn", gameCenter_isLoggedIn},
    {"GameCenter_showAchievementsUI", gameCenter_showAchievementsUI},
    {"GameCenter_getPlayerName", gameCenter_getPlayerName},
    {"tools_stringToLower", tools_stringToLower},
    {"tools_stringToUpper", tools_stringToUpper},
};
}  // namespace

void addServerAnswerBindings()
{
    luaZyr::addLuaConstants("GSProtocolResponse", kResponseStatuses);
    luaZyr::addLuaClass<GSProtocol::Response>(kResponseMethods);
    luaZyr::addLuaFunctions(kServerTimeFunctions);
}

void addDeviceBindings()
{
    luaZyr::addLuaFunctions(kDeviceFunctions);
    luaZyr::addLuaConstants("ConsentFlag", kConsentFlags);
    luaZyr::addLuaFunctions(kConsentFunctions);
}

void addAccountBindings()
{
    luaZyr::addLuaFunctions(kAccountFunctions);
}

void addAppFlagBindings()
{
    luaZyr::addLuaConstants("video", kVideoStatuses);
    luaZyr::addLuaFunctions(kAppFlagFunctions);
}

void addLastServiceBindings()
{
    luaZyr::addLuaFunctions(kLastFunctions);
}
}  // namespace luaZyrEngineExport
