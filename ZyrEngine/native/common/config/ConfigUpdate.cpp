// The engine's own update request for its configs.

#include "common/config/Config.h"

#include "app/App.h"
#include "common/config/ConfigState.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "network/protocol/KeyValues.h"

namespace config
{
namespace
{
constexpr const char* kCheckUpdatesAction = "proto_gs_api/configs/check_updates";

void fireCheckFinished(int32_t result)
{
    event::fireEvent(EVENT_CONFIG_CHECK_FINISHED, &result);
}

void fillVersions(uint64_t mask, gs_protocol::KeyValues& bag)
{
    gs_protocol::clearKeyValues(bag);
    for (uint32_t i = 0; i < gNumConfigs && gSlots; ++i)
        if (inMask(mask, i) && gSlots[i].info->checkForUpdate == 1)
            gs_protocol::addKeyValue(bag, gSlots[i].info->name, gSlots[i].md5Value.c_str());
}

// Why a check brought nothing, naming the address: the server's error, a
// cancelled request, or an answer without the dictionary of configs.
void reportFailure(const GSProtocol::Response& response)
{
    const char* url = response.url ? response.url : kCheckUpdatesAction;
    if (response.status == GSProtocol::sCancelled)
    {
        ZYR_LOG_ERROR("Config update request to '%s' was cancelled before its answer\n", url);
        return;
    }
    if (response.status == GSProtocol::sCompleted)
    {
        ZYR_LOG_ERROR("Config update answer from '%s' holds no dictionary of configs (%d bytes of data%s)\n", url,
                      response.dataSize, response.dataSize > 0 ? " that are no property list" : "");
        return;
    }
    ZYR_LOG_ERROR("Config update request was failed with error code '%d' and msg is '%s' (address '%s')\n",
                  response.errorCode, response.errorMessage && *response.errorMessage ? response.errorMessage : "none",
                  url);
}

void onRequestFinished(const GSProtocol::Response* response)
{
    {
        CriticalSectionLock lock(gLock);
        if (!response || gRequest == GSProtocol::GS_HANDLE_INVALID || response->request != gRequest)
            return;
        gRequest = GSProtocol::GS_HANDLE_INVALID;
    }
    const plist::Elem answer(response->info);
    if (plist::getType(answer) == plist::tDict)
    {
        applyUpdateResponseInfo(answer);
        fireCheckFinished(response->errorCode);
        return;
    }
    reportFailure(*response);
    // A cancelled request carries no error code; it still did not succeed.
    fireCheckFinished(response->errorCode != 0 ? response->errorCode : GSProtocol::kErrorUnknown);
}
}  // namespace

void checkForUpdates(uint64_t mask, gs_protocol::KeyValues* args)
{
    // Event 30 of a check that ends at once goes out after the table's lock
    // is released: its handlers run under the bus's lock and reach other
    // modules' locks (content, update queues) that are taken before this one
    // inside deliveries.
    bool finished = false;
    int32_t result = 0;
    {
        CriticalSectionLock lock(gLock);
        if (!args && gRequest != GSProtocol::GS_HANDLE_INVALID)
        {
            ZYR_LOG_WARNING("Fail to start update request, because it's already started!\n");
            return;
        }
        if (args)
        {
            fillVersions(mask, *args);
            return;
        }
        gs_protocol::KeyValues bag;
        fillVersions(mask, bag);
        if (gs_protocol::isKeyValuesEmpty(bag))
        {
            finished = true;
        }
        else
        {
            gRequest = GSProtocol::isInited()
                           ? GSProtocol::makeRequest(kCheckUpdatesAction, bag, GSProtocol::getDefaultQueue())
                           : GSProtocol::GS_HANDLE_INVALID;
            // No request went: the check ends at once, failed.
            if (gRequest == GSProtocol::GS_HANDLE_INVALID)
            {
                finished = true;
                result = -1;
            }
        }
    }
    if (finished)
        fireCheckFinished(result);
}

void applyUpdateResponseInfo(plist::Elem answer)
{
    CriticalSectionLock lock(gLock);
    for (uint32_t i = 0; i < gNumConfigs && gSlots; ++i)
    {
        ConfigData& slot = gSlots[i];
        const plist::Elem child = plist::getElem(answer, slot.info->name);
        if (!child)
            continue;
        uint32_t size = 0;
        const uint8_t* data = plist::getData(child, &size);
        if (slot.downloaded)
            plist::destroyElement(slot.downloaded);
        // The data block has no zero after it: the reader stays within `size`.
        slot.downloaded = data ? plist::load(data, size) : nullptr;
        if (slot.downloaded)
        {
            slot.md5Value = md5Of(data, size);
            slot.needSaveToCache = slot.info->saveToCache == 1;
        }
        ZYR_LOG_INFO("New config has been downloaded and ready for replace (name is '%s', size is %d)\n",
                     plist::getName(child), int32_t(size));
    }
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_GS_REQUEST_FINISHED:
        onRequestFinished(static_cast<const GSProtocol::Response*>(data));
        break;
    case EVENT_APP_ACTIVE:
        if (app::isInitialLoadingComplete())
            checkForUpdates(kAllConfigs, nullptr);
        break;
    default:
        break;
    }
}
}  // namespace config
