#pragma once

#include "gameAPI/logic/boosts/MiniBoost.h"

#include <cstdint>

namespace gameAPI
{
class PlayerReward;
}

// One item of a player reward as the duel and war-games screens read it,
// each with the neutral value of an item the reward does not have.
namespace gameAPI::rewardItems
{
struct ModuleData
{
    int32_t type = 0;
    int32_t tier = 0;
    int32_t level = 0;
};

// The item's kind; the empty kind (14) when there is no item `index`.
int32_t itemKind(const PlayerReward& reward, int32_t index);
// 0 without the item.
int32_t itemCount(const PlayerReward& reward, int32_t index);
// The resource-without-storage type; none (53) without the item.
int32_t itemResource(const PlayerReward& reward, int32_t index);
// False, leaving `out` alone, without the item or when it carries no module.
bool itemModule(const PlayerReward& reward, int32_t index, ModuleData& out);
// Type 7 and target -1 without the item.
MiniBoost::Key itemMiniBoost(const PlayerReward& reward, int32_t index);
}  // namespace gameAPI::rewardItems
