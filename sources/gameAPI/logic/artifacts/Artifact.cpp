/*
 * Holds one artifact's target, level, parts and timed upgrade, and answers what it may do from the
 * "modules" config. Its type decides whether it suits units, heroes or towers, and that kind
 * selects both the target load() accepts and the activation that can succeed. An upgrade runs from
 * startUpgrade(), which takes the parts and sets an end time, through update(), which watches the
 * server clock, to finishUpgrade(), which raises the level. An end time of 0 means that no upgrade
 * runs, and the methods of that path all rely on it.
 */
#include "gameAPI/logic/artifacts/Artifact.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "tools/game_tools/GameTools.h"

#include "modules.pb.h"

#include <cstring>
#include <iterator>

namespace gameAPI
{
namespace
{
using namespace buildings;

// Indexed by Artifact::Type, so the order must follow the enum. The strings are also the keys
// under "artifacts" in the config, so their spelling has to match it.
const char* const kTypeNames[Artifact::numTypes] = {
    "resurrection",      "clonning",          "destruction",
    "berserk",           "quantum",           "durability",
    "absorption",        "reactivity",        "heroes_destruction",
    "reversibility",     "heroes_reactivity", "reflection",
    "heroes_durability", "heroes_quantum",    "heroes_resurrection",
    "heroes_berserk",    "towers_durability", "towers_destruction",
    "towers_rampage",    "towers_absorption", "towers_quantum",
    "towers_reflection",
};

enum class Kind
{
    unit,
    hero,
    tower,
};

// Hero types lie scattered among the unit types and are therefore listed, while towers fill the
// end of the enum. The range is not checked here: -1 comes out as unit and 22 as tower, so callers
// have to test the bounds themselves.
Kind kindOf(int32_t type)
{
    switch (type)
    {
    case Artifact::tHeroesDestruction:
    case Artifact::tHeroesReactivity:
    case Artifact::tHeroesDurability:
    case Artifact::tHeroesQuantum:
    case Artifact::tHeroesResurrection:
    case Artifact::tHeroesBerserk:
        return Kind::hero;
    default:
        return type >= Artifact::tTowersDurability ? Kind::tower : Kind::unit;
    }
}

// A type the kind tests can answer; 22 and beyond are reported.
bool knownType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < Artifact::numTypes, "artifactType < numTypes");
}

plist::Elem modulesConfig()
{
    return config::getConfigByName("modules");
}

// The artifact's entry of "artifacts"; empty for an unknown type.
plist::Elem artifactEntry(int32_t type)
{
    if (type < 0 || type >= Artifact::numTypes)
        return {};
    return plist::getElem(plist::getElem(modulesConfig(), "artifacts"), kTypeNames[type]);
}

// Only an explicit true in the dictionary refuses the target; a target that is not listed is
// available. A type without a config entry is available for nothing.
bool isAvailable(int32_t type, const char* dictionary, const char* targetName)
{
    const plist::Elem entry = artifactEntry(type);
    if (!entry)
        return false;
    return !plist::getBool(plist::getElem(plist::getElem(entry, dictionary), targetName ? targetName : ""), false);
}

// Entry `index` of "upgrade.artifact_level_to_count"; -1 when absent.
int32_t partsToReach(int32_t level)
{
    // The table holds running totals from level 0, not the price of each step. The -1 keeps a
    // missing entry apart from a configured 0.
    const plist::Elem table = plist::getElemByPath(modulesConfig(), "upgrade.artifact_level_to_count");
    if (!table || level < 0 || uint32_t(level) >= plist::getNumElems(table))
        return -1;
    return plist::getInt(plist::getElemByIndex(table, uint32_t(level)), 0);
}
}  // namespace

Artifact::Artifact(int32_t type, int32_t level) : mType(type), mLevel(level)
{
    if (level > getMaxLevel())
    {
        ZYR_REPORT("!\"Invalid artifact level!\"");
        mLevel = getMaxLevel();
    }
    // Uses the level as given, before clamping. A new artifact of level 0 gets 1, which equals its
    // 0 parts + 1, so isShownAsNew() holds for it.
    mNotSeen = level + 1;
}

const char* Artifact::getTypeName(int32_t type)
{
    if (!knownType(type))
        return "";
    return kTypeNames[type];
}

// A null name skips the search and is reported like an unknown one. The answer numTypes is no
// valid index, and the kind tests answer false for it.
int32_t Artifact::getTypeByName(const char* name)
{
    for (int32_t type = 0; name && type < numTypes; ++type)
        if (strcmp(kTypeNames[type], name) == 0)
            return type;
    ZYR_REPORT("!\"Unknown artifact type name!\"");
    return numTypes;
}

// Protocol values start at 1, so 1 becomes 0 and 22 becomes 21. A value out of range is reported
// but still converted, 0 giving -1, so the caller must check the result before using it as an
// index.
int32_t Artifact::typeFromProto(int32_t value)
{
    const int32_t type = value - 1;
    knownType(type);
    return type;
}

int32_t Artifact::typeToProto(int32_t type)
{
    knownType(type);
    return type + 1;
}

namespace
{
// The kind tests' own reports: numTypes is the wrong type the name lookup
// answers, and it and every type beyond the table are unknown.
bool isOfKind(int32_t type, Kind kind, const char* wrongText, const char* unknownText)
{
    if (type >= 0 && type < Artifact::numTypes)
        return kindOf(type) == kind;
    // There is no return here on purpose of the flow below: numTypes draws both reports, other
    // types out of range only the second.
    if (type == Artifact::numTypes)
        ZYR_CHECK_TEXT(false, wrongText);
    ZYR_CHECK_TEXT(false, unknownText);
    return false;
}
}  // namespace

bool Artifact::isForUnit(int32_t type)
{
    return isOfKind(type, Kind::unit, "Artifact::isForUnit(). Wrong artifact type",
                    "Artifact::isForUnit(). Unknown artifact type");
}

bool Artifact::isForHero(int32_t type)
{
    return isOfKind(type, Kind::hero, "Artifact::isForHero(). Wrong artifact type",
                    "Artifact::isForHero(). Unknown artifact type");
}

bool Artifact::isForTower(int32_t type)
{
    return isOfKind(type, Kind::tower, "Artifact::isForTower(). Wrong artifact type",
                    "Artifact::isForTower(). Unknown artifact type");
}

bool Artifact::isAvailableForUnit(int32_t type, int32_t unitType)
{
    return isAvailable(type, "disabled_for_units", units::getUnitName(unitType));
}

bool Artifact::isAvailableForHero(int32_t type, int32_t heroType)
{
    return isAvailable(type, "disabled_for_heroes", heroes::getTypeName(heroType));
}

bool Artifact::isAvailableForTower(int32_t type, int32_t buildingType)
{
    // Antimatter and space variants are looked up under their base tower, so one entry for
    // btTeslaTower also governs btSpaceTeslaTower.
    return isAvailable(type, "disabled_for_towers", Building::getTypeName(getTowerTypeByType(buildingType)));
}

int32_t Artifact::getMaxLevel()
{
    // The config counts levels including level 0, so a value of 6 makes 5 the highest level.
    const int32_t value = plist::getInt(plist::getElem(modulesConfig(), "artifacts_max_level"), 0);
    return value > 0 ? value - 1 : 0;
}

// Serves the config lookup only; activateForTower() stores the building type it was given, not the
// base type found here.
int32_t Artifact::getTowerTypeByType(int32_t buildingType)
{
    switch (buildingType)
    {
    case btGattlingTower_am:
    case btSpaceGattlingTower:
        return btGattlingTower;
    case btRocketLauncher_am:
    case btSpaceRocketLauncher:
        return btRocketLauncher;
    case btMultiRocket_am:
    case btSpaceMultiRocket:
        return btMultiRocket;
    case btAntiAircraftTower_am:
    case btSpaceAntiAircraftTower:
        return btAntiAircraftTower;
    case btTeslaTower_am:
    case btSpaceTeslaTower:
        return btTeslaTower;
    case btPlasmaTower_am:
    case btSpacePlasmaTower:
        return btPlasmaTower;
    default:
        return buildingType;
    }
}

// Fields are copied before they are checked, so after a false the object is partly filled and
// should not be used as a loaded artifact. A target is written only when the record names one for
// this kind.
bool Artifact::load(const game_logic::modules::Artifact& record)
{
    mType = int32_t(record.artifact_type()) - 1;
    mLevel = int32_t(record.level());
    mParts = int32_t(record.parts_count());
    mUpgradeEnd = int32_t(record.upgrade_timestamp());
    if (mType < 0 || mType >= numTypes)
    {
        ZYR_REPORT("artifactType < numTypes");
        return false;
    }
    // Compares the unsigned value of the record. A level of 4294967295 would turn into -1 as
    // int32_t and slip past a signed comparison.
    if (record.level() > uint32_t(getMaxLevel()))
    {
        ZYR_REPORT("!\"Artifact level is too high!\"");
        return false;
    }
    // Only the target of the artifact's own kind is taken.
    const Kind kind = kindOf(mType);
    if (kind == Kind::unit && record.has_units_type())
    {
        const int32_t unit = units::typeFromProto(record.units_type());
        // An unknown target becomes "none", so the artifact loads as inactive instead of carrying
        // an index outside the unit tables.
        mTargetUnit = unit >= 0 && unit < units::numUnitTypes ? unit : kNoUnit;
    }
    else if (kind == Kind::hero && record.has_hero_type())
    {
        const int32_t hero = heroes::typeFromProto(record.hero_type());
        mTargetHero = hero >= 0 && hero < heroes::numTypes ? hero : kNoHero;
    }
    else if (kind == Kind::tower && record.has_tower_type())
    {
        const int32_t tower = buildings::typeFromProto(record.tower_type());
        mTargetTower = tower >= 0 && tower < numBuildingTypes ? tower : kNoTower;
    }
    if (mTargetTower != kNoTower)
    {
        if (const plist::Elem entry = artifactEntry(mType))
        {
            // A level's own parameters take precedence; without an entry for the level,
            // "probability" is read from the artifact's entry itself.
            plist::Elem params = plist::getElemByIndex(plist::getElem(entry, "levels"), uint32_t(mLevel));
            if (!params)
                params = entry;
            const plist::Elem probability = plist::getElem(params, "probability");
            // A missing "probability" is reported but does not fail the load; the artifact simply
            // stays without a trigger.
            if (ZYR_CHECK_TEXT(probability, "\"Invalid artifact type!\" && false"))
            {
                const int32_t actions = plist::getInt(plist::getElem(probability, "actions"), 0);
                const int32_t attempts = plist::getInt(plist::getElem(probability, "attempts"), 0);
                const float delay = plist::getFloat(plist::getElem(probability, "delay"), 0.0f);
                // The config is outside input: counts below 0 count as 0,
                // which the trigger refuses.
                mHasTrigger = mTrigger.init(uint32_t(actions > 0 ? actions : 0), uint32_t(attempts > 0 ? attempts : 0),
                                            double(delay));
            }
        }
    }
    mNotSeen = int32_t(record.not_seen_count());
    mNeedUpgradeNotification = !record.upgrade_notification_seen();
    return true;
}

int32_t Artifact::getUpgradeTime() const
{
    // Subtracts in 64 bits and narrows only the difference. Without a running upgrade the end is 0
    // and the result means nothing, so ask isUpgrading() first.
    return int32_t(int64_t(mUpgradeEnd) - game_tools::getServerTime());
}

bool Artifact::canActivateForUnit(int32_t unitType) const
{
    // An artifact that is already on must be taken off with deactivate() before it can go to
    // another target, even one of the same kind.
    if (isActive())
        return false;
    if (!ZYR_CHECK_TEXT(unitType >= 0 && unitType < units::numUnitTypes, "unitType < units::numUnitTypes"))
        return false;
    return kindOf(mType) == Kind::unit && mType < numTypes && isAvailableForUnit(mType, unitType);
}

bool Artifact::canActivateForHero(int32_t heroType) const
{
    if (isActive())
        return false;
    if (!ZYR_CHECK_TEXT(heroType >= 0 && heroType < heroes::numTypes, "heroType < Hero::numTypes"))
        return false;
    if (kindOf(mType) != Kind::hero)
        return false;
    // A target disabled in the config is reported here as well as refused, whereas
    // canActivateForUnit() refuses it silently.
    return ZYR_CHECK_TEXT(isAvailableForHero(mType, heroType), "can");
}

bool Artifact::canActivateForTower(int32_t buildingType) const
{
    if (isActive())
        return false;
    if (!ZYR_CHECK_TEXT(buildingType >= 0 && buildingType < numBuildingTypes, "towerType < Building::numBuildingTypes"))
        return false;
    // The upper bound matters because kindOf() calls every type from 16 up a tower, including
    // those past the table.
    if (kindOf(mType) != Kind::tower || mType >= numTypes)
        return false;
    return ZYR_CHECK_TEXT(isAvailableForTower(mType, buildingType), "can");
}

bool Artifact::activateForUnit(int32_t unitType)
{
    if (!canActivateForUnit(unitType))
    {
        ZYR_REPORT("!\"Fail to activate artifact for unit.\"");
        return false;
    }
    mTargetUnit = unitType;
    return true;
}

bool Artifact::activateForHero(int32_t heroType)
{
    if (!canActivateForHero(heroType))
    {
        ZYR_REPORT("!\"Fail to activate artifact for hero.\"");
        return false;
    }
    mTargetHero = heroType;
    return true;
}

bool Artifact::activateForTower(int32_t buildingType)
{
    if (!canActivateForTower(buildingType))
    {
        ZYR_REPORT("!\"Fail to activate artifact for unit.\"");
        return false;
    }
    mTargetTower = buildingType;
    return true;
}

bool Artifact::deactivate()
{
    if (!isActive())
        return false;
    // Clearing all three targets avoids asking for the kind, and isActive() is false only when
    // each of them is "none".
    mTargetUnit = kNoUnit;
    mTargetHero = kNoHero;
    mTargetTower = kNoTower;
    return true;
}

int32_t Artifact::getEffectValue(const char* key)
{
    // One key per tower artifact type: the cache does not need its name.
    if (mEffectCached || mType < tTowersDurability || mType >= numTypes)
        return mEffectValue;
    const plist::Elem params = plist::getElemByIndex(plist::getElem(artifactEntry(mType), "levels"), uint32_t(mLevel));
    // A missing level or key gives 0, and that 0 is cached like any other value.
    mEffectValue = plist::getInt(plist::getElem(params, key ? key : ""), 0);
    mEffectCached = true;
    return mEffectValue;
}

void Artifact::setLevel(int32_t level)
{
    // Only the upper bound is tested; a refused level leaves the current one in place.
    if (!ZYR_CHECK_TEXT(level <= getMaxLevel(), "level <= getMaxLevel()"))
        return;
    mLevel = level;
}

void Artifact::setPartsCount(int32_t count)
{
    // Must compare before mParts is overwritten. Going from 0 to 3 parts raises the notice, while
    // going from 3 to 5 leaves the flag as it was.
    if (count != 0 && mParts == 0)
        mNeedUpgradeNotification = true;
    mParts = count;
}

void Artifact::clearPlayerNotSeen()
{
    // With 0 here isShownAsNew() turns false, since parts + 1 is at least 1 for any count that is
    // not negative.
    mNotSeen = 0;
    mNeedUpgradeNotification = false;
}

// With a table of 0, 10, 30 an artifact at level 1 needs 30 - 10 = 20 parts. A missing total for
// the current level counts as 0.
int32_t Artifact::getPartsForNextLevel() const
{
    const int32_t next = partsToReach(mLevel + 1);
    if (next < 0)
        return -1;
    const int32_t current = partsToReach(mLevel);
    return next - (current > 0 ? current : 0);
}

bool Artifact::canStartUpgrade() const
{
    if (mLevel >= getMaxLevel() || isUpgrading())
        return false;
    const int32_t need = getPartsForNextLevel();
    // The test for need >= 0 keeps out the -1 of an unconfigured level, which any number of parts
    // would otherwise satisfy. A configured need of 0 is allowed.
    return need >= 0 && mParts >= need;
}

bool Artifact::startUpgrade()
{
    if (!canStartUpgrade())
        return false;
    // Durations are indexed by the level being left, so the step from 0 to 1 reads entry 0.
    const plist::Elem entry =
        plist::getElemByIndex(plist::getElemByPath(modulesConfig(), "upgrade.artifact_upgrade"), uint32_t(mLevel));
    const uint32_t seconds = game_tools::parseConfigTimeStr(plist::getString(plist::getElem(entry, "duration"), ""));
    mUpgradeEnd = int32_t(game_tools::getServerTime() + int64_t(seconds));
    // An upgrade of 0 seconds still runs until the next update.
    if (mUpgradeEnd == 0)
        mUpgradeEnd = 1;
    // mLevel is still the old one, so this is the same amount canStartUpgrade() checked. Spare
    // parts remain: 25 held with 20 needed leaves 5.
    mParts -= getPartsForNextLevel();
    return true;
}

// Does not look at the clock, so a caller can end an upgrade early; update() is what waits for the
// end time.
bool Artifact::finishUpgrade()
{
    if (!isUpgrading())
        return false;
    // Level and end time are settled before the listener is called, so it sees the new level and
    // isUpgrading() already false.
    ++mLevel;
    mUpgradeEnd = 0;
    if (mListener)
        mListener->onArtifactUpgradeFinished(mType);
    return true;
}

void Artifact::update()
{
    // An end of 5060 is left alone at 5059 and finished at 5060. Finishing resets the end to 0, so
    // later calls do nothing until another upgrade starts.
    if (mUpgradeEnd >= 1 && game_tools::getServerTime() >= mUpgradeEnd)
        finishUpgrade();
}
}  // namespace gameAPI
