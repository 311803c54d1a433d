#pragma once

#include <cstdint>

// The game's side of analytics: the crash reporter's label for the account,
// the first login of a run ("registration" on a fresh install, then
// "login", to analytics service 4), the attribution service's install data
// forwarded to the game server once its user id is known, and error reports
// (script errors, unreadable data files) posted to the game server. Main
// thread only; the game root starts and stops it.
namespace game_analytics
{
// The kinds of data the attribution service delivers, in its order.
enum ConversionDataType : int32_t
{
    cdtConversionData,
    cdtAttributionData,
    cdtOrganicData,
    cdtAttributionUserId,
    numConversionDataTypes,
};

void init();
void shutdown();

// Reports an error to the game server when config 0's "analytics"."handle_errors"
// is on. A message repeated in a row is sent once. With the script location
// the report names the script file and line the message quotes.
void trackException(const char* category, const char* message, bool withScriptLocation);
// The report text trackException posts: the category, the script location
// in brackets when asked for and found, and the message's CRC-32.
void formatReport(const char* category, const char* message, bool withScriptLocation, char* out, uint32_t size);

// Hooks through which the game reports game events, purchases and the end
// of its deferred start; nothing is reported on this platform.
void logGameEvent(int32_t kind, const char* text, int32_t value);
void logPurchase(const char* item, double price);
void onDeferredStart(int32_t value);

// The platform's conversion-data listener.
bool _onConversionDataReceived(int32_t kind, const char* text);
// Event 130.
void onEvent(unsigned char id, void* data);
}  // namespace game_analytics
