#pragma once

#include <cstdint>

// Restarts the online session when the application comes back after being
// away for at least the inactivity limit (or with the clock set back by 2 s
// or more). Armed by the game root when the application goes to the
// background in a state that may be restarted; the restart waits until the
// resource loader and the content work are idle. Main thread only.
namespace GameRestartChecker
{
// Clears the flags, starts measuring from now, keeps the limit (seconds) and
// runs the check every frame of `queue` and on event 1; restarted is set.
void init(uint32_t queue, int32_t limit);
// Restarted cleared; the frame callback and the event dropped.
void shutdown();
void arm(bool armed);
// The last active time is now: loading time is no inactivity.
void touch();
// The one-shot restarted flag: true after the start and after each restart
// until the next star base takes it.
bool takeRestarted();

bool isArmed();
bool isRestartPending();

// The check itself: the frame callback and event 1 run it.
void check();
}  // namespace GameRestartChecker
