// The script API of the engine's services: server answers and the server
// clock, chat messages and the chat service, the account, the device's scores, notifications, consent, the
// application's flags, the game service and text case.

#include "lua/LuaZyrEngineExportServices.h"

#include "common/account/Account.h"
#include "core/Assert.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/chat/chat.h"
#include "network/notification/Notification.h"
#include "network/game_center/GameCenter.h"
#include "tools/StringFunctions.h"
#include "tools/profiler/PerformanceTester.h"

#include <cstdlib>
#include <string>

// The text is the class name that scripts see. They can call a method through it, as in
// Response.getStatus(object), and the error for an object of another class carries this name.
ZYR_LUA_LIVE_CLASS(GSProtocol::Response, "Response")
ZYR_LUA_LIVE_CLASS(chat::AbstractMessageResponse, "chat_AbstractMessageResponse")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// ---- Server answers and the server clock

const GSProtocol::Response* response(lua_State* L)
{
    // The getters below fetch their record here and test it for null, answering a default when
    // there is none. An object of another class ends the call with a script error.
    return luaZyr::luaSelf<GSProtocol::Response>(L);
}

// The answer's property list as an element the script does not own: its
// clear is refused, so the tree stays whole for the rest of the event.
int response_getInfo(lua_State* L)
{
    // An answer without a property list gives an element around null. Its isValid is false, so a
    // script can ask the element itself and needs no test for nil.
    const GSProtocol::Response* r = response(L);
    return toLua(L, plist::Elem(r ? r->info : nullptr));
}

int response_getStatus(lua_State* L)
{
    const GSProtocol::Response* r = response(L);
    // The fallback is a status that kResponseStatuses does not publish, so a script comparing it
    // with the named constants finds no match and does not take a lost record for a completed
    // answer.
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
    // nil arrives as null, which strtoll must not be given. The check reports it and the script
    // gets 0, the same answer as for a timestamp equal to the server's now.
    if (!ZYR_CHECK(timestamp != nullptr))
        return toLua(L, 0);
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 1699999995xyz" gives 1699999995. A text without digits gives 0, and the result is then minus
    // the server's now.
    const long long value = strtoll(timestamp, nullptr, 10);
    const uint32_t now = uint32_t(GSProtocol::getServerTimeCurrent());
    // The subtraction is done unsigned because signed overflow is undefined in C++ while unsigned
    // arithmetic wraps. With now at 1700000000 and a timestamp of 1699999995 it gives 4294967291,
    // which reads as -5 in 32 signed bits. The sign is right as long as the two times are less
    // than about 68 years apart.
    return toLua(L, int32_t(uint32_t(value) - now));
}

int gsProtocol_isDebug(lua_State* L)
{
    return toLua(L, GSProtocol::isDebug());
}

int getServerTimeCurrent(lua_State* L)
{
    // The cast settles which type toLua is given and keeps the full value, where the difference
    // above is cut to 32 bits.
    return toLua(L, static_cast<long long>(GSProtocol::getServerTimeCurrent()));
}

// The values come from the enum, so scripts that use the names follow a change there. A script
// with the bare numbers would not.
const luaZyr::LuaConstant kResponseStatuses[] = {
    {"sCompleted", GSProtocol::sCompleted},
    {"sFailed", GSProtocol::sFailed},
    {"sCancelled", GSProtocol::sCancelled},
    {"sConnectionError", GSProtocol::sConnectionError},
    {"sConnectionTimeout", GSProtocol::sConnectionTimeout},
};
// The tables have no closing null entry, so their length has to come from the array type. They
// must be handed to the add functions as arrays, not as pointers.
const luaL_Reg kResponseMethods[] = {
    {"getInfo", response_getInfo},
    {"getStatus", response_getStatus},
    {"getUrl", response_getUrl},
    {"getErrorCode", response_getErrorCode},
};
// Scripts call these as globals by exactly the texts given here. A C++ function can be renamed
// freely, but changing a text breaks the scripts that use it.
const luaL_Reg kServerTimeFunctions[] = {
    {"GSProtocol_getTimeDifferenceWithServerTime", getTimeDifferenceWithServerTime},
    {"GSProtocol_isDebug", gsProtocol_isDebug},
    {"getServerTimeCurrent", getServerTimeCurrent},
};

// ---- Chat messages and the chat service

const chat::AbstractMessageResponse* message(lua_State* L)
{
    // Plays the part for chat messages that response plays for server answers.
    return luaZyr::luaSelf<chat::AbstractMessageResponse>(L);
}

int message_getUserId(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    // The text belongs to the record, which the script object does not own, so the record must be
    // alive during the call. A missing record gives a null text, while an empty member gives an
    // empty one.
    return toLua(L, m ? m->userId.c_str() : nullptr);
}

int message_getUserJID(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->userJID.c_str() : nullptr);
}

int message_getUserDisplayName(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->displayName.c_str() : nullptr);
}

int message_getTargetJID(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->targetJID.c_str() : nullptr);
}

int message_getMessageTimeSeconds(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->time : 0);
}

int message_getType(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->type.c_str() : nullptr);
}

int message_getMessage(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->messageBody.c_str() : nullptr);
}

int message_isHistoryMessage(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    // The field is a number; the comparison turns it into a boolean, and a missing record counts
    // as not from the history.
    return toLua(L, m && m->isHistory != 0);
}

int message_getChatroomId(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    // The fallback is -1 because 0 is a usable room slot.
    return toLua(L, m ? m->roomIndex : -1);
}

int message_getCustomInfo(lua_State* L)
{
    const chat::AbstractMessageResponse* m = message(L);
    return toLua(L, m ? m->customInfo.c_str() : nullptr);
}

const luaL_Reg kMessageMethods[] = {
    {"getUserId", message_getUserId},
    {"getUserJID", message_getUserJID},
    {"getUserDisplayName", message_getUserDisplayName},
    {"getTargetJID", message_getTargetJID},
    {"getMessageTimeSeconds", message_getMessageTimeSeconds},
    {"getType", message_getType},
    {"getMessage", message_getMessage},
    {"isHistoryMessage", message_isHistoryMessage},
    {"getChatroomId", message_getChatroomId},
    {"getCustomInfo", message_getCustomInfo},
};

// A room argument is a slot index; the chat service checks its range.
int32_t roomArg(lua_State* L, int index)
{
    // A value that is no number reads as 0, which is a valid slot itself: a script that passes
    // 'first' addresses room 0.
    return fromLua<int>(L, index);
}

int chat_sendRoomMessage(lua_State* L)
{
    return toLua(L, chat::sendRoomMessage(roomArg(L, 1), fromLua<const char*>(L, 2), fromLua<const char*>(L, 3)));
}

int chat_setRoomAvailable(lua_State* L)
{
    chat::setRoomAvailable(roomArg(L, 1), fromLua<bool>(L, 2));
    // Lua takes the return value as the number of results, so 0 gives the script nothing.
    // Functions with an answer return what toLua reports instead.
    return 0;
}

int chat_sendPrivateMessage(lua_State* L)
{
    // The target is turned from nil into an empty text before the call, while the two texts after
    // it are passed on as read.
    const char* target = fromLua<const char*>(L, 1);
    return toLua(
        L, chat::sendPrivateMessage(target ? target : "", fromLua<const char*>(L, 2), fromLua<const char*>(L, 3)));
}

int chat_isConnected(lua_State* L)
{
    return toLua(L, chat::isConnected());
}

int chat_hasConnectionError(lua_State* L)
{
    return toLua(L, chat::hasConnectionError());
}

int chat_isConnecting(lua_State* L)
{
    return toLua(L, chat::isConnecting());
}

// The room joins at once.
int chat_setChatRoom(lua_State* L)
{
    // The room's address comes first and the slot second, the reverse of chat_sendRoomMessage,
    // where the slot leads.
    return toLua(L, chat::setChatRoom(fromLua<const char*>(L, 1), roomArg(L, 2), true));
}

int chat_getChatRoom(lua_State* L)
{
    // An unused slot answers an empty text. A slot out of range, such as 4, fails the service's
    // check and gives nil.
    return toLua(L, chat::getChatRoom(roomArg(L, 1)));
}

int chat_getUserJID(lua_State* L)
{
    return toLua(L, chat::getUserJID());
}

int chat_getSystemJID(lua_State* L)
{
    return toLua(L, chat::getSystemJID());
}

int chat_getGlobalChatJID(lua_State* L)
{
    return toLua(L, chat::getGlobalChatJID());
}

int chat_getChatRoomHistory(lua_State* L)
{
    return toLua(L, chat::getChatRoomHistory(roomArg(L, 1)));
}

int chat_isChatRoomAvailable(lua_State* L)
{
    return toLua(L, chat::isChatRoomAvailable(roomArg(L, 1)));
}

int chat_isBusy(lua_State* L)
{
    return toLua(L, chat::isBusy());
}

int chat_isRoomReady(lua_State* L)
{
    return toLua(L, chat::isRoomReady(roomArg(L, 1)));
}

int chat_getGroupChatDomain(lua_State* L)
{
    return toLua(L, chat::getGroupChatDomain());
}

int chat_getPrivateChatDomain(lua_State* L)
{
    return toLua(L, chat::getPrivateChatDomain());
}

int chat_setAvailable(lua_State*)
{
    chat::setAvailable();
    return 0;
}

const luaL_Reg kChatFunctions[] = {
    {"chat_sendRoomMessage", chat_sendRoomMessage},
    {"chat_setRoomAvailable", chat_setRoomAvailable},
    {"chat_sendPrivateMessage", chat_sendPrivateMessage},
    {"chat_isConnected", chat_isConnected},
    {"chat_hasConnectionError", chat_hasConnectionError},
    {"chat_isConnecting", chat_isConnecting},
    {"chat_setChatRoom", chat_setChatRoom},
    {"chat_getChatRoom", chat_getChatRoom},
    {"chat_getUserJID", chat_getUserJID},
    {"chat_getSystemJID", chat_getSystemJID},
    {"chat_getGlobalChatJID", chat_getGlobalChatJID},
    {"chat_getChatRoomHistory", chat_getChatRoomHistory},
    {"chat_isChatRoomAvailable", chat_isChatRoomAvailable},
    {"chat_isBusy", chat_isBusy},
    {"chat_isRoomReady", chat_isRoomReady},
    {"chat_getGroupChatDomain", chat_getGroupChatDomain},
    {"chat_getPrivateChatDomain", chat_getPrivateChatDomain},
    {"chat_setAvailable", chat_setAvailable},
};

// ---- The account

int account_getId(lua_State* L)
{
    return toLua(L, account::getId());
}

int account_debugSetAccountId(lua_State* L)
{
    // nil counts as an empty id. The new id is held in memory and is not written to the account's
    // file.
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
    // Arguments are taken by position. Reading them into locals fixes the order, which C++ leaves
    // open for the arguments of a single call. A nil text or action becomes an empty text, while
    // the icon is passed on as read.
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

int notification_cancelLocalNotification(lua_State* L)
{
    return toLua(L, notification::cancelLocalNotification(fromLua<int>(L, 1)));
}

int notification_cancelAllLocalNotifications(lua_State* L)
{
    return toLua(L, notification::cancelAllLocalNotifications());
}

int platform_consentHasFlag(lua_State* L)
{
    // Starts at 0 so that the flag reads as false when no platform handler is installed to write
    // it. The result is taken from this value alone.
    uint8_t answer = 0;
    // An argument that is no number is logged and counts as 0, so 'two' asks for flag 0, which is
    // IsConsentRequired.
    platform::consentGetFlag(luaZyr::readNumberArg(L, 1), &answer);
    return toLua(L, answer != 0);
}

int consent_showPreferences(lua_State* L)
{
    // The platform answers with an integer; a value other than 0 means true for the script.
    return toLua(L, platform::consentShowPreferences() != 0);
}

const luaL_Reg kDeviceFunctions[] = {
    {"performance_tester_getMemoryScore", performance_tester_getMemoryScore},
    {"performance_tester_getCpuScore", performance_tester_getCpuScore},
    {"notification_scheduleLocalNotification", notification_scheduleLocalNotification},
    {"notification_cancelLocalNotification", notification_cancelLocalNotification},
    {"notification_cancelAllLocalNotifications", notification_cancelAllLocalNotifications},
};
// The numbers reach the platform's handler unchanged, so they have to agree with the ones it
// expects.
const luaZyr::LuaConstant kConsentFlags[] = {
    {"IsConsentRequired", 0}, {"HasAcceptedAdvertising", 1},    {"HasAcceptedPersonalizedAdvertising", 2},
    {"IsGDPRShown", 3},       {"CanShowConsentPreferences", 4},
};
const luaL_Reg kConsentFunctions[] = {
    {"platform_consentHasFlag", platform_consentHasFlag},
    {"consent_showPreferences", consent_showPreferences},
};

// ---- The application's flags

int isDebugTest(lua_State* L)
{
    // A fixed answer, independent of GSProtocol::isDebug, which scripts read through
    // GSProtocol_isDebug. The two can differ.
    return toLua(L, true);
}

// Serves three script names, isAndroidApp, isWebApp and isSteamApp, so a change here changes the
// answer of all three.
int isOtherPlatform(lua_State* L)
{
    return toLua(L, false);
}

int isFullScreen(lua_State* L)
{
    // Without an installed handler the answer is true, and setFullScreen then has no effect on it.
    return toLua(L, platform::isFullScreen());
}

int setFullScreen(lua_State* L)
{
    platform::setFullScreen(fromLua<bool>(L, 1));
    return 0;
}

[[noreturn]] int doCrash(lua_State*)
{
    // abort ends the process without unwinding the stack or running exit handlers, so nothing that
    // relies on them gets saved. Since the function never comes back, it needs no result count for
    // Lua.
    std::abort();
}

// The values are written out here and not taken from an enum, so a change on the C++ side does not
// reach them by itself. numStatuses is the count, 6, one past the last status.
const luaZyr::LuaConstant kVideoStatuses[] = {
    {"sNotExist", 0}, {"sInitial", 1}, {"sOpened", 2},     {"sPlaying", 3},
    {"sPaused", 4},   {"sStoped", 5},  {"numStatuses", 6},
};
const luaL_Reg kAppFlagFunctions[] = {
    {"isDebugTest", isDebugTest},   {"isAndroidApp", isOtherPlatform},
    {"isWebApp", isOtherPlatform},  {"isSteamApp", isOtherPlatform},
    {"isFullScreen", isFullScreen}, {"setFullScreen", setFullScreen},
    {"doCrash", doCrash},
};

// ---- The engine's version, the game service and text case

int engine_getEngineGsAppVersion(lua_State* L)
{
    return toLua(L, GSProtocol::kAppVersion);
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
    // An empty name is turned into null as well, so a script has a single case to test for when
    // there is no name. The pointer is tested before its first character is read.
    return toLua(L, name && *name ? name : nullptr);
}

// The kept strings change at the next call; the script gets its own copy.
int tools_stringToLower(lua_State* L)
{
    // nil is treated as an empty text, so the conversion is never handed null.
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

// The status constants go into a table named GSProtocolResponse, apart from the class Response
// that carries the methods. A script compares answer:getStatus() with GSProtocolResponse.sFailed.
void addServerAnswerBindings()
{
    luaZyr::addLuaConstants("GSProtocolResponse", kResponseStatuses);
    luaZyr::addLuaClass<GSProtocol::Response>(kResponseMethods);
    luaZyr::addLuaFunctions(kServerTimeFunctions);
    luaZyr::addLuaClass<chat::AbstractMessageResponse>(kMessageMethods);
    luaZyr::addLuaFunctions(kChatFunctions);
}

// The flags live in the script table ConsentFlag, and a script passes one of them to the global
// platform_consentHasFlag.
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

// The constants are reached through the table video, as in video.sPlaying, while the functions
// beside them are globals.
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
