#pragma once

#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gameAPI
{
class PlayerReward;

// The strongest-top event: its duel state, the protocol's value unchanged;
// dsInvalid until a state arrives.
class StrongestTop
{
public:
    enum DuelState : int32_t
    {
        dsInvalid,
        dsNoActive,
        dsPlayerLocked,
        dsActive,
        dsFinished,
        numDuelStates,
    };
};
}  // namespace gameAPI

// The strongest players' top and the player's duel in it: the list and the
// duel state as the server last answered them, the top's reward and the
// credits of a place. Started and stopped with the game-API profile module.
namespace gameAPI::strongestTop
{
void init();
void shutdown();

// Each replaces a pending request of its kind; true.
bool requestList();
bool requestDuelState();
bool isListRequesting();
bool isDuelStateRequesting();
// Tells the server ("clear_top_duel_state"); the stored duel stays as it is.
bool clearDuelResult();
// The credits of the greatest threshold of "strongest_top" "rewards" not
// above the place; the table is read once per process.
uint32_t getRewardCreditsCount(int32_t place);

// Rebuilt from the stored answers at each call.
plist::Elem getListData();
plist::Elem getDuelStateData();
int32_t getDuelStatus();
// The reward of the last list answer (empty when it carried none).
PlayerReward& getReward();
// Claims that reward for the current star base.
void requestClaimReward();

// Loads an answer body as a finished request does, without the notification;
// false, changing nothing, when it does not parse.
bool loadListAnswer(const void* data, int32_t size);
bool loadDuelStateAnswer(const void* data, int32_t size);
}  // namespace gameAPI::strongestTop
