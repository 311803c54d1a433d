// The rating screens' server answers: any bytes taken as each ratings
// answer, the strongest top's list and duel state, and the recruiting
// request and board, each then written out as the scripts' dictionary.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/Ratings/Ratings.h"
#include "gameAPI/logic/Ratings/StrongestTop.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"

namespace
{
namespace ratings = gameAPI::ratings;

// Every element of a tree counted, so that a broken one is walked.
uint32_t walk(plist::Elem elem)
{
    uint32_t count = 1;
    for (uint32_t i = 0; i < plist::getNumElems(elem); ++i)
        count += walk(plist::getElemByIndex(elem, i));
    return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const int32_t length = int32_t(size);
    uint64_t sum = 0;
    for (int32_t kind = 0; kind < ratings::numKinds; ++kind)
        sum += ratings::loadAnswer(ratings::Kind(kind), data, length, kind == ratings::kProfile);
    sum += walk(ratings::getPlayerProfileData()) + walk(ratings::getGlobalRatingData()) +
           walk(ratings::getCountryRatingData()) + walk(ratings::getCorporationRatingData()) +
           walk(ratings::getCorporationLeagueRatingData());
    sum +=
        gameAPI::strongestTop::loadListAnswer(data, length) + gameAPI::strongestTop::loadDuelStateAnswer(data, length);
    sum += walk(gameAPI::strongestTop::getListData()) + walk(gameAPI::strongestTop::getDuelStateData());
    gameAPI::recruiting::loadPlayerRequestAnswer(data, length);
    gameAPI::recruiting::loadBoardAnswer(data, length);
    sum += walk(gameAPI::recruiting::playerRecruitingRequest()) + walk(gameAPI::recruiting::getRecruitingBoardData());
    ratings::clear();
    if (sum == 0xffffffffffffull)
        ZYR_LOG_INFO("%llu\n", static_cast<unsigned long long>(sum));
    return 0;
}
