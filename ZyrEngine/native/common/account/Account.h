#pragma once

#include "common/SimpleString.h"

#include <cstdint>
#include <string>

namespace GSProtocol
{
struct Queue;
}

namespace plist
{
class Element;
struct Elem;
}

// The player's account: the id the game server issued, kept on the device in
// a scrambled, checksummed identity file ("z" in the documents storage). At
// start it fetches this installation's control parameters from the define
// service, then authenticates: with no id known it asks the game server for
// a new one. A new id is announced with event 116, a service's state change
// with event 117, the control parameters with event 118. It also keeps the
// table of sign-in services with their states. Free functions over file-level
// state; main thread only.
namespace account
{
constexpr uint32_t numServices = 15;
constexpr uint32_t numServiceStates = 7;
// What the getters answer for a service number out of range; never stored.
constexpr int32_t kInvalidServiceState = 7;

enum Service : int32_t
{
    sGameCenter = 0,
    sFacebook = 1,
    sKongregate = 2,
    sArmorGames = 3,
    sVK = 4,
    sRambler = 5,
    sFotostrana = 6,
    sRBKgames = 7,
    sForgamer = 8,
    sMailru = 9,
    sChrome = 10,
    sSteam = 11,
    sIdnet = 12,
    sOk = 13,
    sYandex = 14,
};

enum ServiceState : int32_t
{
    ssDisconnected = 0,
    ssSigningIn = 1,
    ssSigningOut = 2,
    ssRequestingStatus = 3,
    ssStatusReceived = 4,
    ssConnecting = 5,
    ssConnected = 6,
};

// Values the account would otherwise carry built in. The platform layer reads
// them from the bundle's info property list before the engine starts (the
// defaults below where it sets none); tests set their own.
struct Settings
{
    // The define service's address, ending in "/api/get/"; the account id and
    // the query follow it. Empty: the game server's own address followed by
    // "define/api/get/". Anything but an http or https address (as "none"):
    // no service is asked.
    SimpleString<256> controlParamsUrl;
    // XORed into the first byte of the identity file. Never logged.
    uint8_t fileKey = 0x6B;
};
void setSettings(const Settings& settings);
const Settings& getSettings();
void resetSettings();

void init();
void shutdown();

// True at once while the control parameters are pending (their answer
// authenticates) or when an id is known (event 116 fires); otherwise sends
// the generate request. False when that request cannot be made.
bool authenticate();
bool isAuthenticated();
const char* getId();
bool isExistEarlier();
// The identity file could not be loaded at start.
bool isNewAccount();
// The last control-parameters dictionary, or null.
plist::Element* getControlParams();
// Every account request goes to `queue`; null returns to the account's own.
void setGSQueue(GSProtocol::Queue* queue);
// Sets the id without saving the file.
void debugSetAccountId(const char* id);

int32_t getServiceState(int32_t service);
const char* getServiceUserName(int32_t service);
plist::Element* getServiceStatusInfo(int32_t service);
// Always empty: no service supplies an address.
const char* getUserEmail();
// "GameCenter" .. "Yandex"; "" out of range.
const char* getServiceName(int32_t service);
// "Disconnected" .. "Connected"; "" out of range.
const char* getServiceStateName(int32_t state);

// The sign-in flows: sign in on the platform, ask the game server for the
// service's status ("check"), link the service's player to the account
// ("connect", which may switch the account), sign out. Each failure ends the
// service Disconnected and saves the identity file.
bool signInService(int32_t service);
bool connectService(int32_t service);
bool signOutService(int32_t service);
// Switches to another account and asks the server to move every connected
// service's link to it.
void setAccountId(const char* id);

// The Game Center status check; run for every event 100 too.
bool _onGameCenterLoggedIn();
// Completions of the platform sign-ins: the result as a property list.
void _onFacebookLoginResult(bool ok, const uint8_t* data, uint32_t size);
void _onYandexLoginResult(bool ok, const uint8_t* data, uint32_t size);

void _setServiceState(int32_t service, int32_t state);
// Sets the user name a service reported (the sign-in flows do).
void _setServiceUserName(int32_t service, const char* name);
// Writes the identity file; false (reported to analytics) when it fails.
bool _save();
// The identity file's name in the documents storage.
const char* _getFileName();
// What the start does with the identity file's bytes (checked, unscrambled,
// applied); false for bytes that are not one.
bool _readIdentity(const uint8_t* bytes, uint32_t size);
// What an answer of the define service at `url` does.
void _applyControlParams(const char* url, const uint8_t* data, uint32_t length);
// The pending control-parameters address; empty once answered.
const char* _getControlParamsUrl();

// The game server's answers to the account's requests, read from the
// answer's property list (`info`, empty for none) as their handlers read
// them; `source` is the answer's address, named by the warnings.
struct AuthenticationAnswer
{
    // The id granted; "" for none. Taking it keeps 63 characters.
    std::string id;
    bool existEarlier = false;
    // The answer names an error: its text (plist::elemToString's, as
    // "[dict]" for a dictionary).
    bool failed = false;
    std::string error;
};
AuthenticationAnswer _readAuthenticationAnswer(plist::Elem info, const char* source);
// A copy of the status answer's dictionary (released with
// plist::destroyElement); null, with a warning, for an answer that holds none.
plist::Element* _readStatusAnswer(plist::Elem info, const char* source, int32_t service);
enum ConnectOutcome : int32_t
{
    coRefused = 0,    // the service stays Disconnected
    coConnected = 1,  // linked to this account
    coEmptied = 2,    // linked, and the account id becomes ""
    coSwitched = 3,   // linked to another account: accountId
};
struct ConnectAnswer
{
    ConnectOutcome outcome = coRefused;
    // The answer's "result" (at most 31 characters kept).
    std::string result;
    // The account a switch moves to (taking it keeps 63 characters).
    std::string accountId;
};
ConnectAnswer _readConnectAnswer(plist::Elem info, const char* source);
}  // namespace account
