#pragma once

#include <cstdint>

// The client's estimate of the game server's clock, in seconds. Each answer
// of the game server that carries its time synchronises the estimate; between
// answers it runs on the engine's tick counter. May be read from any thread.
namespace GSProtocol
{
// Creates the guarding lock and starts counting from 0 at now. False when
// already started.
bool initServerTime();
// Destroys the lock; the estimate keeps its last returned value.
void shutdownServerTime();
// Puts the estimate back to how the program's start finds it, the last
// returned value too, for a process that lives through the program's life
// more than once (the tests). False, changing nothing, while started.
bool resetServerTime();

// Takes the server time of an answer plus the seconds the answer took to
// start arriving. A time not newer than the last one is ignored.
void syncServerTime(int64_t serverTime, double secondsToFirstByte);

// The current server time in seconds; never smaller than a value it returned
// before.
int64_t getServerTimeCurrent();
// The newest server time received (0 before the first).
int64_t getServerTimeLastSync();
}  // namespace GSProtocol
