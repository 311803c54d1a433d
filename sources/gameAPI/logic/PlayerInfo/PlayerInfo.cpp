/*
 * Fills one player's record from the server's message and lets the own base's record ask the
 * server for a few changes. `load` reads everything in a fixed order and marks the record valid
 * only at its end; `isOwn` then decides what reaches the chat and whether a name may be changed. A
 * name change spans two calls: `setPlayerName` starts listening and sends the request, then
 * `onEvent` takes the answer, applies the name and tells the scripts. Country choice and the
 * corporation reward take effect locally at once and are sent to the server as actions.
 */
#include "gameAPI/logic/PlayerInfo/PlayerInfo.h"
#include "root/Root.h"

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameLuaCalls.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/chat/chat.h"
#include "network/purchase/Purchase.h"

#include "player_info.pb.h"

#include <cstring>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

// A count from the server past the signed range saturates.
int32_t toSigned(uint32_t value)
{
    // The check comes before the cast: 3000000000 gives 2147483647, where a plain conversion would
    // give a negative amount.
    return value > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(value);
}

const char* defaultName()
{
    return localization::hasString("PLAYER_DEF_NAME") ? localization::getString("PLAYER_DEF_NAME", "Nomad") : "Nomad";
}
}  // namespace

// Needs a `maxLength` of at least 3, as the room for the dots is subtracted from an unsigned size,
// and one that fits the 64-byte output. A null name is stored as an empty one and does not count
// as cut.
bool cutPlayerName(const char* name, size_t maxLength, SimpleString<64>& out)
{
    const size_t length = name ? strlen(name) : 0;
    if (length <= maxLength)
    {
        out.set(name ? name : "", uint32_t(length));
        return false;
    }
    // Keep whole characters: back off over continuation bytes so that the
    // cut falls before a lead byte.
    size_t keep = maxLength - 3;
    // `name[keep]` is the first byte dropped. With a limit of 63 the test starts at byte 60; if a
    // two-byte character fills bytes 59 and 60, `keep` falls to 59 and the whole character goes.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    out.set(name, uint32_t(keep));
    out += "...";
    return true;
}

// The creation time starts as the server's present time and stays so unless a loaded message
// carries a timestamp.
PlayerInfo::PlayerInfo(StarBase* starBase) : mStarBase(starBase)
{
    mAccountCreationTime = uint32_t(GSProtocol::getServerTimeCurrent());
}

PlayerInfo::~PlayerInfo()
{
    // A name request may still be waiting for its answer; the event must not reach a destroyed
    // record.
    event::unregListener(EVENT_PLAYER_NAME_CHANGE, this);
}

bool PlayerInfo::isOwn() const
{
    // A record made without a base is never the own one.
    return mStarBase && mStarBase->getMode() == StarBase::modeOwn;
}

bool PlayerInfo::load(const game_logic::player_info::PlayerInfo* info)
{
    if (!ZYR_CHECK(info))
        return false;
    const std::string& name = info->name();
    if (cutPlayerName(name.c_str(), kMaxNameLength, mName))
        ZYR_LOG_WARNING("PlayerInfo: WARNING: playerName length( %d ) > %d !\n", int32_t(name.size()), 64);
    mCountNameSelected = info->name_select_count();
    if (mName.empty())
        mName = defaultName();
    // The name the sign-up field starts with (the text id itself when no
    // text is loaded) means no name was chosen yet.
    const char* unnamed = localization::hasString("ENTER_YOUR_NAME_TEXTEDIT")
                              ? localization::getString("ENTER_YOUR_NAME_TEXTEDIT", "ENTER_YOUR_NAME_TEXTEDIT")
                              : "ENTER_YOUR_NAME_TEXTEDIT";
    // Overrides the count just read: with 1 left, the first accepted name change brings it to 0.
    if (isOwn() && strcmp(mName.c_str(), unnamed) == 0)
        mCountNameSelected = 1;
    mExp = toSigned(info->exp());
    mRank = toSigned(info->rank());
    mTrophies = toSigned(info->trophies());
    mCrystals = toSigned(info->crystals());
    mExtraAntimatter = toSigned(info->extra_antimatter());
    mTutorial = info->is_tutorial();
    for (const auto& entry : info->resources())
    {
        const int32_t type = resources::fromProtoResourceType(int32_t(entry.type()));
        if (type >= resources::numResourceTypes)
            return false;
        // The held amount also serves as the capacity until the next loop replaces it, so this
        // loop must run first. Energy held at 50 with no maximum sent gets a capacity of 50; titan
        // held at 100 with a maximum of 500 ends with 500.
        mResources[type] = mCapacities[type] = toSigned(entry.count());
    }
    for (const auto& entry : info->max_resources())
    {
        const int32_t count = toSigned(entry.max_count());
        if (!ZYR_CHECK_TEXT(count >= 0, "resourceCount >= 0"))
            return false;
        const int32_t type = resources::fromProtoResourceType(int32_t(entry.type()));
        if (type >= resources::numResourceTypes)
            return false;
        mCapacities[type] = count;
    }
    // A bad unlock table is logged by its loader; the record goes on.
    mUnlocks.load(info);
    mLeague.load(info);
    // Optional parts are read only when present; otherwise the record keeps what it had before the
    // load.
    if (info->has_duel_info())
        mDuel.load(&info->duel_info());
    if (info->has_detected_country_code())
        setDetectedCountryCode(info->detected_country_code().c_str());
    if (info->has_selected_country_code())
        setSelectedCountryCode(info->selected_country_code().c_str());
    mCorporationJoinReceived = info->corporation_join_crystals_received();
    mCorporationJoinCrystals = toSigned(info->corporation_join_crystals());
    if (info->has_account_creation_timestamp())
        mAccountCreationTime = info->account_creation_timestamp();
    if (info->has_force_unit_counter())
        mForceUnitCounter = toSigned(info->force_unit_counter());
    // Comes after the cut and the default, so the chat gets the same name as the record.
    if (isOwn())
        chat::setDisplayName(mName.c_str());
    if (info->has_player_ratings())
    {
        // Only the player's own rank reaches the chat: a visited or attacked
        // player's would be shown as the player's own.
        if (isOwn())
            mRating.loadAndPublish(&info->player_ratings());
        else
            mRating.load(&info->player_ratings());
        mGoldNick = mRating.isGold();
    }
    if (info->has_event_points())
        mEventPoints = info->event_points();
    if (info->has_remaining_event_points())
        mRemainingEventPoints = info->remaining_event_points();
    // The early returns above skip this, so a first load that fails leaves the record invalid.
    mValid = true;
    return true;
}

int32_t PlayerInfo::getResource(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return -1;
    return mResources[resourceType];
}

int32_t PlayerInfo::getResourceCapacity(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes"))
        return -1;
    return mCapacities[resourceType];
}

void PlayerInfo::setDetectedCountryCode(const char* countryCode)
{
    // A rejected code leaves the earlier one in place, and `load` goes on regardless.
    if (!ZYR_CHECK_TEXT(countryCode && strlen(countryCode) == 2, "countryCode && strlen(countryCode) == 2"))
        return;
    mDetectedCountryCode = countryCode;
}

void PlayerInfo::setSelectedCountryCode(const char* countryCode)
{
    if (!ZYR_CHECK_TEXT(countryCode && strlen(countryCode) == 2, "countryCode && strlen(countryCode) == 2"))
        return;
    mSelectedCountryCode = countryCode;
}

bool PlayerInfo::selectCountry(const char* countryCode)
{
    // Checked here as well as in the setter, so that a bad code neither reaches the server nor
    // makes the chat reconnect.
    if (!ZYR_CHECK_TEXT(countryCode && strlen(countryCode) == 2, "countryCode && strlen(countryCode) == 2"))
        return false;
    setSelectedCountryCode(countryCode);
    protocol::sendMiscAction(protocol::maSetCountryCode, {NamedUniParam("country_code", countryCode)});
    // The chat's rooms follow the country: it connects again with the new one.
    root::reconnectChat();
    return true;
}

bool PlayerInfo::setPlayerName(const char* playerName, bool setToZero)
{
    // Kept until the answer comes, when `applyName` uses it to choose between clearing the count
    // and lowering it by one.
    mSetToZeroPending = setToZero;
    if (!ZYR_CHECK_TEXT(isOwn() && playerName && *playerName, "can && playerName && *playerName"))
        return false;
    // A change asked again before its answer listens once.
    event::unregListener(EVENT_PLAYER_NAME_CHANGE, this);
    // Listening starts before the request is made, so an answer raised during the request would
    // still be heard.
    event::regListener(EVENT_PLAYER_NAME_CHANGE, this);
    if (!profile::requestToSetupPlayerName(playerName, setToZero))
    {
        // A request that was not made has no answer to wait for.
        event::unregListener(EVENT_PLAYER_NAME_CHANGE, this);
        return false;
    }
    return true;
}

void PlayerInfo::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_PLAYER_NAME_CHANGE)
        return;
    // Each registration serves one answer, so it ends here whatever the result is.
    event::unregListener(EVENT_PLAYER_NAME_CHANGE, this);
    if (!data)
        return;
    const auto* result = static_cast<const profile::PlayerNameResult*>(data);
    if (result->result == 0)
    {
        // Only result 0 changes the name. The scripts are called last, so they already read the
        // new name from the record.
        applyName(result->name);
        chat::setDisplayName(mName.c_str());
    }
    game::callLuaProc("GUICallbackCenter", "onPlayerNameSetup", result->result);
}

void PlayerInfo::applyName(const char* name)
{
    ZYR_CHECK_TEXT(isOwn(), "mStarBase && mStarBase->getMode() == StarBase::modeOwn");
    // The server's answer is cut like a loaded name.
    cutPlayerName(name ? name : "", kMaxNameLength, mName);
    // A count of 2 becomes 1, or 0 when the request asked for zero; it never drops below zero.
    if (mCountNameSelected > 0)
        mCountNameSelected = mSetToZeroPending ? 0 : mCountNameSelected - 1;
    mSetToZeroPending = false;
}

int32_t PlayerInfo::receiveCrystalsForCorporationJoin()
{
    if (!mStarBase || mCorporationJoinReceived)
        return 0;
    // Marked as paid before the crystals are added, so a repeated call gets 0. A record without a
    // base returns earlier and is not marked.
    mCorporationJoinReceived = true;
    mStarBase->addCrystals(mCorporationJoinCrystals, "corporation join");
    protocol::sendMiscAction(protocol::maCollectCorporationJoinReward,
                             {NamedUniParam(resources::getCrystalTypeName(), mCorporationJoinCrystals)});
    return mCorporationJoinCrystals;
}

void PlayerInfo::setForceUnitCounter(int32_t value)
{
    ZYR_CHECK_TEXT(value >= 0, "v >= 0");
    ZYR_CHECK_TEXT(isOwn(), "mStarBase && mStarBase->getMode() == StarBase::modeOwn");
    mForceUnitCounter = value;
}
const char* PlayerInfo::getPurchaseAPIInfo()
{
    // Static because the returned pointer must outlive the call; every caller shares this one
    // buffer.
    static SimpleString<256> sInfo;
    const uint32_t api = purchase::getAPI();
    sInfo.format("%s", purchase::getAPIName(api));
    // The payment service is always reached at its production side.
    if (api == 1)
        sInfo += SimpleString<256>::fromFormat(" - %s", "prod");
    return sInfo.c_str();
}
}  // namespace gameAPI
