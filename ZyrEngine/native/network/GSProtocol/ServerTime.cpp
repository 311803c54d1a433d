#include "network/GSProtocol/ServerTime.h"

#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Time.h"

namespace GSProtocol
{
namespace
{
CriticalSection* gLock = nullptr;  // guards the five values below
int64_t gLastSync = 0;             // newest server time received (s)
uint64_t gCountedTick = 0;         // tick up to which local time is counted
// Ticks counted since gLastSync arrived. Whole ticks, summed exactly: the
// estimate is the same whenever and however often it is read in between
// (tenths of a second added up as doubles fall short of a whole second).
uint64_t gElapsedTicks = 0;
int64_t gHeldSeconds = 0;   // seconds added since gLastSync to hold the clock at gLastReturned
int64_t gLastReturned = 0;  // last value handed out; kept across restarts

// Whole seconds in `ticks` of the engine's clock.
int64_t wholeSeconds(uint64_t ticks)
{
    return int64_t(zyr_time::ticksToMs(0, ticks)) / 1000;
}
}  // namespace

bool initServerTime()
{
    if (gLock)
        return false;
    gLock = task::createCriticalSection();
    CriticalSectionLock lock(gLock);
    gLastSync = 0;
    gCountedTick = zyr_time::getTicks();
    gElapsedTicks = 0;
    gHeldSeconds = 0;
    return true;
}

void shutdownServerTime()
{
    CriticalSection* section = gLock;
    gLock = nullptr;
    task::destroyCriticalSection(section);
}

bool resetServerTime()
{
    if (gLock)
        return false;
    gLastSync = 0;
    gCountedTick = 0;
    gElapsedTicks = 0;
    gHeldSeconds = 0;
    gLastReturned = 0;
    return true;
}

void syncServerTime(int64_t serverTime, double secondsToFirstByte)
{
    CriticalSectionLock lock(gLock);
    const auto candidate = int64_t(double(serverTime) + secondsToFirstByte);
    if (candidate <= gLastSync)
        return;
    gLastSync = candidate;
    gCountedTick = zyr_time::getTicks();
    gElapsedTicks = 0;
    gHeldSeconds = 0;
}

int64_t getServerTimeCurrent()
{
    CriticalSectionLock lock(gLock);
    const uint64_t ticks = zyr_time::getTicks();
    if (ticks < gCountedTick)
        ZYR_LOG(elWarning, "Server time from last update is negative %d! Ignore it...",
                int(zyr_time::ticksToMs(gCountedTick, ticks) * 0.001));
    else
        gElapsedTicks += ticks - gCountedTick;
    gCountedTick = ticks;

    const int64_t candidate = gLastSync + gHeldSeconds + wholeSeconds(gElapsedTicks);
    if (gLastReturned > candidate)
    {
        // A newer sync that lands behind what was already handed out: hold
        // the clock there and let it run on from that value.
        gHeldSeconds += gLastReturned - candidate;
        return gLastReturned;
    }
    gLastReturned = candidate;
    return candidate;
}

int64_t getServerTimeLastSync()
{
    CriticalSectionLock lock(gLock);
    return gLastSync;
}
}  // namespace GSProtocol
