// The three state answers of the corporation war, the player massacre and
// the corporation massacre: any bytes loaded by each as its server answer
// into a fresh record on an own base, then every entry, base, chest and
// timer read, inside and just outside their lists.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "network/GSProtocol/GSProtocol.h"

#include "profile_data.pb.h"

namespace
{
int64_t text(const char* value)
{
    return value ? int64_t(value[0]) : 0;
}

template <class Logo>
int64_t logo(const Logo* info)
{
    return info ? int64_t(info->bg) + info->fg + info->shape + text(info->bgColor.c_str()) +
                      text(info->fgColor.c_str()) + text(info->shapeColor.c_str())
                : 0;
}

int64_t readMassacre(const gameAPI::BaseMassacre& massacre)
{
    int64_t sum = int64_t(massacre.getStatus()) + massacre.getFinishTime() + massacre.canJoinWar() +
                  massacre.getCantJoinTimer() + massacre.getResetProgressRemainedTime() +
                  massacre.getTotalDestroyPercent() + massacre.getCurrentDestroyPercent() +
                  massacre.getCurrentBlueCredits();
    for (int32_t i = -1; i <= massacre.getLastWarResultsCount(); ++i)
        sum += massacre.getLastWarResult(i);
    for (int32_t i = -1; i <= gameAPI::BaseMassacre::MASSACRE_BASE_COUNT; ++i)
        sum += int64_t(massacre.getDestroyPercent(i)) + massacre.getPrevReward(i) + massacre.getMaxReward(i) +
               massacre.getBaseNumber(i);
    return sum;
}

int64_t readWar(const gameAPI::CorporateWars& war)
{
    int64_t sum = int64_t(war.getStatus()) + war.getFinishTime() + war.getWaitingTime() + war.canJoinWar() +
                  war.getCantJoinTimer() + war.getMembersCount() + text(war.getPlayerRole());
    for (int32_t i = -1; i <= war.getLastWarResultsCount(); ++i)
        sum += war.getLastWarResult(i);
    for (int32_t i = -1; i <= war.rewardsCount(); ++i)
        sum += int64_t(war.chestType(i)) + war.chestCount(i);
    for (int32_t i = -1; i <= war.corporationsCount(); ++i)
        sum += int64_t(war.totalDamage(i)) + text(war.getCorporationName(i)) + text(war.getCorporationId(i)) +
               logo(war.getLogo(i));
    for (int32_t i = -1; i <= gameAPI::CorporateWars::BASE_COUNT; ++i)
        sum += war.getDestroyPercent(i);
    return sum;
}

int64_t readPlayerMassacre(const gameAPI::PlayerMassacre& massacre)
{
    int64_t sum = readMassacre(massacre);
    for (int32_t i = -1; i <= massacre.playersCount(); ++i)
        sum += int64_t(massacre.totalDamage(i)) + text(massacre.getPlayerId(i)) + text(massacre.getPlayerName(i)) +
               massacre.getPlayerRank(i);
    return sum;
}

int64_t readCorpMassacre(const gameAPI::CorpMassacre& massacre)
{
    int64_t sum = readMassacre(massacre) + massacre.getMembersCount() + text(massacre.getPlayerRole());
    for (int32_t i = -1; i <= massacre.corporationsCount(); ++i)
        sum += int64_t(massacre.totalDamage(i)) + text(massacre.getCorporationName(i)) +
               text(massacre.getCorporationId(i)) + logo(massacre.getLogo(i));
    for (int32_t type = -1; type <= 40; ++type)
        sum +=
            int64_t(massacre.isUnitAvailable(type)) + massacre.isTechAvailable(type) + massacre.isHeroAvailable(type);
    return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (zyr_fuzz::startConfigModules(), true);
    (void)started;
    if (size > 1u << 20)
        return 0;
    // One base for the whole run: the answers are read into their own
    // objects, which only ask the base about the player.
    static gameAPI::StarBase& base = *[] {
        game_logic::profile_data::ProfileData profile;
        profile.set_mode(game_logic::profile_data::MODE_OWN);
        return new gameAPI::StarBase(profile);
    }();
    GSProtocol::Response answer;
    answer.url = "fuzz";
    answer.status = GSProtocol::sCompleted;
    answer.data = data;
    answer.dataSize = int32_t(size);

    int64_t sum = 0;
    gameAPI::CorporateWars war(&base);
    war.setPlayerCorporationId("corp7");
    sum += war.loadState(answer) + readWar(war);
    gameAPI::PlayerMassacre players(&base);
    sum += players.loadState(answer) + readPlayerMassacre(players);
    gameAPI::CorpMassacre corporations(&base);
    corporations.setPlayerCorporationId("corp7");
    sum += corporations.loadState(answer) + readCorpMassacre(corporations);
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
