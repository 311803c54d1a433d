#pragma once

#include <cstdint>

// Developers' switches of how towers deal with the shields of attacking
// units. They live for the process, start cleared and are never saved; the
// scripts set and read them through the "debug_logic_" functions.
namespace debug_logic
{
// The tower-against-shield variants; the unit logic acts on eDeactivate.
enum TowerShieldAttackType : int32_t
{
    eNone = 0,
    eIgnore = 1,
    eDeactivate = 2
};

void setTowerShieldAttackType(int32_t type);
int32_t getTowerShieldAttackType();
void setTowerShieldAttackFor(int32_t buildingType, bool flag);
// False for a building type that was never set.
bool canUseTowerShieldAttackFor(int32_t buildingType);
void setTowerDisableShieldByAmplifying(bool flag);
bool isTowerDisableShieldByAmplifying();

// Back to the start: type 0, no flags, amplifying off.
void reset();

// Keeps the script functions linked into the program; they register at load time.
void linkScriptFunctions();
}  // namespace debug_logic
