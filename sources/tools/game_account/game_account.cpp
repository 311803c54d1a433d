/*
 * Decides what happens when a game service reports the account linked to it: connect at once,
 * offer the player the other base, or sign the service out. Events enter through onEvent, and a
 * received status leads to setupBaseInfo, which keeps a single offer in the variables below. The
 * offer lasts until cancelServiceAwaiting declines it or changeBase starts the move, which the
 * next main page event completes by signing in. A declined Game Center player id is kept in a file
 * so that the same offer is not made again. init must run before events can arrive.
 */
#include "tools/game_account/game_account.h"

#include "common/SimpleString.h"
#include "common/account/Account.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/game_center/GameCenter.h"

#include <cstring>
#include <string>

namespace game_account
{
namespace
{
constexpr const char* kIgnoredFile = "i";
constexpr uint32_t kMaxIgnoredFileSize = 1024;

// The service whose offer waits for an answer. kNoService means there is none, and the gConnected
// values below have a meaning just while this is set.
int32_t gServiceAwaiting = kNoService;
SimpleString<64> gConnectedAccountId;
bool gConnectedBaseNewEmpty = false;
int32_t gConnectedBaseRank = 0;
SimpleString<64> gConnectedBaseName;
// Set by changeBase and cleared by onGameStarted. The offer has to survive until then because the
// service to sign in to is read from it.
bool gBaseChangePending = false;
// One automatic Game Center sign-in per start: init sets it, and onGameStarted drops it once it
// has tried or found the player not logged in.
bool gAutoSignInPending = false;
bool gShowAchievementsAfterLogin = false;
bool gGameCenterLoggedIn = false;
// The player id whose offer was declined; empty means none.
std::string gIgnoredGameCenterPlayerId;

// Also forgets a base change under way, so anything still needed from the offer must be used
// before this call.
void clearOffer()
{
    gServiceAwaiting = kNoService;
    gConnectedAccountId.clear();
    gConnectedBaseName.clear();
    gConnectedBaseRank = 0;
    gConnectedBaseNewEmpty = false;
    gBaseChangePending = false;
}

// The id and its terminating zero, whole or not at all.
void writeIgnoredFile()
{
    file::writeDataWhole(file::stDocuments, kIgnoredFile, gIgnoredGameCenterPlayerId.c_str(),
                         uint32_t(gIgnoredGameCenterPlayerId.size() + 1), true);
}

void forgetIgnoredId()
{
    if (gIgnoredGameCenterPlayerId.empty())
        return;
    // The file is overwritten with an empty id and not removed; the next start reads that as no
    // declined id.
    gIgnoredGameCenterPlayerId.clear();
    writeIgnoredFile();
}

void readFile()
{
    if (!file::isExists(file::stDocuments, kIgnoredFile))
        return;
    uint32_t size = 0;
    uint8_t* bytes = file::readData(file::stDocuments, kIgnoredFile, &size);
    if (!bytes)
        return;
    readIgnoredFile(bytes, size);
    zyr_free(bytes);
}

bool isConnected(int32_t service)
{
    return account::getServiceState(service) == account::ssConnected;
}

void onServiceStatusReceived(int32_t service)
{
    const plist::Elem info(account::getServiceStatusInfo(service));
    const char* status = plist::getString(plist::getElem(info, "status"), "");
    // Stays false for an unknown status and for an offer that setupBaseInfo refuses. Both then end
    // in the sign-out below, so no service is left half connected.
    bool keep = false;
    if (strcmp(status, "not_exists") == 0)
    {
        if (plist::getBool(plist::getElem(info, "can_auto_connect"), false))
        {
            ZYR_LOG_INFO("Service '%d' connecting automatically\n", service);
            account::connectService(service);
            keep = true;
        }
        else
        {
            keep = setupBaseInfo(service, plist::getString(plist::getElem(info, "new_account_id"), ""), true, 0, "");
        }
    }
    else if (strcmp(status, "exists") == 0)
    {
        const SimpleString<64> accountId(plist::getString(plist::getElem(info, "account_id"), ""));
        const char* current = account::getId();
        // The service already belongs to the account being played, so there is nothing to ask the
        // player.
        if (current && strcmp(accountId.c_str(), current) == 0)
        {
            ZYR_LOG_INFO("Service '%d' connecting automatically to own account\n", service);
            account::connectService(service);
            keep = true;
        }
        else
        {
            const plist::Elem profileInfo = plist::getElem(info, "profile_info");
            // A missing rank becomes 0 and a missing name null, and setupBaseInfo refuses either,
            // so an incomplete profile is never offered.
            keep =
                setupBaseInfo(service, accountId.c_str(), false, plist::getInt(plist::getElem(profileInfo, "rank"), 0),
                              plist::getString(plist::getElem(profileInfo, "name"), nullptr));
        }
    }
    else
    {
        ZYR_REPORT("!\"Unknown service status!\"");
    }
    if (!keep)
    {
        account::signOutService(service);
        clearOffer();
    }
    // The player now has an offer to answer, so a wait to open the achievements is given up.
    if (hasServiceAwaiting())
        gShowAchievementsAfterLogin = false;
}

void onServiceStateChanged(int32_t service)
{
    if (service != account::sGameCenter && service != account::sFacebook && service != account::sIdnet &&
        service != account::sYandex)
        return;
    const int32_t state = account::getServiceState(service);
    if (state == account::ssStatusReceived)
    {
        onServiceStatusReceived(service);
        return;
    }
    if (service != account::sGameCenter)
        return;
    if (state == account::ssConnected && gShowAchievementsAfterLogin)
    {
        game_center::showAchievementsUI();
        gShowAchievementsAfterLogin = false;
        return;
    }
    // Other states are steps on the way and keep the wait alive.
    if (state == account::ssConnected || state == account::ssDisconnected)
        gShowAchievementsAfterLogin = false;
}

void onGameStarted()
{
    if (gBaseChangePending)
    {
        ZYR_LOG_INFO("service is %d\n", gServiceAwaiting);
        // Must come before clearOffer, which resets gServiceAwaiting.
        account::signInService(gServiceAwaiting);
        clearOffer();
        return;
    }
    if (!gAutoSignInPending)
        return;
    if (!gGameCenterLoggedIn)
    {
        gAutoSignInPending = false;
        return;
    }
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // The flag stays set on another kind of base, so the next main page event tries again.
    if (!base || base->getMode() != gameAPI::StarBase::modeOwn)
        return;
    const int32_t firstLoginRank = config::isInited() ? config::getInt(0, "game.first_login_rank", 5) : 5;
    // With the default of 5, a base of rank 3 with no connection and no earlier account waits,
    // while rank 5 signs in.
    if (base->getRank() < firstLoginRank && !isConnected(account::sGameCenter) && !account::isExistEarlier())
        return;  // asked again at the next start
    gAutoSignInPending = false;
    account::signInService(account::sGameCenter);
}
}  // namespace

void init()
{
    gAutoSignInPending = true;
    gIgnoredGameCenterPlayerId.clear();
    clearOffer();
    readFile();
    // Registered last, so that an event finds the offer cleared and the declined id loaded.
    event::regCallback(EVENT_ACCOUNT_SERVICE_STATE, onEvent);
    event::regCallback(EVENT_MAIN_PAGE_READY, onEvent);
    event::regCallback(EVENT_GAME_SERVICES_STATE, onEvent);
}

void shutdown()
{
    event::unregCallback(EVENT_GAME_SERVICES_STATE, onEvent);
    event::unregCallback(EVENT_MAIN_PAGE_READY, onEvent);
    event::unregCallback(EVENT_ACCOUNT_SERVICE_STATE, onEvent);
}

// Unlike init, this leaves the automatic sign-in off, and it touches neither the file nor the
// callbacks.
void resetToProgramStart()
{
    clearOffer();
    gBaseChangePending = false;
    gAutoSignInPending = false;
    gShowAchievementsAfterLogin = false;
    gGameCenterLoggedIn = false;
    gIgnoredGameCenterPlayerId.clear();
}

bool readIgnoredFile(const void* data, uint32_t size)
{
    if (!data || size > kMaxIgnoredFileSize)
    {
        ZYR_LOG(elWarning, "The declined Game Center file '%s' is too long; it is ignored\n", kIgnoredFile);
        return false;
    }
    const char* text = static_cast<const char*>(data);
    // The length is bounded by size, so a missing terminating zero does no harm: the five bytes
    // ab, zero, cd give ab, and no bytes give an empty id.
    gIgnoredGameCenterPlayerId.assign(text, strnlen(text, size));
    return true;
}

void onEvent(unsigned char id, void* data)
{
    // The number travels in the pointer itself; data is never dereferenced.
    const int32_t value = int32_t(reinterpret_cast<intptr_t>(data));
    switch (id)
    {
    case EVENT_GAME_SERVICES_STATE:
        // Values outside 0 to 2 leave the known state as it is, and just 1 counts as logged in.
        if (value >= 0 && value <= 2)
            gGameCenterLoggedIn = value == 1;
        break;
    case EVENT_MAIN_PAGE_READY:
        onGameStarted();
        break;
    case EVENT_ACCOUNT_SERVICE_STATE:
        onServiceStateChanged(value);
        break;
    default:
        break;
    }
}

// Replaces any earlier offer, even when it returns false, in which case no offer is left. The rank
// is not required for a new empty base, but a null name is refused there too.
bool setupBaseInfo(int32_t service, const char* accountId, bool isNewEmpty, int32_t rank, const char* name)
{
    if (hasServiceAwaiting())
        ZYR_LOG(elWarning, "Setuping base info, but it already exists! Clear and setup new...\n");
    ZYR_CHECK_TEXT(accountId && *accountId, "accountId && *accountId");
    ZYR_CHECK_TEXT(isNewEmpty || (rank > 0 && name && *name), "isNewEmpty || (rank > 0 && name && *name)");
    clearOffer();
    if (!name || (rank <= 0 && !isNewEmpty))
        return false;
    // The test for an empty id keeps an empty player id from matching when nothing was declined.
    if (service == account::sGameCenter && !gIgnoredGameCenterPlayerId.empty() &&
        gIgnoredGameCenterPlayerId == game_center::getPlayerId())
    {
        ZYR_LOG_INFO("Ignoring Game Center player Id...\n");
        return false;
    }
    gServiceAwaiting = service;
    gConnectedAccountId = accountId ? accountId : "";
    gConnectedBaseNewEmpty = isNewEmpty;
    gConnectedBaseRank = rank;
    gConnectedBaseName = name;
    // Told last, so a handler that asks for the offer sees it complete. Without a base or a
    // handler the offer still stands.
    if (gameAPI::StarBase* base = gameAPI::profile::getStarBase())
        if (GameAPIEventHandler* handler = base->getEventHandler())
            handler->onAccountServiceHasConnectedBase();
    return true;
}

bool hasServiceAwaiting()
{
    return gServiceAwaiting != kNoService;
}

int32_t getServiceAwaiting()
{
    return gServiceAwaiting;
}

bool isServiceConnectedBaseNewEmpty()
{
    return gConnectedBaseNewEmpty;
}

int32_t getServiceConnectedBaseRank()
{
    return gConnectedBaseRank;
}

const char* getServiceConnectedBaseName()
{
    return gConnectedBaseName.c_str();
}

const char* getServiceConnectedAccountId()
{
    return gConnectedAccountId.c_str();
}

bool isBaseChangePending()
{
    return gBaseChangePending;
}

bool cancelServiceAwaiting()
{
    if (!ZYR_CHECK_TEXT(hasServiceAwaiting(), "hasServiceAwaiting()"))
        return false;
    if (gServiceAwaiting == account::sGameCenter)
    {
        // The player id is taken before the sign-out that follows.
        gIgnoredGameCenterPlayerId = game_center::getPlayerId();
        writeIgnoredFile();
    }
    account::signOutService(gServiceAwaiting);
    clearOffer();
    return true;
}

// True means the move was started. The offer is kept for onGameStarted, and an earlier refusal is
// forgotten because the player has now accepted.
bool changeBase()
{
    if (!ZYR_CHECK_TEXT(hasServiceAwaiting(), "hasServiceAwaiting()"))
        return false;
    if (gServiceAwaiting == account::sGameCenter)
        forgetIgnoredId();
    gameAPI::accMigration::performTrusted(gConnectedAccountId.c_str());
    gBaseChangePending = true;
    return true;
}

bool isFacebookConnected()
{
    return isConnected(account::sFacebook);
}

bool signinFacebook()
{
    return account::signInService(account::sFacebook);
}

bool signoutFacebook()
{
    return account::signOutService(account::sFacebook);
}

void showGameCenterUI()
{
    if (game_center::isLoggedIn())
    {
        game_center::showSettingsUI();
        return;
    }
    // Set before the sign-in, so that a state event it causes finds the wish. Forgetting the
    // declined id lets that player's offer appear again, since the player asked for Game Center.
    gShowAchievementsAfterLogin = true;
    forgetIgnoredId();
    account::signInService(account::sGameCenter);
}

bool loginGameCenter()
{
    return account::signInService(account::sGameCenter);
}

bool isGameCenterConnected()
{
    // A base change under way counts as connected, although the sign-in itself comes with the next
    // main page event.
    return isConnected(account::sGameCenter) || gBaseChangePending;
}

const char* getIgnoredGameCenterPlayerId()
{
    return gIgnoredGameCenterPlayerId.c_str();
}
}  // namespace game_account
