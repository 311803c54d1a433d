/*
 * Keeps a player's league, the progress within it and whether the player has seen the latest one.
 * `load` takes the server's values and corrects those out of range, while `update` and `promote`
 * move the league up during play, mark it unseen and notify the current base's handler.
 * `setPlayerSee` ends that unseen state and tells the server.
 */
#include "gameAPI/logic/PlayerLeague/PlayerLeague.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "player_info.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
constexpr int32_t kMinLeague = 0;
}  // namespace

int32_t PlayerLeague::getMaxLeague()
{
    // The headquarters' levels.
    return Building::getTypeMaxLevel(0, false);
}

void PlayerLeague::load(const game_logic::player_info::PlayerInfo* info)
{
    if (!info)
        return;
    // The lowest league needs no headquarters table (a record may load
    // before the configs).
    const int64_t league = int64_t(info->league_id());
    // With a top league of 10, a received 12 becomes 10.
    mLeagueId =
        league <= kMinLeague ? kMinLeague : int32_t(std::min<int64_t>(league, std::max(getMaxLeague(), kMinLeague)));
    const int32_t progress = int32_t(info->league_progress());
    ZYR_CHECK_TEXT(progress >= 0 && progress <= 100, "mLeagueProgress >= 0 && mLeagueProgress <= 100");
    // A progress out of range is reported but does not stop the load: 120 is stored as 100.
    mLeagueProgress = std::clamp(progress, 0, 100);
    mSeen = !info->is_new_league();
    if (info->has_last_league_id())
        mLastLeagueId = int32_t(info->last_league_id());
}

void PlayerLeague::setPlayerSee()
{
    mSeen = true;
    protocol::sendStarBaseAction(protocol::sbaOnNewLeagueSee,
                                 {protocol::NamedUniParam("league_progress", mLeagueProgress)});
}

// Does nothing when there is no base or it has no handler.
void PlayerLeague::notifyChange()
{
    if (StarBase* base = profile::getStarBase())
        if (GameAPIEventHandler* handler = base->getEventHandler())
            handler->onChangePlayerLeague();
}

// League and progress are judged separately. At league 3, `update(2, 40)` reports the lower league
// and stays at 3, yet stores 40.
void PlayerLeague::update(int32_t leagueId, int32_t progress)
{
    const int32_t maxLeague = getMaxLeague();
    if (!ZYR_CHECK_TEXT(leagueId >= kMinLeague && leagueId <= maxLeague,
                        "leagueId >= minLeagueValue && leagueId <= maxLeagueValue"))
    {
    }
    else if (!ZYR_CHECK_TEXT(leagueId >= mLeagueId, "leagueId >= mLeagueId"))
    {
    }
    else if (leagueId > mLeagueId)
    {
        mLeagueId = leagueId;
        mSeen = false;
        notifyChange();
    }
    // The cast turns a negative progress into a huge number, so one comparison covers both ends.
    if (!ZYR_CHECK_TEXT(uint32_t(progress) <= 100u, "leagueProgress >= 0 && leagueProgress <= 100"))
        return;
    mLeagueProgress = progress;
}

void PlayerLeague::promote()
{
    if (mLeagueId >= getMaxLeague())
        return;
    mSeen = false;
    ++mLeagueId;
    ++mLastLeagueId;
    notifyChange();
}

int32_t PlayerLeague::getInfo_minHQ(int32_t league)
{
    const plist::Elem root = config::getConfigByName("league_tournament");
    const plist::Elem leagues = plist::getElem(root, "leagues_info");
    // A negative league also fails this unsigned comparison and gives 0.
    if (uint32_t(league) >= plist::getNumElems(leagues))
        return 0;
    return plist::getInt(plist::getElem(plist::getElemByIndex(leagues, uint32_t(league)), "hq_required"), 0);
}
}  // namespace gameAPI
