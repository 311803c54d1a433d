/*
 * Holds the transport-independent part of the network layer: it names result codes, makes and
 * destroys the libcurl transport, and replaces a buffer's storage.
 */
#include "network/GSProtocol/NetworkAPI.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/GSProtocol/impl/NetworkAPICurl.h"

#include <cstring>

namespace GSProtocol
{
const char* NetworkAPI::getErrorName(int32_t result)
{
    // Indexed by the Result value, so the order must match the enum, and a new last value must
    // also move the bound below.
    static const char* const kNames[] = {"OK", "Network Error", "Timeout", "Internal Error"};
    if (result < 0 || result > rInternalError)
        return "Unknown Error";
    return kNames[result];
}

NetworkAPI* NetworkAPI::createNetworkAPI(int32_t type, Listener* listener)
{
    if (type != 0)
    {
        _zyr_log_assert(__FILE__, __LINE__, "type == 0", "Unknown Network API Type!");
        return nullptr;
    }
    auto* api = new NetworkAPICurl(listener);
    if (!api->init())
    {
        _zyr_log_assert(__FILE__, __LINE__, "api->init()", "Fail to create Network API");
        // The constructor has already registered for task events; deleting undoes that.
        delete api;
        return nullptr;
    }
    return api;
}

void NetworkAPI::destroyNetworkAPI(NetworkAPI* api)
{
    delete api;
}

bool NetworkAPI::reallocBuffer(DataBuffer* buffer, int32_t size, bool keep)
{
    if (!ZYR_CHECK(buffer && size >= 0))
        return false;
    // The old storage is freed only after this succeeds, so a failed allocation leaves the buffer
    // untouched.
    auto* data = static_cast<uint8_t*>(zyr_calloc(uint32_t(size)));
    if (!data)
    {
        ZYR_LOG_ERROR("Fail to realloc buffer to size '%d'!!!", size);
        return false;
    }
    // With 100 bytes used and a new size of 256, 100 are copied and the other 156 stay zero.
    if (keep && buffer->data && buffer->used > 0)
        memcpy(data, buffer->data, size_t(buffer->used < size ? buffer->used : size));
    zyr_free(buffer->data);
    buffer->data = data;
    buffer->capacity = size;
    return true;
}
}  // namespace GSProtocol
