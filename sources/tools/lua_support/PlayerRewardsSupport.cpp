/*
 * Lets Lua scripts read the player's rewards in two ways. The "PlayerRewardsHelper" methods take a
 * kind and an id on each call, find the reward through the current base and fall back to a fixed
 * value when base, reward, item or table row is absent. The methods of the three object classes
 * work on a reward, item or logo that the script already holds, and so need fewer arguments.
 * Method tables tie script names to small functions, most of them stamped out from templates, and
 * the four add functions at the end register those tables and the constants. No reward pointer is
 * kept between calls.
 */
#include "tools/lua_support/PlayerRewardsSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/PlayerRewards/PlayerRewards.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/profile/profile.h"
#include "tools/lua_support/ModulesSupport.h"

#include <iterator>

// Gives three C++ types the names scripts know them by. The registrations at the end of the file
// pass only the C++ type, with no name beside it.
ZYR_LUA_CLASS(gameAPI::PlayerReward, "PlayerReward")
ZYR_LUA_CLASS(gameAPI::PlayerReward::LogoInfo, "PlayerReward_LogoInfo")
ZYR_LUA_CLASS(gameAPI::PlayerRewardItem, "PlayerRewardItem")

namespace lua_support
{
namespace
{
using gameAPI::PlayerReward;
using gameAPI::PlayerRewardItem;
using gameAPI::PlayerRewards;
using luaZyr::toLua;

// The rank a massacre table answers for a player it does not hold.
constexpr int32_t kNoRank = 20;

// ---- PlayerRewardsHelper -------------------------------------------------------

luaZyr::LuaClass& helperClass()
{
    // Built on the first call and shared from then on: registration and the self check in
    // currentRewards must both see this one object, as a second LuaClass of the same name would be
    // a different one.
    static luaZyr::LuaClass sClass("PlayerRewardsHelper");
    return sClass;
}

// The current base's rewards; null, reported, without a base. Argument 1
// (an instance or the class table) only selects the class.
PlayerRewards* currentRewards(lua_State* L)
{
    // Comes before the base is looked up, so a wrong argument 1 is treated the same with or
    // without a base.
    helperClass().checkOwnSelf(L);
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The check yields the condition it reports on, so the call goes on after the report and the
    // null lets each caller answer with its own default.
    if (!ZYR_CHECK_TEXT(base, "gStarBase != nullptr"))
        return nullptr;
    // Points into the base, which stays the owner. Callers fetch it anew on each script call and
    // must not store it, since the current base may be another one next time.
    return &base->getPlayerRewards();
}
// The reward of arguments 2 (kind) and 3 (id), or null.
const PlayerReward* argReward(lua_State* L)
{
    // Without a base, arguments 2 and 3 are not read at all. A null result therefore means either
    // no base or no such reward, and callers cannot tell which.
    PlayerRewards* rewards = currentRewards(L);
    return rewards ? rewards->getReward(fromLua<int>(L, 2), fromLua<int>(L, 3)) : nullptr;
}

// The getter and the default are template arguments because a luaL_Reg row holds a plain function
// pointer with no room for extra data; each combination becomes a function of its own. R must
// match the getter's return type exactly, so changing a getter in PlayerReward stops the table
// below from compiling until its row is changed too.
template <class R, R (PlayerReward::*Get)() const, auto Default>
int rewardValue(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    // R(Default) gives both branches one type, so the script gets the same kind of value either
    // way. For "getRewardClaimed" the default is true: a reward that cannot be found reads as
    // claimed, not as waiting to be collected.
    return toLua(L, reward ? (reward->*Get)() : R(Default));
}
// Separate from rewardValue because these getters return a reference to a string and the fallback
// is an empty text, not a number passed as a template argument.
template <const std::string& (PlayerReward::*Get)() const>
int rewardText(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    return toLua(L, reward ? (reward->*Get)().c_str() : "");
}
// An item value: `NoReward` without the reward, `NoItem` without the item
// at argument 4.
template <class R, R (PlayerRewardItem::*Get)() const, auto NoReward, auto NoItem = NoReward>
int itemValue(lua_State* L)
{
    // The rows below give no separate NoItem, so for them a missing reward and a missing item
    // produce the same value. "getItemArtifact", for example, answers kNoneArtifact, 22, in both
    // cases.
    const PlayerReward* reward = argReward(L);
    if (!reward)
        return toLua(L, R(NoReward));
    const PlayerRewardItem* item = reward->getItem(fromLua<int>(L, 4));
    return toLua(L, item ? (item->*Get)() : R(NoItem));
}

// The event type is read even when there is no base, so a value that is not a number gets logged
// in that case as well; the answer is then false.
int helper_loadEventsRewardsList(lua_State* L)
{
    PlayerRewards* rewards = currentRewards(L);
    // The event type must be a number; anything else is logged and read as 0.
    const int32_t eventType = luaZyr::readNumberArg(L, 2);
    return toLua(L, rewards ? rewards->loadEventsRewardsList(eventType) : false);
}
int helper_isPlayerSee(lua_State* L)
{
    PlayerRewards* rewards = currentRewards(L);
    return toLua(L, rewards ? rewards->isPlayerSee() : false);
}
int helper_getCount(lua_State* L)
{
    PlayerRewards* rewards = currentRewards(L);
    return toLua(L, rewards ? rewards->getCount(fromLua<int>(L, 2)) : 0);
}
// Returns 0 because nothing is pushed: the script gets no result, and without a base the call does
// nothing beyond the report.
int helper_applyReward(lua_State* L)
{
    if (PlayerRewards* rewards = currentRewards(L))
        rewards->applyReward(fromLua<int>(L, 2), fromLua<int>(L, 3));
    return 0;
}
// A missing base, reward or item all end in the same null module pointer, so one push covers each
// case.
int helper_getItemModule(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const PlayerRewardItem* item = reward ? reward->getItem(fromLua<int>(L, 4)) : nullptr;
    return pushBaseObject<gameAPI::Module>(L, item ? item->getModule() : nullptr);
}
// The int return type turns the field into a plain number, which can then share a conditional with
// the int32_t default in the next function.
int itemMiniBoostType(const PlayerRewardItem& item)
{
    return item.getMiniBoost().type;
}
int helper_getItemMiniBoostType(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const PlayerRewardItem* item = reward ? reward->getItem(fromLua<int>(L, 4)) : nullptr;
    return toLua(L, item ? itemMiniBoostType(*item) : int32_t(gameAPI::MiniBoost::numMiniBoostParamTypes));
}
// The two failures differ here: no reward answers 0, while a reward without the item at argument 4
// answers -1. That is why the item is looked up in a second step and not in one conditional as for
// the type above.
int helper_getItemMiniBoostTarget(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    if (!reward)
        return toLua(L, 0);
    const PlayerRewardItem* item = reward->getItem(fromLua<int>(L, 4));
    return toLua(L, item ? item->getMiniBoost().param : -1);
}
// Shared body of the two chip counters; `modules` picks the one to ask. It goes to PlayerRewards
// directly and not through argReward, so a kind and id without a reward are left to the counter
// itself, and only a missing base gives 0 here.
int chipsCounter(lua_State* L, bool modules)
{
    PlayerRewards* rewards = currentRewards(L);
    if (!rewards)
        return toLua(L, 0);
    const int32_t kind = fromLua<int>(L, 2);
    const int32_t id = fromLua<int>(L, 3);
    const int32_t tier = fromLua<int>(L, 4);
    return toLua(L, modules ? rewards->getChipsModulesCount(kind, id, tier) : rewards->getChipsCount(kind, id, tier));
}
int helper_getChipsCount(lua_State* L)
{
    return chipsCounter(L, false);
}
int helper_getChipsModulesCount(lua_State* L)
{
    return chipsCounter(L, true);
}
// One script method serves two numbers. With argument 4 true it gives the bonus for the place,
// otherwise the reward count; without the reward it is 0 for both.
int helper_getCorpMassacreRewardCount(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const bool bonus = fromLua<bool>(L, 4);
    if (!reward)
        return toLua(L, 0);
    return toLua(L, bonus ? reward->getCorpMassacrePlaceBonus() : reward->getCorpMassacreRewardCount());
}
// The same switch on argument 4 as in the corporation version, but on the player massacre values,
// whose getters carry no "Player" in their names.
int helper_getPlayerMassacreRewardCount(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const bool bonus = fromLua<bool>(L, 4);
    if (!reward)
        return toLua(L, 0);
    return toLua(L, bonus ? reward->getMassacrePlaceBonus() : reward->getMassacreRewardCount());
}

// A row of a massacre table at argument 4; null for a bad index, which the
// caller answers with the row's default.
template <class Row>
const Row* tableRow(const std::vector<Row>& rows, lua_State* L)
{
    // The index counts from 0, unlike usual Lua lists. With three rows 0, 1 and 2 are accepted,
    // while 3 and -1 give null, as does any index into an empty table. The sign is tested before
    // the cast to size_t, which would turn -1 into a huge number.
    const int32_t index = fromLua<int>(L, 4);
    return index >= 0 && size_t(index) < rows.size() ? &rows[size_t(index)] : nullptr;
}
// Gives the bound for the row readers that follow: valid values of their argument 4 run from 0 to
// this count minus 1.
int helper_getCorpMassacreCorporationsCount(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    return toLua(L, reward ? int32_t(reward->getMassacreCorporations().size()) : 0);
}
// Finds the reward and then the row afresh on each call, as do the other row readers, so a script
// repeats kind, id and index for each field. An empty text stands for no base, no reward or no
// such row.
int helper_getCorpMassacreCorporationId(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacreCorporations(), L) : nullptr;
    return toLua(L, row ? row->corporationId.c_str() : "");
}
int helper_getCorpMassacreCorporationName(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacreCorporations(), L) : nullptr;
    return toLua(L, row ? row->name.c_str() : "");
}
// A missing row answers 0, the same as a row whose damage is 0; scripts that must tell them apart
// compare the index with the count first.
int helper_getCorpMassacreCorporationDamage(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacreCorporations(), L) : nullptr;
    return toLua(L, row ? row->damage : 0u);
}
// The rows are const but the push takes a plain pointer, hence the const_cast; it does no harm as
// long as the logo methods only read. The pointer leads into the row itself, so it holds only
// while the reward's table is neither changed nor freed.
int helper_getCorpMassacreCorporationLogo(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacreCorporations(), L) : nullptr;
    return pushBaseObject<PlayerReward::LogoInfo>(L, row ? const_cast<PlayerReward::LogoInfo*>(&row->logo) : nullptr);
}
int helper_getPlayerMassacrePlayersCount(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    return toLua(L, reward ? int32_t(reward->getMassacrePlayers().size()) : 0);
}
int helper_getPlayerMassacrePlayerName(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacrePlayers(), L) : nullptr;
    return toLua(L, row ? row->name.c_str() : "");
}
int helper_getPlayerMassacrePlayerDamage(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacrePlayers(), L) : nullptr;
    return toLua(L, row ? row->damage : 0u);
}
// Falls back to kNoRank, 20, where the other number of the same row, the damage, falls back to 0.
int helper_getPlayerMassacrePlayerRank(lua_State* L)
{
    const PlayerReward* reward = argReward(L);
    const auto* row = reward ? tableRow(reward->getMassacrePlayers(), L) : nullptr;
    return toLua(L, row ? row->rank.getRank() : kNoRank);
}
// Argument 3 is a position in the list here, not an id. Scripts walk a list by taking "getCount",
// asking this for the id at each position and passing that id as argument 3 of the other methods.
// -1 means no base or no reward at that position.
int helper_getRewardId(lua_State* L)
{
    PlayerRewards* rewards = currentRewards(L);
    const PlayerReward* reward = rewards ? rewards->getRewardByIndex(fromLua<int>(L, 2), fromLua<int>(L, 3)) : nullptr;
    return toLua(L, reward ? reward->getId() : -1);
}

using PR = PlayerReward;
using PRI = PlayerRewardItem;
// Answers for a missing item, kept as int32_t constants so they can serve as template arguments.
// kNoneItem and kNoneResourceWS are used by both the helper and the "PlayerReward" methods, which
// keeps the two in step; kNoneHero covers hero cards and hero clones alike.
constexpr int32_t kNoneItem = PRI::RewardItemType_END;
constexpr int32_t kNoneHero = 3;
constexpr int32_t kNoneArtifact = 22;
constexpr int32_t kNoneResourceWS = ResourceWS::numResourceWSTypes;

// The names on the left are what scripts call and need not match the getter: "getRewardType" reads
// getEventType and "getItemPrizeCount" reads getCount. There is no closing null row, because
// registration passes the number of rows; adding one would count as a method.
const luaL_Reg kHelperMethods[] = {
    {"loadEventsRewardsList", helper_loadEventsRewardsList},
    {"isPlayerSee", helper_isPlayerSee},
    {"getCount", helper_getCount},
    {"applyReward", helper_applyReward},
    {"getRewardType", rewardValue<int32_t, &PR::getEventType, int32_t(PR::RewardEventType_END)>},
    {"getRewardClaimed", rewardValue<bool, &PR::isClaimed, true>},
    {"getAddTimestamp", rewardValue<uint32_t, &PR::getAddTimestamp, 0u>},
    {"getItemsCount", rewardValue<uint32_t, &PR::getItemsCount, 0u>},
    {"getItemRewardVisualizationType", itemValue<int32_t, &PRI::getVisualization, 0>},
    {"getItemType", itemValue<int32_t, &PRI::getType, kNoneItem>},
    {"getItemPrizeCount", itemValue<int32_t, &PRI::getCount, 0>},
    {"getItemModule", helper_getItemModule},
    {"getItemArtifact", itemValue<int32_t, &PRI::getArtifactType, kNoneArtifact>},
    {"getItemArtifactLevel", itemValue<int32_t, &PRI::getArtifactLevel, 0>},
    {"getItemDronesDuration", itemValue<int32_t, &PRI::getDronesDuration, 0>},
    {"getItemMiniBoostType", helper_getItemMiniBoostType},
    {"getItemMiniBoostTarget", helper_getItemMiniBoostTarget},
    {"getItemHeroCardType", itemValue<int32_t, &PRI::getHeroCardType, kNoneHero>},
    {"getItemHeroCloneType", itemValue<int32_t, &PRI::getHeroCloneType, kNoneHero>},
    {"getItemResourceWSType", itemValue<int32_t, &PRI::getResourceType, kNoneResourceWS>},
    {"getCompensationTitle", rewardText<&PR::getTitle>},
    {"getCompensationDescription", rewardText<&PR::getDescription>},
    {"getChipsCount", helper_getChipsCount},
    {"getChipsModulesCount", helper_getChipsModulesCount},
    {"getSeasonMedals", rewardValue<int32_t, &PR::getSeasonMedals, 0>},
    {"getSeasonRank", rewardValue<int32_t, &PR::getSeasonRank, 0>},
    {"getSeasonYear", rewardValue<int32_t, &PR::getSeasonYear, 0>},
    {"getSeasonMonth", rewardValue<int32_t, &PR::getSeasonMonth, 0>},
    {"getLeagueRewardGroup", rewardValue<int32_t, &PR::getLeagueRewardGroup, 0>},
    {"getLeaguePlace", rewardValue<int32_t, &PR::getLeaguePlace, 0>},
    {"getLeagueLeague", rewardValue<int32_t, &PR::getLeague, 0>},
    {"getLeagueGroupId", rewardText<&PR::getLeagueGroupId>},
    {"getTournamentRewardGroup", rewardValue<int32_t, &PR::getTournamentRewardGroup, 0>},
    {"getTournamentPlace", rewardValue<int32_t, &PR::getTournamentPlace, 0>},
    {"getTournamentWinCriteria", rewardValue<int32_t, &PR::getTournamentWinCriteria, 0>},
    {"getTournamentCriteriaValue", rewardValue<int32_t, &PR::getTournamentCriteriaValue, 0>},
    {"getTournamentForTopPlayer", rewardValue<bool, &PR::isTournamentForTopPlayer, false>},
    {"getTournamentGroupId", rewardText<&PR::getTournamentGroupId>},
    {"getTournamentId", rewardValue<int32_t, &PR::getTournamentId, 0>},
    {"getWarPlayerPlace", rewardValue<int32_t, &PR::getWarPlayerPlace, 0>},
    {"getWarCorporationPlace", rewardValue<int32_t, &PR::getWarCorporationPlace, 0>},
    {"getOldWarRewardGroup", rewardValue<int32_t, &PR::getOldWarRewardGroup, 0>},
    {"getOldWarPlace", rewardValue<int32_t, &PR::getOldWarPlace, 0>},
    {"getOldWarWarId", rewardValue<int32_t, &PR::getOldWarId, 0>},
    {"getOldWarCorporationId", rewardText<&PR::getOldWarCorporationId>},
    {"getCorpMassacreRewardCount", helper_getCorpMassacreRewardCount},
    {"getCorpMassacreCorporationsCount", helper_getCorpMassacreCorporationsCount},
    {"getCorpMassacreCorporationId", helper_getCorpMassacreCorporationId},
    {"getCorpMassacreCorporationName", helper_getCorpMassacreCorporationName},
    {"getCorpMassacreCorporationDamage", helper_getCorpMassacreCorporationDamage},
    {"getCorpMassacreCorporationLogo", helper_getCorpMassacreCorporationLogo},
    {"getCorpMassacrePlace", rewardValue<int32_t, &PR::getCorpMassacrePlace, 0>},
    {"getCorpMassacrePlayerDamage", rewardValue<int32_t, &PR::getCorpMassacrePlayerDamage, 0>},
    {"getPlayerMassacreRewardCount", helper_getPlayerMassacreRewardCount},
    {"getPlayerMassacrePlayersCount", helper_getPlayerMassacrePlayersCount},
    {"getPlayerMassacrePlayerName", helper_getPlayerMassacrePlayerName},
    {"getPlayerMassacrePlayerDamage", helper_getPlayerMassacrePlayerDamage},
    {"getPlayerMassacrePlayerRank", helper_getPlayerMassacrePlayerRank},
    {"getPlayerMassacrePlace", rewardValue<int32_t, &PR::getMassacrePlace, 0>},
    {"getPlayerMassacreDamage", rewardValue<int32_t, &PR::getMassacreDamage, 0>},
    {"getCorporationLeaguePlace", rewardValue<int32_t, &PR::getCorporationLeaguePlace, 0>},
    {"getRewardId", helper_getRewardId},
};

// ---- PlayerReward ----------------------------------------------------------------

template <class T, class R, R (T::*Get)() const>
int get(lua_State* L, T& object)
{
    // The object comes as a reference, so there is no missing case and no default to choose,
    // unlike in rewardValue.
    return toLua(L, (object.*Get)());
}
// The reward is the script object itself, so kind and id drop out and the item index moves from
// argument 4 to argument 2: getItemType(kind, id, 1) on the helper corresponds to getItemType(1)
// on the reward.
template <class R, R (PlayerRewardItem::*Get)() const, auto Default>
int rewardItemAt(lua_State* L, PlayerReward& reward)
{
    const PlayerRewardItem* item = reward.getItem(fromLua<int>(L, 2));
    return toLua(L, item ? (item->*Get)() : R(Default));
}
// Written out because `get` accepts only getters without parameters; this one and the next pass
// argument 2 on.
int reward_getStrongestTopDate(lua_State* L, PlayerReward& reward)
{
    return toLua(L, reward.getStrongestTopDate(fromLua<int>(L, 2)));
}
int reward_getStrongestTopPosition(lua_State* L, PlayerReward& reward)
{
    return toLua(L, reward.getStrongestTopPosition(fromLua<int>(L, 2)));
}

// objectMethod adapts functions that take the object as a second parameter to the plain form a
// luaL_Reg row needs. "isCollected" reads the same flag as the helper's "getRewardClaimed", and
// the strongest-top values are offered only here, not on the helper.
const luaL_Reg kRewardMethods[] = {
    {"getItemsCount", objectMethod<PR, get<PR, uint32_t, &PR::getItemsCount>>},
    {"getItemType", objectMethod<PR, rewardItemAt<int32_t, &PRI::getType, kNoneItem>>},
    {"getItemPrizeCount", objectMethod<PR, rewardItemAt<int32_t, &PRI::getCount, 0>>},
    {"getItemResourceWSType", objectMethod<PR, rewardItemAt<int32_t, &PRI::getResourceType, kNoneResourceWS>>},
    {"getId", objectMethod<PR, get<PR, int32_t, &PR::getId>>},
    {"isCollected", objectMethod<PR, get<PR, bool, &PR::isClaimed>>},
    {"getStrongestTopRewardsCount", objectMethod<PR, get<PR, uint32_t, &PR::getStrongestTopRewardsCount>>},
    {"getStrongestTopDate", objectMethod<PR, reward_getStrongestTopDate>},
    {"getStrongestTopPosition", objectMethod<PR, reward_getStrongestTopPosition>},
};

// ---- PlayerReward_LogoInfo ---------------------------------------------------------

using Logo = PlayerReward::LogoInfo;
// The member pointer is typed, so only uint32_t fields fit here and only Text fields fit logoText;
// a field whose type changes must move to the matching template.
template <uint32_t Logo::*Field>
int logoNumber(lua_State* L, Logo& logo)
{
    return toLua(L, logo.*Field);
}
template <PlayerReward::Text Logo::*Field>
int logoText(lua_State* L, Logo& logo)
{
    return toLua(L, (logo.*Field).c_str());
}

// Keep these methods read-only: the logo may come from getCorpMassacreCorporationLogo, which casts
// away the const of a table row.
const luaL_Reg kLogoMethods[] = {
    {"bg", objectMethod<Logo, logoNumber<&Logo::bg>>},
    {"fg", objectMethod<Logo, logoNumber<&Logo::fg>>},
    {"shape", objectMethod<Logo, logoNumber<&Logo::shape>>},
    {"bgColor", objectMethod<Logo, logoText<&Logo::bgColor>>},
    {"fgColor", objectMethod<Logo, logoText<&Logo::fgColor>>},
    {"shapeColor", objectMethod<Logo, logoText<&Logo::shapeColor>>},
};

// ---- PlayerRewardItem --------------------------------------------------------------

int item_getModule(lua_State* L, PlayerRewardItem& item)
{
    return pushBaseObject<gameAPI::Module>(L, item.getModule());
}
// The value sits one level down, inside getMiniBoost(), so `get` cannot reach it. No fallback is
// needed, as the item exists by the time this runs.
int item_getMiniBoostType(lua_State* L, PlayerRewardItem& item)
{
    return toLua(L, item.getMiniBoost().type);
}
int item_getMiniBoostTarget(lua_State* L, PlayerRewardItem& item)
{
    return toLua(L, item.getMiniBoost().param);
}

// Here the item type is called "getRewardItemType", while the helper and the reward say
// "getItemType". The two random flags exist only on the item, and the visualization only on the
// helper.
const luaL_Reg kItemMethods[] = {
    {"getRewardItemType", objectMethod<PRI, get<PRI, int32_t, &PRI::getType>>},
    {"getCount", objectMethod<PRI, get<PRI, int32_t, &PRI::getCount>>},
    {"getModule", objectMethod<PRI, item_getModule>},
    {"getDronesDuration", objectMethod<PRI, get<PRI, int32_t, &PRI::getDronesDuration>>},
    {"getIsModuleRandom", objectMethod<PRI, get<PRI, bool, &PRI::isModuleRandom>>},
    {"getMiniBoostType", objectMethod<PRI, item_getMiniBoostType>},
    {"getMiniBoostTarget", objectMethod<PRI, item_getMiniBoostTarget>},
    {"getArtifactType", objectMethod<PRI, get<PRI, int32_t, &PRI::getArtifactType>>},
    {"getHeroCardType", objectMethod<PRI, get<PRI, int32_t, &PRI::getHeroCardType>>},
    {"isRandomHeroCard", objectMethod<PRI, get<PRI, bool, &PRI::isRandomHeroCard>>},
    {"getHeroCloneType", objectMethod<PRI, get<PRI, int32_t, &PRI::getHeroCloneType>>},
    {"getArtifactLevel", objectMethod<PRI, get<PRI, int32_t, &PRI::getArtifactLevel>>},
    {"getResourceWSType", objectMethod<PRI, get<PRI, int32_t, &PRI::getResourceType>>},
};

// ---- Constants -----------------------------------------------------------------------

// clang-format off
#define QOR_ITEM(name) {#name, PRI::name}
// clang-format on
const luaZyr::LuaConstant kItemConstants[] = {
    QOR_ITEM(ANTIMATTER),
    QOR_ITEM(CRYSTALS),
    QOR_ITEM(TITAN),
    QOR_ITEM(ENERGY),
    QOR_ITEM(MEDALS),
    QOR_ITEM(GOLD_NICK_NAME),
    QOR_ITEM(MODULE),
    QOR_ITEM(REINFORCEMENT),
    QOR_ITEM(MINI_BOOST),
    QOR_ITEM(DRONES),
    QOR_ITEM(ARTIFACT),
    QOR_ITEM(HERO_CARDS),
    QOR_ITEM(HERO_CLONE),
    QOR_ITEM(RESOURCE_WITHOUT_STORAGE),
    QOR_ITEM(RewardItemType_END),
    QOR_ITEM(REWARD_FOR_CHOOSE_OFFER),
    QOR_ITEM(NO_CHEST),
    QOR_ITEM(GOLD_CHEST),
    QOR_ITEM(SILVER_CHEST),
    QOR_ITEM(BRONZE_CHEST),
    QOR_ITEM(RewardVisualizationType_END),
};
#undef QOR_ITEM
// clang-format off
#define QOR_EVENT(name) {#name, PR::name}
// clang-format on
const luaZyr::LuaConstant kEventConstants[] = {
    QOR_EVENT(COMPENSATION),
    QOR_EVENT(WAR_REWARD),
    QOR_EVENT(TOURNAMENT_REWARD),
    QOR_EVENT(LEAGUE_REWARD),
    QOR_EVENT(PVP_DUEL_REWARD),
    QOR_EVENT(CHIPS_REMOVE),
    QOR_EVENT(RATINGS_SEASON),
    QOR_EVENT(RAID),
    QOR_EVENT(WAR_TUTORIAL),
    QOR_EVENT(CORPORATION_WAR_REWARD),
    QOR_EVENT(MONETIZER_REWARD),
    QOR_EVENT(LEAGUE_TUTORIAL),
    QOR_EVENT(RATE_GAME_REWARD),
    QOR_EVENT(VALUABLE_CARGO),
    QOR_EVENT(PERIODIC_EVENT),
    QOR_EVENT(SPLASHSCREEN),
    QOR_EVENT(HQ_LEVEL),
    QOR_EVENT(CORPORATION_MASSACRE_REWARD),
    QOR_EVENT(MASSACRE_REWARD),
    QOR_EVENT(STRONGEST_TOP),
    QOR_EVENT(VIP_LEVELUP),
    QOR_EVENT(CORPORATION_LEAGUE_REWARD),
    QOR_EVENT(RewardEventType_END),
};
#undef QOR_EVENT
// Names are typed by hand here, while the two macros above build each name from its enumerator;
// renaming an enumerator means deciding whether the script name changes with it.
const luaZyr::LuaConstant kListConstants[] = {
    {"NEW", PlayerRewards::NEW},
    {"EVENTS", PlayerRewards::EVENTS},
    {"RewardsListType_END", PlayerRewards::RewardsListType_END},
};
}  // namespace

// The helper is registered through its LuaClass object because no C++ type stands behind it, and
// it must be the helperClass() that currentRewards checks against. The reward class is found by
// its type.
void addPlayerRewardsClasses()
{
    luaZyr::addLuaClass(helperClass(), kHelperMethods, uint32_t(std::size(kHelperMethods)));
    luaZyr::addLuaClass<PlayerReward>(kRewardMethods);
}

// The class of the objects that "getCorpMassacreCorporationLogo" pushes.
void addPlayerRewardLogoInfoClass()
{
    luaZyr::addLuaClass<PlayerReward::LogoInfo>(kLogoMethods);
}

// The helper hands out item values, not item objects, so these methods serve only scripts that
// obtained an item elsewhere.
void addPlayerRewardItemClass()
{
    luaZyr::addLuaClass<PlayerRewardItem>(kItemMethods);
}

// The first two names are also class names registered above, while "PlayerRewards" gets constants
// only and its methods sit under "PlayerRewardsHelper". RewardItemType_END and RewardEventType_END
// are among the constants because "getItemType" and "getRewardType" answer with them when nothing
// is found, so scripts can test for that by name.
void addPlayerRewardsConstants()
{
    luaZyr::addLuaConstants("PlayerRewardItem", kItemConstants);
    luaZyr::addLuaConstants("PlayerReward", kEventConstants);
    luaZyr::addLuaConstants("PlayerRewards", kListConstants);
}
}  // namespace lua_support
