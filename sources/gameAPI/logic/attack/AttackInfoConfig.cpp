// Readers of the attack config ("attack").

#include "gameAPI/logic/attack/AttackInfo.h"

#include "common/config/Config.h"
#include "core/plist/PlistAccess.h"
#include "tools/game_tools/GameTools.h"

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigAttack = 21;
}  // namespace

// Looks the config up on each call and keeps nothing between calls. A missing key is replaced by
// "" before parsing, and the result is narrowed to 32 bits.
int32_t AttackInfo::getInfo_mercenariesCooldownTime()
{
    const plist::Elem value = plist::getElem(plist::Elem(config::getConfig(kConfigAttack)), "mercenaries_cooldown");
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(value, "")));
}
}  // namespace gameAPI
