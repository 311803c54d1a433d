/*
 * Gives scripts four helper tables and four object classes for the missions and the periodical
 * event. A helper's one method looks up the current base and pushes the object belonging to it;
 * methods called on that object recover it with baseSelf and call a C++ member, usually through
 * one of the template forms. Where baseSelf gives null, they answer a fixed default or do nothing.
 * The method tables join script names, members and many of the defaults, and
 * addMissionsAndEventClasses registers them all.
 */
#include "tools/lua_support/MissionsSupport.h"

#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/PlayerRewardsSupport.h"
#include "tools/lua_support/ShopsSupport.h"

#include <iterator>

// These four classes are found by their C++ type, so registering them below takes only a method
// table. The helpers stand for no C++ type and get their class from the functions that follow.
ZYR_LUA_CLASS(gameAPI::Missions, "Missions")
ZYR_LUA_CLASS(gameAPI::EventMissions, "EventMissions")
ZYR_LUA_CLASS(gameAPI::EventRewards, "EventRewards")
ZYR_LUA_CLASS(gameAPI::PeriodicalEvent, "PeriodicalEvent")

namespace lua_support
{
namespace
{
using gameAPI::EventMissions;
using gameAPI::EventRewards;
using gameAPI::Missions;
using gameAPI::PeriodicalEvent;
using luaZyr::toLua;

// ---- The helpers ------------------------------------------------------------

luaZyr::LuaClass& missionsHelperClass()
{
    // Built on the first call and shared by all later ones, so the class that pushObject checks
    // against is the very one that was registered. The other three helpers work the same way.
    static luaZyr::LuaClass sClass("MissionsHelper");
    return sClass;
}
luaZyr::LuaClass& eventMissionsHelperClass()
{
    static luaZyr::LuaClass sClass("EventMissionsHelper");
    return sClass;
}
luaZyr::LuaClass& eventRewardsHelperClass()
{
    static luaZyr::LuaClass sClass("EventRewardsHelper");
    return sClass;
}
luaZyr::LuaClass& periodicalEventHelperClass()
{
    static luaZyr::LuaClass sClass("PeriodicalEventHelper");
    return sClass;
}

// The current base's object; nil without a base (no assertion: scripts ask
// between bases too).
template <class T, luaZyr::LuaClass& (*HelperClass)(), T& (*Get)(gameAPI::StarBase&)>
int pushObject(lua_State* L)
{
    // This comes before the base lookup, so the self argument is checked alike with and without a
    // base.
    HelperClass().checkOwnSelf(L);
    // The base is looked up on each call and not remembered, since a new load can replace it. A
    // script gets the new base's object by asking the helper again.
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
    {
        lua_pushnil(L);
        return 1;
    }
    // Get takes a reference, so the null base has to be dealt with before this point. The pushed
    // pointer is to an object reached through the base, not to a copy made here.
    return pushBaseObject<T>(L, &Get(*base));
}

// The three template arguments belong together: the pushed type, the helper whose table is checked
// and the getter. All helper functions have the same signature, so naming the wrong one would
// still compile and check self against another table.
const luaL_Reg kMissionsHelperMethods[] = {
    {"getMissionsHelper", pushObject<Missions, missionsHelperClass, &gameAPI::getMissions>},
};
const luaL_Reg kEventMissionsHelperMethods[] = {
    {"getEventMissionsHelper", pushObject<EventMissions, eventMissionsHelperClass, &gameAPI::getEventMissions>},
};
const luaL_Reg kEventRewardsHelperMethods[] = {
    {"getEventRewardsHelper", pushObject<EventRewards, eventRewardsHelperClass, &gameAPI::getEventRewards>},
};
const luaL_Reg kPeriodicalEventHelperMethods[] = {
    {"getPeriodicalEvent", pushObject<PeriodicalEvent, periodicalEventHelperClass, &gameAPI::getPeriodicalEvent>},
};

// ---- Shared method forms ------------------------------------------------------

// R is the pushed kind; the getter's own type converts to it.
// Defaults are whole numbers (clang 14 takes no floating-point template
// arguments); they convert to the answer's own type.
template <class T, class R, auto Get, auto Default>
int value(lua_State* L)
{
    // Both branches are turned into R, so the answer has the same Lua form with and without an
    // object. For getConversionRate the default 0 becomes the float 0, and the none value of
    // getRewardType is passed as an int32_t.
    const T* self = baseSelf<T>(L);
    return toLua(L, self ? R((self->*Get)()) : R(Default));
}
// An index read as an unsigned number.
template <class T, class R, R (T::*Get)(uint32_t) const, auto Default>
int indexValue(lua_State* L)
{
    // Argument 1 is the object, so the index is argument 2. It is handed on without a range check:
    // the member itself has to answer for an index past its list. R must be exactly the member's
    // return type.
    const T* self = baseSelf<T>(L);
    return toLua(L, self ? (self->*Get)(fromLua<unsigned int>(L, 2)) : R(Default));
}
// A signed index: a negative one is out of range.
template <class R, R (EventRewards::*Get)(int32_t) const, auto Default>
int rungValue(lua_State* L)
{
    // Reading the index as an int keeps -1 as -1, and the member can refuse it. With indexValue
    // the member would get an unsigned number and could not see the sign.
    const EventRewards* self = baseSelf<EventRewards>(L);
    return toLua(L, self ? (self->*Get)(fromLua<int>(L, 2)) : R(Default));
}
template <class T, void (T::*Do)()>
int action(lua_State* L)
{
    // Without an object the call is dropped silently. The 0 is the number of Lua results, so a
    // script gets nothing back in either case.
    if (T* self = baseSelf<T>(L))
        (self->*Do)();
    return 0;
}
template <class T, void (T::*Do)(uint32_t)>
int indexAction(lua_State* L)
{
    // The index is read only when there is an object to act on. As in action, the script is not
    // told whether anything was done.
    if (T* self = baseSelf<T>(L))
        (self->*Do)(fromLua<unsigned int>(L, 2));
    return 0;
}

// ---- Missions -----------------------------------------------------------------

using M = Missions;
// The defaults match what the object answers for an index past its slots: the hero cards type is
// the none value 3 in both cases, and a counter is 0. Keep them equal when adding rows. The
// crystals are unsigned because 4000000000 is a possible reward and would turn negative as an
// int32_t.
const luaL_Reg kMissionsMethods[] = {
    {"getMissionCounter", indexValue<M, int32_t, &M::getMissionCounter, 0>},
    {"getMissionOldCounter", indexValue<M, int32_t, &M::getMissionOldCounter, 0>},
    {"getMissionRequired", indexValue<M, int32_t, &M::getMissionRequired, 0>},
    {"isNewMission", indexValue<M, bool, &M::isNewMission, false>},
    {"setMissionsSeen", action<M, &M::setMissionsSeen>},
    {"getMissionState", indexValue<M, int32_t, &M::getMissionState, 0>},
    {"getMissionType", indexValue<M, int32_t, &M::getMissionType, 0>},
    {"claimReward", indexAction<M, &M::claimReward>},
    {"abortMission", indexAction<M, &M::abortMission>},
    {"getMissionUpdateCounter", indexValue<M, int32_t, &M::getMissionUpdateCounter, 0>},
    {"getMissionOptionalTarget", indexValue<M, int32_t, &M::getMissionOptionalTarget, 0>},
    {"isValid", value<M, bool, &M::isValid, false>},
    {"missionsCount", value<M, uint32_t, &M::missionsCount, 0u>},
    {"getMissionRewardCrystals", indexValue<M, uint32_t, &M::getMissionRewardCrystals, 0u>},
    {"getMissionRewardHeroCardsType", indexValue<M, int32_t, &M::getMissionRewardHeroCardsType, M::kNoHeroCards>},
    {"getMissionRewardHeroCardsCount", indexValue<M, uint32_t, &M::getMissionRewardHeroCardsCount, 0u>},
};

// ---- EventMissions ------------------------------------------------------------

using EM = EventMissions;
// Where 0 is a real answer, the default is something else. No building is kNoBuilding, as an
// existing mission can answer 0; no notification is numNotificationTypes, one past the last real
// type; and a missing mission id is -1.
const luaL_Reg kEventMissionsMethods[] = {
    {"getMissionCounter", indexValue<EM, int32_t, &EM::getMissionCounter, 0>},
    {"getMissionOldCounter", indexValue<EM, int32_t, &EM::getMissionOldCounter, 0>},
    {"getMissionRequired", indexValue<EM, int32_t, &EM::getMissionRequired, 0>},
    {"isNewMission", indexValue<EM, bool, &EM::isNewMission, false>},
    {"setMissionsSeen", action<EM, &EM::setMissionsSeen>},
    {"getMissionState", indexValue<EM, int32_t, &EM::getMissionState, 0>},
    {"getMissionReward", indexValue<EM, int32_t, &EM::getMissionReward, 0>},
    {"getMissionType", indexValue<EM, int32_t, &EM::getMissionType, 0>},
    {"missionsCount", value<EM, uint32_t, &EM::missionsCount, 0u>},
    {"getBuildingType", indexValue<EM, int32_t, &EM::getBuildingType, EM::kNoBuilding>},
    {"getBuildingLevel", indexValue<EM, int32_t, &EM::getBuildingLevel, 0>},
    {"notificationsCount", value<EM, uint32_t, &EM::notificationsCount, 0u>},
    {"getNotificationType", indexValue<EM, int32_t, &EM::getNotificationType, int32_t(EM::numNotificationTypes)>},
    {"getNotificationMissionId", indexValue<EM, int32_t, &EM::getNotificationMissionId, -1>},
    {"clearNotifications", action<EM, &EM::clearNotifications>},
    {"getPoints", value<EM, uint32_t, &EM::getPoints, 0u>},
    {"getSavedPoints", value<EM, uint32_t, &EM::getSavedPoints, 0u>},
    {"useSavedPoints", action<EM, &EM::useSavedPoints>},
};

// ---- EventRewards -------------------------------------------------------------

int rewards_getRewardItem(lua_State* L)
{
    // No object and no item both end as a null pointer, which is pushed as nil. A rung that offers
    // a choice has no plain item, so it gives nil here too.
    const EventRewards* self = baseSelf<EventRewards>(L);
    const gameAPI::PlayerRewardItem* item = self ? self->getRewardItem(fromLua<int>(L, 2)) : nullptr;
    // The getter is const and returns a const pointer, while the script object is made from a
    // non-const one. The cast only bridges the types; nothing is changed here.
    return pushBaseObject<gameAPI::PlayerRewardItem>(L, const_cast<gameAPI::PlayerRewardItem*>(item));
}
int rewards_getRewardForChooseOffer(lua_State* L)
{
    // The counterpart of getRewardItem: a rung with a plain item gives nil here, a rung with a
    // choice gives its offer. A script asks both to learn which kind it has.
    const EventRewards* self = baseSelf<EventRewards>(L);
    const gameAPI::RewardForChooseOffer* offer = self ? self->getRewardForChooseOffer(fromLua<int>(L, 2)) : nullptr;
    return pushBaseObject<gameAPI::RewardForChooseOffer>(L, const_cast<gameAPI::RewardForChooseOffer*>(offer));
}

// The cost as a signed number.
int rewards_getPoints(lua_State* L)
{
    // This has its own function because rungValue returns the getter's type unchanged, and here
    // the answer is cast. The index is still signed, so -1 reaches the getter and gives 0.
    const EventRewards* self = baseSelf<EventRewards>(L);
    return toLua(L, self ? int32_t(self->getPoints(fromLua<int>(L, 2))) : 0);
}

using ER = EventRewards;
// The current reward index falls back to -1, since 0 is the first rung. The rows that take a rung
// use signed indexes throughout, unlike the mission tables.
const luaL_Reg kEventRewardsMethods[] = {
    {"getNum", value<ER, int32_t, &ER::getNum, 0>},
    {"getRewardItem", rewards_getRewardItem},
    {"getRewardForChooseOffer", rewards_getRewardForChooseOffer},
    {"isCollected", rungValue<bool, &ER::isCollected, false>},
    {"isHighlighted", rungValue<bool, &ER::isHighlighted, false>},
    {"getPoints", rewards_getPoints},
    {"getNumCollected", value<ER, int32_t, &ER::getNumCollected, 0>},
    {"getCurrentRewardIndex", value<ER, int32_t, &ER::getCurrentRewardIndex, -1>},
};

// ---- PeriodicalEvent ----------------------------------------------------------

int event_getIsFirstLaunchBySession(lua_State* L)
{
    // Program-wide: the same on every object and on the class table.
    baseSelf<PeriodicalEvent>(L);
    // baseSelf is called just to check argument 1, and its result is dropped: the flag comes from
    // a static function and needs no object.
    return toLua(L, PeriodicalEvent::getIsFirstLaunchBySession());
}
int event_setNeedShowEventFinished(lua_State* L)
{
    // The template forms pass either nothing or an unsigned index, so a call with a bool needs its
    // own function. Without an object the flag is not read and nothing changes.
    if (PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L))
        self->setNeedShowEventFinished(fromLua<bool>(L, 2));
    return 0;
}
int event_getEventAutoAttackResource(lua_State* L)
{
    // The resource type is argument 2. An event with no auto attack also answers 0, so a script
    // cannot tell that case from an attack that took nothing of this resource.
    const PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L);
    return toLua(L, self ? self->getAutoAttackResource(fromLua<resources::ResourceType>(L, 2)) : 0);
}
template <const std::string& (PeriodicalEvent::*Get)() const>
int eventText(lua_State* L)
{
    // The member's text is passed on as a C string so that both branches have the same type as the
    // empty literal. No object and an event without this text look the same to a script.
    const PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L);
    return toLua(L, self ? (self->*Get)().c_str() : "");
}
int event_getEventAutoAttackAttackerName(lua_State* L)
{
    // The auto-attack record is read without asking whether there is one. Scripts have
    // hasEventAutoAttackInfo to find out first.
    const PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L);
    return toLua(L, self ? self->getAutoAttackInfo().mAttackerName.c_str() : "");
}
int event_getEventAutoAttackNextAttackerName(lua_State* L)
{
    // This name is in the same record as the last attacker's but describes the coming attack, for
    // which hasEventAutoNextAttackInfo is the question to ask.
    const PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L);
    return toLua(L, self ? self->getAutoAttackInfo().mNextAttackerName.c_str() : "");
}
int event_getEventAutoAttackNextAttackTimastamp(lua_State* L)
{
    // 0 stands for no time, so a script should not count down to it without asking
    // hasEventAutoNextAttackInfo.
    const PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L);
    return toLua(L, self ? self->getAutoAttackInfo().nextAttackTimestamp : 0);
}
int event_getEventAutoAttackNextAttackBonus(lua_State* L)
{
    const PeriodicalEvent* self = baseSelf<PeriodicalEvent>(L);
    return toLua(L, self ? self->getAutoAttackInfo().nextAttackBonus : 0);
}

using PE = PeriodicalEvent;
// The names are the published ones, "Timetamp" and "Timastamp" included.
const luaL_Reg kPeriodicalEventMethods[] = {
    {"getIsFirstLaunchBySession", event_getIsFirstLaunchBySession},
    {"getEventPreviewTimetamp", value<PE, int32_t, &PE::getPreviewTimestamp, 0>},
    {"getEventStartTimetamp", value<PE, int32_t, &PE::getStartTimestamp, 0>},
    {"getEventFinishTimetamp", value<PE, int32_t, &PE::getFinishTimestamp, 0>},
    {"isNeedSignAboutEvent", value<PE, bool, &PE::isNeedSignAboutEvent, false>},
    {"isNeedShowEvent", value<PE, bool, &PE::isNeedShowEvent, false>},
    {"getEventHQLevel", value<PE, int32_t, &PE::getEventHQLevel, 0>},
    {"setNeedShowEventFinished", event_setNeedShowEventFinished},
    {"isNeedShowEventFinished", value<PE, bool, &PE::isNeedShowEventFinished, false>},
    {"hasEventAutoAttackInfo", value<PE, bool, &PE::hasAutoAttackInfo, false>},
    {"hasEventAutoNextAttackInfo", value<PE, bool, &PE::hasAutoNextAttackInfo, false>},
    {"doManualAutoAttack", action<PE, &PE::doManualAutoAttack>},
    {"onShowFinishWindow", action<PE, &PE::onShowFinishWindow>},
    {"getEventAutoAttackAttackerName", event_getEventAutoAttackAttackerName},
    {"getEventAutoAttackResource", event_getEventAutoAttackResource},
    {"getEventAutoAttackNextAttackerName", event_getEventAutoAttackNextAttackerName},
    {"getEventAutoAttackNextAttackTimastamp", event_getEventAutoAttackNextAttackTimastamp},
    {"getEventAutoAttackNextAttackBonus", event_getEventAutoAttackNextAttackBonus},
    {"clearEventAutoAttackInfo", action<PE, &PE::clearEventAutoAttackInfo>},
    {"getConversionRate", value<PE, float, &PE::getConversionRate, 0>},
    {"getEventName", eventText<&PE::getEventName>},
    {"getEventDesc", eventText<&PE::getEventDesc>},
    {"getRewardType", value<PE, int32_t, &PE::getRewardType, int32_t(gameAPI::PlayerRewardItem::RewardItemType_END)>},
    {"getRewardsCount", value<PE, int32_t, &PE::getRewardsCount, 0>},
    {"getRewardsHQLevel", value<PE, int32_t, &PE::getRewardsHQLevel, 0>},
    {"getArtifactType", value<PE, int32_t, &PE::getArtifactType, 22>},
    {"getHeroCloneType", value<PE, int32_t, &PE::getHeroCloneType, 3>},
    {"getResourceWSType", value<PE, int32_t, &PE::getResourceWSType, 53>},
    {"getArtifactLevel", value<PE, int32_t, &PE::getArtifactLevel, 0>},
    {"getModuleType", value<PE, int32_t, &PE::getModuleType, 35>},
    {"getModuleTier", value<PE, int32_t, &PE::getModuleTier, 3>},
    {"getModuleLevel", value<PE, int32_t, &PE::getModuleLevel, 0>},
    {"getOfferArtifactCount", value<PE, uint32_t, &PE::getOfferArtifactCount, 0u>},
    {"getOfferArtifactType", indexValue<PE, int32_t, &PE::getOfferArtifactType, 0>},
};
}  // namespace

void addMissionsAndEventClasses()
{
    // The method tables have no closing null row, so their length must go along with them. Helpers
    // pass it by hand through std::size; the calls that name a C++ type take the array itself.
    luaZyr::addLuaClass(missionsHelperClass(), kMissionsHelperMethods, uint32_t(std::size(kMissionsHelperMethods)));
    luaZyr::addLuaClass<Missions>(kMissionsMethods);
    luaZyr::addLuaClass(eventMissionsHelperClass(), kEventMissionsHelperMethods,
                        uint32_t(std::size(kEventMissionsHelperMethods)));
    luaZyr::addLuaClass<EventMissions>(kEventMissionsMethods);
    luaZyr::addLuaClass(eventRewardsHelperClass(), kEventRewardsHelperMethods,
                        uint32_t(std::size(kEventRewardsHelperMethods)));
    luaZyr::addLuaClass<EventRewards>(kEventRewardsMethods);
    luaZyr::addLuaClass(periodicalEventHelperClass(), kPeriodicalEventHelperMethods,
                        uint32_t(std::size(kPeriodicalEventHelperMethods)));
    luaZyr::addLuaClass<PeriodicalEvent>(kPeriodicalEventMethods);
}
}  // namespace lua_support
