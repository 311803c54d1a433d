#pragma once

#include "network/NetworkInfo.h"

typedef void CURL;

// libcurl's global start and a pool of reusable easy handles, shared by the
// game-server transport and the download streams. Handles are reused, never
// cleaned up; each comes out of the pool with every option of an earlier
// transfer reset, TLS peer and host verification on.
namespace zyr_curl
{
bool init();
void shutdown();
bool isInited();

// Null when not initialised or when no handle can be had. Any thread.
CURL* obtainHandle();
// Back to the pool. Any thread.
void freeHandle(CURL* handle);

// The finished transfer's phase timings, in milliseconds per phase.
bool fillNetworkInfo(CURL* handle, GSProtocol::NetworkInfo& info);

// Handles in the pool, free and in use; for diagnostics and tests.
unsigned getNumFreeHandles();
unsigned getNumActiveHandles();
}  // namespace zyr_curl
