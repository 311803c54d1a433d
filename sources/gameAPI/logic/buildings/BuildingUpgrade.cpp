// Building construction and upgrades: the count limits, prices and level
// caps of the configs, placing a new building, and the upgrade operations.

#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/map/MapCoords.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
using namespace buildings;
using protocol::NamedUniParam;

// Answers what a building may cost, how many may stand and how high they may rise, and carries out
// construction and upgrades on those answers. A new building is created at level 0 and raised by
// the same timed upgrade as later levels: the conditions are checked, a process is created, the
// price is paid, and the end of the process raises the level and tells rewards, quests, missions
// and scripts. Prices and times are looked up by the current level, so they must be read before it
// changes. Operations that reach the scripts keep a Hold, because a handler may remove the
// building meanwhile.
plist::Elem configNamed(const char* name)
{
    return config::getConfigByName(name);
}

// Reports a type outside the table, so it suits callers for whom such a type is an error;
// needCrystalsForBuild makes the same test silently.
bool validType(int32_t type)
{
    return ZYR_CHECK(type >= 0 && type < Building::numBuildingTypes);
}

// The type's entry [n] of "buildings_crystals"; invalid, reported, when missing.
plist::Elem crystalEntry(int32_t type, int32_t n)
{
    // The lookups are chained without checks in between: a missing config or row comes out as an
    // invalid element, and the one check at the end reports it.
    const plist::Elem rows = plist::getElem(configNamed("buildings_crystals"), Building::getTypeName(type));
    const plist::Elem attr = n >= 0 ? plist::getElemByIndex(rows, uint32_t(n)) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

// The first level entry that needs the space unlock; -1 when none does.
int32_t firstSpaceLockedLevel(int32_t type)
{
    const plist::Elem levels = plist::getElem(configNamed("buildings"), Building::getTypeName(type));
    const uint32_t count = plist::getNumElems(levels);
    // Entries are indexed by level, so the index found is itself the first locked level. An entry
    // without the flag counts as unlocked.
    for (uint32_t level = 0; level < count; ++level)
        if (plist::getBool(plist::getElem(plist::getElemByIndex(levels, level), "required_space_unlock"), false))
            return int32_t(level);
    return -1;
}

int32_t resourceOfName(const char* name)
{
    // The position in the table is the resource number, so the order must match the resource
    // constants and the table must have numResourceTypes names. A null name skips the loop and
    // gives numResourceTypes, as an unknown one does.
    static const char* const kNames[] = {"titan", "energy", "antimatter"};
    for (int32_t type = 0; name && type < resources::numResourceTypes; ++type)
        if (strcmp(kNames[type], name) == 0)
            return type;
    return resources::numResourceTypes;
}
}  // namespace

int32_t Building::getMaxCount(int32_t type, int32_t hqLevel)
{
    if (!validType(type))
        return 0;
    if (type == btSpacePlatform)
    {
        // Platform rows start at headquarters level 1, so level 0 has no row and is refused before
        // the subtraction below.
        if (!ZYR_CHECK_TEXT(hqLevel > 0, "headquartersLevel > 0"))
            return 0;
        const plist::Elem rows = plist::getElemByPath(configNamed("space_star_base"), "tile_build_limit");
        const uint32_t count = plist::getNumElems(rows);
        // A level past the table uses its last row: with 5 rows, level 7 becomes row 5, index 4.
        // An empty table gives row 0 and a limit of 0.
        const uint32_t row = std::min(uint32_t(hqLevel), count);
        return row ? plist::getInt(plist::getElemByIndex(rows, row - 1), 0) : 0;
    }
    if (isSpaceTowerType(type))
        return getSpaceTowersMaxCount(hqLevel);
    const plist::Elem row = plist::getElem(configNamed("building_limits"), getTypeName(type));
    // Here the headquarters level is the index itself, without the shift or the clamp of the
    // platforms. A missing entry means that none may be built.
    return hqLevel >= 0 ? plist::getInt(plist::getElemByIndex(row, uint32_t(hqLevel)), 0) : 0;
}

int32_t Building::getSpaceTowersMaxCount(int32_t hqLevel)
{
    const plist::Elem row = plist::getElem(configNamed("building_limits"), "space_sb_towers");
    // A negative level yields an invalid element instead of wrapping round in the unsigned
    // conversion; it is then reported and counts as a limit of 0.
    const plist::Elem attr = hqLevel >= 0 ? plist::getElemByIndex(row, uint32_t(hqLevel)) : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return plist::getInt(attr, 0);
}

int32_t Building::getHqMinLevel(int32_t type, int32_t level)
{
    if (type == btSpacePlatform)
        return 1;
    // A missing "hq_level" reads as 0, which any headquarters level satisfies;
    // getMaxLevelWithCurrentHq treats that 0 as no entry.
    return plist::getInt(plist::getElem(getLevelParams(type, level), "hq_level"), 0);
}

bool Building::needCrystalsForBuild(int32_t type)
{
    if (type < 0 || type >= numBuildingTypes)
        return false;
    const plist::Elem rows = plist::getElem(configNamed("buildings_crystals"), getTypeName(type));
    // A type counts as bought with crystals as soon as its row has a first entry; the price in it
    // is not looked at.
    return bool(plist::getElemByIndex(rows, 0));
}

int32_t Building::getNumCrystalsForBuildNew(int32_t type, int32_t n)
{
    // A missing price gives -1 rather than 0, so that it cannot be taken for a free building.
    return plist::getInt(plist::getElem(crystalEntry(type, n), "crystal_cost"), -1);
}

int32_t Building::getNumCrystalsForBuildNewWithDiscount(int32_t type, int32_t n)
{
    const plist::Elem discount = plist::getElem(crystalEntry(type, n), "crystal_discount_cost");
    // An entry without a discount price falls back to the full one, so a request with discount
    // still has a price to pay.
    return discount ? plist::getInt(discount, -1) : getNumCrystalsForBuildNew(type, n);
}

int32_t Building::getUpgradeCost(int32_t type, int32_t level)
{
    // Platforms keep their price under other keys than the other types; the same split applies to
    // the resource and the build time below.
    return plist::getInt(
        plist::getElem(getLevelParams(type, level), type == btSpacePlatform ? "resource_count" : "cost"), 0);
}

int32_t Building::getUpgradeCostResource(int32_t type, int32_t level)
{
    const plist::Elem name =
        plist::getElem(getLevelParams(type, level), type == btSpacePlatform ? "resource_type" : "cost_resource");
    return resourceOfName(plist::getString(name, ""));
}

bool Building::needAntimatterForBuild(int32_t type, int32_t level)
{
    return getUpgradeCostResource(type, level) == resources::antimatter;
}

int32_t Building::getNumAntimatterForBuild(int32_t type, int32_t level)
{
    // The resource is tested first because getUpgradeCost returns a bare number that does not tell
    // which resource it is in.
    if (!ZYR_CHECK_TEXT(needAntimatterForBuild(type, level), "isAm"))
        return -1;
    return getUpgradeCost(type, level);
}

int32_t Building::getBuildTime(int32_t type, int32_t level)
{
    const plist::Elem text =
        plist::getElem(getLevelParams(type, level), type == btSpacePlatform ? "build_duration" : "build_time");
    // The config holds the time as text, and a missing entry is parsed as an empty string.
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(text, "")));
}

int32_t Building::getCardsRequired(int32_t type, int32_t level)
{
    return plist::getInt(plist::getElem(getLevelParams(type, level), "cards_required"), 0);
}

int32_t Building::getTypeMaxLevel(int32_t type, bool limitBySpaceUnlock)
{
    const int32_t maxLevel = getTypeMaxLevel(type);
    if (!limitBySpaceUnlock || type == btSpacePlatform)
        return maxLevel;
    const int32_t locked = firstSpaceLockedLevel(type);
    // If level 6 is the first one locked, the highest level without the unlock is 5. The -1 for no
    // locked level leaves the type's maximum.
    return locked < 0 ? maxLevel : locked - 1;
}

bool Building::hasLockForMaxLevel(int32_t type)
{
    return type != btSpacePlatform && firstSpaceLockedLevel(type) >= 0;
}

int32_t Building::getMaxLevelWithLimits(int32_t type)
{
    const int32_t maxLevel = getTypeMaxLevel(type);
    const plist::Elem limit = plist::getElem(configNamed("building_level_limits"), getTypeName(type));
    // The type's maximum is also the default, so a type without a limit is not capped, and a limit
    // above the maximum cannot raise it.
    return std::min(maxLevel, plist::getInt(limit, maxLevel));
}

namespace
{
bool isHeadquartersType(int32_t type)
{
    return type == btHeadquarters || type == btSpaceHeadquarters;
}

// A refusal of `build`: reported unless `quiet`; always null.
Building* refuse(const char* text, bool quiet = false)
{
    if (!quiet)
        ZYR_REPORT(text);
    return nullptr;
}

int32_t countOf(const StarBase* base, int32_t type)
{
    // A missing base and a negative count both become 0, so callers can use the result directly as
    // the index of the next building.
    const int32_t count = base ? base->getBuildingsCount(type) : 0;
    return count < 0 ? 0 : count;
}

// n counts from 0. Before the building is created its index is the current count; afterwards the
// building is in the count, so its own index is the count less one.
int32_t crystalPrice(int32_t type, int32_t n, bool withDiscount)
{
    return withDiscount ? Building::getNumCrystalsForBuildNewWithDiscount(type, n)
                        : Building::getNumCrystalsForBuildNew(type, n);
}

GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}
}  // namespace

Building* Building::build(int32_t type, StarBase* starBase, const Vec2& position, bool withDiscount)
{
    if (!ZYR_CHECK_TEXT(starBase, "starBase") || !validType(type))
        return nullptr;
    if (isHeadquartersType(type))
        return refuse("Nobody can create or remove headquaters!");
    const bool developer = starBase->isDeveloper();
    const int32_t hqLevel = starBase->getHeadquartersLevel();
    // On a space base the space towers share one limit, so all of them are counted together;
    // otherwise the count is that of the type alone.
    const bool sharedTowerLimit = starBase->isSpaceBase() && isSpaceTowerType(type);
    const int32_t count = sharedTowerLimit ? starBase->getSpaceTowersCount() : countOf(starBase, type);
    const int32_t limit = sharedTowerLimit ? getSpaceTowersMaxCount(hqLevel) : getMaxCount(type, hqLevel);
    // An epic base is exempt from the count limit, but the headquarters rule below still applies
    // to it.
    if (!starBase->isEpicBase() && count >= limit)
        return refuse("Can't build! Too many buildings of this type!", developer);
    if (hqLevel < getHqMinLevel(type, 0))
        return refuse("Can't build! Headquarters level is too small!", developer);

    // The price is tested before anything is created, so a refusal here leaves nothing to take
    // back. The payment itself follows in beginUpgrade.
    const int32_t resource = getUpgradeCostResource(type, 0);
    if (starBase->isEpicBase())
    {
        if (!starBase->canSpendResource(resource, starBase->getBuildingUpgradeCost(type, 0)))
            return refuse("Can't build! Not enough resources!");
    }
    else if (needCrystalsForBuild(type))
    {
        // With two such buildings standing, the price tested is entry 2, that of the third. After
        // creation the count is 3 and canUpgrade reads entry 3 - 1, the same one.
        if (!starBase->hasCrystals(crystalPrice(type, countOf(starBase, type), withDiscount)))
            return refuse("Can't build! Not enough crystals!");
    }
    else if (resource == resources::antimatter)
    {
        if (!starBase->canSpendResource(resource, getUpgradeCost(type, 0)))
            return refuse("Can't build! Not enough antimatter!");
    }
    else if (!starBase->canSpendResource(resource, starBase->getBuildingUpgradeCost(type, 0)))
    {
        return refuse("Can't build! Not enough resources!");
    }

    Building* building = create(type, 0, starBase);
    if (!building)
        return nullptr;
    // The scripts hear of the price, the upgrade and the creation while the
    // building is placed; one they remove meanwhile is deleted here, and the
    // caller gets none.
    const Hold hold(*building);
    // A building whose first level cannot start is deleted before the
    // server hears of it: it must not keep a building the client dropped.
    building->setLevel(developer ? 1 : 0);
    // The level is set first because canUpgrade looks up price and time by it. On a developer base
    // the building already stands at level 1 and needs neither this test nor the upgrade.
    if (!developer && !building->canUpgrade(true, withDiscount))
    {
        ZYR_REPORT("Fail to upgrade building to level 1!");
        building->removeAndDelete();
        return nullptr;
    }
    // The server gets whole cells in its own coordinates, while the building keeps the position as
    // it was passed.
    const Vec2 cell = map::toServerCoord(position);
    const NamedUniParam uid("objUID", int32_t(building->getUID()));
    const NamedUniParam x("x", map::wholeCell(cell.x));
    const NamedUniParam y("y", map::wholeCell(cell.y));
    if (type == btSpacePlatform)
        protocol::sendStarBaseAction(protocol::sbaBuildTile, {uid, x, y});
    else
        protocol::sendStarBaseAction(withDiscount ? protocol::sbaAddBuildingWithDiscount : protocol::sbaAddBuilding,
                                     {uid, NamedUniParam("type", typeToProto(type)), x, y});
    // The upgrade starts after the action that introduces the building, since its own action names
    // the building by the same id.
    if (!developer)
        building->beginUpgrade(true, withDiscount);
    if (isLimitedTimeType(type))
        building->mLimitedTimeProcess = Process::create(Process::ptLimitedTime, starBase, building);

    // Stores the position without the work of setPosition: the cells have already gone out with
    // the building's action.
    building->setMapPosition(position);
    if (type == btSpacePlatform)
        starBase->getSpacePlatforms().updateBuiltCount();
    if (GameAPIEventHandler* handler = handlerOf(starBase))
    {
        // The map object is created before the scripts are told, so a handler of onBuildingCreated
        // can count on it.
        game::createBuildingMapObject(building);
        handler->onBuildingCreated(building->getUID());
    }
    // A handler may have removed the building during the steps above. It is still valid here only
    // through the Hold and goes when that ends, so it must not be handed out.
    return building->isRemovalPending() ? nullptr : building;
}

Building::~Building()
{
    // The building owns both processes. The methods that end or cancel one clear the pointer, so
    // only a process that is still attached is destroyed here.
    Process::destroy(mUpgradeProcess);
    Process::destroy(mLimitedTimeProcess);
}

bool Building::hasDrone() const
{
    return mUpgradeProcess && mUpgradeProcess->needsDrone();
}

int32_t Building::droneUID() const
{
    // Without an upgrade there is no drone, which callers see as -1.
    return mUpgradeProcess ? mUpgradeProcess->getDroneUID() : -1;
}

int32_t Building::getMaxLevelForUI() const
{
    return mStarBase ? mStarBase->getBuildingMaxLevel(mType) : getMaxLevelWithLimits(mType);
}

bool Building::isHqLevelEnoughForUpgrade() const
{
    // The headquarters is not measured against its own level. Other buildings without a star base
    // count as not allowed.
    if (isHeadquartersType(mType))
        return true;
    return mStarBase && mStarBase->getHeadquartersLevel() >= getHqMinLevel(mType, mLevel);
}

int32_t Building::getMaxLevelWithCurrentHq() const
{
    const int32_t maxLevel = getTypeMaxLevel(mType, false);
    if (isHeadquartersType(mType))
        return maxLevel;
    if (mLevel >= maxLevel)
        return mLevel;
    const int32_t hqLevel = mStarBase ? mStarBase->getHeadquartersLevel() : 0;
    // Searches downwards and takes the first level whose step is allowed. With maximum 5, level 2
    // and headquarters 3, where steps 4 to 5 and 3 to 4 need 5 and 3, level 5 fails and 4 is
    // returned.
    for (int32_t level = maxLevel; level > 0; --level)
    {
        const int32_t needed = getHqMinLevel(mType, level - 1);
        if (needed != 0 && hqLevel >= needed)
            return level;
        // All levels still to be tried are no higher than the current one, so the search can stop.
        if (mLevel >= level - 1)
            return mLevel;
    }
    return mLevel;
}

bool Building::needsDroneForUpgrade() const
{
    if (mLevel >= 1)
        return true;
    // The order matters: a wall bought with crystals needs no drone for its construction, while
    // any other wall needs one even if level 0 takes no time.
    if (needCrystalsForBuild(mType))
        return false;
    if (mType == btWall || mType == btSpaceWall)
        return true;
    return getBuildTime(mType, 0) > 0;
}

bool Building::isAtStarBaseLevelLimit() const
{
    const int32_t baseMax = mStarBase ? mStarBase->getBuildingMaxLevel(mType) : getTypeMaxLevel(mType);
    // True only where the base's cap lies below the type's maximum. With maximum 10 and a cap of
    // 6, level 6 is at the limit and level 5 is not; with a cap of 10 the general maximum decides.
    return baseMax < getTypeMaxLevel(mType) && mLevel >= baseMax;
}

bool Building::checkUpgradeConditions(bool instant, bool withDiscount) const
{
    // One upgrade at a time: a running process blocks both the timed and the instant upgrade.
    if (!mStarBase || mUpgradeProcess)
        return false;
    if (mLevel >= getMaxLevelWithLimits(mType) || !isHqLevelEnoughForUpgrade() || isAtStarBaseLevelLimit())
        return false;
    if (mLevel == 0 && needCrystalsForBuild(mType))
    {
        // The building is already in the base's list, so the count must be at least 1 and its own
        // price has the index n - 1.
        const int32_t n = countOf(mStarBase, mType);
        if (!ZYR_CHECK_TEXT(n > 0, "numSameBuildings > 0"))
            return false;
        return mStarBase->hasCrystals(crystalPrice(mType, n - 1, withDiscount));
    }
    // Cards cannot be replaced by crystals: they are required for the instant upgrade too, before
    // its price is looked at.
    const int32_t cards = mStarBase->getBuildingUpgradeCostCards(mType, mLevel);
    if (cards > 0 && mStarBase->getResourcesWS().getCount(ResourceWS::getCardTypeForBuilding(mType)) < cards)
        return false;
    // Missing resources are part of the crystal price here, so the base's stock of them is not
    // tested separately.
    if (instant)
        return mStarBase->hasCrystals(getNumCrystalsForUpgradeInstantly());
    return mStarBase->canSpendResource(getUpgradeCostResource(mType, mLevel),
                                       mStarBase->getBuildingUpgradeCost(mType, mLevel));
}

bool Building::canUpgrade(bool withAdditionalDrones, bool withDiscount) const
{
    if (!checkUpgradeConditions(false, withDiscount))
        return false;
    // The first level of this headquarters is exempt from the drone rule, so a base can begin
    // without a free drone.
    if (mType == btHeadquarters && mLevel == 0)
        return true;
    return !needsDroneForUpgrade() || mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(withAdditionalDrones);
}

bool Building::beginUpgrade(bool withAdditionalDrones, bool withDiscount)
{
    if (!ZYR_CHECK_TEXT(canUpgrade(withAdditionalDrones, withDiscount), "can"))
        return false;
    return startUpgradeProcess(withDiscount);
}

bool Building::startUpgradeProcess(bool withDiscount)
{
    const Hold hold(*this);
    if (!mStarBase)
        return false;
    // Counts the additional drones whatever the caller allowed in canUpgrade. A btDronPod may
    // start without a free one.
    if (needsDroneForUpgrade() && !mStarBase->getDronesOfKind(mIsSpace).hasFreeDrones(true) && mType != btDronPod)
    {
        ZYR_REPORT("false");
        return false;
    }
    mUpgradeProcess = mStarBase->createProcess(Process::ptUpgrade, this);
    if (!ZYR_CHECK_TEXT(mUpgradeProcess, "mUpgradeProcess"))
        return false;
    if (mType != btSpacePlatform)
        protocol::sendStarBaseAction(protocol::sbaBuildingUpgradeStart, {NamedUniParam("objUID", int32_t(mUID))});
    // Must come before the update below: the price is looked up by mLevel, which the end of the
    // process raises.
    payForUpgrade(withDiscount);
    // An upgrade without time ends here; its end has already raised the level.
    // The payment's handlers may have cancelled it meanwhile.
    Process* process = mUpgradeProcess;
    // An update by 0 seconds lets a process without duration finish at once. It returns false when
    // the process is over, and as onUpgradeProcessFinished has cleared the member by then, the
    // local pointer is the one to destroy.
    if (process && !process->update(0.0f))
        Process::destroy(process);
    return true;
}

void Building::payForUpgrade(bool withDiscount)
{
    if (mLevel == 0 && needCrystalsForBuild(mType))
    {
        const int32_t n = countOf(mStarBase, mType);
        mStarBase->addCrystals(-crystalPrice(mType, n - 1, withDiscount), "building for crystals");
        return;
    }
    // The antimatter price comes straight from the config, while the other resources ask the star
    // base for its price. refundUpgrade makes the same distinction, and the two must stay in step.
    if (needAntimatterForBuild(mType, mLevel))
        mStarBase->addResource(resources::antimatter, -getNumAntimatterForBuild(mType, mLevel), false);
    else
        mStarBase->addResource(getUpgradeCostResource(mType, mLevel), -mStarBase->getBuildingUpgradeCost(mType, mLevel),
                               false);
    const int32_t cards = mStarBase->getBuildingUpgradeCostCards(mType, mLevel);
    if (cards > 0)
        mStarBase->spendResourceWS(ResourceWS::getCardTypeForBuilding(mType), cards);
}

float Building::getUpgradeTime() const
{
    // A call without a running upgrade is treated as an error and reported; isUpgrading is the
    // silent way to ask.
    if (!ZYR_CHECK_TEXT(mUpgradeProcess, "mUpgradeProcess"))
        return -1;
    return mUpgradeProcess->getTotalTime();
}

float Building::getUpgradeRemainedTime() const
{
    if (!ZYR_CHECK_TEXT(mUpgradeProcess, "mUpgradeProcess"))
        return -1;
    return mUpgradeProcess->getRemainedTime();
}

// Relies on the level still being the one the upgrade started from and on the building still being
// counted in its base, so it runs before any removal.
void Building::refundUpgrade()
{
    const int32_t percent = resources::getCancelResourceRestorePercent();
    if (mLevel == 0 && needCrystalsForBuild(mType))
    {
        // The undiscounted price, whatever was paid.
        const int32_t n = countOf(mStarBase, mType);
        // The product is formed in 64 bits: 50 x 50,000,000 is beyond 32 bits, though the result
        // fits. The division drops the fraction, so 50 % of 25 gives 12, and a missing price of -1
        // gives no refund.
        const int32_t back = int32_t(int64_t(percent) * getNumCrystalsForBuildNew(mType, n - 1) / 100);
        if (back > 0)
            mStarBase->addCrystals(back, "building for crystals cancel");
        return;
    }
    const int32_t resource = getUpgradeCostResource(mType, mLevel);
    const int32_t price = needAntimatterForBuild(mType, mLevel) ? getNumAntimatterForBuild(mType, mLevel)
                                                                : mStarBase->getBuildingUpgradeCost(mType, mLevel);
    const int32_t back = int32_t(int64_t(percent) * price / 100);
    if (back > 0)
        mStarBase->addResource(resource, back, false);
    // Cards come back in full; the percentage applies to the resource alone.
    const int32_t cards = mStarBase->getBuildingUpgradeCostCards(mType, mLevel);
    if (cards > 0)
        mStarBase->addResourceWS(ResourceWS::getCardTypeForBuilding(mType), cards);
}

bool Building::stopUpgrade(bool refund)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(mUpgradeProcess, "mUpgradeProcess"))
        return false;
    // A process that refuses to be cancelled leaves everything as it was: no action, no refund,
    // and the upgrade goes on.
    if (!mUpgradeProcess->cancel())
        return false;
    if (refund)
    {
        protocol::sendStarBaseAction(protocol::sbaBuildingUpgradeCancel, {NamedUniParam("objUID", int32_t(mUID))});
        refundUpgrade();
    }
    // The cancelled process ends at the star base's next update, or with the
    // building when that goes now.
    mUpgradeProcess = nullptr;
    // The scripts are told once the pointer is cleared, so a handler already sees a building
    // without an upgrade.
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onUpgradeCancel(mUID);
    // Level 0 means the construction never completed, so no building remains. The Hold keeps the
    // object valid until this method returns.
    if (mLevel == 0)
        removeAndDelete();
    return true;
}

bool Building::cancelUpgrade()
{
    return stopUpgrade(true);
}

bool Building::dropUpgradeProcess()
{
    return stopUpgrade(false);
}

bool Building::canFinishProcess(const Process* process) const
{
    if (!process || process->isCancelled() || !process->canFinishNow())
        return false;
    const int32_t price = process->getNumCrystalsForFinish();
    // A negative price means the process cannot be bought out; a price of 0 is allowed and needs
    // no crystals.
    return price >= 0 && mStarBase && mStarBase->hasCrystals(price);
}

int32_t Building::getNumCrystalsForFinishProcess(const Process* process) const
{
    if (!process || process->isCancelled())
        return -1;
    return process->getNumCrystalsForFinish();
}

bool Building::finishProcess(Process* process)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(canFinishProcess(process), "canFinish"))
        return false;
    // The price and the reason text are taken now because both are read from the process, which
    // finishNow ends.
    const int32_t price = process->getNumCrystalsForFinish();
    SimpleString<64> reason;
    reason.format("finish %s", Process::getTypeName(process));
    // The process is gone after this.
    if (!process->finishNow())
        return false;
    // Charged only after the process has really ended, so a failed attempt costs nothing. The base
    // is known to exist, since canFinishProcess requires it.
    if (price > 0)
        mStarBase->addCrystals(-price, reason.c_str());
    return true;
}

bool Building::forceProcess(Process* process, int32_t seconds)
{
    if (!process || process->isCancelled() || !mStarBase)
        return false;
    // The process may end in this call, so the caller must not use its pointer afterwards.
    mStarBase->advanceProcess(process, float(seconds));
    return true;
}

bool Building::canFinishUpgrade() const
{
    return canFinishProcess(mUpgradeProcess);
}

int32_t Building::getNumCrystalsForFinishUpgrade() const
{
    return mUpgradeProcess ? mUpgradeProcess->getNumCrystalsForFinish() : -1;
}

bool Building::finishUpgrade()
{
    // The action goes out before the process ends and only if finishing is possible. finishProcess
    // repeats the test and reports a refusal.
    if (canFinishProcess(mUpgradeProcess))
        protocol::sendStarBaseAction(mType == btSpacePlatform ? protocol::sbaBuildTileFinishNow
                                                              : protocol::sbaBuildingUpgradeFinishNow,
                                     {NamedUniParam("objUID", int32_t(mUID))});
    return finishProcess(mUpgradeProcess);
}

bool Building::forceUpgrade(int32_t seconds)
{
    // The seconds may complete the upgrade, and its handlers may remove the building; the id is
    // still read for the action afterwards.
    const Hold hold(*this);
    if (!mUpgradeProcess)
        return false;
    if (mStarBase)
        mStarBase->advanceProcess(mUpgradeProcess, float(seconds));
    protocol::sendStarBaseAction(protocol::sbaBuildingUpgradeForce,
                                 {NamedUniParam("objUID", int32_t(mUID)), NamedUniParam("count_seconds", seconds)});
    return true;
}

bool Building::finishUpgradeProcessNow()
{
    return mUpgradeProcess && mUpgradeProcess->finishNow();
}

bool Building::canUpgradeInstantly() const
{
    return checkUpgradeConditions(true, false);
}

int32_t Building::getNumCrystalsForUpgradeInstantly() const
{
    if (!mStarBase)
        return -1;
    const int32_t resource = getUpgradeCostResource(mType, mLevel);
    const int32_t cost = mStarBase->getBuildingUpgradeCost(mType, mLevel);
    const int32_t seconds = mStarBase->getBuildingUpgradeTime(mType, mLevel);
    // Time up to the free limit costs nothing, beyond it the whole duration is priced: with a
    // limit of 5 minutes, 300 seconds are free and 301 are charged as 301.
    int32_t price = seconds <= resources::getFreeTimeForUpgrade() * 60 ? 0 : resources::getCrystalsForTime(seconds);
    const int32_t held = mStarBase->getResource(resource);
    // Only the missing part is bought: holding 200 of 500 adds the crystals for 300. A negative
    // stock counts as 0, so never more than the cost is priced.
    if (held < cost)
        price += resources::getCrystalsForResources(resource, cost - std::max(held, 0));
    return price;
}

bool Building::upgradeInstantly(bool notifyScripts)
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(canUpgradeInstantly(), "can"))
        return false;
    // Fixed before anything is spent: once the held resources are taken, the same call would find
    // more missing and return a higher price.
    const int32_t price = getNumCrystalsForUpgradeInstantly();
    const int32_t resource = getUpgradeCostResource(mType, mLevel);
    // Takes what is there up to the cost, the rest being in the crystal price: holding 200 of 500
    // spends 200. Nothing is taken when the stock is empty or negative.
    const int32_t spend = std::min(mStarBase->getResource(resource), mStarBase->getBuildingUpgradeCost(mType, mLevel));
    if (spend > 0)
        mStarBase->addResource(resource, -spend, false);
    const int32_t cards = mStarBase->getBuildingUpgradeCostCards(mType, mLevel);
    if (cards > 0)
        mStarBase->spendResourceWS(ResourceWS::getCardTypeForBuilding(mType), cards);
    if (price > 0)
        mStarBase->addCrystals(-price, "building upgrade instantly");
    // Read before the level rises, as the time belongs to the level being left.
    const int32_t seconds = getBuildTime(mType, mLevel);
    if (!setLevel(mLevel + 1))
        return false;
    mStarBase->addExpForSeconds(seconds);
    if (GameAPIEventHandler* handler = handlerOf(mStarBase); handler && notifyScripts)
        handler->onUpgradeComplete(mUID);
    // Sends the price worked out at the start, the same amount that was charged above.
    protocol::sendStarBaseAction(protocol::sbaBuildingUpgradeInstantly,
                                 {NamedUniParam("objUID", int32_t(mUID)), NamedUniParam("crystals", price)});
    if (mLevel == 1)
        mStarBase->getDailyRewards().onBuildBuilding(mType);
    // Level 1 marks a finished construction, higher levels an upgrade; daily rewards react to the
    // former only.
    mStarBase->getQuests().onAction(mLevel == 1 ? Quest::atBuildingBuild : Quest::atBuildingUpgrade);
    getMissions(*mStarBase).addProgress(Missions::dmAnyBuildingBuildOrUpgrade, mType);
    getEventMissions(*mStarBase).addProgress(Missions::dmAnyBuildingBuildOrUpgrade, mType, 0);
    mStarBase->updatePower(StarBase::powerCategoryOf(mType));
    return true;
}

bool Building::onUpgradeProcessFinished(Process* upgradeProcess)
{
    const Hold hold(*this);
    // Only the process currently attached may raise the level. One that stopUpgrade has detached
    // is refused.
    if (!ZYR_CHECK_TEXT(upgradeProcess && mUpgradeProcess == upgradeProcess,
                        "upgradeProcess && mUpgradeProcess == upgradeProcess"))
        return false;
    // Detached first: the scripts called below then see no running upgrade, and a removal of the
    // building does not destroy the process that is just ending.
    mUpgradeProcess = nullptr;
    // The experience is based on the time of the level just completed, so it is read before
    // setLevel.
    const int32_t seconds = getBuildTime(mType, mLevel);
    if (!setLevel(mLevel + 1))
        return false;
    if (mStarBase)
        mStarBase->addExpForSeconds(seconds);
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onUpgradeComplete(mUID);
    // A new building may be the one a daily reward waits for.
    if (mStarBase && mLevel == 1)
        mStarBase->getDailyRewards().onBuildBuilding(mType);
    if (mStarBase)
    {
        mStarBase->getQuests().onAction(mLevel == 1 ? Quest::atBuildingBuild : Quest::atBuildingUpgrade);
        getMissions(*mStarBase).addProgress(Missions::dmAnyBuildingBuildOrUpgrade, mType);
        getEventMissions(*mStarBase).addProgress(Missions::dmAnyBuildingBuildOrUpgrade, mType, 0);
    }
    if (mStarBase && mType != btSpacePlatform)
        mStarBase->updatePower(StarBase::powerCategoryOf(mType));
    return true;
}

bool Building::isLimitedTimeBuilding() const
{
    const bool limited = isLimitedTimeType(mType);
    // A missing process is reported but does not change the answer, which depends on the type
    // alone.
    if (limited)
        ZYR_CHECK_TEXT(mLimitedTimeProcess != nullptr, "mLimitedTimeProcess != NULL");
    return limited;
}

float Building::getRemainedLimitedTime() const
{
    if (!ZYR_CHECK_TEXT(mLimitedTimeProcess, "mLimitedTimeProcess"))
        return -1;
    return mLimitedTimeProcess->getRemainedTime();
}

bool Building::onLimitedTimeProcessFinished(Process* timeProcess)
{
    const Hold hold(*this);
    // As with upgrades, only the attached process may end the building's life; a different one is
    // refused and reported.
    if (!ZYR_CHECK_TEXT(timeProcess && mLimitedTimeProcess == timeProcess,
                        "timeProcess && mLimitedTimeProcess == timeProcess"))
        return false;
    mLimitedTimeProcess = nullptr;
    // The scripts hear of the expiry while the building is still in its base, so a handler can
    // look it up by the id.
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onBuildingExpired(mUID);
    removeAndDelete();
    return true;
}

namespace
{
// Reports the use on any other base, or without one, and returns the result for the callers to
// stop on.
bool developerBase(const StarBase* base)
{
    return ZYR_CHECK_TEXT(base && base->isDeveloper(), "getStarBase() && getStarBase()->isDeveloper()");
}
}  // namespace

bool Building::dev_setLevel(int32_t level)
{
    // setLevel stands last because it is the only test with an effect; level 0 is refused, as it
    // stands for a construction in progress.
    if (!developerBase(mStarBase) || level <= 0 || level > getTypeMaxLevel(mType) || !setLevel(level))
        return false;
    protocol::sendDeveloperAction(protocol::sbdaSetBuildLevel,
                                  {NamedUniParam("objUID", int32_t(mUID)), NamedUniParam("level", level)});
    return true;
}

bool Building::dev_setPosition(const Vec2& position)
{
    // setPosition returns false when the cells stay the same, so a move within them sends no
    // action.
    if (!developerBase(mStarBase) || !setPosition(position))
        return false;
    const Vec2 cell = map::toServerCoord(position);
    protocol::sendDeveloperAction(mType == btSpacePlatform ? protocol::sbdaMoveTile : protocol::sbdaBuildingSetPosition,
                                  {NamedUniParam("objUID", int32_t(mUID)), NamedUniParam("x", map::wholeCell(cell.x)),
                                   NamedUniParam("y", map::wholeCell(cell.y))});
    return true;
}

bool Building::dev_finishUpgrade()
{
    // Goes through the ordinary finishUpgrade, so the usual conditions and price apply, and the
    // developer action follows only when that succeeded.
    if (!developerBase(mStarBase) || !finishUpgrade())
        return false;
    protocol::sendDeveloperAction(mType == btSpacePlatform ? protocol::sbdaBuildTileFinishNow
                                                           : protocol::sbdaBuildingUpgradeFinishNow,
                                  {NamedUniParam("objUID", int32_t(mUID))});
    return true;
}
}  // namespace gameAPI
