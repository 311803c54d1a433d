/*
 * Runs developer actions on key releases: overlay toggle, texture cache clearing and two kinds of
 * restart. Input records reach onEvent, which passes them with the current key state to onKey,
 * where the developer setting and a started star base are required. Restarts are not made there
 * but by heap-allocated steps on the root queue, which delete themselves when removed. A pending
 * flag for each kind keeps a second step from being queued.
 */
#include "tools/debug_hotkeys/debug_hotkeys.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "common/config/Config.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "root/BuildInfo.h"
#include "root/Root.h"
#include "tools/profiler/Profiler.h"
#include "tools/texture_cache/TextureCache.h"

namespace debug_hotkeys
{
namespace
{
bool gOverlay = true;
bool gRestartPending = false;

// Waits while an action batch is in flight, then restarts.
class DebugRestart : public Vary
{
public:
    bool update(float) override
    {
        if (gameAPI::protocol::isActionRequestInFlight())
            return true;
        root::restartGame();
        return false;
    }
    // Leaving the queue ends the object's life, so it must come from new and not be touched
    // afterwards. Clearing the flag lets the next F3 start a restart again.
    void onVaryRemoved() override
    {
        gRestartPending = false;
        delete this;
    }
};

// F1: keeps the own base and restarts on the root queue's next step, outside
// the key's event delivery. A restart made inside the delivery remakes the
// page manager there, and the pages it opens took no touches afterwards.
bool gKeepPending = false;

class KeepAndRestart : public Vary
{
public:
    bool update(float) override
    {
        const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        // The base is fetched and checked again, because it may have changed between the key
        // release and this step.
        if (base && base->getMode() == gameAPI::StarBase::modeOwn)
        {
            gameAPI::profile::keepStarBase();
            root::restartGame();
        }
        return false;
    }
    void onVaryRemoved() override
    {
        gKeepPending = false;
        delete this;
    }
};

void keepAndRestart()
{
    if (gKeepPending)
        return;
    gKeepPending = true;
    auto* step = new KeepAndRestart();
    // A step that was not added gets no removal call, so it is deleted here. Without the flag
    // reset, F1 would do nothing until the next init.
    if (!vary::add(step, game_queues::kRoot))
    {
        gKeepPending = false;
        delete step;
    }
}

void debugRestart()
{
    if (gRestartPending)
    {
        ZYR_LOG_INFO("Fail to restart game due to not all actions were completed, waiting...\n");
        return;
    }
    gRestartPending = true;
    // The sending comes before the waiter is queued, so a batch it puts in flight holds the
    // restart back until it is done.
    gameAPI::protocol::sendActionsForced(false);
    auto* waiter = new DebugRestart();
    if (!vary::add(waiter, game_queues::kRoot))
    {
        gRestartPending = false;
        delete waiter;
    }
}
}  // namespace

void init()
{
    gOverlay = true;
    gRestartPending = false;
    gKeepPending = false;
    event::regCallback(EVENT_TOUCHES, onEvent);
}

void shutdown()
{
    event::unregCallback(EVENT_TOUCHES, onEvent);
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_TOUCHES && data)
        onKey(*static_cast<const InputEvent*>(data), app::inputKeys());
}

void onKey(const InputEvent& record, const InputKeys& keys)
{
    // Acting on the release gives one action per press. The setting is read for each key, so a
    // change applies at once.
    if (record.type != InputEvent::itKeyUp || !config::getBool(0, "game.developer_settings", false))
        return;
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base || !base->isStarted())
        return;
    // Only F1 looks at the modifier; the other keys act with or without it.
    const bool modifier = keys.modifier;
    switch (keys.keyCode)
    {
    case kF1:
        // The own base is kept for an instant re-entry after the restart.
        if (!modifier && base->getMode() == gameAPI::StarBase::modeOwn)
            keepAndRestart();
        break;
    case kF2:
        gOverlay = !gOverlay;
        profiler::setOverlayVisible(gOverlay);
        root::setHomeBuildInfoVisible(gOverlay);
        break;
    case kF3:
        debugRestart();
        break;
    case kF12:
        texture_cache::clear();
        break;
    default:
        break;
    }
}

bool isDebugOverlayOn()
{
    return gOverlay;
}

bool isDebugRestartPending()
{
    return gRestartPending;
}
}  // namespace debug_hotkeys
