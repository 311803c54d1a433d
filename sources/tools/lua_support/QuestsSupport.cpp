/*
 * Exposes the current base's quests to Lua through two classes: QuestsHelper, which finds and acts
 * on quests by group or name, and Quest, which wraps a single record. Every helper function starts
 * in currentQuests, which resolves the base anew on each call, so no quest list is kept between
 * calls. Quest methods go through questMethod, which resolves the self object before the real body
 * runs. Small templates turn member functions into Lua callbacks, and addQuestsClasses registers
 * both method tables.
 */
#include "tools/lua_support/QuestsSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::Quest, "Quest")

namespace lua_support
{
namespace
{
using gameAPI::Quest;
using gameAPI::QuestList;
using luaZyr::toLua;

// Built on first use and shared by the self check and the registration, so both refer to the same
// class object.
luaZyr::LuaClass& helperClass()
{
    static luaZyr::LuaClass sClass("QuestsHelper");
    return sClass;
}

// The current base's quests; null, reported, without a base. Argument 1 (an
// instance or the class table) only selects the class.
QuestList* currentQuests(lua_State* L)
{
    helperClass().checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        return nullptr;
    return &base->getQuests();
}

int helper_getQuestByName(lua_State* L)
{
    // Argument 1 is the helper itself, so script arguments start at 2. Without a base the name is
    // not read and a null quest is pushed.
    QuestList* quests = currentQuests(L);
    return pushBaseObject<Quest>(L, quests ? quests->findQuest(fromLua<const char*>(L, 2)) : nullptr);
}
int helper_hasActiveQuest(lua_State* L)
{
    QuestList* quests = currentQuests(L);
    return toLua(L, quests && quests->hasActiveQuest(fromLua<const char*>(L, 2)));
}
int helper_getActiveQuest(lua_State* L)
{
    QuestList* quests = currentQuests(L);
    return pushBaseObject<Quest>(L, quests ? quests->getActiveQuest(fromLua<const char*>(L, 2)) : nullptr);
}
// The operation is a template argument, so each instance is a plain function that fits a luaL_Reg
// row. Without a base the && stops early and the script gets false.
template <bool (QuestList::*Op)(const char*)>
int byGroup(lua_State* L)
{
    QuestList* quests = currentQuests(L);
    return toLua(L, quests && (quests->*Op)(fromLua<const char*>(L, 2)));
}
template <bool (QuestList::*Op)(const char*, const char*)>
int byGroupAndName(lua_State* L)
{
    QuestList* quests = currentQuests(L);
    if (!quests)
        return toLua(L, false);
    // Read into a local first because C++ does not fix the order in which call arguments are
    // evaluated. This way argument 2 is always read before argument 3.
    const char* group = fromLua<const char*>(L, 2);
    return toLua(L, (quests->*Op)(group, fromLua<const char*>(L, 3)));
}
int helper_onCorpWin(lua_State* L)
{
    if (QuestList* quests = currentQuests(L))
        quests->onCorpWin();
    return 0;
}

const luaL_Reg kHelperMethods[] = {
    {"getQuestByName", helper_getQuestByName},
    {"hasActiveQuest", helper_hasActiveQuest},
    {"getActiveQuest", helper_getActiveQuest},
    {"claimRewardForActiveQuest", byGroup<&QuestList::claimRewardForActiveQuest>},
    {"claimRewardForQuest", byGroupAndName<&QuestList::claimRewardForQuest>},
    {"skipActiveQuest", byGroup<&QuestList::skipActiveQuest>},
    {"skipQuest", byGroupAndName<&QuestList::skipQuest>},
    {"failedAllIncompleteQuests", byGroup<&QuestList::failedAllIncompleteQuests>},
    {"onCorpWin", helper_onCorpWin},
};

// ---- Quest ----

template <class R, R (Quest::*Get)() const>
int get(lua_State* L, Quest& quest)
{
    return toLua(L, (quest.*Get)());
}
int quest_setProgressForManual(lua_State* L, Quest& quest)
{
    quest.setProgressForManual(fromLua<int>(L, 2));
    return 0;
}
template <void (Quest::*Op)()>
int act(lua_State*, Quest& quest)
{
    (quest.*Op)();
    // The return value is the number of Lua results, so a script gets nothing back from an action.
    return 0;
}
int quest_isResourcesLoaded(lua_State* L, Quest& quest)
{
    return toLua(L, quest.isResourcesLoaded());
}

// Adapts a body that takes a Quest reference to the Lua callback signature. When self does not
// resolve to a quest the script gets nil and the body is skipped, so bodies need no null check of
// their own.
template <int (*Body)(lua_State*, Quest&)>
int questMethod(lua_State* L)
{
    Quest* self = baseSelf<Quest>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}

// Each row nests two templates: for getName, get calls the member and pushes its const char*, and
// questMethod supplies the quest. The type named in get must match the getter's return type
// exactly, or the row does not compile.
const luaL_Reg kQuestMethods[] = {
    {"getName", questMethod<get<const char*, &Quest::getName>>},
    {"getGroup", questMethod<get<const char*, &Quest::getGroup>>},
    {"getActionType", questMethod<get<int32_t, &Quest::getActionType>>},
    {"getTargetBuildingType", questMethod<get<int32_t, &Quest::getTargetBuildingType>>},
    {"getTargetCount", questMethod<get<int32_t, &Quest::getTargetCount>>},
    {"getProgress", questMethod<get<int32_t, &Quest::getProgress>>},
    {"getRewardTitanCount", questMethod<get<int32_t, &Quest::getRewardTitanCount>>},
    {"getRewardEnergyCount", questMethod<get<int32_t, &Quest::getRewardEnergyCount>>},
    {"getRewardCrystalsCount", questMethod<get<int32_t, &Quest::getRewardCrystalsCount>>},
    {"getRewardIsModule", questMethod<get<bool, &Quest::getRewardIsModule>>},
    {"getRewardModuleType", questMethod<get<int32_t, &Quest::getRewardModuleType>>},
    {"getRewardModuleLevel", questMethod<get<int32_t, &Quest::getRewardModuleLevel>>},
    {"getRewardModuleTier", questMethod<get<int32_t, &Quest::getRewardModuleTier>>},
    {"isActive", questMethod<get<bool, &Quest::isActive>>},
    {"isActionCompleted", questMethod<get<bool, &Quest::isActionCompleted>>},
    {"isActionFailed", questMethod<get<bool, &Quest::isActionFailed>>},
    {"isRewardClaimed", questMethod<get<bool, &Quest::isRewardClaimed>>},
    {"canClaimReward", questMethod<get<bool, &Quest::canClaimReward>>},
    {"setProgressForManual", questMethod<quest_setProgressForManual>},
    {"setCompleteManual", questMethod<act<&Quest::setCompleteManual>>},
    {"setFailedManual", questMethod<act<&Quest::setFailedManual>>},
    {"isResourcesLoaded", questMethod<quest_isResourcesLoaded>},
};
}  // namespace

void addQuestsClasses()
{
    // The row count is passed explicitly, so the helper table has no closing null row.
    luaZyr::addLuaClass(helperClass(), kHelperMethods, uint32_t(std::size(kHelperMethods)));
    luaZyr::addLuaClass<Quest>(kQuestMethods);
}
}  // namespace lua_support
