/*
 * Keeps the player's researched levels as a flat list of (type, target, level) and looks up in the
 * config what an unlock costs and which building offers it. The list is filled by load() from the
 * profile and raised by setLevel(); both search for the pair before adding it, so a pair has one
 * entry and its level never drops. The static getters share no state with the list: they go
 * through findEntry(), which walks the config on each call, and turn a miss into their own
 * fallback value.
 */
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/buildings/Building.h"
#include "tools/game_tools/GameTools.h"

#include "research_unlocks.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigResearchUnlocks = 50;

// Indexed by research type, so the order must follow the enumeration, with the first slot for
// tInvalid. findEntry() compares these words with the config's "research_type". A type added
// without a name here would leave a null slot, which strcmp cannot take.
const char* const kTypeNames[ResearchedUnlocks::numTypes] = {"", "building", "unit", "hero", "tech"};

bool validType(int32_t type)
{
    return type > researchedUnlocks::tInvalid && type < ResearchedUnlocks::numTypes;
}
}  // namespace

// Merges into the entries already held and does not clear them first. A bad entry is skipped on
// its own and the rest still load.
void ResearchedUnlocks::load(
    const google::protobuf::RepeatedPtrField<game_logic::research_unlocks::ResearchedUnlock>& entries)
{
    for (const auto& entry : entries)
    {
        // A research type this client does not know ends among the unknown
        // fields, and the field then reads as its default: such an entry is
        // not a building unlock.
        const bool knownType = entry.has_research_type() || entry.unknown_fields().empty();
        const int32_t type = knownType ? int32_t(entry.research_type()) : int32_t(researchedUnlocks::tInvalid);
        const int32_t target = researchedUnlocks::targetFromProto(uint32_t(type), entry.target_type());
        // The wire level is unsigned. One above INT32_MAX, such as 4294967295, becomes -1 here on
        // purpose, so the test below skips it.
        const int32_t level = entry.level() <= uint32_t(INT32_MAX) ? int32_t(entry.level()) : -1;
        if (target < 0 || level < 0)
        {
            ZYR_LOG_WARNING("ResearchedUnlocks: the profile's entry (research type %d, target %u, level %u) is "
                            "skipped\n",
                            type, entry.target_type(), entry.level());
            continue;
        }
        // A repeated pair keeps its place in the list and the larger level: 4 followed by 2 stays
        // 4, 2 followed by 5 becomes 5.
        if (Entry* known = find(type, target))
            known->level = std::max(known->level, level);
        else
            mEntries.push_back({type, target, level});
    }
}

// Linear scan over the list. The pointer leads into the vector, so it must not be kept across a
// push_back or clear().
ResearchedUnlocks::Entry* ResearchedUnlocks::find(int32_t type, int32_t target)
{
    for (Entry& entry : mEntries)
        if (entry.type == type && entry.target == target)
            return &entry;
    return nullptr;
}

const ResearchedUnlocks::Entry* ResearchedUnlocks::find(int32_t type, int32_t target) const
{
    // Reuses the scan above. The cast is sound because that overload writes nothing itself; the
    // result is const again for the caller.
    return const_cast<ResearchedUnlocks*>(this)->find(type, target);
}

int32_t ResearchedUnlocks::getLevel(int32_t type, int32_t target) const
{
    const Entry* entry = find(type, target);
    return entry ? entry->level : 0;
}

// True means the type was accepted, not that the level rose: a lower level than the one held also
// answers true and changes nothing. Only the type is checked here, so the caller answers for
// target and level.
bool ResearchedUnlocks::setLevel(int32_t type, int32_t target, int32_t level)
{
    if (!ZYR_CHECK_TEXT(validType(type), "(type > Type::tInvalid) && (type < Type::numTypes)"))
        return false;
    if (Entry* entry = find(type, target))
        entry->level = std::max(entry->level, level);
    else
        mEntries.push_back({type, target, level});
    return true;
}

const char* ResearchedUnlocks::getTypeName(int32_t type)
{
    return validType(type) ? kTypeNames[type] : "";
}

const char* ResearchedUnlocks::getTargetName(int32_t type, int32_t target)
{
    // The range is tested before a name is asked for, so a target outside its kind gives a silent
    // null and no assert.
    switch (type)
    {
    case researchedUnlocks::tBuilding:
        if (target < 0 || target >= buildings::numBuildingTypes)
            return nullptr;
        // The antimatter variant is reduced to its base type, because the config lists unlocks
        // under the base name only: btTitanMine_am finds the entries of btTitanMine.
        return Building::getTypeName(Building::getPlainType(target));
    case researchedUnlocks::tUnit:
        return target >= 0 && target < units::numUnitTypes ? units::getUnitName(target) : nullptr;
    case researchedUnlocks::tHero:
        return target >= 0 && target < heroes::numTypes ? heroes::getTypeName(target) : nullptr;
    case researchedUnlocks::tTech:
        return target >= 0 && target < techs::numTechTypes ? techs::getTechName(target) : nullptr;
    default:
        return nullptr;
    }
}

// Walks researcher, then researcher level, then the offers of that level, and stops at the first
// entry that matches type, target and level. The out parameters are written on a hit only, so
// callers set them to their fallback beforehand.
plist::Elem ResearchedUnlocks::findEntry(int32_t type, int32_t target, int32_t level, int32_t* researcherType,
                                         int32_t* researcherLevel)
{
    if (!ZYR_CHECK_TEXT(validType(type), "(type > Type::tInvalid) && (type < Type::numTypes)"))
        return plist::Elem();
    const char* typeName = kTypeNames[type];
    const char* targetName = getTargetName(type, target);
    if (!targetName)
        return plist::Elem();
    const plist::Elem info = plist::getElemByPath(config::getConfig(kConfigResearchUnlocks), "unlocks_info");
    if (plist::getType(info) != plist::tDict)
        return plist::Elem();
    for (plist::Element* researcher : info)
    {
        const uint32_t levels = plist::getNumElems(researcher);
        // The position in the researcher's list is the building level that offers the unlock,
        // counted from 0.
        for (uint32_t index = 0; index < levels; ++index)
        {
            const plist::Elem offers = plist::getElemByIndex(researcher, index);
            const uint32_t count = plist::getNumElems(offers);
            for (uint32_t i = 0; i < count; ++i)
            {
                const plist::Elem entry = plist::getElemByIndex(offers, i);
                // The defaults keep an absent key from handing strcmp a null pointer; such an
                // entry is compared like the others.
                if (strcmp(plist::getString(plist::getElem(entry, "research_type"), ""), typeName) != 0 ||
                    strcmp(plist::getString(plist::getElem(entry, "target_type"), ""), targetName) != 0 ||
                    plist::getInt(plist::getElem(entry, "level"), -1) != level)
                    continue;
                if (researcherType)
                {
                    const char* name = plist::getName(researcher);
                    *researcherType = name ? Building::getTypeByName(name) : int32_t(buildings::numBuildingTypes);
                }
                if (researcherLevel)
                    *researcherLevel = int32_t(index);
                return entry;
            }
        }
    }
    return plist::Elem();
}

int32_t ResearchedUnlocks::getResearcherType(int32_t type, int32_t target, int32_t level)
{
    // Holds the fallback before the call, since findEntry() leaves it untouched on a miss.
    int32_t researcher = buildings::numBuildingTypes;
    findEntry(type, target, level, &researcher, nullptr);
    return researcher;
}

int32_t ResearchedUnlocks::getResearcherLevel(int32_t type, int32_t target, int32_t level)
{
    // 0 is also a real researcher level, so this result alone does not tell a miss from an offer
    // at level 0.
    int32_t researcherLevel = 0;
    findEntry(type, target, level, nullptr, &researcherLevel);
    return researcherLevel;
}

int32_t ResearchedUnlocks::getResearchResouceType(int32_t type, int32_t target, int32_t level)
{
    const plist::Elem entry = findEntry(type, target, level);
    // Answered before the name conversion, so a missing entry is not passed on as an unknown
    // resource name.
    if (!entry)
        return resources::numResourceTypes;
    return resources::getResourceTypeByName(plist::getString(plist::getElem(entry, "resource_type"), ""));
}

int32_t ResearchedUnlocks::getResearchDuration(int32_t type, int32_t target, int32_t level)
{
    const plist::Elem entry = findEntry(type, target, level);
    if (!entry)
        return 0;
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(plist::getElem(entry, "duration"), "")));
}

int32_t ResearchedUnlocks::getResearchCost(int32_t type, int32_t target, int32_t level)
{
    // Needs no test for a missing entry: an invalid element reads as the default 0.
    return plist::getInt(plist::getElem(findEntry(type, target, level), "resource_cost"), 0);
}
}  // namespace gameAPI
