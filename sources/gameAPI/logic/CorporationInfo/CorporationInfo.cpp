/*
 * Keeps one base's corporation record and derives bonuses and war rewards from it and the config.
 * Loading fills the fields from the profile with no permission check and no event. Later changes
 * of experience and crystals must pass canChange and then tell the event handler, while an own
 * base's id and position are also handed to its war and corporation massacre. Bonuses and rewards
 * are not stored: they are read from the config at each call.
 */
#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/CorporationInfo/CorporationCrystalPacks.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/chat/chat.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gameAPI
{
namespace
{
// The config of a name, or none when it is not registered.
plist::Elem configNamed(const char* name)
{
    return config::getConfigByName(name);
}

plist::Elem corporationsConfig()
{
    return configNamed("corporations");
}
}  // namespace

bool CorporationInfo::load(const game_logic::profile_data::CorporationInfo& record)
{
    // Cutting at 127 bytes leaves room for the closing zero, and c_str() also ends the id at its
    // first zero byte.
    mId = record.corporation_id().substr(0, kTextSize - 1).c_str();
    // The name is bytes: at most 127 of them, and only up to a zero byte.
    const std::string& name = record.name();
    const size_t length = std::min<size_t>(name.size(), kTextSize - 1);
    // The buffer is zero-filled and one byte longer than the longest copy, so the text is
    // terminated even at 127 bytes.
    char text[kTextSize] = {};
    memcpy(text, name.data(), length);
    mName = text;
    // Both levels start out equal; setLevel later moves mLevel alone.
    mLevel = mBonusLevel = std::max<int32_t>(1, int32_t(record.level()));
    mTrophies = int32_t(record.trophies());
    // The server's texts are cut to the record's room with one warning.
    const std::string& position = record.player_position();
    // The comparison is >= because a text as long as the room has no place for its closing zero: a
    // position of 16 characters is kept as 15.
    if (position.size() >= kPositionSize || name.size() >= kTextSize || record.corporation_id().size() >= kTextSize)
        ZYR_LOG_WARNING("CorporationInfo: the profile's corporation record has texts longer than it keeps\n");
    mPlayerPosition = position.substr(0, kPositionSize - 1).c_str();
    // A field absent from the record leaves the member as it was, 0 after construction.
    if (record.has_first_extra_value())
        mFirstExtraValue = record.first_extra_value();
    if (record.has_second_extra_value())
        mSecondExtraValue = record.second_extra_value();
    mIsInWar = record.is_in_war() ? 1 : 0;
    mWarpoints = int32_t(record.war_points());
    mLoaded = true;
    if (plist::Elem vars = plist::getElem(corporationsConfig(), "exp_formula_vars"))
    {
        mExpN1 = plist::getInt(plist::getElem(vars, "N1"), 0);
        mExpN2 = plist::getInt(plist::getElem(vars, "N2"), 0);
    }
    return true;
}

// Each refusal is reported, so this is not a silent query. A true answer also proves that
// mStarBase is set, which is why callers use it afterwards without a null check.
bool CorporationInfo::canChange() const
{
    return ZYR_CHECK_TEXT(mStarBase && mStarBase->canChange(), "mStarbase->canChange()");
}

// An empty id is accepted and means no corporation: it is passed on like any other, but the quests
// are not told. This setter does not ask canChange, so a base in another mode takes the id too,
// without passing it on.
void CorporationInfo::setId(const char* corporationId)
{
    if (!ZYR_CHECK_TEXT(corporationId, "corporationId"))
        return;
    // Stored first, because the calls below read the id back from mId.
    mId = corporationId;
    if (mStarBase && mStarBase->getMode() == StarBase::modeOwn)
    {
        getCorporateWars(*mStarBase).setPlayerCorporationId(mId.c_str());
        getCorpMassacre(*mStarBase).setPlayerCorporationId(mId.c_str());
        chat::setCustomInfo("corpId", mId.c_str());
        // Joining a corporation is a quest's action.
        if (*corporationId)
            mStarBase->getQuests().onJoinCorp();
    }
}

void CorporationInfo::setName(const char* name)
{
    if (!ZYR_CHECK_TEXT(name, "name"))
        return;
    mName = name;
}

// The new level is in place before the handler and the capacity update run, since
// getPlayerCapacityBonus reads mLevel. Without a base the level is still stored.
void CorporationInfo::setLevel(int32_t level)
{
    mLevel = std::max<int32_t>(1, level);
    if (!mStarBase)
        return;
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onCorporationLevelChanged();
    // The capacity bonus follows the new level.
    mStarBase->updateStarPortsCapacity();
}

void CorporationInfo::setPlayerPosition(const char* position)
{
    if (!ZYR_CHECK_TEXT(position, "playerPosition"))
        return;
    mPlayerPosition = position;
    if (mStarBase && mStarBase->getMode() == StarBase::modeOwn)
    {
        getCorporateWars(*mStarBase).setPlayerRole(mPlayerPosition.c_str());
        getCorpMassacre(*mStarBase).setPlayerRole(mPlayerPosition.c_str());
    }
}

void CorporationInfo::setExp(int32_t exp)
{
    // A negative value stops here with its own report and never reaches canChange.
    if (!ZYR_CHECK(exp >= 0) || !canChange())
        return;
    mExp = exp;
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onCorporationExpChanged();
}

void CorporationInfo::setCorporationCrystals(int32_t crystals)
{
    if (!ZYR_CHECK(crystals >= 0) || !canChange())
        return;
    mCorporationCrystals = crystals;
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onCorporationCrystalsChanged(crystals);
}

// The sum is made in 64 bits so that an overflow can be seen: 2147483600 + 100 gives 2147483700
// and is refused instead of wrapping. From a balance of 40, -40 leaves 0 and -41 is refused.
void CorporationInfo::addCorporationCrystals(int32_t crystals)
{
    if (!ZYR_CHECK(crystals != 0) || !canChange())
        return;
    // Spending more than the balance is refused, and so is a gain that
    // would overflow it.
    const int64_t balance = int64_t(mCorporationCrystals) + crystals;
    if (!ZYR_CHECK_TEXT(balance >= 0, "(mCorporationCrystals - crystals) >= 0") ||
        !ZYR_CHECK_TEXT(balance <= INT32_MAX, "(mCorporationCrystals + crystals) <= INT32_MAX"))
        return;
    // The cast loses nothing, as both bounds were checked above.
    mCorporationCrystals = int32_t(balance);
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onCorporationCrystalsChanged(mCorporationCrystals);
}

int32_t CorporationInfo::getPacksCount() const
{
    return CorporationCrystalPacks::getPacksCount();
}

// Walks the packs to find the name, so an unknown one answers false without the report that
// getPackCost would make. Having exactly the price is enough.
bool CorporationInfo::canBuyPack(const char* packName) const
{
    if (!canChange() || !packName)
        return false;
    for (int32_t index = 0; index < getPacksCount(); ++index)
        if (strcmp(CorporationCrystalPacks::getPackName(index), packName) == 0)
            return mStarBase->getCrystals() >= CorporationCrystalPacks::getPackCost(packName);
    return false;
}

bool CorporationInfo::buyPack(const char* packName)
{
    if (!canBuyPack(packName))
        return false;
    // The price is positive in the config and negated here, as addCrystals takes a change. Nothing
    // has been altered before this line, so a failed check leaves both balances as they were.
    mStarBase->addCrystals(-CorporationCrystalPacks::getPackCost(packName), "buy_corporation_crystals");
    addCorporationCrystals(CorporationCrystalPacks::getPackAmount(packName));
    protocol::sendStarBaseAction(protocol::sbaBuyCorpCrystals, {protocol::NamedUniParam("pack_name", packName)});
    return true;
}

float CorporationInfo::getTimeToNextRequestTroopsAvailable() const
{
    // Subtracted as integers: a float is exact for whole numbers only up to 16777216, so large
    // second counts would lose the difference if converted first.
    const int64_t left = mNextRequestTroopsTime - GSProtocol::getServerTimeCurrent();
    return left > 0 ? float(left) : 0.0f;
}

void CorporationInfo::updateTimeToNextRequestTroopsFromString(const char* text)
{
    // A null text, or one that does not start with a number, sets the moment to 0.
    mNextRequestTroopsTime = text ? strtoll(text, nullptr, 10) : 0;
}

// The level itself is the index, counted from 0, so level 1 reads the second entry. Past the last
// entry the element stays empty, which is reported and gives 0, leaving a factor at 1.
int32_t CorporationInfo::levelValue(int32_t level, const char* key) const
{
    const plist::Elem levels = configNamed("corporation_bonuces");
    const plist::Elem entry = level >= 0 && uint32_t(level) < plist::getNumElems(levels)
                                  ? plist::getElemByIndex(levels, uint32_t(level))
                                  : plist::Elem();
    const plist::Elem attr = plist::getElem(entry, key);
    if (!ZYR_CHECK_TEXT(attr, "attr.isValid()"))
        return 0;
    return plist::getInt(attr, 0);
}

// A value of 30 gives 1.3, while -20 gives 0.8 and is raised to 1. There is no corporation check
// here: a record that was never loaded has bonus level 0 and reads the first entry.
double CorporationInfo::buildsDefenseFactor() const
{
    // In double: a tower's health is its whole part, and 1.3f lies below 1.3.
    return std::max(1.0, 1.0 + double(levelValue(mBonusLevel, "builds_defense")) / 100.0);
}

// Has no lower limit as the defense has: -10 gives 0.9.
float CorporationInfo::buildsAttackFactor() const
{
    return 1.0f + float(levelValue(mBonusLevel, "builds_attack")) * 0.01f;
}

float CorporationInfo::titanMiningFactor() const
{
    // Without a corporation the config is not read at all, so a missing level entry causes no
    // report.
    return hasCorporation() ? 1.0f + float(levelValue(mBonusLevel, "titan_mining")) * 0.01f : 1.0f;
}

float CorporationInfo::energyMiningFactor() const
{
    // The key must be spelled exactly as in the config; with any other spelling the lookup fails
    // and the bonus drops to 0.
    return hasCorporation() ? 1.0f + float(levelValue(mBonusLevel, "energy_mininig")) * 0.01f : 1.0f;
}

int32_t CorporationInfo::getPlayerCapacityBonus() const
{
    return hasCorporation() ? levelValue(mLevel, "add_capacity") : 0;
}

const char* CorporationInfo::getInfo_warRewardType() const
{
    return plist::getString(plist::getElem(corporationsConfig(), "war_reward_type"), "crystals");
}

// Takes the group's base reward from the list of the current reward kind, then the place's percent
// of it, rounded down: 150 at 33 percent is 49.5 and gives 49.
uint32_t CorporationInfo::getInfo_warGroupReward(int32_t warGroupIndex, const char* forPlace) const
{
    if (!ZYR_CHECK_TEXT(forPlace && *forPlace, "forPlace && *forPlace"))
        return 0;
    const plist::Elem config = corporationsConfig();
    const bool antimatter = strcmp(getInfo_warRewardType(), "antimatter") == 0;
    const plist::Elem rewardsAttr =
        plist::getElem(config, antimatter ? "war_group_antimatter_reward" : "war_group_reward");
    if (!ZYR_CHECK_TEXT(rewardsAttr, "rewardsAttr.isValid()"))
        return 0;
    if (!ZYR_CHECK_TEXT(warGroupIndex >= 0 && warGroupIndex < int32_t(plist::getNumElems(rewardsAttr)),
                        "warGroupIndex >= 0 && warGroupIndex < (int)rewardsAttr.getNumElems()"))
        return 0;
    const int32_t baseReward = plist::getInt(plist::getElemByIndex(rewardsAttr, uint32_t(warGroupIndex)), 0);
    if (!ZYR_CHECK(baseReward > 0))
        return 0;
    const plist::Elem rewardPercentsAttr = plist::getElem(config, "war_group_place_group");
    if (!ZYR_CHECK_TEXT(rewardPercentsAttr, "rewardPercentsAttr.isValid()"))
        return 0;
    // An unknown place reads as 0 percent and so gives 0 without a report, unlike a missing reward
    // list or group.
    const int32_t percent =
        plist::getInt(plist::getElemByPath(plist::getElem(rewardPercentsAttr, forPlace), "reward_percent"), 0);
    // The product is made in 64 bits, since 100000000 x 33 no longer fits in 32. A negative
    // percent must not reach the unsigned result, where it would become a huge reward.
    return percent < 0 ? 0 : uint32_t(int64_t(baseReward) * percent / 100);
}

// A missing "war_group_place_group" is reported, but a place it does not contain quietly gives 0.
int32_t CorporationInfo::getInfo_warGroupSize(const char* forPlace) const
{
    if (!ZYR_CHECK_TEXT(forPlace && *forPlace, "forPlace && *forPlace"))
        return 0;
    const plist::Elem groupAttr = plist::getElem(corporationsConfig(), "war_group_place_group");
    if (!ZYR_CHECK_TEXT(groupAttr, "groupAttr.isValid()"))
        return 0;
    return plist::getInt(plist::getElem(plist::getElem(groupAttr, forPlace), "size"), 0);
}
}  // namespace gameAPI
