/*
 * Holds the table of which game parts are open and picks the one that belongs to the current star
 * base. A base set through setCurrentStarBase comes before the profile's own, and the chosen table
 * is remembered until a base is set or released. load fills a table from the player record; until
 * it has succeeded with at least one entry, getState answers NOTLOADED and openState refuses.
 * openState changes the local state first and then sends the change to the server.
 */
#include "gameAPI/logic/unlocks/Unlocks.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"

#include "player_info.pb.h"

namespace gameAPI
{
namespace
{
constexpr int32_t kFirstType = Unlocks::MAIN;
// NUM is 17, so the last type is 16 and a valid type indexes mStates directly; slot 0 stays
// unused.
constexpr int32_t kLastType = Unlocks::NUM - 1;
constexpr int32_t kEditorOpensAtHQLevel = 5;

StarBase* gCurrentStarBase = nullptr;
Unlocks* gCachedUnlocks = nullptr;

bool validType(int32_t type)
{
    return type >= kFirstType && type <= kLastType;
}
}  // namespace

void Unlocks::setCurrentStarBase(StarBase* starBase)
{
    gCurrentStarBase = starBase;
    gCachedUnlocks = nullptr;
}

void Unlocks::releaseStarBase(const StarBase* starBase)
{
    if (gCurrentStarBase == starBase)
        gCurrentStarBase = nullptr;
    // Forgotten even when another base is released, because the remembered table may come from the
    // profile's base, which gCurrentStarBase doesn't name.
    gCachedUnlocks = nullptr;
}

Unlocks& Unlocks::getCurrentUnlocks()
{
    if (gCachedUnlocks)
        return *gCachedUnlocks;
    StarBase* base = gCurrentStarBase ? gCurrentStarBase : profile::getStarBase();
    if (!base)
    {
        ZYR_LOG_ERROR("StarBase isn't exist! return temp Unlocks\n");
        ZYR_REPORT("starBase");
        static Unlocks temporary;
        // The static is shared by all callers, so states left by an earlier one are wiped before
        // it is handed out again.
        temporary.clear();
        return temporary;
    }
    gCachedUnlocks = &base->getUnlocksOfMode(base->getMode());
    return *gCachedUnlocks;
}

void Unlocks::clear()
{
    for (int32_t& state : mStates)
        state = NOTLOADED;
    mIsLoaded = false;
}

bool Unlocks::load(const game_logic::player_info::PlayerInfo* info)
{
    mIsLoaded = false;
    if (!ZYR_CHECK(info))
        return false;
    clear();
    if (info->unlocks_size() == 0)
        return true;
    if (info->unlocks_size() > kLastType)
    {
        ZYR_LOG_ERROR("Unlocks loaded states count( %d ) != states count in Enum( %d )\n", info->unlocks_size(),
                      kLastType);
        return false;
    }
    mIsLoaded = true;
    for (const auto& entry : info->unlocks())
    {
        const int32_t type = int32_t(entry.unlock_type());
        const int32_t state = int32_t(entry.unlock_state());
        // State 0, NOTLOADED, is refused from the server too, since the range starts at LOCKED.
        if (!validType(type) || state < LOCKED || state > OPENED)
        {
            // A bad entry from the server: what was read before it stays, the
            // instance counts as not loaded.
            ZYR_LOG_ERROR("Unlock type( %d ) with state( %d ) incorrect! Valid type range[ %d: %d ], state range [ "
                          "%d: %d ]\n",
                          type, state, kFirstType, kLastType, int32_t(LOCKED), int32_t(OPENED));
            mIsLoaded = false;
            ZYR_REPORT("mIsLoaded == true");
            return false;
        }
        mStates[type] = state;
    }
    return true;
}

int32_t Unlocks::getState(int32_t type) const
{
    if (!validType(type))
    {
        ZYR_LOG_ERROR("Unlock type( %d ) incorrect! Valide range[ %d: %d ]\n", type, kFirstType, kLastType);
        return NOTLOADED;
    }
    if (!mIsLoaded)
        return NOTLOADED;
    // A stored OPENED or TUTORIAL wins; otherwise level 4 gives LOCKED and level 5 gives TUTORIAL.
    if (type == EDITOR && mStates[type] <= LOCKED)
    {
        const StarBase* base = gCurrentStarBase ? gCurrentStarBase : profile::getStarBase();
        if (!base)
            return LOCKED;
        return base->getHeadquartersLevel() < kEditorOpensAtHQLevel ? LOCKED : TUTORIAL;
    }
    return mStates[type];
}

bool Unlocks::isStateLocked(int32_t type) const
{
    // Checked before getState, whose NOTLOADED for a bad type would count as locked below.
    if (!validType(type))
    {
        ZYR_LOG_ERROR("Unlock type( %d ) incorrect! Valide range[ %d: %d ]\n", type, kFirstType, kLastType);
        return false;
    }
    const int32_t state = getState(type);
    return state == LOCKED || state == NOTLOADED;
}

void Unlocks::openState(int32_t type)
{
    if (!mIsLoaded)
    {
        ZYR_LOG_ERROR("Fail openUnlock state_type( %d ): Unlucks struct don't load!\n", type);
        return;
    }
    if (!validType(type))
    {
        ZYR_LOG_ERROR("Unlock type( %d ) incorrect! Valide range[ %d: %d ]\n", type, kFirstType, kLastType);
        return;
    }
    // A type that the loaded record didn't mention is refused here. EDITOR passes, because
    // getState derives LOCKED or TUTORIAL for it.
    if (getState(type) == NOTLOADED)
    {
        ZYR_LOG_WARNING("Fail open Unlock state_type( %d ) not loaded.\n", type);
        return;
    }
    mStates[type] = OPENED;
    using protocol::NamedUniParam;
    if (!protocol::sendStarBaseAction(protocol::sbaSetUnlockState, {NamedUniParam("unlock_type", type),
                                                                    NamedUniParam("unlock_state", int32_t(OPENED))}))
        ZYR_LOG_ERROR("Failed send Action to open state_type( %d )!\n", type);
}
}  // namespace gameAPI
