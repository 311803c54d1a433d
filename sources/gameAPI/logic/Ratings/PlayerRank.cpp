/*
 * Turns the protocol's rating into a rank record and, for the player's own rank, passes two values
 * on to the chat. The tutorial flags come from the current unlocks and not from the rating, so
 * those must be loaded first.
 */
#include "gameAPI/logic/Ratings/PlayerRank.h"

#include "gameAPI/logic/unlocks/Unlocks.h"
#include "network/chat/chat.h"

#include <cstdio>

#include "ratings.pb.h"

namespace gameAPI
{
namespace
{
// The ratings' unlock and the states that tell its tutorial.
constexpr int32_t kRatingsUnlock = 6;
}  // namespace

bool PlayerRank::load(const game_logic::ratings::PlayerRating* rating)
{
    if (!rating)
        return false;
    // Grade 10 gives rank 0 and grade 200 gives 19, the last rank. A grade below 10 gives -1.
    mRank = int32_t(rating->grade()) / 10 - 1;
    mIsGold = rating->is_gold();
    mMedals = rating->medals();
    const int32_t state = Unlocks::getCurrentUnlocks().getState(kRatingsUnlock);
    mTutor = state == Unlocks::TUTORIAL;
    mTutorComplete = state == Unlocks::OPENED;
    mStrongestTopPlace = rating->strongest_top_position();
    mStrongestTopCountryPlace = rating->strongest_top_country_position();
    return true;
}

bool PlayerRank::loadAndPublish(const game_logic::ratings::PlayerRating* rating)
{
    if (!load(rating))
        return false;
    chat::setCustomInfo("goldName", mIsGold ? "true" : "");
    // A 32-bit number has at most 10 digits, so 16 bytes hold it with its terminator.
    char place[16];
    snprintf(place, sizeof(place), "%u", mStrongestTopPlace);
    chat::setCustomInfo("strongestTopPlace", place);
    return true;
}
}  // namespace gameAPI
