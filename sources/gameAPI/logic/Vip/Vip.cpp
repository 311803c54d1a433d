/*
 * Turns VIP experience into levels, levels into rewards that wait to be collected, and the current
 * level into bonuses on durations and incomes. load() takes level, experience and waiting rewards
 * from the profile; addExp() advances them, and collectLevelUpReward() pays them into the star
 * base and clears them. Thresholds, rewards and bonuses are looked up in the "vip" config with the
 * level as array index. Only the next threshold is cached, in mNextLevelExp, where 0 stops any
 * further climb.
 */
#include "gameAPI/logic/Vip/Vip.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/resources/PlayerRewardItem.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "profile_data.pb.h"
#include "rewards.pb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Indexed by AbilityType, so the order must follow the enum: a swapped pair would silently apply
// one ability's bonus to another.
constexpr const char* kAbilityNames[Vip::numAbilityTypes] = {
    "building_builds",         "building_towers",        "heroes_upgrade",
    "units_upgrade",           "technologies_upgrade",   "researching",
    "generate_am_from_energy", "generate_am_from_titan", "receiving_red_credits",
    "receiving_blue_credits",
};

plist::Elem vipConfig()
{
    return config::getConfigByName("vip");
}

plist::Elem levelsArray()
{
    return plist::getElem(vipConfig(), "levels");
}

// The level's "rewards"; reported without one.
plist::Elem levelRewards(uint32_t level)
{
    // Without "rewards" the invalid element is still returned after the report; the callers then
    // find no entries and sum to 0.
    const plist::Elem elem = plist::getElem(plist::getElemByIndex(levelsArray(), level), "rewards");
    ZYR_CHECK_TEXT(elem, "elem.isValid()");
    return elem;
}

// A negative config number counts as 0; a plain cast would turn -1 into 4294967295.
uint32_t nonNegative(int32_t value)
{
    return value > 0 ? uint32_t(value) : 0;
}

// Accrued crystals and a reward's own: the sum of the server's counts stops
// at the largest count.
int32_t addCrystals(int32_t held, int64_t count)
{
    // Added in 64 bits before clamping: 2147483647 held plus 50 stays 2147483647 instead of
    // wrapping to a negative count.
    return int32_t(std::clamp<int64_t>(int64_t(held) + count, 0, std::numeric_limits<int32_t>::max()));
}
}  // namespace

bool Vip::load(const game_logic::profile_data::PlayerVipLevel* message)
{
    // Without a message the object keeps its previous state.
    if (!message)
        return false;
    mLevel = message->level();
    mExp = message->exp();
    // The threshold comes from the config, not the message. The level check keeps the highest
    // level from asking for an entry past the array, which would be reported.
    mNextLevelExp = mLevel < getInfo_maxLevel() ? getInfo_expForLevel(mLevel + 1) : 0;
    // The waiting rewards are rebuilt from the message, so they are cleared first; a second load
    // would otherwise add to the first one's.
    mRewardCrystals = 0;
    mRewardResources.clear();
    for (const game_logic::rewards::VipLevelReward& reward : message->rewards())
        for (const game_logic::rewards::RewardItem& itemMessage : reward.items())
        {
            gameAPI::PlayerRewardItem item;
            item.load(itemMessage, nullptr);
            if (item.getType() == gameAPI::PlayerRewardItem::RESOURCE_WITHOUT_STORAGE)
                mRewardResources.add(item.getResourceType(), item.getCount());
            else if (item.getType() == gameAPI::PlayerRewardItem::CRYSTALS)
                mRewardCrystals = addCrystals(mRewardCrystals, item.getCount());
            else
                ZYR_LOG_WARNING("Unsupported reward item detected: '%d'!\n", item.getType());
        }
    return true;
}

void Vip::addExp(uint32_t amount)
{
    // A zero threshold marks the highest level, where experience is dropped rather than stored.
    if (amount == 0 || mNextLevelExp == 0)
        return;
    const uint32_t oldLevel = mLevel;
    mExp = uint32_t(std::min<uint64_t>(uint64_t(mExp) + amount, std::numeric_limits<uint32_t>::max()));
    const uint32_t maxLevel = getInfo_maxLevel();
    // Experience is a running total and thresholds are not subtracted from it. With thresholds 50,
    // 100 and 300, a player at level 1 with 90 who gains 250 has 340, passes 100 and 300 and ends
    // at level 3. The test for 0 ends the loop at the top, since an unsigned total is never below
    // 0.
    while (mNextLevelExp != 0 && mExp >= mNextLevelExp)
    {
        // Raised first, so that the rewards below are those of the level just reached and the new
        // threshold is that of the one after it.
        ++mLevel;
        mRewardCrystals = addCrystals(mRewardCrystals, getInfo_levelUpRewardInCrystals(mLevel));
        for (int32_t type : {int32_t(ResourceWS::RED_CREDITS), int32_t(ResourceWS::BLUE_CREDITS)})
            if (const uint32_t count = getInfo_levelUpRewardInResourceWS(mLevel, type))
                mRewardResources.add(type, int32_t(count));
        mNextLevelExp = mLevel < maxLevel ? getInfo_expForLevel(mLevel + 1) : 0;
    }
    if (mLevel == oldLevel)
        return;
    // Sent after the loop, so listeners see the final level and rewards, and a climb of several
    // levels is announced once.
    event::fireEvent(EVENT_VIP_LEVEL_CHANGED, nullptr);
    // The star base is optional, and so is its event handler; the event above goes out regardless.
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onVipLevelUp();
}

void Vip::onItemPurchased(const char* productName)
{
    if (const uint32_t amount = getInfo_expForPurchase(productName))
        addExp(amount);
}

bool Vip::canCollectLevelUpReward() const
{
    return mRewardCrystals != 0 || !ResourceWS::isEmpty(mRewardResources);
}

bool Vip::collectLevelUpReward()
{
    if (!canCollectLevelUpReward())
    {
        ZYR_REPORT("!\"You should not attempt to collect non-existent reward!\"");
        return false;
    }
    if (mStarBase)
    {
        if (mRewardCrystals != 0)
            mStarBase->addCrystals(mRewardCrystals, "vip_reward");
        for (int32_t type : {int32_t(ResourceWS::RED_CREDITS), int32_t(ResourceWS::BLUE_CREDITS)})
            if (const int32_t count = mRewardResources.getCount(type))
                mStarBase->addResourceWS(type, count);
    }
    // The action carries no amounts; it only states that the reward was collected.
    gameAPI::protocol::sendStarBaseAction(gameAPI::protocol::sbaCollectVipLevelReward);
    mRewardCrystals = 0;
    mRewardResources.clear();
    return true;
}

bool Vip::getAbilityBonus(int32_t& value, int32_t type) const
{
    if (mLevel == 0)
        return false;
    // Relies on the enum order: the types from 0 to atResearchingSpeedup are the durations, the
    // rest are incomes.
    const bool speedUp = type >= 0 && type <= atResearchingSpeedup;
    if (speedUp && mStarBase && mStarBase->isEventBase())
        return false;
    // An unknown type reads the empty key: without a bonus there it is refused silently.
    const float bonus = getAbilityBonusPercent(mLevel, type);
    // Written as a negation so that NaN is refused along with zero and negative bonuses.
    if (!(bonus > 0.0f))
        return false;
    if (type < 0 || type >= numAbilityTypes)
    {
        ZYR_REPORT("!\"Invalid ability type!\"");
        return false;
    }
    const double e = double(bonus) / 100.0;
    const double v = double(value);
    // At 20 %, a duration of 3600 becomes 3600 / 1.2 = 3000, while an income of 99 becomes 99 +
    // 19.8 = 118.8 and is cut to 118 below.
    const double result = speedUp ? v / (1.0 + e) : v + v * e;
    // A large bonus on a large value leaves the 32-bit range: clamped, not undefined.
    value = int32_t(std::clamp(std::trunc(result), double(std::numeric_limits<int32_t>::min()),
                               double(std::numeric_limits<int32_t>::max())));
    return true;
}

uint32_t Vip::getInfo_maxLevel()
{
    // Level 0 has an entry too, so four entries mean that the highest level is 3. An empty array
    // also gives 0.
    const uint32_t count = plist::getNumElems(levelsArray());
    return count > 0 ? count - 1 : 0;
}

uint32_t Vip::getInfo_expForLevel(uint32_t level)
{
    const plist::Elem elem = plist::getElemByIndex(levelsArray(), level);
    if (!ZYR_CHECK_TEXT(elem, "elem.isValid()"))
        return 0;
    return nonNegative(plist::getInt(plist::getElem(elem, "exp_required"), 0));
}

uint32_t Vip::getInfo_levelUpRewardInCrystals(uint32_t level)
{
    const plist::Elem rewards = levelRewards(level);
    int64_t sum = 0;
    for (uint32_t i = 0; i < plist::getNumElems(rewards); ++i)
        sum += nonNegative(plist::getInt(plist::getElem(plist::getElemByIndex(rewards, i), "crystals"), 0));
    // Capped at the signed maximum, so that callers can convert the sum to int32_t without it
    // turning negative.
    return uint32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

uint32_t Vip::getInfo_levelUpRewardInResourceWS(uint32_t level, int32_t type)
{
    const plist::Elem rewards = levelRewards(level);
    int64_t sum = 0;
    for (uint32_t i = 0; i < plist::getNumElems(rewards); ++i)
    {
        const plist::Elem entry = plist::getElemByIndex(rewards, i);
        // An entry with a positive "crystals" count is a crystal reward, already summed by
        // getInfo_levelUpRewardInCrystals(); any resource it names is not counted.
        if (plist::getInt(plist::getElem(entry, "crystals"), 0) > 0)
            continue;
        const char* name = plist::getString(plist::getElem(entry, "resource_type"), "");
        if (*name && ResourceWS::getResourceTypeByName(name) == type)
            sum += nonNegative(plist::getInt(plist::getElem(entry, "resource_count"), 0));
    }
    return uint32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

uint32_t Vip::getInfo_expForPurchase(const char* productName)
{
    if (!productName || !*productName)
        return 0;
    return nonNegative(
        plist::getInt(plist::getElem(plist::getElem(vipConfig(), "vip_exp_for_purchase"), productName), 0));
}

float Vip::getAbilityBonusPercent(uint32_t level, int32_t type)
{
    const plist::Elem bonuses = plist::getElemByIndex(plist::getElem(vipConfig(), "bonuses"), level);
    return plist::getFloat(plist::getElem(bonuses, getAbilityTypeName(type)), 0.0f);
}

int32_t Vip::getInfo_abilityValue(uint32_t level, int32_t type)
{
    // The small addend lifts percentages stored just under a whole number: 4.9999 becomes 5.0009
    // and shows as 5, not 4.
    return plist::clampToInt(double(getAbilityBonusPercent(level, type)) + 0.001);
}

uint32_t Vip::getInfo_abilityMinLevel(int32_t type)
{
    const plist::Elem bonuses = plist::getElem(vipConfig(), "bonuses");
    const char* key = getAbilityTypeName(type);
    // Goes up from level 0 and stops at the first positive bonus, so later levels are not looked
    // at.
    for (uint32_t level = 0; level < plist::getNumElems(bonuses); ++level)
        if (plist::getInt(plist::getElem(plist::getElemByIndex(bonuses, level), key), 0) > 0)
            return level;
    return kNoAbilityLevel;
}

const char* Vip::getAbilityTypeName(int32_t type)
{
    return type >= 0 && type < numAbilityTypes ? kAbilityNames[type] : "";
}
