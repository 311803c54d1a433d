/*
 * Measures the calendar seconds between active checks and restarts the game in two stages when the
 * gap is too long. One check cancels running work, marks the restart pending and expires the
 * session; a later one restarts once that work is idle. The stages share the flags below, and init
 * registers the callbacks that drive them.
 */
#include "tools/GameRestartChecker/GameRestartChecker.h"

#include "app/App.h"
#include "common/resource_loader/ResourceLoader.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "root/Root.h"

namespace GameRestartChecker
{
namespace
{
int64_t gLastActiveTime = 0;  // local seconds of the last active frame
bool gArmed = false;
bool gRestartPending = false;
int32_t gLimit = 5;
bool gRestarted = false;
bool gRunning = false;

void updateHandler(float)
{
    check();
}

void onEvent(unsigned char id, void*)
{
    if (id == EVENT_APP_ACTIVE)
        check();
}
}  // namespace

void init(uint32_t queue, int32_t limit)
{
    gRestartPending = false;
    gArmed = false;
    gLastActiveTime = zyr_time::getSecondsSince1970();
    gLimit = limit;
    // A repeated init renews the flags and the limit but registers nothing twice, so the callback
    // stays on the queue of the first call.
    if (!gRunning)
    {
        vary::addUpdateCallback(updateHandler, queue);
        event::regCallback(EVENT_APP_ACTIVE, onEvent);
        gRunning = true;
    }
    gRestarted = true;
}

void shutdown()
{
    gRestarted = false;
    if (!gRunning)
        return;
    vary::removeUpdateCallback(updateHandler);
    event::unregCallback(EVENT_APP_ACTIVE, onEvent);
    gRunning = false;
}

void arm(bool armed)
{
    gArmed = armed;
}

void touch()
{
    gLastActiveTime = zyr_time::getSecondsSince1970();
}

bool takeRestarted()
{
    const bool restarted = gRestarted;
    gRestarted = false;
    return restarted;
}

bool isArmed()
{
    return gArmed;
}

bool isRestartPending()
{
    return gRestartPending;
}

void check()
{
    // While inactive the last active time stays at the last active frame.
    if (!app::isActive())
        return;
    const int64_t now = zyr_time::getSecondsSince1970();
    if (gArmed)
    {
        if (gRestartPending)
        {
            if (!resource_loader::isProcessingAsync() && !perf_manager::isBusy())
            {
                // The flags are settled before the call, so code reached from restartGame sees no
                // pending restart and can take the restarted flag.
                gRestartPending = false;
                gArmed = false;
                gRestarted = true;
                root::restartGame();
            }
        }
        else
        {
            const int64_t elapsed = now - gLastActiveTime;
            // With a limit of 5 and a mark at 100, a check at 105 or later starts a restart, as
            // does one at 98 or earlier. 99 is let through as a small clock correction.
            if (gameAPI::profile::getStarBase() && (elapsed <= -2 || elapsed >= gLimit))
            {
                ZYR_LOG_INFO("Try to restart game after inactive time '%d' seconds\n", int32_t(elapsed));
                if (resource_loader::isProcessingAsync())
                    resource_loader::cancelAsyncProcess();
                if (perf_manager::isBusy())
                    perf_manager::cancel();
                gRestartPending = true;
                // No further action goes out from the stale base.
                gameAPI::protocol::markSessionExpired();
            }
        }
    }
    gLastActiveTime = now;
}
}  // namespace GameRestartChecker
