/*
 * Keeps the tournament state the server last sent and matches answers to requests by handle. Each
 * of the two requests stores its handle, which blocks a second one of the same sort until onEvent
 * sees the answer and resets it. A state answer goes through takeStateAnswer, which refills the
 * fields, the reward list and the scoreboard, and then a Lua callback lets the scripts read them.
 * A skip answer only frees its handle, so a changed status arrives with the next state answer.
 */
#include "gameAPI/logic/WarGames/WarGames.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/Missions/Missions.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/WarGames/RewardItems.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameAPI/protocol/RequestHandles.h"
#include "gameplay/game/Game.h"
#include "lua/LuaZyr.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "gs_protocol.pb.h"
#include "pvp_duel_tournament.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
constexpr const char* kStatePath = "proto_gs_api/pvp_duel_tournament/state";
constexpr const char* kSkipPath = "proto_gs_api/pvp_duel_tournament/skip_countdown";
constexpr const char* kConfig = "pvp_duel_tournament";

// One value for the program, whichever base answered last.
WarGames::AttackInfo gLastAttack;
bool gNeedShowInHUD = false;
}  // namespace

const WarGames::AttackInfo& WarGames::getLastAttack()
{
    return gLastAttack;
}

void WarGames::setNeedShowInHUD(bool value)
{
    gNeedShowInHUD = value;
}

bool WarGames::isNeedShowInHUD()
{
    return gNeedShowInHUD;
}

void WarGames::AttackInfo::load(const game_logic::pvp_duel_tournament::TournamentPlayerAttackInfo& message)
{
    destroyPercent = message.destroy_percent();
    destroyDuration = message.destroy_duration();
    matchId = message.match_id().c_str();
}

WarGames::WarGames(StarBase* starBase) : mStarBase(starBase)
{
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

WarGames::~WarGames()
{
    // The listener was registered as a bare pointer, so it has to be taken out here or a later
    // event would reach a destroyed object.
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

int32_t WarGames::statusFromProto(int32_t protoStatus)
{
    // Relies on the protocol's constants running without gaps in the order of Status: 4 becomes 3,
    // which is wgsCountdown, while 0 and 7 are reported.
    if (protoStatus >= game_logic::pvp_duel_tournament::TOURNAMENT_INACTIVE &&
        protoStatus <= game_logic::pvp_duel_tournament::TOURNAMENT_FINISHED)
        return protoStatus - 1;
    ZYR_REPORT("false");
    return -1;
}

void WarGames::requestCurrentState()
{
    if (mStateHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    requests::post(mStateHandle, kStatePath, gs_protocol::KeyValues(), "mStateHandle != GS_HANDLE_INVALID",
                   "requestCurrentState");
}

void WarGames::requestSkipCountdown()
{
    // A paid action: without the countdown or the crystals nothing goes out.
    if (!canSkipCountdown())
    {
        ZYR_REPORT("!\"Can\'t skip countdown. Status not \'wgsCountdown\' or not enough crystals.\"");
        return;
    }
    if (mHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    requests::post(mHandle, kSkipPath, gs_protocol::KeyValues(), "mHandle != GS_HANDLE_INVALID",
                   "requestSkipCountdown");
    // A handle still invalid after the post means that no request is under way, and then no
    // crystals may be taken.
    if (mHandle == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (mStarBase)
        mStarBase->addCrystals(-getCrystalsNumForFinishCountdown(), "skip war games countdown");
}

void WarGames::requestClaimReward()
{
    // Hands over the full reward and not mRewards, so items that the short list leaves out are
    // included.
    if (ZYR_CHECK_TEXT(mStarBase, "mStarBase"))
        mReward.apply(*mStarBase);
}

int32_t WarGames::getCrystalsNumForFinishCountdown() const
{
    // An event tournament names its own price, taken as it is.
    if (mIsEvent && mCrystalsReward > 0)
        return mSkipPrice;
    // Widened to 64 bits before subtracting, so that no pair of timestamps overflows; the clamp
    // then turns an overdue -30 into 0.
    const int64_t remaining = int64_t(mCountdownTimestamp) - game_tools::getServerTime();
    // An ended countdown costs no time any more.
    const int32_t seconds = int32_t(std::clamp<int64_t>(remaining, 0, INT32_MAX));
    const int64_t base = resources::getCrystalsForTime(seconds);
    const int32_t coefficient = plist::getInt(
        plist::getElem(config::getConfigByName(kConfig), "countdown_skip_coefficient"), kDefaultSkipCoefficient);
    // The division drops the remainder: a time price of 95 over 10 gives 9, and 5 over 10 gives 0,
    // which the next line raises to 1. A coefficient of 0 would divide by zero, so it is caught
    // here and also ends at 1.
    const int64_t price = coefficient == 0 ? 0 : base / coefficient;
    return price < 2 ? 1 : int32_t(std::min<int64_t>(price, INT32_MAX));
}

bool WarGames::canSkipCountdown() const
{
    return mStatus == wgsCountdown && mStarBase && mStarBase->getCrystals() >= getCrystalsNumForFinishCountdown();
}

const WarGames::ScoreboardEntry* WarGames::getScoreboardEntry(int32_t index) const
{
    // The pointer leads into mScoreboard, which takeStateAnswer clears and refills, so it must not
    // be kept past the next state answer.
    if (index >= 0 && size_t(index) < mScoreboard.size())
        return &mScoreboard[size_t(index)];
    ZYR_REPORT("index >= 0 && index < mScoreboard.size()");
    return nullptr;
}

const WarGames::RewardEntry* WarGames::getRewardEntry(int32_t index) const
{
    if (index >= 0 && uint32_t(index) < mRewards.size())
        return &mRewards[uint32_t(index)];
    ZYR_REPORT("index < mNumElems");
    return nullptr;
}

int32_t WarGames::getInfo_minHQLevel()
{
    const plist::Elem elem = plist::getElem(config::getConfigByName(kConfig), "hq_required");
    ZYR_CHECK_TEXT(elem, "elem.isValid()");
    return plist::getInt(elem, kDefaultMinHQLevel);
}

void WarGames::addRewardEntry(const char* name, int32_t count, int32_t tier)
{
    RewardEntry entry;
    entry.name = name;
    entry.count = count;
    entry.tier = tier;
    mRewards.pushBack(entry);
}

bool WarGames::takeStateAnswer(const void* data, int32_t size)
{
    // Dropped before the parse, so a body that fails leaves nothing to claim, while the other
    // fields keep the values of the answer before it.
    mReward = PlayerReward();
    game_logic::pvp_duel_tournament::TournamentPlayerStateInfo message;
    if (size < 0 || (!data && size > 0) || !message.ParseFromArray(data, size))
        return false;
    mFinishTimestamp = int32_t(message.finish_timestamp());
    mCountdownTimestamp = int32_t(message.countdown_timestamp());
    mCurrentPlayerName = message.player_name().c_str();
    mCurrentPlayerId = message.player_id().c_str();
    mCurrentPlayerCorporationName = message.corporation_name().c_str();
    mIsEvent = message.is_event();
    mCrystalsReward = int32_t(message.crystals_reward());
    mSkipPrice = int32_t(message.countdown_skip_crystals());
    mMaxPlayersNum = int32_t(message.max_players_num());
    mRewards.clear();

    if (message.has_player_reward())
    {
        mReward.load(message.player_reward(), mStarBase);
        bool dropped = false;
        // Items that get no name are skipped, so an index in mRewards need not be the item's index
        // in mReward: an unlisted kind at 0 and a titan at 1 put the titan at 0.
        for (int32_t i = 0; i < int32_t(mReward.getItemsCount()); ++i)
        {
            int32_t count = rewardItems::itemCount(mReward, i);
            const char* name = nullptr;
            int32_t tier = 0;
            rewardItems::ModuleData module;
            switch (rewardItems::itemKind(mReward, i))
            {
            case PlayerRewardItem::TITAN:
                name = "titan";
                break;
            case PlayerRewardItem::ENERGY:
                name = "energy";
                break;
            case PlayerRewardItem::MEDALS:
                name = "medals";
                break;
            case PlayerRewardItem::MODULE:
                // An item marked as a module but carrying none keeps the null name and is skipped
                // below.
                if (rewardItems::itemModule(mReward, i, module))
                {
                    name = "module";
                    count = 1;
                    tier = module.tier;
                }
                break;
            case PlayerRewardItem::RESOURCE_WITHOUT_STORAGE:
            {
                const int32_t resource = rewardItems::itemResource(mReward, i);
                name = resource == ResourceWS::BLUE_CREDITS  ? "blue_credits"
                       : resource == ResourceWS::DUEL_TICKET ? "duel_ticket"
                                                             : "error";
                break;
            }
            default:
                break;
            }
            if (!name)
                continue;
            // Asked before each add because the array holds kMaxRewards entries: of 10 named items
            // the first 8 stay, and the other two share one warning.
            if (!mRewards.canAdd())
            {
                dropped = true;
                continue;
            }
            addRewardEntry(name, count, tier);
        }
        // One line for all the items the list could not take.
        if (dropped)
            ZYR_LOG_WARNING("WarGames: the reward has more named items than the list's %u; the rest are left out\n",
                            kMaxRewards);
    }

    // The shared value is reset when the answer has no best attack, so that an earlier answer's
    // result does not stay on show.
    if (message.has_best_attack())
        gLastAttack.load(message.best_attack());
    else
        gLastAttack = AttackInfo();

    mScoreboard.clear();
    const int32_t status = statusFromProto(int32_t(message.status()));
    // An unknown status does not count as a failed parse: mStatus keeps its former value, while
    // the scoreboard is already empty.
    if (status < 0)
        return true;
    mStatus = status;
    // In this state the scoreboard is the player's own row, built from the fields read above; the
    // message's rows are not used.
    if (mStatus == wgsStarted)
    {
        ScoreboardEntry own;
        own.id = mCurrentPlayerId;
        own.name = mCurrentPlayerName;
        own.corporationName = mCurrentPlayerCorporationName;
        own.goldNick = message.gold_nick();
        mScoreboard.push_back(own);
    }
    else if (mStatus != wgsInactive)
    {
        int32_t place = INT32_MAX;
        for (const auto& row : message.scoreboard())
        {
            ScoreboardEntry entry;
            entry.id = row.player_id().c_str();
            entry.name = row.player_name().c_str();
            entry.corporationName = row.corporation_name().c_str();
            entry.rewardType = int32_t(row.reward_type());
            entry.bestAttack.load(row.best_attack());
            entry.lastAttack.load(row.last_attack());
            entry.isAttacking = row.is_attacking();
            entry.goldNick = row.gold_nick();
            mScoreboard.push_back(entry);
            // Taken after push_back, so places count from 1: a match in the third row gives 3.
            // Later rows with the same id change nothing, and a player in no row keeps INT32_MAX.
            if (place == INT32_MAX && entry.id == mCurrentPlayerId)
                place = int32_t(mScoreboard.size());
        }
        if (mStatus == wgsFinished && mStarBase)
            getMissions(*mStarBase).addProgress(Missions::dmWarGamesPositionUpperOrEqual, place);
    }
    return true;
}

void WarGames::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto& response = *static_cast<const GSProtocol::Response*>(data);
    // An idle mHandle or mStateHandle holds this same value, so without the test such an event
    // would pass for the answer to a request nobody made.
    if (response.request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response.request == mHandle)
    {
        mHandle = GSProtocol::GS_HANDLE_INVALID;
        return;
    }
    if (response.request != mStateHandle)
        return;
    // Freed before the Lua call below, so that a script can ask for the state again from inside
    // onWarGamesLoaded.
    mStateHandle = GSProtocol::GS_HANDLE_INVALID;
    if (response.status == GSProtocol::sCompleted && !takeStateAnswer(response.data, response.dataSize))
        ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):error in ParseFromArray(), response is mStateHandle.\n");
    // Runs after a failed request or an unreadable body as well, so scripts that wait for the
    // answer are told in each case.
    if (game::isInited())
        luaZyr::callLuaProc(nullptr, "onWarGamesLoaded");
}
}  // namespace gameAPI
