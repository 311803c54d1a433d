/*
 * Lets defending heroes out of their pads at intervals while an attack is in battle. The profile
 * must have its base before init, which works out the limits and registers the two callbacks. From
 * then on onFrame gathers time and runs passes over the pads, the start confirmation sets the
 * count of heroes on the field, and onDefenderKilled lowers it. All of them share gState, which
 * shutdown puts back to its defaults.
 */
#include "gameplay/update_logic/heroes_logic/HeroSpawnUpdateLogic.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Vary.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/update_logic/heroes_logic/HeropadUpdateLogic.h"

#include <algorithm>

namespace
{
constexpr int32_t kDefaultMaxDefenders = 10;
constexpr float kDefaultSpawnDelay = 1.0f;
// The frame callback runs in the root's queue, outside the game speed.
constexpr uint32_t kCallbackQueue = game_queues::kRoot;

struct State
{
    gameAPI::StarBase* base = nullptr;
    int32_t maximum = 0;
    float delay = kDefaultSpawnDelay;
    float timer = 0.0f;
    int32_t spawned = 0;
    bool registered = false;
};
State gState;

const gameAPI::HeroPad* padOf(const HeropadUpdateLogic* logic)
{
    return dynamic_cast<const gameAPI::HeroPad*>(logic->getBuilding());
}

// At most one hero per pad, and only while its clones last.
void spawnPass()
{
    const int32_t count = HeropadUpdateLogic::getHeroPadsCount();
    for (int32_t i = 0; i < count; ++i)
    {
        HeropadUpdateLogic* logic = HeropadUpdateLogic::getHeroPad(i);
        const gameAPI::HeroPad* pad = logic ? padOf(logic) : nullptr;
        // The limit is tested again for each pad, so a pass stops in the middle when it is
        // reached: with a maximum of 4 and 3 spawned, the first pad that says yes fills the last
        // place.
        if (!pad || gState.spawned >= gState.maximum || logic->getSpawnedCount() >= pad->getHeroesSize())
            continue;
        if (logic->spawnHero())
            ++gState.spawned;
    }
}

void onFrame(float dt)
{
    // A base that went without a shutdown is no longer this battle's.
    if (!gState.base || gState.base != gameAPI::profile::getStarBase() ||
        gState.base->getAttackInfo().getStatus() != gameAPI::AttackInfo::sBattle)
        return;
    // Time also gathers while the limit is reached, and a pass takes off just one delay. With a
    // delay of 1 and 3.25 on the timer, a freed place is filled at once and 2.25 remains for the
    // next passes.
    gState.timer += dt;
    if (gState.timer >= gState.delay && gState.spawned < gState.maximum)
    {
        spawnPass();
        gState.timer -= gState.delay;
    }
}

// The heroes standing on their pads at the start are on the field.
void onStartConfirmed(unsigned char, void*)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < HeropadUpdateLogic::getHeroPadsCount(); ++i)
        if (const HeropadUpdateLogic* logic = HeropadUpdateLogic::getHeroPad(i))
            sum += logic->getSpawnedCount();
    // The sum replaces the count, so a repeated confirmation does not add the same heroes twice.
    gState.spawned = sum;
}

plist::Elem heroesConfig()
{
    plist::Element* root = config::getConfigByName("heroes");
    return root ? plist::Elem(root) : plist::Elem();
}
}  // namespace

namespace HeroSpawnUpdateLogic
{
void init()
{
    // Ends an earlier registration first, so that a second init does not register the callbacks
    // twice.
    shutdown();
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return;
    const plist::Elem heroes = heroesConfig();
    const int32_t setting = plist::getInt(plist::getElem(heroes, "max_heroes_in_defend"), kDefaultMaxDefenders);
    gState.base = base;
    // A setting of 10 with six heroes in the inventory gives 6.
    gState.maximum = std::min(setting, base->getHeroesInventory().getHeroesCount());
    gState.delay = plist::getFloat(plist::getElem(heroes, "defenders_spawn_delay"), kDefaultSpawnDelay);
    gState.timer = 0.0f;
    gState.spawned = 0;
    // Outside an attack the limits and the base stay readable, but nothing will call in.
    if (base->getMode() != gameAPI::StarBase::modeAttack)
        return;
    const bool res = vary::addUpdateCallback(onFrame, kCallbackQueue);
    ZYR_CHECK(res);
    event::regCallback(EVENT_BATTLE_START_CONFIRMED, onStartConfirmed);
    gState.registered = true;
}

void shutdown()
{
    if (gState.registered)
    {
        event::unregCallback(EVENT_BATTLE_START_CONFIRMED, onStartConfirmed);
        vary::removeUpdateCallback(onFrame);
    }
    // This clears registered too, so a second shutdown unregisters nothing.
    gState = State();
}

void onDefenderKilled()
{
    // A count below zero would let extra defenders out.
    gState.spawned = std::max(0, gState.spawned - 1);
}

gameAPI::StarBase* getStarBase()
{
    return gState.base;
}
int32_t getMaximum()
{
    return gState.maximum;
}
int32_t getSpawned()
{
    return gState.spawned;
}
float getDelay()
{
    return gState.delay;
}
float getTimer()
{
    return gState.timer;
}
bool isRegistered()
{
    return gState.registered;
}
}  // namespace HeroSpawnUpdateLogic
