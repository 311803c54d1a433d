/*
 * Turns a server duel message into a plain record and answers index-checked questions about it.
 * load replaces the status, times, players, rewards and units, and runs applyResult after them
 * because that step adjusts the new players according to the new status. The star base's player
 * id, looked up again at each use, decides which entry is the own player and which the opponent.
 * mResultApplied carries over from one load to the next, so a reused record can treat a finished
 * duel differently from a fresh one.
 */
#include "gameAPI/logic/Duel/DuelState.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/WarGames/RewardItems.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include "pvp_duel.pb.h"

#include <cstring>

namespace gameAPI
{
namespace
{
// Text for the report only; the real tests are in player() and requiredUnit(), and a changed
// condition there needs its text changed here.
constexpr const char* kPlayerCheck = "index >= 0 && index < mPlayers.size()";
constexpr const char* kUnitCheck = "index >= 0 && index < mRequiredUnits.size()";

// A server text into a record text: longer ones keep what fits, reported.
void copyText(DuelState::Text& to, const std::string& from)
{
    // Assigned through c_str(), so a server text with a zero byte inside ends at that byte.
    to = from.c_str();
}

// Gives an empty text rather than null without a star base, so callers can pass the result
// straight to strcmp.
const char* ownId()
{
    const StarBase* base = profile::getStarBase();
    return base ? base->getPlayerId() : "";
}
}  // namespace

int32_t DuelState::statusFromProto(int32_t protoStatus)
{
    switch (protoStatus)
    {
    case game_logic::pvp_duel::DUEL_STATUS_NO:
        return dsNo;
    case game_logic::pvp_duel::DUEL_STATUS_STARTED:
        return dsStarted;
    case game_logic::pvp_duel::DUEL_STATUS_FINISHED:
        return dsFinished;
    default:
        // An unknown value becomes dsNo, not numDuelStatus, which stays reserved for a record that
        // was never loaded.
        ZYR_REPORT("!\"Unknown proto duel status!\"");
        return dsNo;
    }
}

bool DuelState::load(const game_logic::pvp_duel::DuelStateInfo* info)
{
    // Tested before any field is written, so a null message leaves the record unchanged.
    if (!ZYR_CHECK_TEXT(info, "info"))
        return false;
    mStatus = statusFromProto(int32_t(info->status()));
    mRank = int32_t(info->rank());
    mFinishTimestamp = int32_t(info->finish_timestamp());
    // Must come before the clear, since it compares the held count with the arriving one. One
    // player held and two arriving gives true; two and two gives false, whoever they are.
    mPlayersChanged = int32_t(mPlayers.size()) != info->players_size();
    mIsFake = false;
    mPlayers.clear();
    const char* own = ownId();
    for (const game_logic::pvp_duel::DuelPlayerStateInfo& entry : info->players())
    {
        Player player;
        copyText(player.id, entry.player_id());
        copyText(player.name, entry.player_name());
        copyText(player.corporationId, entry.corporation_id());
        copyText(player.corporationName, entry.corporation_name());
        copyText(player.country, entry.country());
        player.opponentWins = int32_t(entry.opponent_wins());
        player.wins = int32_t(entry.wins());
        player.losses = int32_t(entry.losses());
        player.streak = int32_t(entry.streak());
        player.value12 = entry.value_12();
        player.matchId = entry.match_id();
        player.finishTimestamp = entry.finish_timestamp();
        player.destroyPercent = entry.destroy_percent();
        player.value7 = entry.value_7();
        player.isWinner = entry.is_winner();
        // Provisional: applyResult takes the mark off both sides when a finished duel has no
        // winner.
        player.isLooser = !entry.is_winner();
        player.goldNick = entry.gold_nick();
        // The own entry's duel time replaces the message-wide finish time set above. The test for
        // an empty own id keeps an entry with an empty id from matching when there is no star
        // base.
        if (*own && strcmp(player.id.c_str(), own) == 0)
            mFinishTimestamp = int32_t(entry.duel_finish_timestamp());
        // A duel has two sides; more than the record holds are dropped.
        if (mPlayers.canAdd())
            mPlayers.pushBack(player);
    }
    mValue6 = int32_t(info->value_6());
    const game_logic::pvp_duel::PVPDuelConfig& config = info->config();
    mWinToNextLevel = int32_t(config.wins_to_next_level());
    mUpdatePeriodState = int32_t(config.update_period_state());
    mNextDuelTime = int32_t(info->wait_timestamp());

    // Both rewards start again from their defaults, so a kind missing from this answer does not
    // keep the amount of the previous duel.
    mConfigReward = Reward();
    mRealReward = Reward();
    const game_logic::pvp_duel::DuelRewards& rewards = config.rewards();
    mConfigReward.crystals = int32_t(rewards.crystals());
    mConfigReward.antimatter = int32_t(rewards.antimatter());
    mConfigReward.medals = int32_t(rewards.medals());
    mConfigReward.redCredits = int32_t(rewards.red_credits());

    // Replaced even when the message has no reward; otherwise the previous duel's reward would
    // still be there for DuelInfo::requestClaimReward to find.
    mReward = PlayerReward();
    if (info->has_player_reward())
    {
        mReward.load(info->player_reward(), profile::getStarBase());
        // Reads the items out of mReward, so it has to follow mReward.load.
        loadRealReward();
    }

    // Both unit lists keep the first kMaxUnits entries and store the game's unit type instead of
    // the protocol's. Required units carry a level and a count of 0.
    mRequiredUnits.clear();
    for (const game_logic::units::UnitLevel& unit : config.required_units())
        if (mRequiredUnits.canAdd())
            mRequiredUnits.pushBack({int32_t(units::typeFromProto(int32_t(unit.type()))), int32_t(unit.level()), 0});
    // The reverse of the required units: these carry a count, and their level is fixed at 1.
    mConfigUnits.clear();
    for (const game_logic::units::Units& unit : config.units())
        if (mConfigUnits.canAdd())
            mConfigUnits.pushBack({int32_t(units::typeFromProto(int32_t(unit.type()))), 1, int32_t(unit.count())});

    // Needs mStatus and the complete player list. DuelInfo::takeStateAnswer reads wins, losses and
    // streak after load returns, so it sees the numbers with the result counted in.
    applyResult();
    mIsValid = true;
    return true;
}

// Flattens the claimable items into the counts of mRealReward in two passes: the first tells
// resources without storage apart by their resource, the second goes by item kind. Kinds not
// listed are skipped, and load has already reset the fields to their "none" values.
void DuelState::loadRealReward()
{
    using rewardItems::itemCount;
    using rewardItems::itemKind;
    const int32_t count = int32_t(mReward.getItemsCount());
    // Credits and tickets first: they are resources without storage.
    for (int32_t i = 0; i < count; ++i)
    {
        if (itemKind(mReward, i) != PlayerRewardItem::RESOURCE_WITHOUT_STORAGE)
            continue;
        const int32_t resource = rewardItems::itemResource(mReward, i);
        if (resource == ResourceWS::RED_CREDITS)
            mRealReward.redCredits = itemCount(mReward, i);
        else if (resource == ResourceWS::DUEL_TICKET)
            mRealReward.duelTickets = itemCount(mReward, i);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        switch (itemKind(mReward, i))
        {
        case PlayerRewardItem::ANTIMATTER:
            mRealReward.antimatter = itemCount(mReward, i);
            break;
        case PlayerRewardItem::CRYSTALS:
            mRealReward.crystals = itemCount(mReward, i);
            break;
        // Titan and energy share one pair of fields, told apart by resourceType: an item of 500
        // energy gives resourceType 1 and resourceCount 500.
        case PlayerRewardItem::TITAN:
        case PlayerRewardItem::ENERGY:
            mRealReward.resourceType = itemKind(mReward, i) == PlayerRewardItem::TITAN ? 0 : 1;
            mRealReward.resourceCount = itemCount(mReward, i);
            break;
        case PlayerRewardItem::MEDALS:
            mRealReward.medals = itemCount(mReward, i);
            break;
        case PlayerRewardItem::MODULE:
            // The module fields are written only when the item yields its module data; otherwise
            // isModule stays false and the "none" values remain.
            if (rewardItems::ModuleData module; rewardItems::itemModule(mReward, i, module))
            {
                mRealReward.isModule = true;
                mRealReward.moduleType = module.type;
                mRealReward.moduleTier = module.tier;
                mRealReward.moduleLevel = module.level;
            }
            break;
        case PlayerRewardItem::REINFORCEMENT:
            mRealReward.speedup = itemCount(mReward, i);
            break;
        case PlayerRewardItem::MINI_BOOST:
        {
            const MiniBoost::Key key = rewardItems::itemMiniBoost(mReward, i);
            mRealReward.miniBoostType = key.type;
            mRealReward.miniBoostTarget = key.param;
            break;
        }
        default:
            break;
        }
    }
}

void DuelState::applyResult()
{
    // Loading a duel that is not finished arms the record again, so the next finished duel loaded
    // into it is counted.
    if (mStatus != dsFinished)
    {
        mResultApplied = false;
        return;
    }
    // The server's numbers of a finished duel are before its result: it is
    // counted once, and later loads of the same state keep them.
    if (mResultApplied)
        return;
    mResultApplied = true;
    // Both sides must be found, since the loops below change the two entries together; with only
    // one of them present no counter changes.
    const int32_t own = ownPlayerIndex();
    const int32_t opponent = opponentIndex();
    if (own < 0 || opponent < 0)
        return;
    Player* sides[] = {&mPlayers[uint32_t(own)], &mPlayers[uint32_t(opponent)]};
    // A finished duel without a winner is a draw: wins and losses stay as they are, both streaks
    // end, and the loser mark from load is removed.
    if (!sides[0]->isWinner && !sides[1]->isWinner)
    {
        for (Player* side : sides)
        {
            side->isLooser = false;
            side->streak = 0;
        }
        return;
    }
    for (Player* side : sides)
    {
        // A winner with 4 wins and a streak of 2 goes to 5 and 3; a loser with 7 losses and a
        // streak of 3 goes to 8 and 0.
        if (side->isWinner)
        {
            ++side->wins;
            ++side->streak;
        }
        else
        {
            ++side->losses;
            side->streak = 0;
        }
    }
}

// Changes the status alone: players, rewards and the applied-result flag stay as the last load
// left them, and applyResult is not run.
void DuelState::setStatus(int32_t status)
{
    ZYR_CHECK_TEXT(status < numDuelStatus, "status < numDuelStatus");
    mStatus = status;
}

// The one index check behind the player getters below, which turn its null into their neutral
// value.
const DuelState::Player* DuelState::player(int32_t index) const
{
    if (index >= 0 && uint32_t(index) < mPlayers.size())
        return &mPlayers[uint32_t(index)];
    ZYR_REPORT(kPlayerCheck);
    return nullptr;
}

const DuelState::UnitEntry* DuelState::requiredUnit(int32_t index) const
{
    if (index >= 0 && uint32_t(index) < mRequiredUnits.size())
        return &mRequiredUnits[uint32_t(index)];
    ZYR_REPORT(kUnitCheck);
    return nullptr;
}

// Returns a pointer into the stored player, so the text should be copied if it is needed after the
// next load, which clears and refills the list.
#define QOR_DUEL_PLAYER_TEXT(Name, field)                                                                              \
    const char* DuelState::Name(int32_t index) const                                                                   \
    {                                                                                                                  \
        const Player* p = player(index);                                                                               \
        return p ? p->field.c_str() : "";                                                                              \
    }
// `neutral` is what the getter returns for a bad index; false from getPlayerIsWinner can therefore
// also mean that there is no such player.
#define QOR_DUEL_PLAYER_VALUE(Type, Name, field, neutral)                                                              \
    Type DuelState::Name(int32_t index) const                                                                          \
    {                                                                                                                  \
        const Player* p = player(index);                                                                               \
        return p ? p->field : neutral;                                                                                 \
    }
// A new per-player getter needs a line here and a matching declaration in the class; the macros
// end with this list.
QOR_DUEL_PLAYER_TEXT(getPlayerId, id)
QOR_DUEL_PLAYER_TEXT(getPlayerName, name)
QOR_DUEL_PLAYER_TEXT(getPlayerCorporationId, corporationId)
QOR_DUEL_PLAYER_TEXT(getPlayerCorporationName, corporationName)
QOR_DUEL_PLAYER_TEXT(getPlayerCountry, country)
QOR_DUEL_PLAYER_VALUE(int32_t, getPlayerOpponentWins, opponentWins, 0)
QOR_DUEL_PLAYER_VALUE(int32_t, getPlayerWins, wins, 0)
QOR_DUEL_PLAYER_VALUE(int32_t, getPlayerLosses, losses, 0)
QOR_DUEL_PLAYER_VALUE(int32_t, getPlayerStreak, streak, 0)
QOR_DUEL_PLAYER_VALUE(uint32_t, getPlayerMatchId, matchId, 0)
QOR_DUEL_PLAYER_VALUE(uint32_t, getPlayerFinishTimestamp, finishTimestamp, 0)
QOR_DUEL_PLAYER_VALUE(uint32_t, getPlayerDestroyPercent, destroyPercent, 0)
QOR_DUEL_PLAYER_VALUE(bool, getPlayerIsWinner, isWinner, false)
QOR_DUEL_PLAYER_VALUE(bool, getPlayerIsLooser, isLooser, false)
QOR_DUEL_PLAYER_VALUE(bool, getPlayerGoldNick, goldNick, false)
#undef QOR_DUEL_PLAYER_TEXT
#undef QOR_DUEL_PLAYER_VALUE

int32_t DuelState::requiredUnitType(int32_t index) const
{
    const UnitEntry* unit = requiredUnit(index);
    // The number of unit types is one past the last real type, so it cannot be mistaken for a
    // unit, as 0 could.
    return unit ? unit->type : int32_t(units::numUnitTypes);
}

int32_t DuelState::requiredUnitLevel(int32_t index) const
{
    const UnitEntry* unit = requiredUnit(index);
    return unit ? unit->level : 0;
}

// Searches by id instead of relying on a position, so the server may list the two sides in either
// order: with the own player second, this gives 1 and opponentIndex gives 0.
int32_t DuelState::ownPlayerIndex() const
{
    const char* own = ownId();
    for (uint32_t i = 0; i < mPlayers.size(); ++i)
        if (strcmp(mPlayers[i].id.c_str(), own) == 0)
            return int32_t(i);
    return -1;
}

// Takes the first entry whose id differs; with more than two players listed, the later ones are
// not considered opponents.
int32_t DuelState::opponentIndex() const
{
    const char* own = ownId();
    for (uint32_t i = 0; i < mPlayers.size(); ++i)
        if (strcmp(mPlayers[i].id.c_str(), own) != 0)
            return int32_t(i);
    return -1;
}
}  // namespace gameAPI
