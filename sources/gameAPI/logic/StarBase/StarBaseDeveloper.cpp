// Developer mode: a developer edits the loaded base directly. Every change
// is applied here at once and reported as a developer action, which the
// channel accepts only in developer mode; the debug attack groups are
// composed for developer attacks.
#include "core/Assert.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/map/MapCoords.h"

#include "profile_data.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

// Converts a map position to the server's coordinates before taking the whole cell, so the number
// sent can differ from the one passed in: the tower that the test places at x 20.7 is sent with x
// 18.
NamedUniParam cellX(const Vec2& cell)
{
    return NamedUniParam("x", map::wholeCell(map::toServerCoord(cell).x));
}

NamedUniParam cellY(const Vec2& cell)
{
    return NamedUniParam("y", map::wholeCell(map::toServerCoord(cell).y));
}

// Titan, energy and antimatter as the protocol numbers them.
int32_t resourceToProto(int32_t resourceType)
{
    // The numbers are not consecutive: index 2 goes out as 4, not 3. The index is not checked
    // here, so callers must have checked the range first, as devSetResource does.
    static constexpr int32_t kProto[] = {1, 2, 4};
    return kProto[resourceType];
}
}  // namespace

// Merges three separate profile lists into one list of groups. Unit records come first and fix the
// leading positions; technology and hero records then attach to a group by id, or append a new
// one. Everything else in developer mode addresses groups by position in this list, so the order
// of the three loops matters.
void StarBase::loadDevAttackGroups(const game_logic::profile_data::ProfileData& profile)
{
    for (const auto& record : profile.debug_units_attack_groups())
    {
        // Once the list is full the remaining unit records are dropped.
        if (!mDevAttackGroups.canAdd())
            break;
        DevAttackGroup group;
        group.id = int32_t(record.group_id());
        for (const auto& unit : record.units())
        {
            // Types in the profile start at 1 and the arrays at 0, so type 2 lands in slot 1. Type
            // 0 becomes -1 and is skipped along with types past the array, which keeps the writes
            // below in bounds.
            const int32_t type = int32_t(unit.type()) - 1;
            if (type < 0 || type >= kDevUnitTypes)
                continue;
            group.unitCount[type] = int32_t(unit.count());
            group.unitLevel[type] = int32_t(unit.level());
        }
        mDevAttackGroups.pushBack(group);
    }
    // Technologies and heroes find their group by id, or start a new one.
    const auto groupWithId = [this](int32_t id) -> DevAttackGroup* {
        // Searching before adding is what joins the technologies and heroes to the units that
        // carry the same id.
        for (DevAttackGroup& group : mDevAttackGroups)
            if (group.id == id)
                return &group;
        // A full list still serves ids that it already holds; only a new id gets null.
        if (!mDevAttackGroups.canAdd())
            return nullptr;
        DevAttackGroup group;
        group.id = id;
        mDevAttackGroups.pushBack(group);
        // The address must be that of the element in the list, because the local group ends with
        // this call and the caller is going to fill in its counts.
        return &mDevAttackGroups[mDevAttackGroups.size() - 1];
    };
    for (const auto& record : profile.debug_technology_attack_groups())
    {
        DevAttackGroup* group = groupWithId(int32_t(record.group_id()));
        // A null group means that the id was new and the list full; the record is then skipped
        // while later ones may still find their group.
        if (!group || group->id < 0)
            continue;
        for (const auto& tech : record.technologies())
        {
            const int32_t type = int32_t(tech.type()) - 1;
            if (type < 0 || type >= kDevTechTypes)
                continue;
            group->techCount[type] = int32_t(tech.count());
            group->techLevel[type] = int32_t(tech.level());
        }
    }
    for (const auto& record : profile.debug_heroes_attack_groups())
    {
        DevAttackGroup* group = groupWithId(int32_t(record.group_id()));
        if (!group || group->id < 0)
            continue;
        for (const auto& hero : record.heroes())
        {
            // The same shift from 1-based to 0-based as for units and technologies; heroes carry a
            // grade besides count and level.
            const int32_t type = int32_t(hero.hero_type()) - 1;
            if (type < 0 || type >= kDevHeroTypes)
                continue;
            group->heroCount[type] = int32_t(hero.count());
            group->heroLevel[type] = int32_t(hero.level());
            group->heroGrade[type] = int32_t(hero.grade());
        }
    }
    // Kept for devDropEpicState, which refuses while this is zero.
    mTotalEpicAttacks = int32_t(profile.total_epic_attacks());
}

// Builds first and reports second, because the action carries the uid of the finished building.
// When the build is refused, null is returned, nothing is sent and the power is left as it was.
Building* StarBase::devCreateBuilding(int32_t type, const Vec2& cell)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return nullptr;
    Building* building = Building::build(type, this, cell, false);
    if (!building)
        return nullptr;
    const NamedUniParam uid("objUID", int32_t(building->getUID()));
    // Platform tiles have an action of their own, which needs no type argument; other buildings
    // share one action and name their type in protocol numbering.
    if (type == buildings::btSpacePlatform)
        protocol::sendDeveloperAction(protocol::sbdaBuildTile, {uid, cellX(cell), cellY(cell)});
    else
        protocol::sendDeveloperAction(
            protocol::sbdaAddBuilding,
            {uid, NamedUniParam("type", buildings::typeToProto(type)), cellX(cell), cellY(cell)});
    // The new building can change the power balance, so the category it belongs to is recalculated
    // before the caller gets the pointer.
    updatePower(powerCategoryOf(type));
    return building;
}

// Refuses a null building and the headquarters. After a true result the caller's pointer must not
// be used again, since the building has been deleted.
bool StarBase::devRemoveBuilding(Building* building)
{
    if (!ZYR_CHECK_TEXT(isDeveloper() && building, "isDeveloper() && building"))
        return false;
    const int32_t type = building->getBuildingType();
    if (type == buildings::btHeadquarters)
    {
        ZYR_REPORT("Nobody can create or remove headquaters!");
        return false;
    }
    // The uid, like the type above, is read while the building still exists; the action goes out
    // before the removal for the same reason.
    const NamedUniParam uid("objUID", building->getUID());
    protocol::sendDeveloperAction(
        type == buildings::btSpacePlatform ? protocol::sbdaRemoveTile : protocol::sbdaRemoveBuilding, {uid});
    building->removeAndDelete();
    return true;
}

// Returns null without a failed check when the list is full, so a developer filling the map does
// not raise an assertion. The action is sent only for garbage that was really created.
Garbage* StarBase::devCreateGarbage(int32_t type, const Vec2& cell)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return nullptr;
    if (!mGarbages.canAdd())
        return nullptr;
    Garbage* garbage = Garbage::create(type, this, cell);
    if (!garbage)
        return nullptr;
    // The uid and the number of crystals are settled at creation, so they are read back from the
    // new object, while type and cell come from the arguments. The type is translated to the
    // protocol's numbering first.
    protocol::sendDeveloperAction(protocol::sbdaAddGarbage,
                                  {NamedUniParam("objUID", int32_t(garbage->getUID())),
                                   NamedUniParam("garbage_type", Garbage::toProtocolType(type)), cellX(cell),
                                   cellY(cell), NamedUniParam("player_see", false),
                                   NamedUniParam("crystals_count", garbage->getNumCrystals())});
    return garbage;
}

bool StarBase::devRemoveGarbage(Garbage* garbage)
{
    if (!ZYR_CHECK_TEXT(isDeveloper() && garbage, "isDeveloper() && garbage"))
        return false;
    // Must come before the destroy call, which ends the object that the uid is read from.
    protocol::sendDeveloperAction(protocol::sbdaRemoveGarbage, {NamedUniParam("objUID", garbage->getUID())});
    Garbage::destroy(garbage);
    return true;
}

// Takes the same steps as devCreateGarbage: room in the list first, then the object, then the
// action with its uid.
Decoration* StarBase::devCreateDecoration(int32_t type, const Vec2& cell)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return nullptr;
    if (!mDecorations.canAdd())
        return nullptr;
    Decoration* decoration = Decoration::buy(type, this, cell);
    if (!decoration)
        return nullptr;
    protocol::sendDeveloperAction(protocol::sbdaAddDecoration,
                                  {NamedUniParam("objUID", int32_t(decoration->getUID())),
                                   NamedUniParam("decoration_type", Decoration::toProtocolType(type)), cellX(cell),
                                   cellY(cell)});
    return decoration;
}

bool StarBase::devRemoveDecoration(Decoration* decoration)
{
    if (!ZYR_CHECK_TEXT(isDeveloper() && decoration, "isDeveloper() && decoration"))
        return false;
    // Sent ahead of the destroy call because the uid comes from the decoration itself.
    protocol::sendDeveloperAction(protocol::sbdaRemoveDecoration, {NamedUniParam("objUID", decoration->getUID())});
    Decoration::destroy(decoration);
    return true;
}

// Takes the wanted total, not a change. The result tells whether the storages were altered as
// asked, so setting the amount already held returns false although the action is still sent. A bad
// type or negative count returns false and sends nothing.
bool StarBase::devSetResource(int32_t resourceType, int32_t count)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourceType < numResourceTypes") ||
        count < 0)
        return false;
    // The storages only know adding and spending, so the total becomes a difference: with 1000
    // held, a count of 900 gives -100 and 100 is spent, while 1200 gives 200 to add.
    const int32_t diff = count - mResources[resourceType];
    bool done = false;
    if (diff >= 1)
        done = addToStorages(resourceType, diff, resourceType == resources::antimatter);
    else if (diff < 0)
        done = spendFromStorages(resourceType, -diff);
    // Carries the absolute count rather than the difference, and goes out whatever the storage
    // calls returned. The range check above also protects the table lookup in resourceToProto.
    protocol::sendDeveloperAction(
        protocol::sbdaSetResource,
        {NamedUniParam("resource_type", resourceToProto(resourceType)), NamedUniParam("count", count)});
    return done;
}

// Crystals sit in the player info and not in the storages, so the value is written directly. Zero
// is accepted, and a negative count is refused without sending.
bool StarBase::devSetCrystals(int32_t count)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()") || count < 0)
        return false;
    mPlayerInfo.setCrystals(count);
    protocol::sendDeveloperAction(protocol::sbdaSetCrystals, {NamedUniParam("count", count)});
    return true;
}

// Sets the extra antimatter in the player info. The antimatter held as a base resource is a
// different number, changed through devSetResource.
bool StarBase::devSetAntimatter(int32_t count)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()") || count < 0)
        return false;
    mPlayerInfo.setExtraAntimatter(count);
    protocol::sendDeveloperAction(protocol::sbdaSetAntimatter, {NamedUniParam("count", count)});
    return true;
}

// The other operations apply their change at once and hand over an action; this one pushes the
// collected actions out.
bool StarBase::devSaveChanges()
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    protocol::sendActionsForced(false);
    return true;
}

// Needs both an epic base and at least one recorded epic attack. It only sends the action: neither
// the loaded base nor the attack counter changes here.
bool StarBase::devDropEpicState()
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    if (!mEpicBase || mTotalEpicAttacks <= 0)
        return false;
    protocol::sendDeveloperAction(protocol::sbdaDropEpicState);
    return true;
}

// Takes a position in the list, not a group id, and gives null when it is out of range. The size
// is cast to a signed number so that a negative position compares as negative. The pointer leads
// into the list, so it must not be kept across a removal.
StarBase::DevAttackGroup* StarBase::devGroup(int32_t group)
{
    return group >= 0 && group < int32_t(mDevAttackGroups.size()) ? &mDevAttackGroups[uint32_t(group)] : nullptr;
}

// The const twin that lets the getters below share the same range rule.
const StarBase::DevAttackGroup* StarBase::devGroup(int32_t group) const
{
    return group >= 0 && group < int32_t(mDevAttackGroups.size()) ? &mDevAttackGroups[uint32_t(group)] : nullptr;
}

// Returns the position of the new group, not its id, or -1 when refused. Nothing is sent yet: the
// id first leaves with a later setup action.
int32_t StarBase::devAddAttackGroup()
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return -1;
    if (!mDevAttackGroups.canAdd())
        return -1;
    DevAttackGroup group;
    // The new id is one past the largest: ids 7, 3 and 5 lead to 8. Starting from 0 gives the
    // first group of an empty list id 1.
    group.id = 0;
    for (const DevAttackGroup& other : mDevAttackGroups)
        group.id = std::max(group.id, other.id);
    ++group.id;
    mDevAttackGroups.pushBack(group);
    return int32_t(mDevAttackGroups.size()) - 1;
}

bool StarBase::devRemoveAttackGroup(int32_t group)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    const DevAttackGroup* record = devGroup(group);
    if (!record)
        return false;
    // Copied before the removal, because the record points into the list that is about to change,
    // and the action needs the id.
    const int32_t id = record->id;
    // The remaining groups keep their order and move down: after the first of 3, 7, 5, 8 is
    // removed, id 7 is at position 0. Positions a caller remembered past the removed one are
    // therefore out of date.
    mDevAttackGroups.removeAt(uint32_t(group), true);
    protocol::sendDeveloperAction(protocol::sbdaRemoveDebugUnitsGroupForAttack, {NamedUniParam("group_id", id)});
    return true;
}

// Returns -1 for a bad position or type, which a caller can tell from a real count of 0. Like the
// other getters it does not ask for developer mode.
int32_t StarBase::devGetAttackUnitsCount(int32_t group, int32_t unitType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && unitType >= 0 && unitType < kDevUnitTypes ? record->unitCount[unitType] : -1;
}

int32_t StarBase::devGetAttackUnitsLevel(int32_t group, int32_t unitType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && unitType >= 0 && unitType < kDevUnitTypes ? record->unitLevel[unitType] : -1;
}

// Position, type and level are checked before anything is written, so a refused setup leaves the
// group unchanged and sends nothing. The type test stands before the level lookup so that only a
// type within the arrays reaches it.
bool StarBase::devSetupAttackUnits(int32_t group, int32_t unitType, int32_t count, int32_t level)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    DevAttackGroup* record = devGroup(group);
    if (!record || unitType < 0 || unitType >= kDevUnitTypes || level < 1 || level > units::getUnitMaxLevel(unitType))
        return false;
    record->unitCount[unitType] = count;
    record->unitLevel[unitType] = level;
    // The protocol counts types from 1, undoing the shift made on loading, and knows the group by
    // its id instead of its position.
    protocol::sendDeveloperAction(protocol::sbdaSetDebugUnitsCountForAttack,
                                  {NamedUniParam("group_id", record->id), NamedUniParam("unit_type", unitType + 1),
                                   NamedUniParam("unit_level", level), NamedUniParam("count", count)});
    return true;
}

int32_t StarBase::devGetAttackTechsCount(int32_t group, int32_t techType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && techType >= 0 && techType < kDevTechTypes ? record->techCount[techType] : -1;
}

int32_t StarBase::devGetAttackTechsLevel(int32_t group, int32_t techType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && techType >= 0 && techType < kDevTechTypes ? record->techLevel[techType] : -1;
}

// The level is held against the technology table itself, not against StarBase::getTechMaxLevel, so
// researched unlocks play no part in debug groups.
bool StarBase::devSetupAttackTechs(int32_t group, int32_t techType, int32_t count, int32_t level)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    DevAttackGroup* record = devGroup(group);
    if (!record || techType < 0 || techType >= kDevTechTypes || level < 1 || level > techs::getTechMaxLevel(techType))
        return false;
    record->techCount[techType] = count;
    record->techLevel[techType] = level;
    protocol::sendDeveloperAction(protocol::sbdaSetDebugTechnologiesCountForAttack,
                                  {NamedUniParam("group_id", record->id),
                                   NamedUniParam("technology_type", techType + 1),
                                   NamedUniParam("technology_level", level), NamedUniParam("count", count)});
    return true;
}

int32_t StarBase::devGetAttackHeroesCount(int32_t group, int32_t heroType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && heroType >= 0 && heroType < kDevHeroTypes ? record->heroCount[heroType] : -1;
}

int32_t StarBase::devGetAttackHeroesLevel(int32_t group, int32_t heroType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && heroType >= 0 && heroType < kDevHeroTypes ? record->heroLevel[heroType] : -1;
}

int32_t StarBase::devGetAttackHeroesGrade(int32_t group, int32_t heroType) const
{
    const DevAttackGroup* record = devGroup(group);
    return record && heroType >= 0 && heroType < kDevHeroTypes ? record->heroGrade[heroType] : -1;
}

// The highest level depends on the grade, so both are judged together: a level may pass with one
// grade and be refused with another.
bool StarBase::devSetupAttackHeroes(int32_t group, int32_t heroType, int32_t count, int32_t level, int32_t grade)
{
    if (!ZYR_CHECK_TEXT(isDeveloper(), "isDeveloper()"))
        return false;
    DevAttackGroup* record = devGroup(group);
    if (!record || heroType < 0 || heroType >= kDevHeroTypes || level < 1 || level > Hero::getMaxLevel(heroType, grade))
        return false;
    record->heroCount[heroType] = count;
    record->heroLevel[heroType] = level;
    record->heroGrade[heroType] = grade;
    protocol::sendDeveloperAction(protocol::sbdaSetDebugHeroesCountForAttack,
                                  {NamedUniParam("group_id", record->id), NamedUniParam("hero_type", heroType + 1),
                                   NamedUniParam("level", level), NamedUniParam("grade", grade),
                                   NamedUniParam("count", count)});
    return true;
}

// Translates a position into the group's id. A bad position gives -1 and, unlike with the count
// and level getters, also a failed check.
int32_t StarBase::getDevAttackGroup(int32_t group) const
{
    const DevAttackGroup* record = devGroup(group);
    // The tested value is a pointer, so the text spells out the range rule behind it; the test
    // looks for exactly these words in the log.
    if (!ZYR_CHECK_TEXT(record, "group >= 0 && group < (int)mDevAttackGroups.size()"))
        return -1;
    return record->id;
}
}  // namespace gameAPI
