/*
 * Keeps the client's picture of a corporation war: load takes what the profile, config and unlocks
 * give, and a state answer from the server replaces the corporations and chests. The three
 * requests each have their own handle; a valid handle blocks a second post of that kind, and
 * onEvent matches a finished answer to it. State and rating answers are passed on to the star
 * base's event handler, while a start answer is just consumed. The indexed getters read
 * fixed-capacity arrays, with index -1 leading to a qualification-fail record shared by the whole
 * program.
 */
#include "gameAPI/logic/CorporateWars/CorporateWars.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/RequestHandles.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"

#include "corporation_war.pb.h"
#include "gs_protocol.pb.h"
#include "profile_data.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
constexpr const char* kStartPath = "proto_gs_api/corporation_war_v2/start_war";
constexpr const char* kStatePath = "proto_gs_api/corporation_war_v2/war_state";
constexpr const char* kRatingPath = "proto_gs_api/corporation_war_v2/war_rating";
constexpr int32_t kWarVersion = 2;

using requests::cancel;
using requests::post;

// The length is capped at N - 1, so a 200-byte script text going into a SimpleString<128> keeps
// its first 127 bytes.
template <uint32_t N>
void takeScriptText(SimpleString<N>& out, plist::Elem dict, const char* key)
{
    const char* text = plist::getString(plist::getElem(dict, key), "");
    out.set(text, uint32_t(std::min<size_t>(strlen(text), N - 1)));
}
}  // namespace

CorporateWars::CorporateWars(StarBase* starBase) : mStarBase(starBase)
{
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

CorporateWars::~CorporateWars()
{
    // Unregistering comes first, so no finished-request event reaches this object while its
    // handles are being cancelled.
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    cancel(mStartWarHandle);
    cancel(mRatingHandle);
    cancel(mStatusHandle);
}

void CorporateWars::load(const game_logic::profile_data::ProfileData& profile)
{
    if (profile.mode() == game_logic::profile_data::MODE_ATTACK && profile.has_attack_mode_data())
    {
        const auto& bases = profile.attack_mode_data().war_star_bases();
        if (!bases.empty())
        {
            const int32_t baseCount = bases.size();
            ZYR_CHECK(baseCount == BASE_COUNT);
            // Bounded by both counts: with 11 bases the eleventh is ignored, with 9 the last
            // percentage stays 0. If several bases are marked selected, the last one within range
            // wins.
            for (int32_t i = 0; i < baseCount && i < BASE_COUNT; ++i)
            {
                mDestroyPercents[i] = bases.Get(i).destroy_percent();
                if (bases.Get(i).is_selected())
                    mSelectedBase = i;
            }
        }
    }
    bool cut = takeServerText(mPlayerCorporationId, profile.corporation_id());
    // The call stands before "|| cut" so that the role is still copied when the id was already
    // cut; the other way round, short-circuiting would skip it.
    cut = takeServerText(mPlayerRole, profile.corporation_info().player_position()) || cut;
    if (cut)
        ZYR_LOG_WARNING("CorporateWars: the profile's corporation texts are longer than it keeps; cut\n");
    const plist::Elem version = plist::getElem(config::getConfigByName("corporation_war"), "war_version");
    const Unlocks* unlocks = mStarBase ? &mStarBase->getPlayerInfo().getUnlocks() : nullptr;
    // The version is compared before the unlock is looked at, and a null unlocks pointer disables
    // the war before isStateLocked could be called on it.
    mWar2Disabled = !version || plist::getInt(version, 0) != kWarVersion || !unlocks ||
                    unlocks->isStateLocked(Unlocks::CORPORATION_WAR);
    // Stricter than the test above: an unlock that is neither locked nor OPENED leaves the war
    // enabled but still asks for the tutorial. The flag is static, so each load overwrites it for
    // the whole program.
    msTutorialOpened = unlocks && unlocks->getState(Unlocks::CORPORATION_WAR) == Unlocks::OPENED;
}

int32_t CorporateWars::getLastWarResult(int32_t index) const
{
    return index >= 0 && uint32_t(index) < mLastWarResults.size() ? mLastWarResults.begin()[index] : 0;
}

int32_t CorporateWars::getCantJoinTimer() const
{
    // Subtracts in 64 bits and narrows afterwards: joining barred until 2000600 with the server at
    // 2000000 gives 600.
    return mCanJoin ? 0 : int32_t(int64_t(mCantJoinUntil) - GSProtocol::getServerTimeCurrent());
}

void CorporateWars::selectBaseForAttack(int32_t index)
{
    if (index >= 0 && index < BASE_COUNT)
        mSelectedBase = index;
}

uint32_t CorporateWars::getDestroyPercent(int32_t index) const
{
    if (index >= 0 && index < BASE_COUNT)
        return mDestroyPercents[index];
    ZYR_REPORT("index <= BASE_COUNT && index >= 0");
    ZYR_LOG_INFO("getDestroyPercent():index > base count.\n");
    return 0;
}

int32_t CorporateWars::chestType(int32_t index) const
{
    // Two limits apply: an index outside 0..9 fails the check, while one inside it but past the
    // chests of the last answer quietly gives 0. With three chests, index 5 is quiet and index 10
    // is reported.
    if (!ZYR_CHECK_TEXT(index >= 0 && index < BASE_COUNT, "index < BASE_COUNT && index >= 0"))
        return 0;
    return uint32_t(index) < mChests.size() ? mChests.begin()[index].chestType : 0;
}

int32_t CorporateWars::chestCount(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < BASE_COUNT, "index < BASE_COUNT && index >= 0"))
        return 0;
    return uint32_t(index) < mChests.size() ? mChests.begin()[index].chestCount : 0;
}

CorporateWars::Corporation& CorporateWars::qualificationFailRecord()
{
    // Built on first use and shared by all instances, so the record outlives star bases.
    // resetQualificationFail clears the flag alone; the contents stay until the next
    // qualificationFail.
    static Corporation sRecord;
    return sRecord;
}

// Common lookup behind the corporation getters. Below -1 the check fails; past the list the result
// is null without a report, and the text and logo getters pass that null on to their callers. An
// entry pointer leads into mCorporations, which loadState clears and refills, so don't hold it
// across a state answer.
const CorporateWars::Corporation* CorporateWars::corporation(int32_t index) const
{
    if (index == -1)
        return &qualificationFailRecord();
    if (!ZYR_CHECK(index >= -1))
        return nullptr;
    return uint32_t(index) < mCorporations.size() ? &mCorporations.begin()[index] : nullptr;
}

uint32_t CorporateWars::totalDamage(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? entry->totalDamage : 0;
}

const char* CorporateWars::getCorporationName(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? entry->name.c_str() : nullptr;
}

const char* CorporateWars::getCorporationId(int32_t index) const
{
    // The qualification-fail record never has an id.
    if (index == -1)
        return "";
    const Corporation* entry = corporation(index);
    return entry ? entry->id.c_str() : nullptr;
}

const CorporateWars::LogoInfo* CorporateWars::getLogo(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? &entry->logo : nullptr;
}

uint32_t CorporateWars::getMembersCount() const
{
    for (const Corporation& entry : mCorporations)
        if (strcmp(entry.id.c_str(), mPlayerCorporationId.c_str()) == 0)
            return entry.membersCount;
    return 0;
}

const char* CorporateWars::getPlayerRole() const
{
    // A role set here wins over the corporation record. Without a star base there is no record to
    // ask, so the empty text is returned.
    if (!mPlayerRole.empty() || !mStarBase)
        return mPlayerRole.c_str();
    return mStarBase->getCorporationInfo().getPlayerPosition();
}

void CorporateWars::setPlayerCorporationId(const char* id)
{
    if (ZYR_CHECK(id))
        mPlayerCorporationId = id;
}

void CorporateWars::setPlayerRole(const char* role)
{
    if (ZYR_CHECK(role))
        mPlayerRole = role;
}

void CorporateWars::requestStartWar()
{
    if (mStartWarHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    post(mStartWarHandle, kStartPath, gs_protocol::KeyValues(), "mStartWarHandle != GS_HANDLE_INVALID",
         "requestStartWar");
}

void CorporateWars::requestWarStatus()
{
    // The player's corporation id acts as a precondition only; it is not sent with the request.
    if (mStatusHandle != GSProtocol::GS_HANDLE_INVALID || mPlayerCorporationId.empty())
        return;
    post(mStatusHandle, kStatePath, gs_protocol::KeyValues(), "mStatusHandle != GS_HANDLE_INVALID", "requestWarStatus");
}

void CorporateWars::requestWarRating(const char* corporationId)
{
    if (mRatingHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    gs_protocol::KeyValues keys;
    // A null id is sent as an empty value, so the key is present in the request either way.
    gs_protocol::addKeyValue(keys, "corporation_id", corporationId ? corporationId : "");
    post(mRatingHandle, kRatingPath, keys, "mRatingHandle != GS_HANDLE_INVALID", "requestWarRating");
}

void CorporateWars::qualificationFail(plist::Elem dict)
{
    msQualificationFailed = true;
    Corporation& record = qualificationFailRecord();
    // Starts from a blank record, so fields the dictionary has no key for, such as the id and the
    // member count, hold their defaults.
    record = Corporation();
    takeScriptText(record.name, dict, "corp_name");
    record.totalDamage = uint32_t(plist::getInt(plist::getElem(dict, "result"), 0));
    record.logo.bg = uint32_t(plist::getInt(plist::getElem(dict, "bg"), 0));
    record.logo.fg = uint32_t(plist::getInt(plist::getElem(dict, "fg"), 0));
    record.logo.shape = uint32_t(plist::getInt(plist::getElem(dict, "shape"), 0));
    takeScriptText(record.logo.bgColor, dict, "bg_color");
    takeScriptText(record.logo.fgColor, dict, "fg_color");
    takeScriptText(record.logo.shapeColor, dict, "shape_color");
}

bool CorporateWars::needShowInHUD()
{
    // Reading consumes the flag, so a caller that merely wants to look also uses up the pending
    // display.
    const bool show = msShowInHUD;
    msShowInHUD = false;
    return show;
}

// Parses into a local message first, so an answer that fails to parse leaves the whole war as it
// was. After that, lists are replaced and optional values are merged.
bool CorporateWars::loadState(const GSProtocol::Response& response)
{
    game_logic::corporation_war::CorporationWarState state;
    if (!response.data || !state.ParseFromArray(response.data, response.dataSize))
    {
        ZYR_LOG_WARNING("CorporateWars: the state answer from '%s' does not parse\n", response.url);
        return false;
    }
    mStatus = int32_t(state.status());
    mCorporations.clear();
    for (const game_logic::corporation_war::Corporation& message : state.corporations())
    {
        // The server may send more than the array holds: of five corporations the first four are
        // kept and the rest are dropped with a warning. The chests and last results below follow
        // the same pattern.
        if (!mCorporations.canAdd())
        {
            ZYR_LOG_WARNING("CorporateWars: %d corporations answered, %u kept\n", state.corporations_size(),
                            kMaxCorporations);
            break;
        }
        mCorporations.pushBack(corporationFromMessage<LogoInfo>(message, "CorporateWars"));
    }
    mChests.clear();
    for (const game_logic::corporation_war::CorporationWarReward& reward : state.rewards())
    {
        if (!mChests.canAdd())
        {
            ZYR_LOG_WARNING("CorporateWars: %d chests answered, %u kept\n", state.rewards_size(), kMaxChests);
            break;
        }
        mChests.pushBack(Chest{int32_t(reward.chest_type()), reward.chest_count()});
    }
    // Results are taken only while no war is active. Under another status, those in the answer are
    // ignored and the list from an earlier NO_ACTIVE answer stays readable.
    if (mStatus == NO_ACTIVE)
    {
        mLastWarResults.clear();
        for (uint32_t result : state.last_war_results())
        {
            if (!mLastWarResults.canAdd())
            {
                ZYR_LOG_WARNING("CorporateWars: %d last results answered, %u kept\n", state.last_war_results_size(),
                                kMaxLastResults);
                break;
            }
            mLastWarResults.pushBack(int32_t(result));
        }
    }
    mFinishTime = state.finish_time();
    // Optional fields overwrite only when present, so an answer without them keeps the values of
    // an earlier one. The finish time above is overwritten by each parsed answer.
    if (state.has_waiting_time())
        mWaitingTime = state.waiting_time();
    if (state.has_can_join_war())
        mCanJoin = state.can_join_war();
    if (state.has_cant_join_time())
        mCantJoinUntil = int32_t(state.cant_join_time());
    return true;
}

void CorporateWars::onEvent(unsigned char id, void* data)
{
    // A finished start request ends here whatever its status; its body is not read and the handler
    // is not told.
    if (GSProtocol::takeFinished(id, data, mStartWarHandle))
        return;
    if (const GSProtocol::Response* rating = GSProtocol::takeFinished(id, data, mRatingHandle))
    {
        // A failed rating request is consumed without telling the handler, so a caller waiting on
        // it has to watch isRatingRequesting.
        if (rating->status == GSProtocol::sCompleted && mStarBase)
            if (GameAPIEventHandler* h = mStarBase->getEventHandler())
                h->onWarRatingLoaded(plist::Elem(rating->info));
        return;
    }
    const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, mStatusHandle);
    if (!response || response->status != GSProtocol::sCompleted)
        return;
    // The result is not looked at: a completed request whose body does not parse still leads to
    // onCorpWarsLoaded, with the earlier war data in place.
    loadState(*response);
    // This notification also waits for the game to be inited, a condition the rating branch does
    // not have. The new state is stored either way.
    if (game::isInited() && mStarBase)
        if (GameAPIEventHandler* h = mStarBase->getEventHandler())
            h->onCorpWarsLoaded();
}
}  // namespace gameAPI
