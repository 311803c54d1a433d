/*
 * Exposes consent, game account, account migration, coupon and authorization services to Lua. Each
 * handler reads its arguments from the Lua stack, calls one service and returns the number of
 * results it pushed. Three entry points hand the handlers over: one registers the free functions,
 * one the Authorization class, and one adds rows to a StarBaseHelper method table owned by the
 * caller. That last one also stores the helper class, which the added rows need to check their
 * self argument, so it has to run before any of them is called.
 */
#include "tools/lua_support/AccountsSupport.h"

#include "gameAPI/logic/Settings/StarBaseAccountRecords.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameAPI/services/coupons/coupons.h"
#include "gameAPI/services/gdpr/gdpr.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/game_account/game_account.h"

#include <cstring>
#include <iterator>

ZYR_LUA_CLASS(gameAPI::Authorization, "Authorization")

namespace lua_support
{
namespace
{
using gameAPI::Authorization;
using luaZyr::toLua;
namespace accMigration = gameAPI::accMigration;

// Only a real string is accepted. A number, nil or a missing argument gives null, whereas
// lua_tostring alone would also convert a number in place. The text belongs to Lua and is valid
// only while its value stays on the stack.
const char* optionalText(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

// ---- gdpr_ ----
int g_accept(lua_State*)
{
    gdpr::accept();
    return 0;
}
int g_hasAgreements(lua_State* L)
{
    return toLua(L, gdpr::hasAgreements());
}
int g_needAcceptAgreements(lua_State* L)
{
    return toLua(L, gdpr::needAcceptAgreements());
}
int g_needShowToPlayer(lua_State* L)
{
    return toLua(L, gdpr::needShowToPlayer());
}
int g_getFinishTimestamp(lua_State* L)
{
    return toLua(L, gdpr::getFinishTimestamp());
}
int g_getAgreementText(lua_State* L)
{
    const char* text = gdpr::getAgreementText(luaZyr::readNumberArg(L, 1));
    // A missing text reaches the script as an explicit nil, which still counts as one result.
    if (!text)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, text);
}
int g_getAgreementSee(lua_State* L)
{
    return toLua(L, gdpr::getAgreementSee(luaZyr::readNumberArg(L, 1)));
}
int g_getAcceptTimestamp(lua_State* L)
{
    return toLua(L, gdpr::getAcceptTimestamp());
}
int g_setAgreementSee(lua_State* L)
{
    // Setters return 0, meaning no results; the script gets nothing back to test.
    gdpr::setAgreementSee(luaZyr::readNumberArg(L, 1));
    return 0;
}
int g_setPlayerSee(lua_State*)
{
    gdpr::setPlayerSee();
    return 0;
}
int g_agreementsView(lua_State*)
{
    gdpr::agreementsView();
    return 0;
}
int g_getEmail(lua_State* L)
{
    const char* email = gdpr::getEmail();
    // As with the agreement text, null becomes nil, so scripts can tell a missing address from an
    // empty one.
    if (!email)
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, email);
}
int g_setEmail(lua_State* L)
{
    // An argument that is not a string arrives as null; the service's answer is passed back to the
    // script.
    return toLua(L, gdpr::setEmail(optionalText(L, 1)));
}

// ---- game_account_ ----
template <bool (*F)()>
int boolCall(lua_State* L)
{
    // The target is a template argument, so each instance is a plain function that fits a luaL_Reg
    // row and needs no upvalue. It works only for functions that take nothing and return bool;
    // others need a handler of their own.
    return toLua(L, F());
}
int ga_getServiceConnectedBaseRank(lua_State* L)
{
    return toLua(L, game_account::getServiceConnectedBaseRank());
}
int ga_getServiceConnectedBaseName(lua_State* L)
{
    return toLua(L, game_account::getServiceConnectedBaseName());
}
int ga_showAchievementsUI(lua_State*)
{
    // The script name speaks of achievements, but the call opens the Game Center interface.
    game_account::showGameCenterUI();
    return 0;
}
int ga_loginGameCenter(lua_State*)
{
    game_account::loginGameCenter();
    return 0;
}

// ---- accMigration_ and coupons_ ----
int am_obtainKey(lua_State* L)
{
    return toLua(L, accMigration::obtainKey());
}
int am_checkKeyOnServer(lua_State* L)
{
    // Returns nothing to the script, so the outcome of the check is not known from this call.
    accMigration::checkKey(optionalText(L, 1));
    return 0;
}
int am_perform(lua_State* L)
{
    accMigration::perform_migration(optionalText(L, 1));
    return 0;
}
int c_useKey(lua_State* L)
{
    return toLua(L, coupons::useKey(optionalText(L, 1)));
}

// Scripts find the functions by these exact names, so renaming a row breaks its callers. There is
// no closing null row, which luaL_setfuncs or luaL_register would need, so the table cannot go to
// them directly.
const luaL_Reg kFunctions[] = {
    {"gdpr_accept", g_accept},
    {"gdpr_hasAgreements", g_hasAgreements},
    {"gdpr_needAcceptAgreements", g_needAcceptAgreements},
    {"gdpr_needShowToPlayer", g_needShowToPlayer},
    {"gdpr_getFinishTimestamp", g_getFinishTimestamp},
    {"gdpr_getAgreementText", g_getAgreementText},
    {"gdpr_getAgreementSee", g_getAgreementSee},
    {"gdpr_getAcceptTimestamp", g_getAcceptTimestamp},
    {"gdpr_setAgreementSee", g_setAgreementSee},
    {"gdpr_setPlayerSee", g_setPlayerSee},
    {"gdpr_agreementsView", g_agreementsView},
    {"gdpr_getEmail", g_getEmail},
    {"gdpr_setEmail", g_setEmail},
    {"game_account_hasServiceAwaiting", boolCall<game_account::hasServiceAwaiting>},
    {"game_account_isServiceConnectedBaseNewEmpty", boolCall<game_account::isServiceConnectedBaseNewEmpty>},
    {"game_account_getServiceConnectedBaseRank", ga_getServiceConnectedBaseRank},
    {"game_account_getServiceConnectedBaseName", ga_getServiceConnectedBaseName},
    {"game_account_cancelServiceAwaiting", boolCall<game_account::cancelServiceAwaiting>},
    {"game_account_changeBase", boolCall<game_account::changeBase>},
    {"game_account_isFacebookConnected", boolCall<game_account::isFacebookConnected>},
    {"game_account_signinFacebook", boolCall<game_account::signinFacebook>},
    {"game_account_signoutFacebook", boolCall<game_account::signoutFacebook>},
    {"game_account_showAchievementsUI", ga_showAchievementsUI},
    {"game_account_loginGameCenter", ga_loginGameCenter},
    {"game_account_isGameCenterConnected", boolCall<game_account::isGameCenterConnected>},
    {"accMigration_obtainKey", am_obtainKey},
    {"accMigration_checkKeyOnServer", am_checkKeyOnServer},
    {"accMigration_perform", am_perform},
    {"coupons_useKey", c_useKey},
};

// ---- Authorization ----
int au_isValid(lua_State* L, Authorization& self)
{
    return toLua(L, self.isValid());
}
int au_getType(lua_State* L, Authorization& self)
{
    return toLua(L, self.getType());
}
int au_login(lua_State* L, Authorization& self)
{
    // Index 1 holds the object itself, so the first script argument is at index 2.
    return toLua(L, self.login(luaZyr::fromLua<bool>(L, 2)));
}
int au_logout(lua_State* L, Authorization& self)
{
    return toLua(L, self.logout());
}
int au_isLoggedIn(lua_State* L, Authorization& self)
{
    return toLua(L, self.isLoggedIn());
}
int au_applyOffer(lua_State* L, Authorization& self)
{
    return toLua(L, self.applyOffer());
}
// The spelling "Avaliable" is part of the name scripts call, while the C++ method is spelled
// isOfferAvailable. Changing the row's text would break scripts that use it.
int au_isOfferAvaliable(lua_State* L, Authorization& self)
{
    return toLua(L, self.isOfferAvailable());
}
int au_isOfferExpired(lua_State* L, Authorization& self)
{
    return toLua(L, self.isOfferExpired());
}
int au_isOfferUsed(lua_State* L, Authorization& self)
{
    return toLua(L, self.isOfferUsed());
}
int au_getOfferRemainTime(lua_State* L, Authorization& self)
{
    return toLua(L, self.getOfferRemainTime());
}
int au_seeOffer(lua_State*, Authorization& self)
{
    self.seeOffer();
    return 0;
}

// objectMethod turns each handler, which expects the object as a reference, into the plain Lua
// function that a row requires.
const luaL_Reg kAuthorizationMethods[] = {
    {"isValid", objectMethod<Authorization, au_isValid>},
    {"getType", objectMethod<Authorization, au_getType>},
    {"login", objectMethod<Authorization, au_login>},
    {"logout", objectMethod<Authorization, au_logout>},
    {"isLoggedIn", objectMethod<Authorization, au_isLoggedIn>},
    {"applyOffer", objectMethod<Authorization, au_applyOffer>},
    {"isOfferAvaliable", objectMethod<Authorization, au_isOfferAvaliable>},
    {"isOfferExpired", objectMethod<Authorization, au_isOfferExpired>},
    {"isOfferUsed", objectMethod<Authorization, au_isOfferUsed>},
    {"getOfferRemainTime", objectMethod<Authorization, au_getOfferRemainTime>},
    {"seeOffer", objectMethod<Authorization, au_seeOffer>},
};

// ---- StarBaseHelper rows ----
luaZyr::LuaClass* gHelperClass = nullptr;

// Checks self first, then fetches the current base from the profile. gHelperClass must already be
// set, as it is used without a test. The base can be null, and each caller supplies its own
// fallback for that.
gameAPI::StarBase* helperBase(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    return gameAPI::profile::getStarBase();
}
int sb_getLanguage(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // Without a base the language is 0, which lies outside the 1-based range that toLanguageIndex
    // accepts.
    return toLua(L, base ? gameAPI::getSettings(*base).getLanguage() : 0);
}
int sb_setLanguage(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // Without a base the result is false, and because of the short circuit the argument is not
    // even read.
    return toLua(L, base && gameAPI::getSettings(*base).setLanguageAndReport(fromLua<int>(L, 2)));
}
int sb_getAuthorization(lua_State* L)
{
    gameAPI::StarBase* base = helperBase(L);
    // The missing base is passed on as a null object pointer, so getAuthorization is never called
    // on a null base.
    return pushBaseObject<Authorization>(L, base ? &gameAPI::getAuthorization(*base) : nullptr);
}

// Puts the added rows behind the named one in their given order. The search does not stop at the
// first match, so with duplicates the last one counts; when the name is absent, the rows go to the
// end.
void insertAfter(std::vector<luaL_Reg>& rows, const char* neighbour, std::initializer_list<luaL_Reg> added)
{
    auto at = rows.end();
    // Rows with a null name are skipped, since strcmp must not receive null.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->name && strcmp(it->name, neighbour) == 0)
            at = it + 1;
    rows.insert(at, added.begin(), added.end());
}
}  // namespace

void addAccountsFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
}

void addAuthorizationClass()
{
    luaZyr::addLuaClass<Authorization>(kAuthorizationMethods);
}

void appendStarBaseHelperAccountsRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Only the address is kept, so helperClass has to outlive every later call of these rows. A
    // second call replaces the class for all of them.
    gHelperClass = &helperClass;
    // After this, a table holding "getMissionNumStars" continues with getLanguage and setLanguage,
    // followed by whatever came next before.
    insertAfter(rows, "getMissionNumStars", {{"getLanguage", sb_getLanguage}, {"setLanguage", sb_setLanguage}});
    insertAfter(rows, "hudAnalytics", {{"getAuthorization", sb_getAuthorization}});
}
}  // namespace lua_support
