#include "network/GSProtocol/ServerTime.h"

#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Time.h"

namespace GSProtocol
{
namespace
{
CriticalSection* gLock = nullptr;  // guards the four values below
int64_t gLastSync = 0;             // newest server time received (s)
uint64_t gSyncTick = 0;            // tick at which local time was last counted
double gAccumulated = 0.0;         // local seconds counted since gLastSync arrived
int64_t gLastReturned = 0;         // last value handed out; kept across restarts
}  // namespace

bool initServerTime()
{
    if (gLock)
        return false;
    gLock = task::createCriticalSection();
    CriticalSectionLock lock(gLock);
    gLastSync = 0;
    gSyncTick = zyr_time::getTicks();
    gAccumulated = 0.0;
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
    gSyncTick = 0;
    gAccumulated = 0.0;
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
    gSyncTick = zyr_time::getTicks();
    gAccumulated = 0.0;
}

int64_t getServerTimeCurrent()
{
    CriticalSectionLock lock(gLock);
    const double elapsed = zyr_time::getElapsedMs(gSyncTick, &gSyncTick) * 0.001;
    if (elapsed < 0.0)
        ZYR_LOG(elWarning, "Server time from last update is negative %d! Ignore it...", int(elapsed));
    else
        gAccumulated += elapsed;

    const int64_t candidate = gLastSync + int64_t(gAccumulated);
    if (gLastReturned > candidate)
    {
        // A newer sync that lands behind what was already handed out: hold
        // the clock there and let it run on from that value.
        gAccumulated += double(gLastReturned - candidate);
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
