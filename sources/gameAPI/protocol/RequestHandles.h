#pragma once

// Helpers for the modules that keep one game-server request handle per
// kind of request.

#include "core/Assert.h"
#include "core/Log.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"

namespace gameAPI::requests
{
// Cancels the request `handle` names, if any, and forgets it.
inline void cancel(GSProtocol::Handle& handle)
{
    if (handle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(handle);
    handle = GSProtocol::GS_HANDLE_INVALID;
}

// Posts on the default queue into `handle`; a refused post is reported with
// `check` and logged as an error of the operation `name`.
inline void post(GSProtocol::Handle& handle, const char* path, const gs_protocol::KeyValues& keys, const char* check,
                 const char* name)
{
    handle = GSProtocol::makeRequest(path, keys, GSProtocol::getDefaultQueue());
    if (handle == GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_REPORT(check);
        ZYR_LOG_INFO("%s():error in request \"/%s\".\n", name, path);
    }
}
}  // namespace gameAPI::requests
