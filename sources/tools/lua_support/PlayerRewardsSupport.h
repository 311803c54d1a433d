#pragma once

// The rewards' script classes: PlayerRewardsHelper on the current base's
// rewards, addressed by list kind and reward id; PlayerReward,
// PlayerReward_LogoInfo and PlayerRewardItem on records inside a reward
// (pointer objects of the loaded base); and the constant tables
// PlayerRewardItem, PlayerReward (both also the class tables) and
// PlayerRewards.

#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/logic/resources/PlayerRewardItem.h"
#include "tools/lua_support/StarBaseSupport.h"

ZYR_LUA_TYPE(gameAPI::PlayerReward)
ZYR_LUA_TYPE(gameAPI::PlayerReward::LogoInfo)
ZYR_LUA_TYPE(gameAPI::PlayerRewardItem)

namespace lua_support
{
// Each at its place in the export unit's class order.
void addPlayerRewardsClasses();  // PlayerRewardsHelper, PlayerReward
void addPlayerRewardLogoInfoClass();
void addPlayerRewardItemClass();
// The three constant tables, after the classes.
void addPlayerRewardsConstants();
}  // namespace lua_support
