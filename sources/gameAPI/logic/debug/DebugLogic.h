#pragma once

#include <cstdint>

namespace debug_logic
{
// The developer setting of how units treat a tower's shield.
enum TowerShieldAttackType : int32_t
{
    eNone,
    eIgnore,
    eDeactivate,
    numTowerShieldAttackTypes,
};
}  // namespace debug_logic
