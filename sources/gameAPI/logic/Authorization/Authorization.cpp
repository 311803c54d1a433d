/*
 * Starts the sign-in to the platform's account service and handles the special offer tied to it.
 * login only begins the sign-in; the outcome arrives as an account event, and if a login was
 * waiting and the offer is available, the offer is applied there. applyOffer sends a request whose
 * handle is kept, and its answer comes back through the same onEvent with the new inventory and
 * artifacts. The offer's state comes from the profile through load and is then changed locally by
 * seeOffer and applyOffer.
 */
#include "gameAPI/logic/Authorization/Authorization.h"

#include "common/account/Account.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_account/game_account.h"

#include "modules.pb.h"
#include "profile_data.pb.h"

namespace gameAPI
{
namespace
{
constexpr const char* kApplyPath = "proto_gs_api/star_base/owner/apply_authorization_special_offer";
}

Authorization::Authorization(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(starBase, "starBase");
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
    event::regListener(EVENT_ACCOUNT_SERVICE_STATE, this);
}

Authorization::~Authorization()
{
    // Mirrors the constructor: both registrations last as long as the object, and the bus must not
    // keep a pointer to it afterwards.
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    event::unregListener(EVENT_ACCOUNT_SERVICE_STATE, this);
}

void Authorization::load(const game_logic::profile_data::ProfileData& profile)
{
    const game_logic::profile_data::AuthorizationSpecialOffer& offer = profile.authorization_special_offer();
    mOfferUsed = offer.is_used();
    // 0 means that the offer's time has not started; seeOffer starts it.
    mOfferEndTime = offer.end_time();
    mOfferDuration = offer.duration();
}

bool Authorization::login(bool showScreens)
{
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return false;
    if (showScreens)
        game_account::showGameCenterUI();
    else
        game_account::loginGameCenter();
    // True means only that the sign-in was begun. This flag lets the later account event apply the
    // offer.
    mWaitingForSignIn = true;
    return true;
}

bool Authorization::logout()
{
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return false;
    game_account::showGameCenterUI();
    return true;
}

bool Authorization::isLoggedIn() const
{
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return false;
    return game_account::isGameCenterConnected();
}

bool Authorization::isOfferAvailable() const
{
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return false;
    return !mOfferUsed && mStarBase &&
           mStarBase->getPlayerInfo().getUnlocks().getState(Unlocks::HEROES) == Unlocks::OPENED;
}

bool Authorization::isOfferExpired() const
{
    // An invalid object answers true here and in isOfferUsed, so the offer reads as closed.
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return true;
    // An offer whose time has not started cannot expire.
    return mOfferEndTime > 0 && mOfferEndTime < GSProtocol::getServerTimeCurrent();
}

bool Authorization::isOfferUsed() const
{
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return true;
    return mOfferUsed;
}

uint32_t Authorization::getOfferRemainTime() const
{
    if (!ZYR_CHECK_TEXT(isValid(), "isValid()"))
        return 1;
    // Until the time starts, the whole duration remains.
    if (mOfferEndTime <= 0)
        return mOfferDuration;
    return uint32_t(mOfferEndTime - GSProtocol::getServerTimeCurrent());
}

void Authorization::seeOffer()
{
    // Only the first viewing sets the end: at server time 1000 with a duration of 600 it becomes
    // 1600, and later calls leave it there. The action is sent on every call.
    if (mOfferEndTime == 0)
        mOfferEndTime = GSProtocol::getServerTimeCurrent() + mOfferDuration;
    protocol::sendStarBaseAction(protocol::sbaSeeAuthorizationSpecialOffer);
}

bool Authorization::applyOffer()
{
    if (mOfferUsed || !isLoggedIn())
        return false;
    // Set before the answer arrives, so another call or account event does not send a second
    // request.
    mOfferUsed = true;
    gs_protocol::KeyValues keys;
    // The provider in the device's byte order (little-endian here).
    const int32_t provider = mProvider + 1;
    // Sent as the four raw bytes of the number, not as text, and one higher than mProvider.
    gs_protocol::addKeyValueBytes(keys, "provider", &provider, sizeof provider);
    gs_protocol::addKeyValue(keys, "provider_player_id", "");
    mRequestHandle = protocol::makeRequest(kApplyPath, keys, GSProtocol::getDefaultQueue());
    ZYR_CHECK_TEXT(mRequestHandle != GSProtocol::GS_HANDLE_INVALID, "mRequestHandle != GS_HANDLE_INVALID");
    return true;
}

void Authorization::onEvent(unsigned char id, void* data)
{
    if (!isValid())
        return;
    if (id == EVENT_ACCOUNT_SERVICE_STATE)
    {
        // The service number is carried in the pointer value itself, so data must not be
        // dereferenced for this event.
        const int32_t service = int32_t(reinterpret_cast<intptr_t>(data));
        if ((service != account::sGameCenter && service != account::sFacebook) ||
            account::getServiceState(service) != account::ssConnected)
            return;
        // A connection that no login here was waiting for does not use up the offer.
        if (mWaitingForSignIn && isOfferAvailable())
            applyOffer();
        // Cleared even when the offer was not applied. Events for other services or states
        // returned above and leave the wait in place.
        mWaitingForSignIn = false;
        return;
    }
    const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, mRequestHandle);
    if (!response || !GSProtocol::isAnswered(*response))
        return;
    game_logic::modules::PlayerModules modules;
    // Without data or with unreadable data nothing is loaded, and the failure is passed on below.
    bool success = response->data && modules.ParseFromArray(response->data, response->dataSize);
    if (success)
    {
        // Both loads run before their results are combined, so a failed inventory does not keep
        // the artifacts from loading.
        const bool inventory = mStarBase->getInventory().load(&modules);
        const bool artifacts = mStarBase->getArtifacts().load(modules);
        success = inventory && artifacts;
    }
    ZYR_CHECK_TEXT(success, "success");
    // Told about failures as well, through the flag.
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onModuleInventoryUpdated(success);
}
}  // namespace gameAPI
