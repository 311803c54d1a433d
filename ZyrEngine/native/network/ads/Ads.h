#pragma once

#include <cstdint>

// The engine's ad functions: is an ad ready, load one, show one, by ad
// network and unit id, through the platform's ad slots (30 to 32, 35, 94);
// the music pauses while an ad plays. Results arrive as event 61 (show
// finished) and 62 (load finished), each with an AdResult. Attribution data
// goes to the game server. Main thread only.
namespace ads
{
enum AdNetwork : int32_t
{
    anUnity = 0,
    anAdMob = 1,
    anTapligh = 2,
    anFacebook = 3,
    anAppLovin = 4,
    anYandex = 5,
    anUnknown = 6,
};

enum AdVideoType : int32_t
{
    avtRewarded = 0,
    avtInterstitial = 1,
};

// The data of events 61 and 62.
struct AdResult
{
    int32_t network;
    int32_t result;  // 1 success (a rewarded show: the reward was granted), 0 not
};

void init();
void shutdown();

// Once, and only while the account is authenticated: hands sendAttribution
// to the platform (slot 94). Tried again on every event 116 until done.
void installConversionCallback();
// Sends attribution data (a serialised JSON text, or none) to the game server.
void sendAttribution(const char* text);

bool isAdAvailable(int32_t network, const char* unitId);
bool prepareAd(int32_t network, const char* unitId);
bool showAd(int32_t network, const char* unitId);
void onAdShowed(int32_t network, int32_t result);
void onAdLoaded(int32_t network, const char* unitId, int32_t result);
// The six names exactly ("Unity" .. "Yandex"); anUnknown for any other.
int32_t getAdNetworkByName(const char* name);
bool showMediationDebugger();
}  // namespace ads
