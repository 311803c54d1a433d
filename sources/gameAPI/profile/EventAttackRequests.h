#pragma once

#include <cstdint>

namespace gameAPI::profile
{
// The preview of a corporation-war base ("proto_gs_api/corporation_war_v2_attack")
// or a massacre base ("proto_gs_api/corporation_massacre_attack" or
// "proto_gs_api/massacre_attack") from a star port; a negative base id is not
// sent. Marks the attack and its preview whatever the post gave; the attack
// start then names the loaded base's selected base. True when posted.
bool requestStarBaseForWarAttack(int32_t starBaseId, int32_t starPortBuildId);
bool requestStarBaseForMassacreAttack(int32_t starBaseId, int32_t starPortBuildId, bool isCorporation);
}  // namespace gameAPI::profile
