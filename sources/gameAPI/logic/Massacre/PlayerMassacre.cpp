/*
 * Keeps what the player massacre shows: the bases and the player's own data from the profile, and
 * the ranked members, results and credits from the server's state answers. onEvent() matches a
 * finished request to its handle, passes a completed one to loadState() and then tells the
 * scripts. The indexed getters all go through member(), which decides what an index outside the
 * list means.
 */
#include "gameAPI/logic/Massacre/PlayerMassacre.h"

#include "gameAPI/logic/Massacre/CorporationEntry.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "massacre.pb.h"
#include "profile_data.pb.h"

namespace gameAPI
{
namespace
{
// What index -1 answers; nothing fills it.
const PlayerMassacre::Member& emptyMember()
{
    static const PlayerMassacre::Member sEmpty;
    return sEmpty;
}

constexpr int32_t kRankPastTheList = 20;
}  // namespace

PlayerMassacre::PlayerMassacre(StarBase* starBase)
    : BaseMassacre(starBase, "proto_gs_api/massacre/start_massacre", "proto_gs_api/massacre/massacre_state")
{
}

void PlayerMassacre::load(const game_logic::profile_data::ProfileData& profile)
{
    // Only an attack profile carries bases; with another mode the ones already held are left
    // alone.
    if (profile.mode() == game_logic::profile_data::MODE_ATTACK && profile.has_attack_mode_data())
        loadBases(profile.attack_mode_data().massacre_data().star_bases());
    if (mStarBase)
        mPlayerId = mStarBase->getPlayerId();
    if (takeServerText(mPlayerRole, profile.corporation_info().player_position()))
        ZYR_LOG_WARNING("PlayerMassacre: the profile's player position is longer than it keeps; cut\n");
}

const PlayerMassacre::Member* PlayerMassacre::member(int32_t index) const
{
    if (index == -1)
        return &emptyMember();
    // Checked before the cast below, so that a negative index other than -1 is reported rather
    // than just read as one past the list.
    if (!ZYR_CHECK(index >= -1))
        return nullptr;
    return uint32_t(index) < mMembers.size() ? &mMembers.begin()[index] : nullptr;
}

const char* PlayerMassacre::getPlayerId(int32_t index) const
{
    const Member* entry = member(index);
    return entry ? entry->id.c_str() : nullptr;
}

const char* PlayerMassacre::getPlayerName(int32_t index) const
{
    const Member* entry = member(index);
    return entry ? entry->name.c_str() : nullptr;
}

uint32_t PlayerMassacre::totalDamage(int32_t index) const
{
    const Member* entry = member(index);
    return entry ? entry->totalDamage : 0;
}

int32_t PlayerMassacre::getPlayerRank(int32_t index) const
{
    const Member* entry = member(index);
    return entry ? entry->rating.getRank() : kRankPastTheList;
}

// Without a star base the answer is false, so the massacre does not count as locked.
bool PlayerMassacre::isNeedUpgradeHQ() const
{
    return mStarBase && mStarBase->getHeadquartersLevel() < minHQLevel("massacre");
}

bool PlayerMassacre::loadState(const GSProtocol::Response& response)
{
    game_logic::massacre::MassacreState state;
    // Parsed into a local message first, so a failure leaves the earlier state whole.
    if (!response.data || !state.ParseFromArray(response.data, response.dataSize))
    {
        ZYR_LOG_WARNING("PlayerMassacre: the state answer from '%s' does not parse\n", response.url);
        return false;
    }
    mStatus = int32_t(state.status());
    mMembers.clear();
    bool cut = false;
    for (const game_logic::massacre::MassacreMember& message : state.members())
    {
        // Leaves the loop at the first member without room, so the assertion comes once however
        // many follow.
        if (!ZYR_CHECK_TEXT(mMembers.canAdd(), "!\"WTF!? too much elems!\""))
            break;
        Member& entry = mMembers.add();
        // Resets the slot, so a member sent without an id has an empty one whatever the slot held
        // before.
        entry = Member();
        // The call stands left of the ||, as it would be skipped once cut is true.
        cut = takeServerText(entry.name, message.player_name()) || cut;
        if (message.has_player_id())
            cut = takeServerText(entry.id, message.player_id()) || cut;
        entry.totalDamage = message.total_damage();
        entry.rating.load(&message.player_rating_info());
    }
    if (cut)
        ZYR_LOG_WARNING("PlayerMassacre: a member's texts are longer than the record keeps; cut\n");
    // In any other status the results from before stay as they are.
    if (mStatus == NO_ACTIVE)
        takeLastResults(state.last_war_results());
    mFinishTime = state.finish_time();
    // Joining is never restricted here, so the shared join and destroy fields get fixed values.
    mCanJoin = true;
    mCantJoinUntil = 0;
    mCurrentDestroyPercent = 0;
    mCurrentBlueCredits = withVipBonus(state.current_blue_credits());
    mResetProgressTime = state.reset_progress_timestamp();
    return true;
}

void PlayerMassacre::onEvent(unsigned char id, void* data)
{
    // Only the corporation massacre has a rating; its handle is freed all the same.
    if (finished(id, data, mRatingHandle))
        return;
    const GSProtocol::Response* response = finished(id, data, mStartWarHandle);
    if (!response)
        response = finished(id, data, mStatusHandle);
    if (!response || response->status != GSProtocol::sCompleted)
        return;
    // The result is not used: the scripts are told even when the answer does not parse.
    loadState(*response);
    if (GameAPIEventHandler* h = readyHandler())
        h->onPlayerMassacreLoaded();
}
}  // namespace gameAPI
