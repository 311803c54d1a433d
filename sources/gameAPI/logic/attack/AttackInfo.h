#pragma once

#include <cstdint>

namespace gameAPI
{
// One attack: the statuses it moves through, in this order.
class AttackInfo
{
public:
    enum Status : int32_t
    {
        sInvalid,        // no attack set up
        sInited,         // set up from the server's data
        sPreview,        // the preview before the battle
        sGoingToBattle,  // waiting for the scene and the server's start
        sBattle,
        sFinishing,
        sFinished,
        numStatuses,
    };

    // The attack config's "mercenaries_cooldown", in seconds (0 when absent).
    static int32_t getInfo_mercenariesCooldownTime();
};
}  // namespace gameAPI
