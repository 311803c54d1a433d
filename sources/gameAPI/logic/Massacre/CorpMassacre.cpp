/*
 * Fills the corporation massacre from two sources and answers questions about it. The profile
 * gives the bases, the allowed army and the player's corporation texts; later the answers to the
 * start and status requests, both read by loadState, replace the army, the ranking, the timers and
 * the credits. onEvent matches a finished request to its handle, updates the state first and then
 * tells the scripts' handler, so the handler already sees the new values. Rating answers are
 * passed on without being stored.
 */
#include "gameAPI/logic/Massacre/CorpMassacre.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "corp_massacre.pb.h"
#include "profile_data.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
// What index -1 answers; nothing fills it.
const CorpMassacre::Corporation& emptyCorporation()
{
    // One static entry serves every call with index -1, so the pointers handed out from it stay
    // valid for the rest of the program.
    static const CorpMassacre::Corporation sEmpty;
    return sEmpty;
}

bool contains(const std::vector<int32_t>& list, int32_t type)
{
    return std::find(list.begin(), list.end(), type) != list.end();
}
}  // namespace

CorpMassacre::CorpMassacre(StarBase* starBase)
    : BaseMassacre(starBase, "proto_gs_api/corporation_massacre/start_massacre",
                   "proto_gs_api/corporation_massacre/massacre_state")
{
}

void CorpMassacre::load(const game_logic::profile_data::ProfileData& profile)
{
    // Outside attack mode the bases and the army keep what they had; only the corporation texts
    // below are taken from every profile.
    if (profile.mode() == game_logic::profile_data::MODE_ATTACK && profile.has_attack_mode_data())
    {
        const auto& data = profile.attack_mode_data().corp_massacre_data();
        loadBases(data.star_bases());
        loadArmy(data.available_army());
    }
    bool cut = takeServerText(mPlayerCorporationId, profile.corporation_id());
    // takeServerText stands on the left of || so that it runs even if the id was already cut; the
    // other way round, a cut id would leave the role unread.
    cut = takeServerText(mPlayerRole, profile.corporation_info().player_position()) || cut;
    if (cut)
        ZYR_LOG_WARNING("CorpMassacre: the profile's corporation texts are longer than it keeps; cut\n");
}

// Replaces all three lists. The protocol's values are converted to the game's types here, so the
// isAvailable checks can compare plain numbers in the numbering their callers use.
void CorpMassacre::loadArmy(const game_logic::corp_massacre::AvailableArmy& army)
{
    mAvailableUnits.clear();
    mAvailableTechs.clear();
    mAvailableHeroes.clear();
    for (int32_t value : army.units())
        mAvailableUnits.push_back(units::typeFromProto(value));
    for (int32_t value : army.technologies())
        mAvailableTechs.push_back(techs::typeFromProto(value));
    for (int32_t value : army.heroes())
        mAvailableHeroes.push_back(Hero::typeFromProto(value));
}

// With three entries, 0 to 2 give an entry, 3 gives null silently, and -2 gives null and is
// reported. The public getters pass null on for the name, id and logo, so their callers have to
// expect it.
const CorpMassacre::Corporation* CorpMassacre::corporation(int32_t index) const
{
    if (index == -1)
        return &emptyCorporation();
    if (!ZYR_CHECK(index >= -1))
        return nullptr;
    return uint32_t(index) < mCorporations.size() ? &mCorporations.begin()[index] : nullptr;
}

uint32_t CorpMassacre::totalDamage(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? entry->totalDamage : 0;
}

const char* CorpMassacre::getCorporationName(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? entry->name.c_str() : nullptr;
}

const char* CorpMassacre::getCorporationId(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? entry->id.c_str() : nullptr;
}

const CorpMassacre::LogoInfo* CorpMassacre::getLogo(int32_t index) const
{
    const Corporation* entry = corporation(index);
    return entry ? &entry->logo : nullptr;
}

uint32_t CorpMassacre::getMembersCount() const
{
    // The player's corporation is matched by id, and the first match wins. It may be absent from
    // the list, as only ranked entries are kept.
    for (const Corporation& entry : mCorporations)
        if (strcmp(entry.id.c_str(), mPlayerCorporationId.c_str()) == 0)
            return entry.membersCount;
    return 0;
}

const char* CorpMassacre::getPlayerRole() const
{
    // The stored role is also returned when there is no star base, since the fallback below reads
    // from it.
    if (!mPlayerRole.empty() || !mStarBase)
        return mPlayerRole.c_str();
    return mStarBase->getCorporationInfo().getPlayerPosition();
}

void CorpMassacre::setPlayerCorporationId(const char* id)
{
    if (ZYR_CHECK(id))
        mPlayerCorporationId = id;
}

void CorpMassacre::setPlayerRole(const char* role)
{
    if (ZYR_CHECK(role))
        mPlayerRole = role;
}

bool CorpMassacre::isUnitAvailable(int32_t type) const
{
    return contains(mAvailableUnits, type);
}

bool CorpMassacre::isTechAvailable(int32_t type) const
{
    return contains(mAvailableTechs, type);
}

bool CorpMassacre::isHeroAvailable(int32_t type) const
{
    return contains(mAvailableHeroes, type);
}

bool CorpMassacre::isNeedUpgradeHQ() const
{
    // The comparison is strict: with a required level of 15, level 14 needs the upgrade and level
    // 15 does not. Without a star base nothing is demanded.
    return mStarBase && mStarBase->getHeadquartersLevel() < minHQLevel("corp_massacre");
}

// Parses into a local message before touching any member, so an answer that cannot be read leaves
// the previous state whole.
bool CorpMassacre::loadState(const GSProtocol::Response& response)
{
    game_logic::corp_massacre::CorporationMassacreState state;
    if (!response.data || !state.ParseFromArray(response.data, response.dataSize))
    {
        ZYR_LOG_WARNING("CorpMassacre: the state answer from '%s' does not parse\n", response.url);
        return false;
    }
    mAvailableUnits.clear();
    mAvailableTechs.clear();
    mAvailableHeroes.clear();
    mStatus = int32_t(state.status());
    mCorporations.clear();
    for (const game_logic::corp_massacre::Corporation& message : state.corporations())
    {
        // The list has a fixed capacity, so room is checked before each push. If seven
        // corporations are answered, the first six in the server's order stay.
        if (!mCorporations.canAdd())
        {
            ZYR_LOG_WARNING("CorpMassacre: %d corporations answered, %u kept\n", state.corporations_size(),
                            kMaxCorporations);
            break;
        }
        mCorporations.pushBack(corporationFromMessage<LogoInfo>(message, "CorpMassacre"));
    }
    // In other statuses the results already held are kept, not cleared.
    if (mStatus == NO_ACTIVE || mStatus == WAITING_RESULTS)
        takeLastResults(state.last_war_results());
    mFinishTime = state.finish_time();
    // The two join fields change only when the answer carries them; otherwise the earlier values
    // stay in force.
    if (state.has_can_join_war())
        mCanJoin = state.can_join_war();
    if (state.has_cant_join_time())
        mCantJoinUntil = int32_t(state.cant_join_time());
    loadArmy(state.available_army());
    mCurrentDestroyPercent = state.current_destroy_percent();
    // The bonus is added once, here, and the raised amount is stored. Base rewards are stored
    // without it and raised on each read, so this value must not go through withVipBonus again.
    mCurrentBlueCredits = withVipBonus(state.current_blue_credits());
    mResetProgressTime = state.reset_progress_timestamp();
    return true;
}

void CorpMassacre::onEvent(unsigned char id, void* data)
{
    // The rating is tried first and always ends the call, even when it failed, because its answer
    // is not a state message. Its handle is free by then, so a new request can follow.
    if (const GSProtocol::Response* rating = finished(id, data, mRatingHandle))
    {
        if (rating->status == GSProtocol::sCompleted)
            if (GameAPIEventHandler* h = handler())
                h->onMassacreRatingLoaded(plist::Elem(rating->info));
        return;
    }
    const GSProtocol::Response* response = finished(id, data, mStartWarHandle);
    if (!response)
        response = finished(id, data, mStatusHandle);
    if (!response || response->status != GSProtocol::sCompleted)
        return;
    loadState(*response);
    // The state is loaded even before the game runs; only the notification is left out then.
    if (GameAPIEventHandler* h = readyHandler())
        h->onCorpMassacreLoaded();
}
}  // namespace gameAPI
