// The account's sign-in services: platform sign-in, the game server's status
// check and connect, account switches by a connected service, sign-out.

#include "common/account/Account.h"
#include "common/account/AccountInternal.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/game_center/GameCenter.h"
#include "network/protocol/KeyValues.h"
#include "tools/Tools.h"

#include <cstring>
#include <string>

namespace account
{
namespace
{
using detail::ServiceRecord;

// Drives each sign-in service from a platform login or launch parameters to a link on the game
// server, and back to Disconnected. Facebook, Yandex and Game Center sign in on the platform
// first, then send a "check" request; the web publishers go straight to "connect" with what the
// host page supplied. Both kinds of request leave their handle and a new state in the service's
// record, and the answer is later routed by that state alone, so handle and state must be kept in
// step. A connect answer may replace the account id, which disconnects the other services.
// setAccountId does the reverse: it changes the id, then reconnects the services that were
// connected, with a file-level flag raised that turns "rewrite" to "True".
constexpr const char* kPathPrefix = "proto_gs_api/credentials/";
// What a host platform answers when it does not say.
constexpr int32_t kNoHostPlatform = 17;
// The longest "result" text of a connect answer that is read.
constexpr size_t kMaxResultLength = 31;
// Launch parameters: slot 90 texts hold up to 255 characters, slot 92 texts up to 63.
constexpr size_t kShortParamLength = 63;
// How much of a credential a log line shows.
constexpr size_t kShownSecretLength = 4;

// These numbers are not Service numbers: VK is 5 here but 4 as a service, Ok is 15 here but 13
// there. Compare them with hostPlatformId() and never use them to index a service record.
enum HostPlatform : int32_t
{
    hpKongregate = 1,
    hpFacebook = 2,
    hpArmorGames = 3,
    hpVK = 5,
    hpRambler = 6,
    hpFotostrana = 7,
    hpRBKgames = 8,
    hpForgamer = 9,
    hpMailru = 10,
    hpChrome = 11,
    hpOk = 15,
    hpYandex = 16,
};

// Set while setAccountId reconnects the services: the server moves the links.
bool gOverrideAccount = false;

// Does no range check of its own. signInService, connectService and signOutService reject numbers
// outside 0..14 before any code here reaches a record.
ServiceRecord& rec(int32_t service)
{
    return detail::record(service);
}

// The value starts at 17, which matches no HostPlatform entry, so a platform that leaves it alone
// fails every host comparison and no publisher's launch parameters are read.
int32_t hostPlatformId()
{
    int32_t host = kNoHostPlatform;
    platform::getHostPlatformId(&host);
    return host;
}

// A launch parameter of slot 90; empty when the platform has none.
std::string launchParam(const char* name)
{
    platform::TextAnswer text;
    return platform::getLaunchParam(name, text) ? std::string(text.c_str()) : std::string();
}

// A launch parameter of slot 92, at most 63 characters.
std::string launchParamString(const char* name)
{
    platform::TextAnswer text;
    if (!platform::getLaunchParamString(name, text))
        return std::string();
    // Cuts without a warning: a 70-character value loses its last 7 characters before it reaches a
    // request.
    return std::string(text.c_str()).substr(0, kShortParamLength);
}

// A credential as a log line may show it: its first few characters.
std::string masked(const std::string& secret)
{
    // A secret of up to four characters would be shown whole by its prefix, so it becomes
    // asterisks: "abcd" logs as "****", while "abcde" logs as "abcd...".
    return secret.size() <= kShownSecretLength ? std::string(secret.size(), '*')
                                               : secret.substr(0, kShownSecretLength) + "...";
}

// Reads one text of the copy that keepSignInInfo stored, so it must run after that call. A missing
// key falls back to "", which callers test with empty(); longer texts are cut to 255 characters.
std::string signInText(int32_t service, const char* key)
{
    const char* text = plist::getString(plist::getElem(plist::Elem(rec(service).signInInfo), key), "");
    return std::string(text).substr(0, 255);
}

const char* serviceName(int32_t service)
{
    return getServiceName(service);
}

const char* stateName(int32_t service)
{
    return getServiceStateName(getServiceState(service));
}

// The common exit for failures. The state changes before the save, so that the identity file is
// written with the service already Disconnected.
void endDisconnected(int32_t service)
{
    _setServiceState(service, ssDisconnected);
    _save();
}

// Serves log lines only. When no full address can be built the bare path is returned, so the line
// still names the request that failed.
std::string fullUrl(const char* path)
{
    SimpleString<GSProtocol::kUrlSize> url;
    if (!GSProtocol::constructURL(url, path))
        return path;
    return url.c_str();
}

// For example, "vk/connect" becomes "proto_gs_api/credentials/vk/connect".
std::string pathOf(const char* tail)
{
    return std::string(kPathPrefix) + tail;
}

// Passes the value as a terminated text, so it suits plain strings only. Data that may hold zero
// bytes, such as a wide-character name, has to go through addKeyValueBytes with its length.
void addText(gs_protocol::KeyValues& args, const char* key, const std::string& value)
{
    gs_protocol::addKeyValue(args, key, value.c_str());
}

// Sends a request of the service; the handle becomes its request. Invalid
// when the request could not be made.
GSProtocol::Handle send(int32_t service, const std::string& path, const gs_protocol::KeyValues& args)
{
    // The queue is asked for on each request, so a change made through setGSQueue applies from the
    // next request on.
    const GSProtocol::Handle handle = GSProtocol::makeRequest(path.c_str(), args, detail::queue());
    if (handle != nullptr)
        rec(service).request = handle;
    return handle;
}

// Forgetting the handle makes a second call harmless: _onGameCenterLoggedIn cancels, then
// sendCheck cancels again and finds null.
void cancelRequest(int32_t service)
{
    ServiceRecord& record = rec(service);
    if (record.request != nullptr)
        GSProtocol::cancelRequest(record.request);
    record.request = nullptr;
}

// Sends the service's request; one that cannot be made logs the caller's
// line (with the address when it has a "%s") and ends Disconnected.
bool sendOrEnd(int32_t service, const char* tail, const gs_protocol::KeyValues& args, const char* failureLine)
{
    const std::string path = pathOf(tail);
    if (send(service, path, args) != nullptr)
        return true;
    // The line serves as a format only when it contains "%s", and then gets a single argument, so
    // it may hold one "%s" and no other conversion. Any other line is printed as plain text.
    if (strstr(failureLine, "%s"))
        ZYR_LOG_ERROR(failureLine, fullUrl(path.c_str()).c_str());
    else
        ZYR_LOG_ERROR("%s", failureLine);
    endDisconnected(service);
    return false;
}

// The connect of every connector: "rewrite" joins the arguments.
bool sendConnect(int32_t service, const char* tail, gs_protocol::KeyValues& args, bool cancels, const char* failureLine)
{
    // Has to come before the send. The new handle goes into the same record field, so cancelling
    // afterwards would cancel the request just made.
    if (cancels)
        cancelRequest(service);
    // Appends to the caller's arguments, so "rewrite" is the last of them. A connector that needs
    // another order, as VK does, can't use this helper.
    gs_protocol::addKeyValue(args, "rewrite", gOverrideAccount ? "True" : "False");
    if (!sendOrEnd(service, tail, args, failureLine))
        return false;
    // onServiceAnswer picks the connect handler by this state. If it were not set, the answer
    // would match neither branch and be dropped. On a failed send sendOrEnd has already made the
    // service Disconnected, so this line must not run then.
    _setServiceState(service, ssConnecting);
    return true;
}

// A check request for the service.
bool sendCheck(int32_t service, const char* tail, const gs_protocol::KeyValues& args, const char* failureLine)
{
    cancelRequest(service);
    if (!sendOrEnd(service, tail, args, failureLine))
        return false;
    // Marks the coming answer as a status answer; with ssConnecting here it would be read as a
    // connect result instead.
    _setServiceState(service, ssRequestingStatus);
    return true;
}

// ---- Connectors

bool connectGameCenter()
{
    // Checked again here because setAccountId and outside callers reach this connector without
    // passing through signInService.
    if (!game_center::isLoggedIn())
    {
        endDisconnected(sGameCenter);
        return false;
    }
    const std::string id = game_center::getPlayerId();
    const std::string name = game_center::getPlayerName();
    ZYR_LOG_INFO("Connecting Game Center service with player ID '%s', displayName '%s'\n", id.c_str(), name.c_str());
    gs_protocol::KeyValues args;
    addText(args, "player_id", id);
    std::wstring wide;
    tools::utf8ToWide(name.c_str(), &wide);
    // The name travels as raw wide characters, counted in bytes and without a terminator. Where
    // wchar_t has 4 bytes, a five-character name is sent as 20 bytes.
    gs_protocol::addKeyValueBytes(args, "display_name", wide.data(), uint32_t(wide.size() * sizeof(wchar_t)));
    return sendConnect(sGameCenter, "apple_gc/connect", args, false,
                       "Fail to connect Game Center service, fail to make request to url: '%s'\n");
}

// On Facebook's own host the identity comes from launch parameters; elsewhere it comes from the
// stored sign-in result, so a platform login must have completed first. The key for the id
// differs: "uid" in the first case, "id" in the second.
bool connectFacebook()
{
    std::string name, email, fid, token;
    if (hostPlatformId() == hpFacebook)
    {
        name = launchParam("name");
        email = launchParam("email");
        fid = launchParam("uid");
        token = launchParam("token");
        ZYR_LOG_INFO("Connecting Facebook as publisher with fid '%s'\n", fid.c_str());
    }
    else
    {
        name = signInText(sFacebook, "name");
        email = signInText(sFacebook, "email");
        fid = signInText(sFacebook, "id");
        token = signInText(sFacebook, "token");
        ZYR_LOG_INFO("Connecting Facebook as service with fid '%s'\n", fid.c_str());
    }
    // The id is the one value required. Name, e-mail and token are sent even when empty.
    if (fid.empty())
    {
        ZYR_LOG_ERROR("Fail to connect Facebook service, because fbId is empty!\n");
        endDisconnected(sFacebook);
        return false;
    }
    _setServiceUserName(sFacebook, name.c_str());
    gs_protocol::KeyValues args;
    addText(args, "fid", fid);
    addText(args, "token", token);
    addText(args, "display_name", name);
    addText(args, "email", email);
    return sendConnect(sFacebook, "facebook/connect", args, true,
                       "Fail to request Facebook service status, fail to make request!\n");
}

// Needs the result that _onYandexLoginResult stored, since both the user id and the signature are
// read from it. Connecting is possible on the Yandex host only, although signInService starts the
// platform login without checking the host.
bool connectYandex()
{
    // Returns without touching the state or the file, unlike the empty-id case further down, which
    // ends the service Disconnected.
    if (hostPlatformId() != hpYandex)
        return false;
    const std::string userId = signInText(sYandex, "user_id");
    const std::string sig = signInText(sYandex, "sig");
    ZYR_LOG_INFO("Connecting Yandex as service with user id '%s'\n", userId.c_str());
    if (userId.empty() || sig.empty())
    {
        ZYR_LOG_ERROR("Fail to connect Yandex service, because player ID is empty!\n");
        endDisconnected(sYandex);
        return false;
    }
    gs_protocol::KeyValues args;
    addText(args, "player_id", userId);
    addText(args, "signature", sig);
    return sendConnect(sYandex, "yandex/connect", args, true,
                       "Fail to request Yandex service status, fail to make request!\n");
}

// The refusals before the request leave the service's state and the identity file as they were.
// Only a request that cannot be made goes through endDisconnected.
bool connectKongregate()
{
    if (hostPlatformId() != hpKongregate)
    {
        ZYR_LOG_ERROR("Fail to connect Kongregate publisher, because web publisher is not kongregate!\n");
        return false;
    }
    // Only the exact text "false" lets the player through. An absent parameter reads as "" and so
    // counts as a guest.
    if (launchParam("is_guest") != "false")
    {
        ZYR_LOG_INFO("Fail to connect Kongregate publisher, because user is Guest!\n");
        return false;
    }
    const std::string userId = launchParam("user_id");
    const std::string token = launchParam("auth_token");
    const std::string userName = launchParam("user_name");
    if (userId.empty() || token.empty())
    {
        ZYR_LOG_ERROR("Fail to connect Kongregate publisher, because user_id or auth_token are invalid!\n");
        return false;
    }
    ZYR_LOG_INFO("Connecting Kongregate publisher with user ID '%s'\n", userId.c_str());
    gs_protocol::KeyValues args;
    addText(args, "user_id", userId);
    addText(args, "auth_token", token);
    addText(args, "display_name", userName);
    return sendConnect(sKongregate, "kongregate/connect", args, false,
                       "Fail to connect Kongregate publisher, fail to make request to url: '%s'\n");
}

// Sends the user id with no token or display name. As with Kongregate, a wrong host or an empty id
// returns false and leaves the state alone.
bool connectArmorGames()
{
    if (hostPlatformId() != hpArmorGames)
    {
        ZYR_LOG_ERROR("Fail to connect Armor Games publisher, because web publisher is not Armor Games!\n");
        return false;
    }
    const std::string userId = launchParam("user_id");
    if (userId.empty())
    {
        ZYR_LOG_ERROR("Fail to connect Armor Games publisher, because user_id is invalid!\n");
        return false;
    }
    ZYR_LOG_INFO("Connecting Armor Games publisher with user ID '%s'\n", userId.c_str());
    gs_protocol::KeyValues args;
    addText(args, "user_id", userId);
    return sendConnect(sArmorGames, "armorgames/connect", args, false,
                       "Fail to connect Armor Games publisher, fail to make request to url: '%s'\n");
}

// The publishers that send one player id: its launch parameter is read only
// on their own host; without it the service ends Disconnected.
struct PlayerIdPublisher
{
    int32_t service;
    int32_t host;
    const char* param;
    bool shortParam;  // slot 92 rather than 90
    const char* tail;
    // Used directly as a log format with the player id as its argument, so it must hold exactly
    // one "%s".
    const char* connectingLine;
    const char* emptyLine;
    // Handed on to sendOrEnd, which would fill a "%s" with the request's address; the lines in the
    // table have none and are printed as they are.
    const char* failureLine;
};

// connectService finds a row by its service number in its default branch, so a service that has
// its own case there would never use a row here. VK and Rambler have functions of their own
// because they send more than a player id.
const PlayerIdPublisher kPlayerIdPublishers[] = {
    {sFotostrana, hpFotostrana, "viewerId", true, "fotostrana/connect",
     "Connecting FS as publisher with player ID '%s'\n", "Fail to connect FS service, because player ID is empty!\n",
     "Fail to request FS service status, fail to make request!\n"},
    {sMailru, hpMailru, "uid", false, "mailru/connect", "Connecting Mailru as publisher with player ID '%s'\n",
     "Fail to connect Mailru service, because player ID is empty!\n",
     "Fail to request Mailru service status, fail to make request!\n"},
    {sChrome, hpChrome, "player_id", false, "webstore/connect", "Connecting Chrome as publisher with player ID '%s'\n",
     "Fail to connect Chrome service, because player ID is empty!\n",
     "Fail to request Chrome service status, fail to make request!\n"},
    {sOk, hpOk, "logged_user_id", true, "ok/connect", "Connecting OK as publisher with player ID '%s'\n",
     "Fail to connect OK service, because player ID is empty!\n",
     "Fail to request OK service status, fail to make request!\n"},
};

// On a foreign host the id simply stays empty, so a wrong host and a missing parameter share one
// exit, which logs emptyLine and saves the service as Disconnected.
bool connectPlayerIdPublisher(const PlayerIdPublisher& publisher)
{
    std::string id;
    if (hostPlatformId() == publisher.host)
        id = publisher.shortParam ? launchParamString(publisher.param) : launchParam(publisher.param);
    if (id.empty())
    {
        ZYR_LOG_ERROR("%s", publisher.emptyLine);
        endDisconnected(publisher.service);
        return false;
    }
    ZYR_LOG_INFO(publisher.connectingLine, id.c_str());
    gs_protocol::KeyValues args;
    addText(args, "player_id", id);
    return sendConnect(publisher.service, publisher.tail, args, true, publisher.failureLine);
}

// The arguments go out as player_id, rewrite, auth_key. sendConnect would put "rewrite" last, so
// its steps are repeated here: cancel, send, then ssConnecting. A change to those steps has to be
// made in both places.
bool connectVk()
{
    std::string viewerId, authKey;
    if (hostPlatformId() == hpVK)
    {
        viewerId = launchParamString("viewer_id");
        authKey = launchParamString("auth_key");
    }
    if (viewerId.empty())
    {
        ZYR_LOG_ERROR("Fail to connect VK service, because player ID is empty!\n");
        endDisconnected(sVK);
        return false;
    }
    ZYR_LOG_INFO("Connecting VK as publisher with player ID '%s'\n", viewerId.c_str());
    gs_protocol::KeyValues args;
    addText(args, "player_id", viewerId);
    gs_protocol::addKeyValue(args, "rewrite", gOverrideAccount ? "True" : "False");
    addText(args, "auth_key", authKey);
    // "rewrite" goes before the key here, so the request is sent by hand.
    cancelRequest(sVK);
    const std::string path = pathOf("vk/connect");
    if (send(sVK, path, args) == nullptr)
    {
        ZYR_LOG_ERROR("Fail to request VK service status, fail to make request!\n");
        endDisconnected(sVK);
        return false;
    }
    _setServiceState(sVK, ssConnecting);
    return true;
}

bool connectRambler()
{
    std::string userId, gameId, slug, timestamp, sig;
    if (hostPlatformId() == hpRambler)
    {
        userId = launchParamString("user_id");
        gameId = launchParamString("game_id");
        slug = launchParamString("slug");
        timestamp = launchParamString("timestamp");
        sig = launchParamString("sig");
    }
    // The signature is a credential: the line shows only its start.
    ZYR_LOG_INFO("Connecting RAMBLER as publisher with params '%s', '%s', '%s', '%s', '%s'.\n", userId.c_str(),
                 gameId.c_str(), slug.c_str(), timestamp.c_str(), masked(sig).c_str());
    // All five values are required. On a foreign host none of them is read, so this one test also
    // covers the wrong host.
    if (userId.empty() || gameId.empty() || slug.empty() || timestamp.empty() || sig.empty())
    {
        ZYR_LOG_ERROR("Fail to connect RAMBLER service, because params is invalid!\n");
        endDisconnected(sRambler);
        return false;
    }
    gs_protocol::KeyValues args;
    addText(args, "player_id", userId);
    addText(args, "game_id", gameId);
    addText(args, "slug", slug);
    addText(args, "timestamp", timestamp);
    addText(args, "sig", sig);
    return sendConnect(sRambler, "rambler/connect", args, true,
                       "Fail to request RAMBLER service status, fail to make request!\n");
}

// The argument is the host the caller expects, not the one detected. For example, connectService
// passes hpForgamer (9), which selects service sForgamer (8) and the path "forgamer/connect".
bool connectRBKgames(int32_t host)
{
    if (host != hpRBKgames && host != hpForgamer)
    {
        ZYR_LOG_ERROR("Wrong WebPublisher for RBKGames/ForGamer( %d )!\n", host);
        return false;
    }
    const int32_t service = host == hpRBKgames ? sRBKgames : sForgamer;
    const char* name = serviceName(service);
    // The launch parameter is trusted only if the detected host matches the expected one;
    // otherwise the empty id leads to the Disconnected exit.
    const std::string userId = hostPlatformId() == host ? launchParam("user_id") : std::string();
    if (userId.empty())
    {
        ZYR_LOG_ERROR("Fail to connect %s service, because user ID is empty!\n", name);
        endDisconnected(service);
        return false;
    }
    ZYR_LOG_INFO("Connecting %s as publisher with user ID '%s'\n", name, userId.c_str());
    gs_protocol::KeyValues args;
    addText(args, "player_id", userId);
    // The text is built in a local string. That is enough because sendConnect uses the line during
    // the call and does not keep the pointer.
    const std::string failure = std::string("Fail to request ") + name + " service status, fail to make request!\n";
    return sendConnect(service, host == hpRBKgames ? "rbkgames/connect" : "forgamer/connect", args, true,
                       failure.c_str());
}

// ---- Status checks

void onSocialLoginResult(bool ok, const uint8_t* data, uint32_t size)
{
    _onFacebookLoginResult(ok, data, size);
}

// Finishes the ssSigningOut that signOutService began. The logouts in _onFacebookLoginResult pass
// null instead of this callback, since the service has already been ended there.
void onSocialLogoutResult(bool ok, const uint8_t*, uint32_t)
{
    if (ok)
        endDisconnected(sFacebook);
}

void onYandexLoginResult(bool ok, const uint8_t* data, uint32_t size)
{
    _onYandexLoginResult(ok, data, size);
}

// The sign-in result as a dictionary owned by the caller; null when the
// bytes are no property list or hold no dictionary.
plist::Element* readSignInResult(const uint8_t* data, uint32_t size)
{
    if (!data || size == 0 || !plist::isPlist(data, size))
        return nullptr;
    // The XML reader wants a terminated text; the platform's bytes need not be.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The size passed is that of the original bytes and leaves out the terminator that the string
    // adds.
    plist::Element* root = plist::load(text.c_str(), size);
    // Any other root is destroyed here, because the caller gets null and would have nothing left
    // to release.
    if (root && root->getType() != plist::tDict)
    {
        plist::destroyElement(root);
        root = nullptr;
    }
    return root;
}

// Takes ownership of info, so the caller must not destroy it afterwards. The earlier copy is
// cleared before its pointer is overwritten; otherwise a repeated sign-in would leak it.
void keepSignInInfo(int32_t service, plist::Element* info)
{
    ServiceRecord& record = rec(service);
    plist::Elem old(record.signInInfo);
    plist::clear(old);
    record.signInInfo = info;
}

// ---- Answers

void onStatusAnswer(int32_t service, const GSProtocol::Response& response)
{
    // Tested before the info is read, so a request that did not complete never replaces the stored
    // status. A null message is logged as "", since a null pointer must not reach "%s".
    if (response.status != GSProtocol::sCompleted)
    {
        ZYR_LOG_ERROR("Request status for service '%s' was failed and return error code '%d' and msg '%s'\n",
                      serviceName(service), response.errorCode, response.errorMessage ? response.errorMessage : "");
        endDisconnected(service);
        return;
    }
    // Yields a copy, which the record can keep after the response is gone. The old status is
    // cleared only once the new one is known to be usable.
    plist::Element* status = _readStatusAnswer(plist::Elem(response.info), response.url, service);
    if (!status)
    {
        endDisconnected(service);
        return;
    }
    ServiceRecord& record = rec(service);
    plist::Elem old(record.statusInfo);
    plist::clear(old);
    record.statusInfo = status;
    uint32_t length = 0;
    uint8_t* xml = plist::save(record.statusInfo, false, &length);
    // The text is built from the reported length rather than a terminator, and a save that returns
    // null gives an empty text. The buffer can be freed right after this copy.
    const std::string text = xml ? std::string(reinterpret_cast<const char*>(xml), length) : std::string();
    zyr_free(xml);
    ZYR_LOG_INFO("Service '%s' status received:\n%s\n", serviceName(service), text.c_str());
    // The check stops here: linking the service is a separate connectService call, which this
    // answer does not start.
    _setServiceState(service, ssStatusReceived);
}

void onConnectAnswer(int32_t service, const GSProtocol::Response& response)
{
    // Starting from Disconnected lets a failed request and a refused answer share the ending below
    // without setting anything themselves.
    int32_t finalState = ssDisconnected;
    if (response.status != GSProtocol::sCompleted)
        ZYR_LOG_ERROR("Request for connect service '%s' was failed and return error code '%d' and msg '%s'\n",
                      serviceName(service), response.errorCode, response.errorMessage ? response.errorMessage : "");
    else
    {
        const ConnectAnswer answer = _readConnectAnswer(plist::Elem(response.info), response.url);
        ZYR_LOG_INFO("Connect response '%s' received for service '%s'\n", answer.result.c_str(), serviceName(service));
        switch (answer.outcome)
        {
        case coConnected:
            finalState = ssConnected;
            break;
        case coEmptied:
            // setId marks every service Disconnected, this one included, so the final state has to
            // be applied after it. Setting ssConnected first would be undone.
            detail::setId("", true);
            finalState = ssConnected;
            break;
        case coSwitched:
            // Logged before setId, because getId() would afterwards return the new id as the old
            // one.
            ZYR_LOG_INFO("Account changing from '%s' to '%s' by connected service '%s'\n", getId(),
                         answer.accountId.c_str(), serviceName(service));
            detail::setId(answer.accountId.c_str(), true);
            finalState = ssConnected;
            break;
        case coRefused:
            break;
        }
    }
    _setServiceState(service, finalState);
    // Needed even after a switch: the save asked of setId ran while this service was still
    // Disconnected, so its final state is written here.
    _save();
}
}  // namespace

namespace detail
{
// The request carries no kind of its own; the state set when it was sent tells a status answer
// from a connect answer. In any other state, for example Disconnected after a sign-out, the answer
// is ignored.
void onServiceAnswer(int32_t service, const GSProtocol::Response& response)
{
    const int32_t state = getServiceState(service);
    if (state == ssRequestingStatus)
        onStatusAnswer(service, response);
    else if (state == ssConnecting)
        onConnectAnswer(service, response);
}

void resetSignIn()
{
    // The flag is file-level and would otherwise outlive a stop of the module, turning later
    // connects into rewrites.
    gOverrideAccount = false;
}
}  // namespace detail

plist::Element* _readStatusAnswer(plist::Elem info, const char* source, int32_t service)
{
    if (plist::getType(info) != plist::tDict)
    {
        ZYR_LOG_WARNING("The status answer of '%s' for service '%s' holds no dictionary\n", source ? source : "",
                        serviceName(service));
        return nullptr;
    }
    // The clone belongs to the caller and does not depend on the answer's own dictionary, which is
    // left untouched.
    return tools::cloneElement(info.elem, nullptr, nullptr);
}

ConnectAnswer _readConnectAnswer(plist::Elem info, const char* source)
{
    ConnectAnswer answer;
    // A missing "result" becomes "" and ends as unknown. Each text compared below fits the limit
    // of 31; "reference_already_exists", for example, has 24 characters. A new result text longer
    // than that would never match.
    answer.result = std::string(plist::getString(plist::getElem(info, "result"), "")).substr(0, kMaxResultLength);
    const std::string& result = answer.result;
    if (result == "success_connect" || result == "success_rewrite" || result == "already_connect")
        answer.outcome = coConnected;
    else if (result == "new_empty_reference")
        answer.outcome = coEmptied;
    else if (result == "reference_already_exists")
    {
        // A switch needs a target. Without an id the outcome keeps its initial coRefused, so the
        // account is never switched to an empty id on this path; only "new_empty_reference"
        // empties it.
        answer.accountId = plist::getString(plist::getElem(info, "exists_account_id"), "");
        if (!answer.accountId.empty())
            answer.outcome = coSwitched;
        else
            ZYR_LOG_WARNING("The connect answer of '%s' names no exists_account_id: the service stays disconnected\n",
                            source ? source : "");
    }
    else
        ZYR_LOG_WARNING("The connect answer of '%s' has an unknown result '%s': the service stays disconnected\n",
                        source ? source : "", result.c_str());
    return answer;
}

bool signInService(int32_t service)
{
    if (service < 0 || uint32_t(service) >= numServices)
    {
        ZYR_LOG_ERROR("Fail to sign in! Service is invalid: '%d'\n", service);
        ZYR_CHECK_TEXT(false, "Try to sign in unknown service!");
        return false;
    }
    ZYR_LOG_INFO("Sign in initiated for service '%s' with state '%s'\n", serviceName(service), stateName(service));
    const int32_t state = getServiceState(service);
    // A second sign-in is refused while an answer is due, because it would change the state by
    // which that answer is routed.
    if (state == ssConnecting || state == ssRequestingStatus)
    {
        ZYR_LOG_WARNING("Fail to sign in service '%s', request is in progress.", serviceName(service));
        return false;
    }
    // A repeated call counts as success and does not start a second platform login.
    if (state == ssSigningIn)
    {
        ZYR_LOG_INFO("Service '%s' already signing in.", serviceName(service));
        return true;
    }
    switch (service)
    {
    case sGameCenter:
        if (!game_center::isSupported())
        {
            ZYR_LOG_WARNING("Fail to connect Game Center, it's not supported\n");
            endDisconnected(service);
            return false;
        }
        // With the player already logged in there is no login to wait for, so ssSigningIn is
        // skipped and the status check is sent at once.
        if (game_center::isLoggedIn())
            return _onGameCenterLoggedIn();
        // Set before login() is called. If the completion ran inside that call, setting the state
        // afterwards would overwrite the one it had just chosen.
        _setServiceState(service, ssSigningIn);
        if (game_center::login())
            return true;
        endDisconnected(service);
        return false;
    case sFacebook:
        // On this host the launch parameters already identify the player, so both the platform
        // login and the status check are skipped.
        if (hostPlatformId() == hpFacebook)
            return connectService(service);
        _setServiceState(service, ssSigningIn);
        if (platform::socialLogin(onSocialLoginResult))
            return true;
        endDisconnected(service);
        return false;
    case sYandex:
    {
        _setServiceState(service, ssSigningIn);
        // A zero return means that no login was started and no completion is to be expected, so
        // the service must be ended here or it would stay in ssSigningIn.
        const bool started = platform::secondSocialLogin(onYandexLoginResult) != 0;
        if (!started)
            endDisconnected(service);
        return started;
    }
    case sSteam:
    case sIdnet:
        return false;
    default:
        // The web publishers land here. They have no login step, since the host page supplies the
        // identity, so signing in amounts to connecting.
        return connectService(service);
    }
}

bool connectService(int32_t service)
{
    if (service < 0 || uint32_t(service) >= numServices)
    {
        ZYR_LOG_ERROR("Couldn't get service state, because service is invalid: '%d'\n", service);
        return false;
    }
    ZYR_LOG_INFO("Connect initiated for service '%s' with state '%s'\n", serviceName(service), stateName(service));
    switch (service)
    {
    case sGameCenter:
        return connectGameCenter();
    case sFacebook:
        return connectFacebook();
    case sKongregate:
        return connectKongregate();
    case sArmorGames:
        return connectArmorGames();
    case sVK:
        return connectVk();
    case sRambler:
        return connectRambler();
    case sRBKgames:
        return connectRBKgames(hpRBKgames);
    case sForgamer:
        return connectRBKgames(hpForgamer);
    case sSteam:
        return false;
    case sIdnet:
        ZYR_LOG_INFO("_connectIdnet\n");
        endDisconnected(service);
        return false;
    case sYandex:
        return connectYandex();
    default:
        // Reached by Fotostrana, Mailru, Chrome and Ok. A service with neither a case above nor a
        // row in the table returns false and keeps its state.
        for (const PlayerIdPublisher& publisher : kPlayerIdPublishers)
            if (publisher.service == service)
                return connectPlayerIdPublisher(publisher);
        return false;
    }
}

bool signOutService(int32_t service)
{
    if (service < 0 || uint32_t(service) >= numServices)
    {
        ZYR_LOG_ERROR("Fail to sign out! Service is invalid: '%d'\n", service);
        ZYR_CHECK_TEXT(false, "Try to sign out unknown service!");
        return false;
    }
    ZYR_LOG_INFO("Sign out initiated for service '%s' with state '%s'\n", serviceName(service), stateName(service));
    const int32_t state = getServiceState(service);
    if (state == ssDisconnected)
        return true;
    // An odd state is only logged; the sign-out goes on regardless.
    if (state != ssStatusReceived && state != ssConnected)
        ZYR_LOG_WARNING("Signing out service '%s' from invalid state: '%s'.", serviceName(service), stateName(service));
    // Done before the platform is asked, so the copied credentials and the user name are gone even
    // if the logout completes later.
    rec(service).dropInfo();
    switch (service)
    {
    case sGameCenter:
        _setServiceState(service, ssSigningOut);
        // Logged out, the login change's status check ends it.
        if (!game_center::logout())
            endDisconnected(service);
        return true;
    case sFacebook:
        _setServiceState(service, ssSigningOut);
        // If the logout cannot be started, no callback will end the service, so it is ended here.
        // The function reports success in both cases.
        if (!platform::socialLogout(onSocialLogoutResult))
            endDisconnected(service);
        return true;
    case sIdnet:
        ZYR_CHECK_TEXT(false, "Forgot anything?");
        return false;
    default:
        endDisconnected(service);
        return true;
    }
}

void setAccountId(const char* id)
{
    // Fixes the order in which the reconnect requests are made, which is not the numeric one.
    // Idnet is not listed; its connect sends no request and just ends Disconnected.
    static const int32_t kReconnectOrder[] = {sGameCenter, sFacebook, sSteam,      sKongregate, sArmorGames,
                                              sVK,         sRambler,  sFotostrana, sMailru,     sRBKgames,
                                              sForgamer,   sChrome,   sOk,         sYandex};
    // The snapshot must be taken before setId, which disconnects every service; afterwards there
    // would be nothing left to reconnect.
    bool connected[numServices] = {};
    for (uint32_t s = 0; s < numServices; ++s)
        connected[s] = getServiceState(int32_t(s)) == ssConnected;
    // Without a current login the Game Center connect could only fail, so it is not attempted.
    connected[sGameCenter] = connected[sGameCenter] && game_center::isLoggedIn();
    detail::setId(id ? id : "", true);
    // Each connector reads the flag while it builds its request, inside the loop below. It can
    // therefore be lowered as soon as the loop ends, although the answers come later.
    gOverrideAccount = true;
    ZYR_LOG_INFO("gOverrideAccount set to TRUE\n");
    for (int32_t service : kReconnectOrder)
        if (connected[service])
            connectService(service);
    gOverrideAccount = false;
    ZYR_LOG_INFO("gOverrideAccount set to FALSE\n");
}

bool _onGameCenterLoggedIn()
{
    if (!game_center::isLoggedIn())
    {
        ZYR_LOG_WARNING("Fail to check GameCenter status, it's not logged in...\n");
        endDisconnected(sGameCenter);
        return false;
    }
    cancelRequest(sGameCenter);
    // The name is stored before the status is known, so it can be shown while the check is still
    // pending.
    _setServiceUserName(sGameCenter, game_center::getPlayerName());
    const std::string id = game_center::getPlayerId();
    ZYR_LOG_INFO("Requesting for Game Center service status with player is '%s'\n", id.c_str());
    gs_protocol::KeyValues args;
    addText(args, "player_id", id);
    return sendCheck(sGameCenter, "apple_gc/check", args,
                     "Fail to request Game Center service status, fail to make request to url: '%s'\n");
}

void _onFacebookLoginResult(bool ok, const uint8_t* data, uint32_t size)
{
    if (!ok)
        ZYR_LOG_INFO("Facebook sign in failed (cancelled)!\n");
    else if (plist::Element* info = readSignInResult(data, size))
    {
        // Must come first: signInText reads the id for the request from this stored copy, and a
        // later connectFacebook reads its token and name from it too.
        keepSignInInfo(sFacebook, info);
        gs_protocol::KeyValues args;
        addText(args, "player_id", signInText(sFacebook, "id"));
        if (sendCheck(sFacebook, "facebook/check", args,
                      "Fail to request Facebook service status, fail to make request!\n"))
            return;
        platform::socialLogout(nullptr);  // sendCheck ended the service
        return;
    }
    else
        ZYR_LOG_ERROR("Fail to request Facebook service status, has no response!\n");
    // Reached by a cancelled login and by an unreadable result. The platform is logged out as
    // well, so that it does not stay signed in while the service is Disconnected.
    endDisconnected(sFacebook);
    platform::socialLogout(nullptr);
}

void _onYandexLoginResult(bool ok, const uint8_t* data, uint32_t size)
{
    if (!ok)
        ZYR_LOG_INFO("Yandex in failed (cancelled)!\n");
    else if (plist::Element* info = readSignInResult(data, size))
    {
        // The stored copy feeds the check below and stays in the record for connectYandex, which
        // takes the user id and the signature from it again.
        keepSignInInfo(sYandex, info);
        const std::string userId = signInText(sYandex, "user_id");
        ZYR_LOG_INFO("Requesting for Yandex service status with user id '%s'\n", userId.c_str());
        gs_protocol::KeyValues args;
        addText(args, "player_id", userId);
        addText(args, "signature", signInText(sYandex, "sig"));
        // A failed request ends the service inside sendCheck.
        sendCheck(sYandex, "yandex/check", args, "Fail to request Yandex service status, fail to make request!\n");
        // Returns whatever sendCheck answered: after success the state must stay
        // ssRequestingStatus, and ending the service below would make onServiceAnswer drop the
        // answer.
        return;
    }
    else
        ZYR_LOG_ERROR("Fail to request Yandex service status, has no response!\n");
    endDisconnected(sYandex);
}
}  // namespace account
