#pragma once

#include <cstdint>

namespace gameAPI
{
class StarBase;
}

// The pacing of the defenders' heroes in an attack: once the battle runs,
// every spawn delay each hero pad may send one more of its heroes, as long
// as fewer than the allowed number of defenders are on the field. A killed
// defender makes room for the next one.
namespace HeroSpawnUpdateLogic
{
// The game start: the limits from the heroes config and the base's heroes;
// the frame callback and the start confirmation only in attack mode.
void init();
// The game reset and shutdown: nothing stays registered.
void shutdown();
// The session's word that a defending hero fell.
void onDefenderKilled();

// What the pacing stands at, for the battle's checks and tests.
gameAPI::StarBase* getStarBase();
int32_t getMaximum();
int32_t getSpawned();
float getDelay();
float getTimer();
bool isRegistered();
}  // namespace HeroSpawnUpdateLogic
