/*
 * Holds the latest maintenance info and an under-attack flag until a scene-ready moment, then
 * spends that moment on one script call. Network errors and the end of loading both arrive through
 * onEvent, which updates the file-level state and then runs deliver, so the two may come in either
 * order. init registers the handler; shutdown unregisters it and frees the held tree.
 */
#include "tools/server_error_checker/server_error_checker.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/Plist.h"
#include "gameplay/game/GameLuaCalls.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "network/GSProtocol/GSProtocol.h"
#include "tools/encoding/Base64.h"

#include <cstdlib>
#include <cstring>

namespace server_error_checker
{
namespace
{
constexpr unsigned char kEvents[] = {EVENT_GAME_NETWORK_ERROR, EVENT_LOADING_ENDED, EVENT_GAME_SHUT_DOWN};

bool gSceneReady = false;
bool gUnderAttack = false;
plist::Element* gMaintenanceInfo = nullptr;  // owned

void releaseInfo()
{
    if (gMaintenanceInfo)
        plist::destroyElement(gMaintenanceInfo);
    gMaintenanceInfo = nullptr;
}

void onNetworkError(const GSProtocol::Response* response)
{
    if (!response)
        return;
    const int32_t code = response->errorCode;
    // A maintenance code without a body also fails the under-attack test below and so changes
    // nothing.
    if ((code == kMaintenance || code == kMaintenanceLong) && response->data && response->dataSize > 0)
    {
        plist::Element* info = decodeMaintenanceInfo(response->data, response->dataSize);
        if (!info)
        {
            ZYR_LOG_WARNING("Maintenance answer from '%s' carries no property list; ignored\n", response->url);
            return;
        }
        // Released only after the new body has decoded, so a bad answer leaves an earlier notice
        // in place; of two good ones the later wins.
        releaseInfo();
        gMaintenanceInfo = info;
    }
    else if (code == kUnderAttack)
        gUnderAttack = true;
}

// A held notice goes to the scripts at the first scene-ready moment.
void deliver()
{
    // Maintenance goes first when both notices are held. Clearing gSceneReady leaves the
    // under-attack notice for the next EVENT_LOADING_ENDED, so one moment yields at most one
    // notice.
    if (gMaintenanceInfo && gSceneReady)
    {
        // Without a script state the call is skipped, but the notice and the ready moment are
        // still used up.
        if (luaZyr::getState())
            game::callLuaProc("GUICallbackCenter", "onServerMaintenace", plist::Elem(gMaintenanceInfo));
        releaseInfo();
        gSceneReady = false;
    }
    else if (gUnderAttack && gSceneReady)
    {
        if (luaZyr::getState())
            game::callLuaProc("GUICallbackCenter", "onStarBaseUnderAttack");
        gUnderAttack = false;
        gSceneReady = false;
    }
}
}  // namespace

void init()
{
    gSceneReady = false;
    gUnderAttack = false;
    for (unsigned char id : kEvents)
        event::regCallback(id, onEvent);
}

void shutdown()
{
    gSceneReady = false;
    releaseInfo();
    for (unsigned char id : kEvents)
        event::unregCallback(id, onEvent);
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_GAME_SHUT_DOWN:
        gSceneReady = false;
        gUnderAttack = false;
        releaseInfo();
        return;
    case EVENT_LOADING_ENDED:
        // Stays true while nothing is held, so a later notice goes out at once.
        gSceneReady = true;
        break;
    case EVENT_GAME_NETWORK_ERROR:
        onNetworkError(static_cast<const GSProtocol::Response*>(data));
        break;
    default:
        return;
    }
    deliver();
}

plist::Element* decodeMaintenanceInfo(const uint8_t* body, int32_t size)
{
    if (!body || size <= 0)
        return nullptr;
    // The decoder wants whole groups of four: the text is padded with "=",
    // which ends decoding, so an unpadded body decodes as it stands.
    const uint32_t length = uint32_t(size);
    // Rounds up to a multiple of four: 5 characters become 8, with three "=" added, and need at
    // most 6 decoded bytes.
    const uint32_t padded = (length + 3) / 4 * 4;
    auto* text = static_cast<char*>(malloc(padded));
    auto* decodedData = static_cast<uint8_t*>(malloc(padded / 4 * 3));
    if (!text || !ZYR_CHECK(decodedData))
    {
        free(text);
        free(decodedData);
        return nullptr;
    }
    memcpy(text, body, length);
    memset(text + length, '=', padded - length);
    const uint32_t decoded = base64::base64_decode(text, padded, decodedData, padded / 4 * 3);
    free(text);
    plist::Element* info = nullptr;
    if (decoded > 0 && plist::isPlist(decodedData, decoded))
        info = plist::load(decodedData, decoded);
    free(decodedData);
    return info;
}

bool hasMaintenanceInfo()
{
    return gMaintenanceInfo != nullptr;
}

bool isUnderAttack()
{
    return gUnderAttack;
}

bool isSceneReady()
{
    return gSceneReady;
}
}  // namespace server_error_checker
