/*
 * Holds a paid advisor's level, its remaining time and the bonus rates which the config gives that
 * level. load takes the server's record and buy applies a purchase; both turn an outside number
 * into a level, read its rates with loadLevelSettings and set the time through the base class,
 * whose countdown decides isActive. The rate getters and the resource exchange ask isActive first,
 * so the stored rates stop counting once the time is out. The getInfo functions and the drone
 * bonuses read the config without an advisor object.
 */
#include "gameAPI/logic/advisors/PremiumAdvisor.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/purchase/Purchase.h"
#include "tools/game_tools/GameTools.h"

#include "advisers.pb.h"

#include <cmath>
#include <cstdint>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigAdvisorPremium = 23;
constexpr uint32_t kConfigSpecialOffers = 52;
// Products of the ratio and a count are whole numbers in decimal but not
// always in binary (0.33 x 100): this much is taken as rounding noise.
constexpr double kNoise = 1e-9;

// Indexed by level, so the order must follow the level constants that load and buy calculate with.
const char* const kLevelKeys[PremiumAdvisor::numAdvisorLevels] = {"level_1", "level_2", "level_3", "special_1",
                                                                  "special_2"};

plist::Elem advisorConfig()
{
    return plist::Elem(config::getConfig(kConfigAdvisorPremium));
}

// The level's section; an empty one, reported, for a level past the table.
plist::Elem levelSection(int32_t level)
{
    if (!ZYR_CHECK_TEXT(level >= 0 && level < PremiumAdvisor::numAdvisorLevels, "level < numAdvisorLevels"))
        return {};
    return plist::getElem(advisorConfig(), kLevelKeys[level]);
}

// A missing attribute is reported but still returned empty, so that the caller's own default takes
// over.
plist::Elem infoAttr(int32_t level, const char* key)
{
    const plist::Elem attr = plist::getElem(levelSection(level), key);
    ZYR_CHECK_TEXT(attr, "elem.isValid()");
    return attr;
}

plist::Elem requiredAttr(plist::Elem section, const char* key)
{
    const plist::Elem attr = plist::getElem(section, key);
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

// The range is tested first, so a bad type is reported as such and not as a pair of equal ones.
bool validPair(int32_t source, int32_t destination)
{
    if (!ZYR_CHECK_TEXT(source >= 0 && source < resources::numResourceTypes && destination >= 0 &&
                            destination < resources::numResourceTypes,
                        "resourceTypeSrc < gameAPI::resources::numResourceTypes && resourceTypeDest < "
                        "gameAPI::resources::numResourceTypes"))
        return false;
    return ZYR_CHECK_TEXT(source != destination, "resourceTypeSrc != resourceTypeDest");
}

// In binary 0.29 x 100 is 28.999999999999996, and a plain floor would lose a whole unit; with the
// noise added the result is 29.
int32_t wholePart(double value)
{
    return int32_t(std::floor(value + kNoise));
}

// The count itself is the index: 0 reads the first entry of "drones" and 2 the third. A negative
// count is turned away before the cast, which would make 4294967295 of -1.
int32_t dronesBonus(int32_t droneCount, const char* key)
{
    if (droneCount < 0)
        return 0;
    const plist::Elem entry = plist::getElemByIndex(plist::getElem(advisorConfig(), "drones"), uint32_t(droneCount));
    return plist::getInt(plist::getElem(entry, key), 0);
}
}  // namespace

// Rounds a value of 0 or more to two decimals, halves upwards: 1/3 becomes 33.83, is cut to 33 and
// gives 0.33, while 2/3 becomes 67.17 and gives 0.67.
double PremiumAdvisor::cents(double value)
{
    return std::trunc(value * 100.0 + 0.5) * 0.01;
}

const char* PremiumAdvisor::getLevelKey(int32_t level)
{
    return level >= 0 && level < numAdvisorLevels ? kLevelKeys[level] : "";
}

bool PremiumAdvisor::load(const game_logic::advisers::PremiumAdviser& record)
{
    const int64_t now = GSProtocol::getServerTimeCurrent();
    mEnabled = record.is_enabled();
    // The server's record and the purchase system must both allow buying; for an advisor that is
    // not enabled the selling period below can still refuse it.
    mCanBuy = record.can_buy() && purchase::isSubscriptionSupported();
    if (mEnabled)
    {
        mHasFinishTime = record.finish_time() != 0;
        // A finish time of 0 means no end. Otherwise the rest is what counts: a finish at 5000
        // with the server at 4400 leaves 600 seconds.
        setAdvisorTimeLeft(mHasFinishTime ? int32_t(int64_t(record.finish_time()) - now) : kUnlimitedTime);
        const uint32_t level = record.level();
        // numAdvisorLevels stands for no match. The record counts from 1 within each type: level 2
        // is alSpecial1 + 1 for the special advisor and alLevel1 + 1 for the other. An unmatched
        // level is logged, and mLevel and its rates stay as they were.
        int32_t loaded = numAdvisorLevels;
        if (mAdvisorType == atSpecial && (level == 1 || level == 2))
            loaded = alSpecial1 + int32_t(level) - 1;
        else if (mAdvisorType != atSpecial && level >= 1 && level <= 3)
            loaded = alLevel1 + int32_t(level) - 1;
        if (loaded == numAdvisorLevels)
            _zyr_log_assert(__FILE__, __LINE__, "Invalid adviser level!", "level %u", level);
        else
        {
            mLevel = loaded;
            loadLevelSettings(mLevel);
        }
    }
    else if (mCanBuy)
    {
        if (mAdvisorType == atSpecial)
        {
            const plist::Elem offer =
                requiredAttr(plist::Elem(config::getConfig(kConfigSpecialOffers)), "special_adviser_offer");
            const int64_t begin = plist::getInt(plist::getElem(offer, "start_date_timestamp"), 0);
            mBuyUntil = plist::getInt(plist::getElem(offer, "end_date_timestamp"), 0);
            // Both ends are excluded: with a period of 100 to 200, times 101 to 199 can buy.
            mCanBuy = begin < now && now < mBuyUntil;
        }
        else
        {
            mBuyUntil = plist::getInt(requiredAttr(advisorConfig(), "can_buy_until_timestamp"), 0);
            mCanBuy = now < mBuyUntil;
        }
    }
    ZYR_LOG_INFO("!!!?load: type=%d, isEnabled=%d, hasFinishTime=%d, canBuy=%d, level=%d, timeLeft=%d\n", mAdvisorType,
                 int32_t(mEnabled), int32_t(mHasFinishTime), int32_t(mCanBuy), mLevel, mTimeLeft);
    return true;
}

void PremiumAdvisor::loadLevelSettings(int32_t level)
{
    // The defaults come first, so that nothing of the former level remains when the new one is out
    // of range or lacks a value.
    mExchangeRatio = 1.0;
    mMiningRatio = 1.0;
    mUnitsBuildTimeSpeedup = 0;
    mLootIncreaseCoeff = 0;
    const plist::Elem section = levelSection(level);
    // Only a level out of range stops here; a known level without a section goes on and takes the
    // default of each attribute.
    if (!section && !(level >= 0 && level < numAdvisorLevels))
        return;
    if (plist::getBool(requiredAttr(section, "exchange_resources"), false))
    {
        const plist::Elem ratioAttr = plist::getElem(section, "exchange_ratio");
        const double ratio = plist::getFloat(ratioAttr, 0);
        ZYR_CHECK_TEXT(ratioAttr && ratio > 0, "attr.isValid() && attr.getFloat() > 0");
        // The config's ratio is inverted into units received per unit given: 3 becomes 0.33 and
        // 1.5 becomes 0.67. A ratio that is missing, not positive, or 10 and more gives 0.5.
        mExchangeRatio = ratio > 0 && ratio < 10 ? cents(1.0 / ratio) : cents(0.5);
    }
    mMiningRatio = plist::getFloat(requiredAttr(section, "mining_ratio"), 1.0f);
    mUnitsBuildTimeSpeedup = plist::getFloat(requiredAttr(section, "units_build_time_speedup_percent"), 0);
    mLootIncreaseCoeff = plist::getFloat(requiredAttr(section, "loot_increase_coeff"), 0);
}

int32_t PremiumAdvisor::getLevel() const
{
    return mLevel;
}

int32_t PremiumAdvisor::canBuyTimeLeft() const
{
    // Goes negative once the end of the selling period has passed, so callers should test the
    // sign.
    return int32_t(int64_t(mBuyUntil) - GSProtocol::getServerTimeCurrent());
}

int32_t PremiumAdvisor::getFullTime()
{
    const plist::Elem elem = plist::getElem(advisorConfig(), "buy_extend_time");
    ZYR_CHECK_TEXT(elem, "elem.isValid()");
    const int32_t seconds = int32_t(game_tools::parseConfigTimeStr(plist::getString(elem, "30d")));
    return seconds > 0 ? seconds : kDefaultFullTime;
}

double PremiumAdvisor::getExchangeRatio() const
{
    // An inactive advisor gives 0 here, while the multipliers below fall back to 1.0, which
    // changes nothing.
    return isActive() ? mExchangeRatio : 0.0;
}

double PremiumAdvisor::getMiningRatio() const
{
    return isActive() ? mMiningRatio : 1.0;
}

double PremiumAdvisor::getUnitsBuildTimeModifier() const
{
    // The stored speedup is a fraction on top of 1: 0.2 gives 1.2. The loot multiplier below is
    // built the same way.
    return isActive() ? 1.0 + mUnitsBuildTimeSpeedup : 1.0;
}

double PremiumAdvisor::getLootMultiplier() const
{
    return isActive() ? 1.0 + mLootIncreaseCoeff : 1.0;
}

int32_t PremiumAdvisor::getMaxNumResourceForExchange(int32_t resourceTypeSrc, int32_t resourceTypeDest) const
{
    if (!validPair(resourceTypeSrc, resourceTypeDest) || !isActive() || !mStarBase || !(mExchangeRatio > 0))
        return 0;
    const int32_t held = mStarBase->getResource(resourceTypeSrc);
    const int32_t free = mStarBase->getFreeCapacity(resourceTypeDest);
    // When the result would not fit, the free space is turned back into source units: at 0.33,
    // with 1000 held and 100 free, this gives 303, which brings 99.
    if (free < wholePart(mExchangeRatio * held))
        return wholePart(free / mExchangeRatio);
    return held;
}

int32_t PremiumAdvisor::getNumDestResourceAfterExchange(int32_t resourceTypeSrc, int32_t resourceTypeDest,
                                                        int32_t count) const
{
    if (!validPair(resourceTypeSrc, resourceTypeDest) || !isActive())
        return 0;
    // This rounds up, so the noise is subtracted: 0.07 x 100 is 7.000000000000001 in binary and
    // would otherwise become 8.
    return int32_t(std::ceil(double(count) * mExchangeRatio - kNoise));
}

bool PremiumAdvisor::canExchangeResource(int32_t resourceTypeSrc, int32_t count, int32_t resourceTypeDest) const
{
    if (!validPair(resourceTypeSrc, resourceTypeDest))
        return false;
    if (!ZYR_CHECK_TEXT(count >= 0, "resourceTypeSrc < gameAPI::resources::numResourceTypes && "
                                    "resourceTypeDest < gameAPI::resources::numResourceTypes && count >= 0"))
        return false;
    // A count of 0 is refused without a report. The free space is compared with the same rounding
    // that exchangeResource credits: 10 units at 0.33 need room for 3.
    return count > 0 && isActive() && mStarBase && mStarBase->canChange() &&
           mStarBase->canSpendResource(resourceTypeSrc, count) &&
           mStarBase->getFreeCapacity(resourceTypeDest) >= wholePart(mExchangeRatio * count);
}

bool PremiumAdvisor::exchangeResource(int32_t resourceTypeSrc, int32_t count, int32_t resourceTypeDest)
{
    if (!ZYR_CHECK_TEXT(canExchangeResource(resourceTypeSrc, count, resourceTypeDest), "can"))
        return false;
    // Spent first: a refused spend then creates nothing.
    if (!mStarBase->addResource(resourceTypeSrc, -count, false))
        return false;
    if (!mStarBase->addResource(resourceTypeDest, wholePart(mExchangeRatio * count), false))
    {
        // The credit failed after the spend went through, so the spent amount is put back and the
        // player loses nothing.
        mStarBase->addResource(resourceTypeSrc, count, true);
        return false;
    }
    // Sent only after both local changes have succeeded; it carries the source count, not the
    // amount credited.
    protocol::sendStarBaseAction(
        protocol::sbaFinancialAdviserResourceExchange,
        {protocol::NamedUniParam("from_resource_type", resources::toProtoResourceType(resourceTypeSrc)),
         protocol::NamedUniParam("from_resource_count", count),
         protocol::NamedUniParam("to_resource_type", resources::toProtoResourceType(resourceTypeDest))});
    return true;
}

bool PremiumAdvisor::isActiveBonus(int32_t bonusType) const
{
    if (!isActive())
        return false;
    switch (bonusType)
    {
    case btDron:
        return true;
    case btMining:
        // Compared as the config's float: a ratio of exactly 1.0001 is none.
        return float(mMiningRatio) > 1.0001f;
    case btUnits:
        return mUnitsBuildTimeSpeedup > 0;
    case btExchange:
        return mExchangeRatio > 0;
    case btLoot:
        return mLootIncreaseCoeff > 0;
    default:
        return false;
    }
}

float PremiumAdvisor::getInfo_MiningRation(int32_t level)
{
    return float(cents(plist::getFloat(infoAttr(level, "mining_ratio"), 0)));
}

// Gives the bare fraction for a level, held or not: 0.2 stays 0.2 here, where
// getUnitsBuildTimeModifier answers 1.2.
float PremiumAdvisor::getInfo_UnitsBuildTimeModifier(int32_t level)
{
    return float(cents(plist::getFloat(infoAttr(level, "units_build_time_speedup_percent"), 0)));
}

float PremiumAdvisor::getInfo_LootIncreaseCoeff(int32_t level)
{
    return float(cents(plist::getFloat(infoAttr(level, "loot_increase_coeff"), 0)));
}

bool PremiumAdvisor::getInfo_ExchangeResourcesEnbaled(int32_t level)
{
    return plist::getBool(infoAttr(level, "exchange_resources"), false);
}

int32_t PremiumAdvisor::getInfo_DailyCrystalsCount(int32_t level)
{
    return plist::getInt(infoAttr(level, "daily_crystals"), 0);
}

// The daily table is keyed by the resource's name; a resource it does not list is reported and
// counts as 0.
int32_t PremiumAdvisor::getInfo_DailyResourceWSCount(int32_t level, int32_t resourceWSType)
{
    const plist::Elem daily = infoAttr(level, "daily_resources_without_storage");
    const plist::Elem count = plist::getElem(daily, ResourceWS::getResourceTypeName(resourceWSType));
    ZYR_CHECK_TEXT(count, "elem.isValid()");
    return plist::getInt(count, 0);
}

// Turns a purchase key into a level, tells the server and applies the level locally without
// waiting for an answer. False means that nothing was sent or changed.
bool PremiumAdvisor::buy(const char* transaction, bool extend, const char* purchaseKey)
{
    const int32_t item = profile::getPurchaseItemByName(purchaseKey);
    int32_t level = numAdvisorLevels;
    if (mAdvisorType == atSpecial)
    {
        if (extend)
        {
            ZYR_REPORT("Fail to extend special adviser!");
            return false;
        }
        // Items and levels are taken to run side by side without gaps: the second special item
        // becomes alSpecial1 + 1. The same holds below from piAdvisor to piAdvisorHigh.
        if (item == profile::piAdvisorSpecial1 || item == profile::piAdvisorSpecial2)
            level = alSpecial1 + (item - profile::piAdvisorSpecial1);
        else
        {
            ZYR_REPORT("Invalid purchase item for Special Advisor!");
            return false;
        }
    }
    else if (item >= profile::piAdvisor && item <= profile::piAdvisorHigh)
        level = alLevel1 + (item - profile::piAdvisor);
    else
    {
        ZYR_REPORT("Invalid purchase item for Premium Advisor!");
        return false;
    }
    // The level is already held: this counts as success, with nothing sent and no time added.
    if (level == mLevel)
        return true;

    ZYR_LOG_INFO("Activating advisor with level '%s'...\n", getLevelKey(level));
    protocol::sendStarBaseAction(extend ? protocol::sbaExtendPremiumAdviser : protocol::sbaBuyPremiumAdviser,
                                 {protocol::NamedUniParam("subscription_transaction", transaction ? transaction : ""),
                                  protocol::NamedUniParam("purchase_key", purchaseKey ? purchaseKey : "")});
    // Level and rates are set before the time, because setAdvisorTimeLeft raises the hire event
    // and its listeners should find the new level.
    mLevel = level;
    loadLevelSettings(mLevel);

    int32_t seconds = int32_t(
        game_tools::parseConfigTimeStr(plist::getString(requiredAttr(advisorConfig(), "buy_extend_time"), "30d")));
    if (seconds < 1)
        seconds = kUnlimitedTime;
    if (extend)
    {
        // An extension keeps what is left: 100 seconds and 500 more make 600. It returns before
        // the additional drone, which comes with a new purchase only.
        setAdvisorTimeLeft(mTimeLeft + seconds);
        return true;
    }
    setAdvisorTimeLeft(seconds);
    hired();
    if (mStarBase)
        mStarBase->getDrones().addAdditionalDrone(Drones::kNever);
    return true;
}

bool PremiumAdvisor::debugBuy(int32_t offset)
{
    if (!config::getBool(0, "game.developer_settings", false))
    {
        ZYR_LOG_WARNING("PremiumAdvisor: debugBuy needs the developer setting; nothing is bought\n");
        return false;
    }
    // A script's offset past the int range names no item, as one just past
    // the list does (the sum is taken wide: it overflowed an int).
    const int64_t item = int64_t(offset) + profile::piAdvisor;
    const char* key = profile::getPurchaseItemName(item >= INT32_MIN && item <= INT32_MAX ? int32_t(item)
                                                                                          : profile::numPurchaseItems);
    // Takes the path of a real purchase with an empty transaction, as an extension when the
    // current level is below alSpecial1.
    if (!buy(nullptr, mLevel < alSpecial1, key))
        return false;
    // Replaces whatever time buy left, also when buy stopped early because the level was already
    // held.
    setAdvisorTimeLeft(kDebugBuyTime);
    return true;
}

// Gives the config's whole number for this drone count, or 0 without one; applying it is the
// caller's part. The three functions below differ only in the key.
int32_t getDroneBuildingUpgradeCostBonus(int32_t droneCount)
{
    return dronesBonus(droneCount, "build_cost_decrease_percent");
}

int32_t getDroneBuildingUpgradeTimeBonus(int32_t droneCount)
{
    return dronesBonus(droneCount, "build_time_speedup_percent");
}

int32_t getDroneUnitResearchCostBonus(int32_t droneCount)
{
    return dronesBonus(droneCount, "units_upgrade_cost_decrease_percent");
}

int32_t getDroneUnitResearchTimeBonus(int32_t droneCount)
{
    return dronesBonus(droneCount, "units_upgrade_time_speedup_percent");
}
}  // namespace gameAPI
