/*
 * Passes ad requests to the platform's slots and turns the platform's callbacks into engine
 * events. A show pauses the music, and either its callback or a refused start resumes it.
 * Attribution takes its own path: once an account is authenticated the platform receives
 * sendAttribution, which posts the text to the game server through the default queue. One flag,
 * reset by init and shutdown, keeps that hand-over to a single time.
 */
#include "network/ads/Ads.h"

#include "common/account/Account.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "media/music/music.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"

#include <cstring>

namespace ads
{
namespace
{
constexpr const char* kAttributionPath = "proto_gs_api/kochava/set_player_attribution";
constexpr const char* kMediationDebuggerAction = "show_mediation_debugger";
// Indexed by AdNetwork value, so "AppLovin" at index 4 is anAppLovin. A network added to the enum
// needs its name here too: a missing entry would be null and reach strcmp.
const char* const kNetworkNames[anUnknown] = {"Unity", "AdMob", "Tapligh", "Facebook", "AppLovin", "Yandex"};

bool gConversionCallbackInstalled = false;

void onAccountChanged(unsigned char, void*)
{
    installConversionCallback();
}
}  // namespace

void init()
{
    gConversionCallbackInstalled = false;
    event::regCallback(EVENT_ACCOUNT_IDENTITY, onAccountChanged);
    // Tried at once as well, since the account may have been authenticated before the callback was
    // registered.
    installConversionCallback();
}

void shutdown()
{
    event::unregCallback(EVENT_ACCOUNT_IDENTITY, onAccountChanged);
    gConversionCallbackInstalled = false;
}

void installConversionCallback()
{
    if (gConversionCallbackInstalled || !account::isAuthenticated())
        return;
    // Set before the call, so a nested attempt returns early.
    gConversionCallbackInstalled = true;
    platform::installConversionCallback(sendAttribution);
}

void sendAttribution(const char* text)
{
    gs_protocol::KeyValues args;
    if (text)
        gs_protocol::addKeyValue(args, "serialised_json_data", text);
    if (GSProtocol::makeRequest(kAttributionPath, args, GSProtocol::getDefaultQueue()) == nullptr)
        ZYR_LOG_WARNING("Fail to send attribution data: the request could not be made\n");
}

bool isAdAvailable(int32_t network, const char* unitId)
{
    return platform::isAdAvailable(network, unitId ? unitId : "", avtRewarded);
}

bool prepareAd(int32_t network, const char* unitId)
{
    return platform::prepareAd(network, unitId ? unitId : "", onAdLoaded, avtRewarded);
}

bool showAd(int32_t network, const char* unitId)
{
    // Paused before the platform is asked, so the ad never starts over playing music.
    music::setPaused(true);
    if (platform::showAd(network, unitId ? unitId : "", onAdShowed, avtRewarded))
        return true;
    // No ad centre: no show will end, so nothing else would resume the music.
    music::setPaused(false);
    return false;
}

void onAdShowed(int32_t network, int32_t result)
{
    // Resumes for either result, since a failed show has ended too.
    music::setPaused(false);
    // The record lives on this stack frame; a listener that needs it later must copy it.
    AdResult record{network, result};
    event::fireEvent(EVENT_AD_SHOW_FINISHED, &record);
}

void onAdLoaded(int32_t network, const char*, int32_t result)
{
    AdResult record{network, result};
    event::fireEvent(EVENT_AD_LOAD_FINISHED, &record);
}

int32_t getAdNetworkByName(const char* name)
{
    if (!name)
        return anUnknown;
    for (int32_t n = 0; n < anUnknown; ++n)
        if (strcmp(name, kNetworkNames[n]) == 0)
            return n;
    return anUnknown;
}

bool showMediationDebugger()
{
    return platform::adAction(anAppLovin, kMediationDebuggerAction);
}
}  // namespace ads
