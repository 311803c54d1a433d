/*
 * Asks the server for a migration token or for the account behind one, and switches the game to
 * another account id. obtainKey and checkKey each keep the handle of their request, and onEvent
 * uses the handles to match a finished request and report it to the own base's handler. This needs
 * subscribe to have run first. A positive check records the account id, which perform_migration
 * then accepts. The switch passes through a queued object that parks the id in gPendingAccountId
 * and restarts the game, after which takePendingAccountId hands the id over once.
 */
#include "gameAPI/services/account_migration/account_migration.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/chat/chat.h"
#include "network/protocol/KeyValues.h"
#include "root/Root.h"
#include "tools/game_account/game_account.h"
#include "tools/offline_mode/offline_mode.h"

#include <cstring>

namespace gameAPI::accMigration
{
namespace
{
const SimpleString<64> kBasePath("proto_gs_api/credentials/init/");

// Both requests finish through the same event, so each keeps its own handle for onEvent to tell
// the answers apart.
GSProtocol::Handle gRequestMigrationKeyHandle = GSProtocol::GS_HANDLE_INVALID;
GSProtocol::Handle gValidateMigrationKeyHandle = GSProtocol::GS_HANDLE_INVALID;
// Written by the deferred switch just before the restart and emptied by takePendingAccountId.
SimpleString<64> gPendingAccountId;
SimpleString<64> gValidatedAccountId;  // of the last successful token check
bool gSubscribed = false;

// The base path has 30 characters and "generate_account_token" 22, so the longest path used here
// is 52 of the 63 that fit. A new action name may have at most 33.
SimpleString<64> pathOf(const char* action)
{
    SimpleString<64> path = kBasePath;
    path += action;
    return path;
}

// The handler of the player's own base, or null.
GameAPIEventHandler* ownHandler()
{
    StarBase* base = profile::getStarBase();
    return base && base->getMode() == StarBase::modeOwn ? base->getEventHandler() : nullptr;
}
}  // namespace

void subscribe()
{
    if (gSubscribed)
        return;
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    gSubscribed = true;
}

// gPendingAccountId is left alone, so an id parked for a restart outlives the unsubscribe.
void unsubscribe()
{
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    gSubscribed = false;
    gRequestMigrationKeyHandle = GSProtocol::GS_HANDLE_INVALID;
    gValidateMigrationKeyHandle = GSProtocol::GS_HANDLE_INVALID;
    gValidatedAccountId.clear();  // a check counts for its session only
}

bool obtainKey()
{
    // Any current base is enough to send the request; whether it is the player's own is tested
    // when the answer arrives.
    if (!profile::getStarBase())
        return false;
    gRequestMigrationKeyHandle = protocol::makeRequest(pathOf("generate_account_token").c_str(),
                                                       gs_protocol::KeyValues(), GSProtocol::getDefaultQueue());
    ZYR_CHECK_TEXT(gRequestMigrationKeyHandle != GSProtocol::GS_HANDLE_INVALID,
                   "gRequestMigrationKeyHandle != GS_HANDLE_INVALID");
    return true;
}

// A null token is sent as an empty one. The id of an earlier successful check stays valid until
// another success replaces it, or a switch or unsubscribe clears it.
void checkKey(const char* token)
{
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "token", token ? token : "");
    gValidateMigrationKeyHandle =
        protocol::makeRequest(pathOf("find_account_by_token").c_str(), keys, GSProtocol::getDefaultQueue());
    ZYR_CHECK_TEXT(gValidateMigrationKeyHandle != GSProtocol::GS_HANDLE_INVALID,
                   "gValidateMigrationKeyHandle != GS_HANDLE_INVALID");
}

void onEvent(unsigned char id, void* data)
{
    if (const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, gRequestMigrationKeyHandle))
    {
        GameAPIEventHandler* handler = ownHandler();
        if (!handler)
            return;
        if (!GSProtocol::isAnswered(*response))
        {
            // A failed request uses the same callback as a token: the text "Error" stands in the
            // token's place, with a ttl of 0.
            handler->onSecretKeyObtained("Error", 0);
            return;
        }
        const plist::Elem answer(response->info);
        handler->onSecretKeyObtained(tokenOf(answer).c_str(), plist::getInt(plist::getElem(answer, "ttl"), 0));
        return;
    }
    if (const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, gValidateMigrationKeyHandle))
    {
        GameAPIEventHandler* handler = ownHandler();
        if (!GSProtocol::isAnswered(*response))
        {
            // "statusFailed" means that no usable answer came; "wrongKey" below means that the
            // server answered and no account has the token.
            if (handler)
                handler->onSecretKeyInvalidated("statusFailed");
            return;
        }
        // Without a base the answer is dropped before the id is recorded, so perform_migration
        // will not accept it on this check.
        StarBase* base = profile::getStarBase();
        if (!base)
            return;
        const TokenCheck check = tokenCheckOf(plist::Elem(response->info));
        if (check.exists)
        {
            // Stored before the handler is called, so a handler that calls perform_migration at
            // once with this id is accepted.
            gValidatedAccountId = check.accountId;
            if (handler)
                handler->onSecretKeyValidated(check.accountId.c_str(), check.newLevel, base->getRank());
        }
        else if (handler)
        {
            handler->onSecretKeyInvalidated("wrongKey");
        }
    }
}

bool perform_migration(const char* accountId)
{
    const char* awaiting = game_account::getServiceConnectedAccountId();
    // The test for an empty id matters: with no check on record gValidatedAccountId is empty too,
    // and strcmp alone would call the two equal.
    const bool validated = accountId && *accountId && strcmp(accountId, gValidatedAccountId.c_str()) == 0;
    // The awaiting id is compared only after hasServiceAwaiting has confirmed that there is an
    // offer.
    const bool offered =
        accountId && *accountId && game_account::hasServiceAwaiting() && strcmp(accountId, awaiting) == 0;
    if (!validated && !offered)
    {
        ZYR_LOG(elWarning, "Account migration to '%s' refused: no token check or offer named that account\n",
                accountId ? accountId : "null");
        return false;
    }
    performTrusted(accountId);
    return true;
}

void performTrusted(const char* accountId)
{
    ZYR_LOG_INFO("Account migration confirmed '%s'\n", accountId ? accountId : "");
    // The object copies the id, so the caller's pointer need not last until the queue runs. It may
    // even point into gValidatedAccountId, which the switch clears.
    auto* caller = new DeferredSetAccountIdCaller(accountId);
    // An object the queue did not take never gets onVaryRemoved, which would otherwise delete it,
    // so it is freed here.
    if (!vary::add(caller, game_queues::kRoot))
        delete caller;
}

// The pointer leads into the module's own string, whose text changes with the next successful
// check, a switch or unsubscribe; copy it to keep it.
const char* getValidatedAccountId()
{
    return gValidatedAccountId.c_str();
}

// `out` is overwritten even when the answer is false, and is then empty.
bool takePendingAccountId(SimpleString<64>& out)
{
    out = gPendingAccountId;
    const bool had = !gPendingAccountId.empty();
    gPendingAccountId.clear();
    return had;
}

SimpleString<16> tokenOf(plist::Elem answer)
{
    // The cut of a longer token is the string's own report.
    return SimpleString<16>(plist::getString(plist::getElem(answer, "token"), ""));
}

TokenCheck tokenCheckOf(plist::Elem answer)
{
    TokenCheck check;
    check.exists = plist::getBool(plist::getElem(answer, "exists"), false);
    // Without an account the id stays empty and the level 0, whatever else the answer carries.
    if (!check.exists)
        return check;
    check.accountId = plist::getString(plist::getElem(answer, "account_id"), "");
    check.newLevel = plist::getInt(plist::getElem(answer, "new_level"), 0);
    return check;
}

bool isRequesting()
{
    return gRequestMigrationKeyHandle != GSProtocol::GS_HANDLE_INVALID ||
           gValidateMigrationKeyHandle != GSProtocol::GS_HANDLE_INVALID;
}

DeferredSetAccountIdCaller::DeferredSetAccountIdCaller(const char* accountId) : mAccountId(accountId ? accountId : "")
{
}

bool DeferredSetAccountIdCaller::update(float)
{
    chat::disconnect();
    if (offline_mode::isActive())
        offline_mode::remove();
    // The id must be in place before restartGame, since the restart picks it up. Clearing the
    // checked id means one token check cannot approve a second switch later.
    gPendingAccountId = mAccountId;
    gValidatedAccountId.clear();
    root::restartGame();
    return false;
}

// Requires an object made with new, as performTrusted does; nothing may touch it afterwards.
void DeferredSetAccountIdCaller::onVaryRemoved()
{
    delete this;
}
}  // namespace gameAPI::accMigration
