#pragma once

// Module state shared by the table and its update request.

#include "common/config/Config.h"
#include "network/GSProtocol/GSProtocol.h"

struct CriticalSection;

namespace config
{
extern const ConfigInfo gConfigInfos[gNumConfigs];
// Guards the slots, the cache directory and the request handle.
extern CriticalSection* gLock;
extern ConfigData* gSlots;           // gNumConfigs slots while inited, else null
extern GSProtocol::Handle gRequest;  // the update request in flight

inline bool inMask(uint64_t mask, uint32_t index)
{
    return (mask >> index) & 1u;
}

// The MD5 text of bytes.
MD5Text md5Of(const void* data, uint32_t size);
}  // namespace config
