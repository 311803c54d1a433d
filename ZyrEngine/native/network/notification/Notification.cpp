/*
 * Keeps incoming push texts in one fixed buffer, oldest first, and turns platform callbacks into
 * engine events and server requests. init() installs the handlers and gives the page manager the
 * get and pop functions; from then on _onPushNotification appends texts and popPushNotification
 * removes them from the front. gPending holds the position of each text in gMessagesBuffer, so the
 * two must change together. Registration runs in two steps: the request goes to the platform, and
 * its answer comes back through _onPushRegisterResult, which reports to the game server.
 */
#include "network/notification/Notification.h"

#include "common/SimpleArray.h"
#include "common/config/Config.h"
#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"
#include "ui/pages/PageManager.h"

#include "gs_protocol.pb.h"

#include <cstring>
#include <iterator>

namespace notification
{
namespace
{
struct Notification
{
    int32_t msgStartPos = 0;
    int32_t msgLen = 0;  // the text's length plus its zero
};

char gMessagesBuffer[kBufferSize];
// The first gNumPending entries are valid, oldest first. Entries past that count may hold stale
// positions and must not be read.
Notification gPending[kMaxPending];
uint32_t gNumPending = 0;
bool gAvailable = false;

void onPushRegisterResult(int32_t result, const char* text)
{
    _onPushRegisterResult(result, text);
}

void onAvailabilityChanged(bool allowed)
{
    _onAvailabilityChanged(allowed);
}
}  // namespace

// State is cleared before the handlers go in, so a text delivered while they are being installed
// would not be wiped afterwards.
void init()
{
    memset(gMessagesBuffer, 0, sizeof gMessagesBuffer);
    gNumPending = 0;
    gAvailable = false;
    platform::setOnRemoteNotification(_onPushNotification);
    platform::setOnLocalNotification(_onLocalNotification);
    platform::setNotificationsAvailabilityCallback(onAvailabilityChanged);
    page_manager::setPushMessageSource({getPushNotification, popPushNotification});
}

void shutdown()
{
    gNumPending = 0;
    platform::setOnRemoteNotification(nullptr);
    platform::setOnLocalNotification(nullptr);
    page_manager::setPushMessageSource({});
}

bool registerForPushNotifications()
{
    return platform::registerForPushNotifications(onPushRegisterResult) != 0;
}

// The pointer leads into the shared buffer. A pop moves the bytes beneath it, and a new text
// arriving at a full list pops too, so use or copy the text before either can happen.
const char* getPushNotification()
{
    return gNumPending ? gMessagesBuffer + gPending[0].msgStartPos : nullptr;
}

bool popPushNotification()
{
    if (gNumPending == 0)
        return false;
    // A copy, not a reference: the loop below overwrites slot 0 while the removed length is still
    // needed.
    const Notification oldest = gPending[0];
    ZYR_FATAL_CHECK(oldest.msgStartPos + oldest.msgLen < int32_t(kBufferSize));
    // Source and target overlap, hence memmove. The whole buffer slides down by the text's length
    // with its zero, not by its padded size.
    memmove(gMessagesBuffer, gMessagesBuffer + oldest.msgLen, kBufferSize - uint32_t(oldest.msgLen));
    for (uint32_t i = 1; i < gNumPending; ++i)
    {
        gPending[i - 1] = gPending[i];
        // Each start drops by the same distance the bytes moved, so every entry still points at
        // its own text. With "abcde" (length 6) at 0 and the next text at 8, the next one ends up
        // at 2.
        gPending[i - 1].msgStartPos -= oldest.msgLen;
    }
    --gNumPending;
    if (gNumPending == 0)
        config::checkForUpdates(~uint64_t(0), nullptr);
    return gNumPending != 0;
}

uint32_t pendingCount()
{
    return gNumPending;
}

int32_t pendingStart(uint32_t index)
{
    return index < gNumPending ? gPending[index].msgStartPos : -1;
}

bool cancelLocalNotification(int32_t tag)
{
    return platform::cancelLocalNotification(tag);
}

bool cancelAllLocalNotifications()
{
    return platform::cancelAllLocalNotifications();
}

void _onPushNotification(const char* text)
{
    if (!text)
        return;
    // Making room evicts the oldest text. Three remain after this pop, so it does not reach the
    // config check that follows the last one.
    if (gNumPending == kMaxPending)
        popPushNotification();
    ZYR_FATAL_CHECK_MSG(gNumPending < kMaxPending, "canAdd()");
    int32_t start = 0;
    if (gNumPending)
    {
        const Notification& last = gPending[gNumPending - 1];
        // Rounds the end of the last text up to a multiple of 4: a text at 0 with length 6 gives
        // (0 + 6 + 3) & ~3 = 8.
        start = (last.msgStartPos + last.msgLen + 3) & ~3;
    }
    const size_t length = strlen(text);
    // The end may be at most 2047, which keeps the strict bound checked in popPushNotification
    // true. In an empty buffer a text of 2046 characters fits (2046 + 1 + 0 = 2047) and one of
    // 2047 does not.
    if (length + 1 + size_t(start) > kBufferSize - 1)
    {
        ZYR_REPORT("Fail to fill notification buffer!");
        return;
    }
    gPending[gNumPending].msgStartPos = start;
    gPending[gNumPending].msgLen = int32_t(length + 1);
    memcpy(gMessagesBuffer + start, text, length + 1);
    ++gNumPending;
}

void _onLocalNotification(int32_t tag)
{
    // The tag travels as the pointer's value. Receivers convert it back to an integer and must not
    // dereference it.
    event::fireEvent(EVENT_LOCAL_NOTIFICATION, reinterpret_cast<void*>(intptr_t(tag)));
}

void _onAvailabilityChanged(bool allowed)
{
    // Repeated news of the same state fires no event. As init() starts from false, a first report
    // of false is silent too.
    if (allowed == gAvailable)
        return;
    gAvailable = allowed;
    ZYR_LOG_INFO("Notifications availability changed to %d\n", int(allowed));
    event::fireEvent(EVENT_NOTIFICATIONS_AVAILABILITY, reinterpret_cast<void*>(intptr_t(allowed ? 1 : 0)));
}

bool isAvailable()
{
    return gAvailable;
}

const char* languageCode(int32_t language)
{
    // The position is the language index, so reordering the entries would change the code sent to
    // the server.
    static const char* const kCodes[] = {"en", "ru", "de", "fr", "it", "es", "pt", "ja", "ko",
                                         "zh", "ms", "id", "cs", "ar", "pl", "th", "nl", "tr"};
    return language >= 0 && language < int32_t(std::size(kCodes)) ? kCodes[language] : "";
}

void _onPushRegisterResult(int32_t success, const char* tokenOrError)
{
    // Success and failure both need a text. Without one nothing is sent and no event fires, so a
    // listener waiting for the result hears nothing.
    if (!ZYR_CHECK(tokenOrError != NULL && *tokenOrError))
        return;
    gs_protocol::KeyValues args;
    platform::TextAnswer bundleId;
    platform::getClientInfo(6, bundleId);
    gs_protocol::addKeyValue(args, "bundle_id", bundleId.c_str());
    if (success)
    {
        // The token is a credential: the log shows only its start.
        ZYR_LOG_INFO("Succeeded registering for push notifications with device token:\n'%.8s...'\n", tokenOrError);
        gs_protocol::addKeyValue(args, "token", tokenOrError);
        gs_protocol::addKeyValue(args, "token_type", "apple");
        const char* language = languageCode(localization::getLanguage());
        // A language index outside the table leaves the argument out instead of sending it empty.
        if (language[0] != '\0')
            gs_protocol::addKeyValue(args, "language", language);
        platform::TextAnswer offset;
        if (platform::getClientInfo(4, offset) && !offset.empty())
            gs_protocol::addKeyValue(args, "timezone", offset.c_str());
        GSProtocol::makeRequest(kRegisterPath, args, GSProtocol::getDefaultQueue());
        event::fireEvent(EVENT_PUSH_TOKEN_REGISTERED, reinterpret_cast<void*>(intptr_t(1)));
        return;
    }
    ZYR_LOG_ERROR("Fail to register for push notifications with error:\n'%s'\n", tokenOrError);
    gs_protocol::addKeyValue(args, "error", tokenOrError);
    GSProtocol::makeRequest(kRegisterFailedPath, args, GSProtocol::getDefaultQueue());
    event::fireEvent(EVENT_PUSH_TOKEN_REGISTERED, reinterpret_cast<void*>(intptr_t(0)));
}
}  // namespace notification
