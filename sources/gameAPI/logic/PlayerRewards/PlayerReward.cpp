/*
 * Turns one server reward message into plain fields and carries out its claim. Loading copies the
 * event blocks found in the message, cuts massacre texts to fixed cells and splits a massacre's
 * blue credits into a base part and a place bonus. Claiming queues an action for the server, hands
 * the stored items to a star base and may promote the player's league. Loading adds to the item,
 * chip and massacre tables instead of replacing them; PlayerRewards loads an object once, right
 * after creating it. The claimed flag blocks a second claim.
 */
#include "gameAPI/logic/PlayerRewards/PlayerReward.h"
#include "gameAPI/profile/profile.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/protocol/protocol.h"

#include "rewards.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
namespace
{
// A server text into a table cell: a longer one is reported and cut before
// the cell's end, never inside a UTF-8 character.
void cutText(const std::string& text, PlayerReward::Text& out, const char* check)
{
    constexpr size_t kMax = PlayerReward::kMaxTextLength;
    // The check yields its condition, so a text of up to 127 bytes is copied whole and leaves
    // here, while a longer one goes on to the cut.
    if (ZYR_CHECK_TEXT(text.size() <= kMax, check))
    {
        out.set(text.c_str(), uint32_t(text.size()));
        return;
    }
    size_t keep = kMax;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back while the first
    // dropped byte is one of them. With a three-byte character at bytes 126 to 128, keep goes from
    // 127 to 126 and the whole character is dropped.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    out.set(text.c_str(), uint32_t(keep));
}

void loadLogo(const game_logic::common::CorporationLogo& message, PlayerReward::LogoInfo& logo)
{
    logo.bg = message.bg();
    logo.fg = message.fg();
    logo.shape = message.shape();
    // Colours are server texts of any length and need the same cut as names; the check text tells
    // in the report which field was too long.
    cutText(message.bg_color(), logo.bgColor, "bgColor.CAPACITY > info->bg_color().size()");
    cutText(message.fg_color(), logo.fgColor, "fgColor.CAPACITY > info->fg_color().size()");
    cutText(message.shape_color(), logo.shapeColor, "shapeColor.CAPACITY > info->shape_color().size()");
}

// The blue credits among the reward's items (the last such item counts),
// raised by the VIP bonus when a base is given; false without one.
bool massacreBlueCredits(const game_logic::rewards::PlayerReward& message, const StarBase* starBase, int32_t& out)
{
    // With no match, out keeps the caller's value. The scan covers the message's own items, so
    // blue credits beyond the kMaxItems stored ones still count.
    bool found = false;
    for (const game_logic::rewards::RewardItem& item : message.items())
    {
        if (item.item_type() != game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE ||
            ResourceWS::fromProto(int32_t(item.resources_without_storage_type())) != ResourceWS::BLUE_CREDITS)
            continue;
        // The unsigned count is limited before the cast, since a value above INT32_MAX would not
        // fit the signed type.
        int32_t count = int32_t(std::min<uint32_t>(item.count(), INT32_MAX));
        // The bonus is added to count in place, so the later split by place already includes it.
        // The VIP state at load time decides it; a level gained afterwards does not change the
        // stored split.
        if (starBase)
            starBase->getVip().getAbilityBonus(count, Vip::atBlueCreditsBonus);
        out = count;
        found = true;
    }
    return found;
}
}  // namespace

void PlayerReward::splitByCoefficient(int32_t blueCredits, float coefficient, int32_t& rewardCount, int32_t& placeBonus)
{
    // A coefficient of 0 or below also takes the other branch, which keeps the division away from
    // zero.
    if (coefficient > 1.0f)
    {
        // The bonus is the remainder, not a second rounded product, so the two parts add up to
        // blueCredits. 100 credits at 1.5 give 66 and 34.
        rewardCount = int32_t(float(blueCredits) / coefficient);
        placeBonus = blueCredits - rewardCount;
    }
    else
    {
        rewardCount = blueCredits;
        placeBonus = 0;
    }
}

void PlayerReward::clear()
{
    mItems.clear();
    for (int32_t tier = 0; tier < kNumChipTiers; ++tier)
        mChipsCount[tier] = mChipsModulesCount[tier] = 0;
    mMassacrePlayers.clear();
    mMassacreCorporations.clear();
}

// The event blocks are read independently of each other. An absent block leaves its fields as they
// were, which for a new object means the header's defaults.
void PlayerReward::load(const game_logic::rewards::PlayerReward& message, const StarBase* starBase)
{
    mId = int32_t(message.reward_id());
    mEventType = int32_t(message.event_type());
    mClaimed = message.claimed();
    mAddTimestamp = message.add_timestamp();

    if (message.has_compensation_event_info())
    {
        mTitle = message.compensation_event_info().title();
        mDescription = message.compensation_event_info().description();
    }
    // One flag serves two loops: the block itself lists the chips per tier, and the item loop
    // further down counts modules per tier only when the block is present.
    const bool chips = message.has_chips_remove_event_info();
    if (chips)
        for (const game_logic::modules::Chip& chip : message.chips_remove_event_info().chips())
        {
            // The converted tier indexes a table of three, so a value outside 0..2 is left out of
            // the totals.
            const int32_t tier = Module::tierFromProto(int32_t(chip.tier_type()));
            if (tier >= 0 && tier < kNumChipTiers)
                // The server's counts are unsigned: their sum stops at the largest count.
                mChipsCount[tier] = int32_t(std::min<int64_t>(int64_t(mChipsCount[tier]) + chip.count(), INT32_MAX));
        }
    for (const game_logic::rewards::RewardItem& item : message.items())
    {
        // Counting comes before the kMaxItems limit. A new reward with 14 module items of tier 0
        // counts 14 modules here but stores 11 items.
        if (chips && item.has_module())
        {
            const int32_t tier = Module::tierFromProto(int32_t(item.module().tier_type()));
            if (tier >= 0 && tier < kNumChipTiers)
                ++mChipsModulesCount[tier];
        }
        if (mItems.size() < kMaxItems)
        {
            mItems.emplace_back();
            mItems.back().load(item, starBase);
        }
    }
    if (message.has_ratings_season_event_info())
    {
        const auto& season = message.ratings_season_event_info();
        mSeasonMedals = int32_t(season.medals());
        // Integer division takes the tens of the grade and counts them from zero: grade 34 gives 3
        // - 1 = 2, and a grade below 10 gives -1.
        mSeasonRank = int32_t(season.grade()) / 10 - 1;
        mSeasonYear = int32_t(season.year());
        mSeasonMonth = int32_t(season.month());
    }
    if (message.has_league_tournament_event_info())
    {
        const auto& league = message.league_tournament_event_info();
        // The reward group and the league are more than display data: apply reads both to decide
        // on a promotion.
        mLeagueRewardGroup = league.reward_group();
        mLeaguePlace = int32_t(league.place());
        mLeague = int32_t(league.league());
        mLeagueGroupId = league.group_id();
    }
    if (message.has_tournament_reward_event_info())
    {
        const auto& tournament = message.tournament_reward_event_info();
        mTournamentRewardGroup = tournament.reward_group();
        mTournamentPlace = int32_t(tournament.place());
        mTournamentWinCriteria = int32_t(tournament.win_criteria());
        mTournamentCriteriaValue = tournament.criteria_value();
        mTournamentForTopPlayer = tournament.for_top_player();
        mTournamentGroupId = tournament.group_id();
        mTournamentId = tournament.tournament_id();
    }
    if (message.has_corporation_war_event_info())
    {
        mWarPlayerPlace = int32_t(message.corporation_war_event_info().player_place());
        mWarCorporationPlace = int32_t(message.corporation_war_event_info().corporation_place());
    }
    if (message.has_war_event_info())
    {
        const auto& war = message.war_event_info();
        mOldWarRewardGroup = war.reward_group();
        mOldWarPlace = int32_t(war.place());
        mOldWarId = int32_t(war.war_id());
        mOldWarCorporationId = war.corporation_id();
    }
    // After the compensation: a rate-game text wins when both are present.
    if (message.has_rate_game_event_info())
    {
        mTitle = message.rate_game_event_info().title();
        mDescription = message.rate_game_event_info().description();
    }
    if (message.has_corporation_massacre_event_info())
    {
        const auto& massacre = message.corporation_massacre_event_info();
        mCorpMassacrePlace = int32_t(massacre.place());
        mCorpMassacrePlayerDamage = int32_t(massacre.player_damage());
        for (const game_logic::rewards::CorporationMassacreInfo& corporation : massacre.corporations())
        {
            CorpMassacreInfo info;
            cutText(corporation.corporation_id(), info.corporationId,
                    "corporationId.CAPACITY > corporation_id().size()");
            cutText(corporation.name(), info.name, "name.CAPACITY > name().size()");
            loadLogo(corporation.logo(), info.logo);
            info.damage = corporation.damage();
            mMassacreCorporations.push_back(info);
        }
        // Without a blue credits item the reward count and the place bonus are left untouched. The
        // coefficient is looked up by the place as the message gives it.
        if (int32_t credits = 0; massacreBlueCredits(message, starBase, credits))
            splitByCoefficient(credits, CorpMassacre::getRewardCoeffFromPlace(massacre.place()),
                               mCorpMassacreRewardCount, mCorpMassacrePlaceBonus);
    }
    if (message.has_massacre_event_info())
    {
        const auto& massacre = message.massacre_event_info();
        mMassacrePlace = int32_t(massacre.place());
        mMassacreDamage = int32_t(massacre.damage());
        for (const game_logic::rewards::MassacreInfo& player : massacre.players())
        {
            PlayerMassacreInfo info;
            cutText(player.name(), info.name, "name.CAPACITY > name().size()");
            // A player without rating information keeps a default PlayerRank.
            if (player.has_player_rating_info())
                info.rank.load(&player.player_rating_info());
            info.damage = player.damage();
            mMassacrePlayers.push_back(info);
        }
        // The same split as for corporations, but with the coefficients of PlayerMassacre: 150
        // credits at 1.25 give 120 and a bonus of 30.
        if (int32_t credits = 0; massacreBlueCredits(message, starBase, credits))
            splitByCoefficient(credits, PlayerMassacre::getRewardCoeffFromPlace(massacre.place()), mMassacreRewardCount,
                               mMassacrePlaceBonus);
    }
    if (message.has_strongest_top_info())
        for (const auto& checkpoint : message.strongest_top_info().checkpoints())
            mStrongestTopInfos.push_back({checkpoint.date(), checkpoint.position()});
    if (message.has_corporation_league_event_info())
        mCorporationLeaguePlace = int32_t(message.corporation_league_event_info().place());
}

// The claim takes effect locally at once, without waiting for the server's answer. The claimed
// test must stay first, or a repeated call would send the action and give the items again.
void PlayerReward::apply(StarBase& starBase)
{
    if (mClaimed)
    {
        ZYR_LOG_INFO("applyReward(index = %d) ERROR already claimed.\n", mId);
        return;
    }
    ZYR_LOG_INFO("applyReward(index = %d) claimed.\n", mId);
    protocol::sendStarBaseAction(protocol::sbaClaimReward, {protocol::NamedUniParam("reward_id", mId)});
    // With true the claim is not posted from here but waits for the next flush tick; a list
    // request posts it earlier by passing false.
    protocol::sendActionsForced(true);
    for (const PlayerRewardItem& item : mItems)
        item.apply(starBase);
    mClaimed = true;
    // A reward of the player's current league promotes it.
    if (mLeagueRewardGroup == 1)
        if (StarBase* current = profile::getStarBase())
        {
            // The league is read at claim time from the profile's star base, not from the
            // parameter. Of two such rewards for league 3, the first moves the player from 3 to 4,
            // and the second then no longer matches and promotes nothing.
            PlayerLeague& league = current->getPlayerInfo().getLeague();
            if (mLeague == league.getLeagueId())
                league.promote();
        }
}

const PlayerRewardItem* PlayerReward::getItem(int32_t index) const
{
    // The pointer leads into mItems, so a later load or clear can make it invalid.
    return index >= 0 && size_t(index) < mItems.size() ? &mItems[size_t(index)] : nullptr;
}

int32_t PlayerReward::getChipsCount(int32_t tier) const
{
    return tier >= 0 && tier < kNumChipTiers ? mChipsCount[tier] : 0;
}

int32_t PlayerReward::getChipsModulesCount(int32_t tier) const
{
    return tier >= 0 && tier < kNumChipTiers ? mChipsModulesCount[tier] : 0;
}

const char* PlayerReward::getStrongestTopDate(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && size_t(index) < mStrongestTopInfos.size(), "index < mStrongestTopInfos.size()"))
        return "";
    // The characters belong to the stored entry and are valid only as long as it stays in place.
    return mStrongestTopInfos[size_t(index)].date.c_str();
}

uint32_t PlayerReward::getStrongestTopPosition(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && size_t(index) < mStrongestTopInfos.size(), "index < mStrongestTopInfos.size()"))
        return 0;
    return mStrongestTopInfos[size_t(index)].position;
}
}  // namespace gameAPI
