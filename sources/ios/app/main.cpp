// The qor program: starts the engine's core runtime, logs through it and stops.
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Prerequisites.h"
#include "core/Task.h"
#include "core/Time.h"

#include <csignal>

int main()
{
    // A peer that closes its socket must not kill the program.
    signal(SIGPIPE, SIG_IGN);

    prerequisites::init();
    zyr_time::init();
    task::init();

    const zyr_time::TimeDate now = zyr_time::getTimeDate();
    ZYR_LOG_INFO("qor started on %04d-%02d-%02d %02d:%02d:%02d\n", now.year, now.month, now.mday,
                 now.hour, now.minute, now.seconds);
    ZYR_LOG_INFO("core runtime up: %u critical sections in use\n", task::getNumCriticalSectionsInUse());

    task::shutdown();
    zyr_time::shutdown();
    prerequisites::shutdown();
    ZYR_LOG_INFO("qor stopped\n");
    return 0;
}
