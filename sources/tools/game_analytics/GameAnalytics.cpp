/*
 * Reports a run's first login, install data and errors to the outside. Install texts and the
 * loading of a base can come in either order, so both entry points end in the same sending step,
 * which does nothing until its conditions hold and is simply tried again at the next event. Errors
 * take a separate path through their own request queue, which exists only between init and
 * shutdown. Shutdown also forgets the install texts, so they must be delivered again after a
 * restart.
 */
#include "tools/game_analytics/GameAnalytics.h"

#include "app/App.h"
#include "common/SimpleString.h"
#include "common/account/Account.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"
#include "tools/Tools.h"

#include "analytics.pb.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace game_analytics
{
namespace
{
constexpr const char* kTrackExceptionPath = "/proto_gs_api/analytics/track_exception";
constexpr const char* kAttributionPath = "proto_gs_api/star_base/owner/set_appsflyer_id";
// The publisher's services kit.
constexpr int32_t kAnalyticsService = 4;

// The latest text of one kind. "sent" belongs to that text: a different text clears it, and the
// same text delivered again leaves it set.
struct ConversionEntry
{
    bool sent = false;
    std::string text;
};

GSProtocol::Queue* gQueue = GSProtocol::GS_QUEUE_INVALID;
bool gFirstLoginPending = false;
// Indexed by ConversionDataType. The user id's entry is never sent by itself; its text accompanies
// each of the others, so a changed id does not resend texts already marked as sent.
ConversionEntry gConversion[numConversionDataTypes];
std::string gLastErrorMessage;  // of the last report sent

// In the order of ConversionDataType. The first three are also the keys of the requests, so a
// rename here changes what the server receives.
const char* const kConversionNames[numConversionDataTypes] = {"conversion_data", "attribution_data", "organic_data",
                                                              "appsflyer_id"};

// Sends each of the install data not sent yet, once the attribution user id
// is known and the base is the player's own.
void sendConversionData()
{
    // No base may be loaded yet, or the loaded one may not be the player's own; the texts then
    // stay stored for a later call.
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base || base->getMode() != gameAPI::StarBase::modeOwn || gConversion[cdtAttributionUserId].text.empty())
        return;
    // Stops before the user id. Each text gets its own request with two keys: with id "af-1" and
    // the text "campaign=7", they are appsflyer_id=af-1 and conversion_data=campaign=7.
    for (int32_t kind = cdtConversionData; kind <= cdtOrganicData; ++kind)
    {
        ConversionEntry& entry = gConversion[kind];
        if (entry.sent || entry.text.empty())
            continue;
        gs_protocol::KeyValues keys;
        gs_protocol::addKeyValue(keys, "appsflyer_id", gConversion[cdtAttributionUserId].text.c_str());
        gs_protocol::addKeyValue(keys, kConversionNames[kind], entry.text.c_str());
        GSProtocol::makeRequest(kAttributionPath, keys, GSProtocol::getDefaultQueue());
        // Marked at once: no answer is read.
        entry.sent = true;
    }
}

// The script file and line a Lua error message quotes, as "file:line" or
// "file"; empty when the message names none.
std::string scriptLocation(const std::string& message)
{
    std::string location;
    size_t searchStart = std::string::npos;
    const size_t open = message.find('"');
    const size_t close = open == std::string::npos ? std::string::npos : message.find('"', open + 1);
    // Two quotes with nothing between them do not count as a name and fall through to the second
    // form.
    if (close != std::string::npos && close > open + 1)
    {
        location = message.substr(open + 1, close - open - 1);
        // A quoted chunk name may lack the extension: "scripts/ui/HUD" becomes
        // "scripts/ui/HUD.lua".
        if (location.find(".lua") == std::string::npos)
            location += ".lua";
        searchStart = open;
    }
    else
    {
        // The second form has no quotes: in "/data/scripts/map/Grid.lua ]:40:" the name runs from
        // the last slash before the marker, which gives "Grid.lua". Without a slash no location is
        // found.
        const size_t marker = message.find(".lua ]:");
        const size_t slash = marker == std::string::npos ? std::string::npos : message.rfind('/', marker);
        if (slash != std::string::npos)
        {
            location = message.substr(slash + 1, marker - slash - 1) + ".lua";
            searchStart = slash;
        }
    }
    if (location.empty())
        return location;
    // ":" line ":" after where the search began.
    const size_t colon = message.find(':', searchStart);
    // Only the first colon after the start is tried. In "[string \"scripts/ui/HUD.lua\"]:123:
    // boom" it is the one before 123, and colons earlier in the message are passed over.
    if (colon != std::string::npos)
    {
        size_t end = colon + 1;
        while (end < message.size() && message[end] >= '0' && message[end] <= '9')
            ++end;
        // Needs at least one digit and a closing colon, so ":123:" adds ":123", while ":12 no
        // closing colon" leaves the file name alone.
        if (end > colon + 1 && end < message.size() && message[end] == ':')
            location += message.substr(colon, end - colon);
    }
    return location;
}
}  // namespace

void init()
{
    gQueue = GSProtocol::createQueue(16, false, 15, 1, false);
    gFirstLoginPending = true;
    SimpleString<256> params;
    params.format("app_uid|%u|zyr_account_id|%s", app::getInitCount(), account::getId());
    platform::crashSetParams(params.c_str());
    event::regCallback(EVENT_STAR_BASE_LOADED, onEvent);
    platform::analyticsSetConversionDataCallback(_onConversionDataReceived);
}

void shutdown()
{
    // The protocol may no longer have the queue at this point, so it is asked before the removal.
    if (gQueue != GSProtocol::GS_QUEUE_INVALID && GSProtocol::hasQueue(gQueue))
        GSProtocol::removeQueue(gQueue);
    gQueue = GSProtocol::GS_QUEUE_INVALID;
    event::unregCallback(EVENT_STAR_BASE_LOADED, onEvent);
    for (ConversionEntry& entry : gConversion)
        entry = ConversionEntry();
}

void onEvent(unsigned char id, void*)
{
    if (id != EVENT_STAR_BASE_LOADED)
        return;
    if (gFirstLoginPending)
    {
        // Cleared at the first loaded base. Only init sets it again, so later bases in the same
        // run report no login.
        gFirstLoginPending = false;
        if (account::isNewAccount())
            platform::analyticsLogEvent(kAnalyticsService, "registration", "");
        platform::analyticsLogEvent(kAnalyticsService, "login", "");
    }
    // Outside the first-login branch, because a later base may be the first that is the player's
    // own.
    sendConversionData();
}

bool _onConversionDataReceived(int32_t kind, const char* text)
{
    // The kind comes from the platform and indexes two arrays below, so it is checked before
    // either is touched.
    if (kind < 0 || kind >= numConversionDataTypes)
    {
        _zyr_log_assert(__FILE__, __LINE__, "!\"Invalid \" \"platform::ConversionDataType\" \" enum value!!!\"",
                        "value '%d'", kind);
        return false;
    }
    ConversionEntry& entry = gConversion[kind];
    // A null text changes nothing and is still accepted. An equal text keeps its sent mark, which
    // is what prevents a second request.
    if (text && entry.text != text)
    {
        entry.text = text;
        ZYR_LOG_INFO("Conversion data with type '%s' received! Data:\n%s", kConversionNames[kind], text);
        entry.sent = false;
    }
    sendConversionData();
    return true;
}

void formatReport(const char* category, const char* message, bool withScriptLocation, char* out, uint32_t size)
{
    std::string report = category ? category : "";
    if (withScriptLocation && message)
    {
        const std::string location = scriptLocation(message);
        if (!location.empty())
            report.append(" [").append(location).append("]");
    }
    // The checksum covers the whole message, so errors at the same place with different wording
    // stay distinct. A null message counts as zero bytes.
    report.append(" ").append(std::to_string(tools::crc32(message, message ? uint32_t(strlen(message)) : 0)));
    // A report longer than the buffer is cut to size - 1 characters; the checksum stands last and
    // is lost first.
    snprintf(out, size, "%s", report.c_str());
}

void trackException(const char* category, const char* message, bool withScriptLocation)
{
    // Errors can arise before the configuration is loaded, and they are dropped then. A missing
    // switch counts as off.
    if (!config::isInited() || !config::getBool(0, "analytics.handle_errors", false))
        return;
    if (!ZYR_CHECK_TEXT(message && *message, "msg && *msg") ||
        !ZYR_CHECK_TEXT(category && *category, "category && *category"))
        return;
    // Comes before the repeat check, so the crash reporter's log gets every occurrence while the
    // server gets one.
    platform::crashLogMessage(message);
    if (gLastErrorMessage == message)
        return;  // an error repeated in a row is sent once
    // Remembered before the request is made, so the same message in a row is not tried again even
    // if the request fails. A, A, B, A sends three reports.
    gLastErrorMessage = message;

    char report[1024];
    formatReport(category, message, withScriptLocation, report, sizeof report);
    zyr_proto::analytics::ExceptionEvent event;
    // The short report goes in the event's message, and the full text travels beside it as the
    // "msg" argument.
    event.set_message(report);
    zyr_proto::analytics::EventKwarg* kwarg = event.add_kwargs();
    kwarg->set_key("msg");
    kwarg->set_string_value(message);
    std::string bytes;
    if (!event.SerializeToString(&bytes))
        return;
    gs_protocol::KeyValues keys;
    // Serialized protobuf data may contain zero bytes, so its length is passed along with it.
    gs_protocol::addKeyValueBytes(keys, "proto_data", bytes.data(), uint32_t(bytes.size()));
    // Outside init and shutdown there is no queue; the report is then not sent and the check below
    // logs it.
    const GSProtocol::Handle request = gQueue != GSProtocol::GS_QUEUE_INVALID
                                           ? GSProtocol::makeRequest(kTrackExceptionPath, keys, gQueue)
                                           : GSProtocol::GS_HANDLE_INVALID;
    ZYR_CHECK_TEXT(request != GSProtocol::GS_HANDLE_INVALID, "request != GS_HANDLE_INVALID");
}

void logGameEvent(int32_t, const char*, int32_t) {}

void logPurchase(const char*, double) {}

void onDeferredStart(int32_t) {}
}  // namespace game_analytics
