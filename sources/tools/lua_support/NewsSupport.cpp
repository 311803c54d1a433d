/*
 * Makes the news functions and one platform text callable from Lua as global functions. Each
 * wrapper reads its arguments from the Lua stack, starting at index 1 because globals have no
 * self, calls its C++ counterpart and pushes the answer. The int it returns tells Lua how many
 * results were pushed. Apart from the text buffer for web_getPublisherName, no state is kept here;
 * the news module holds the rest. Scripts can use the functions once addNewsFunctions has
 * registered the table.
 */
#include "tools/lua_support/NewsSupport.h"

#include "common/SimpleString.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/protocol/news/news.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/StarBaseSupport.h"

namespace lua_support
{
namespace
{
using luaZyr::toLua;

// Filled by every web_getPublisherName; keeps its text when the platform gives none.
platform::TextAnswer gPublisherName;

// Reads the news name that many wrappers take first. The result is null when the argument is
// absent or neither a string nor a number, and the text belongs to Lua, so it must not be kept
// beyond the call.
const char* name(lua_State* L)
{
    return lua_tostring(L, 1);
}

int n_hasNewNews(lua_State* L)
{
    return toLua(L, news::hasNewNews());
}
int n_getNumNews(lua_State* L)
{
    return toLua(L, news::getNumNews());
}
int n_getNewsName(lua_State* L)
{
    return toLua(L, news::getNewsName(fromLua<int>(L, 1)));
}
int n_isNewsPlayerSee(lua_State* L)
{
    return toLua(L, news::isNewsPlayerSee(name(L)));
}
int n_setNewsPlayerSee(lua_State* L)
{
    return toLua(L, news::setNewsPlayerSee(name(L)));
}
int n_getNewsStartTime(lua_State* L)
{
    return toLua(L, news::getNewsStartTime(name(L)));
}
int n_getNewsEventStartTime(lua_State* L)
{
    return toLua(L, news::getNewsEventStartTime(name(L)));
}
int n_createNewsImage(lua_State* L)
{
    return toLua(L, news::createNewsImage(name(L)));
}
int n_getNewsTitle(lua_State* L)
{
    return toLua(L, news::getNewsTitle(name(L), fromLua<int>(L, 2)));
}
int n_getNewsDesc(lua_State* L)
{
    return toLua(L, news::getNewsDesc(name(L), fromLua<int>(L, 2)));
}
int n_getNewsLikeCount(lua_State* L)
{
    return toLua(L, news::getNewsLikeCount(name(L)));
}
int n_getNewsDisikeCount(lua_State* L)
{
    return toLua(L, news::getNewsDisikeCount(name(L)));
}
int n_isNewsVoted(lua_State* L)
{
    return toLua(L, news::isNewsVoted(name(L)));
}
int n_openNewsForum(lua_State* L)
{
    return toLua(L, news::openNewsForum(name(L)));
}
// The second argument is the vote as a bool; the first names the news entry.
int n_newsVote(lua_State* L)
{
    return toLua(L, news::newsVote(name(L), fromLua<bool>(L, 2)));
}
int n_hasPrivateMessage(lua_State* L)
{
    return toLua(L, news::hasPrivateMessage());
}
int n_getPrivateMessageTitle(lua_State* L)
{
    return toLua(L, news::getPrivateMessageTitle(fromLua<int>(L, 1)));
}
int n_getPrivateMessageDesc(lua_State* L)
{
    return toLua(L, news::getPrivateMessageDesc(fromLua<int>(L, 1)));
}
int n_getPrivateMessageForumURL(lua_State* L)
{
    return toLua(L, news::getPrivateMessageForumURL());
}
int n_openPrivateMessageForumAndPop(lua_State* L)
{
    return toLua(L, news::openPrivateMessageForumAndPop());
}
int n_openPrivateMessageSupportAndPop(lua_State* L)
{
    return toLua(L, news::openPrivateMessageSupportAndPop());
}
int n_popPrivateMessage(lua_State* L)
{
    return toLua(L, news::popPrivateMessage());
}
int n_hasMessageOfTheDay(lua_State* L)
{
    return toLua(L, news::hasMessageOfTheDay());
}
// Pushes the value as a Lua number itself instead of going through toLua, so it has to return the
// result count of 1. A double holds whole numbers exactly up to 2^53.
int n_updateMessageOfTheDayTime(lua_State* L)
{
    lua_pushnumber(L, double(news::updateMessageOfTheDayTime()));
    return 1;
}
int n_getMessageOfTheDayText(lua_State* L)
{
    return toLua(L, news::getMessageOfTheDayText(fromLua<int>(L, 1)));
}
// The text comes from the platform's account id override. It is written to a buffer that outlives
// the call, so the pointer from c_str() is still valid when toLua reads it.
int web_getPublisherName(lua_State* L)
{
    platform::getAccountIdOverride(gPublisherName);
    return toLua(L, gPublisherName.c_str());
}

// The strings are the names scripts call, so a changed spelling, even of
// "news_getNewsDisikeCount", breaks those scripts. There is no closing null row: the table is
// passed as a whole array, not as a bare pointer.
const luaL_Reg kFunctions[] = {
    {"news_hasNewNews", n_hasNewNews},
    {"news_getNumNews", n_getNumNews},
    {"news_getNewsName", n_getNewsName},
    {"news_isNewsPlayerSee", n_isNewsPlayerSee},
    {"news_setNewsPlayerSee", n_setNewsPlayerSee},
    {"news_getNewsStartTime", n_getNewsStartTime},
    {"news_getNewsEventStartTime", n_getNewsEventStartTime},
    {"news_createNewsImage", n_createNewsImage},
    {"news_getNewsTitle", n_getNewsTitle},
    {"news_getNewsDesc", n_getNewsDesc},
    {"news_getNewsLikeCount", n_getNewsLikeCount},
    {"news_getNewsDisikeCount", n_getNewsDisikeCount},
    {"news_isNewsVoted", n_isNewsVoted},
    {"news_openNewsForum", n_openNewsForum},
    {"news_newsVote", n_newsVote},
    {"news_hasPrivateMessage", n_hasPrivateMessage},
    {"news_getPrivateMessageTitle", n_getPrivateMessageTitle},
    {"news_getPrivateMessageDesc", n_getPrivateMessageDesc},
    {"news_getPrivateMessageForumURL", n_getPrivateMessageForumURL},
    {"news_openPrivateMessageForumAndPop", n_openPrivateMessageForumAndPop},
    {"news_openPrivateMessageSupportAndPop", n_openPrivateMessageSupportAndPop},
    {"news_popPrivateMessage", n_popPrivateMessage},
    {"news_hasMessageOfTheDay", n_hasMessageOfTheDay},
    {"news_updateMessageOfTheDayTime", n_updateMessageOfTheDayTime},
    {"news_getMessageOfTheDayText", n_getMessageOfTheDayText},
    {"web_getPublisherName", web_getPublisherName},
};
}  // namespace

// Scripts can call the functions from the table above only after this has run.
void addNewsFunctions()
{
    luaZyr::addLuaFunctions(kFunctions);
}
}  // namespace lua_support
