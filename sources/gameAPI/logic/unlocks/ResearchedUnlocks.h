#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>
#include <vector>

namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}
namespace game_logic::research_unlocks
{
class ResearchedUnlock;
}

namespace gameAPI
{
// The unlock levels the player has researched: per (research type, target)
// the highest level reached, which raises the maximum level of a building or
// unit type, the maximum grade of a hero or the maximum level of a
// technology. Levels only grow; 0 means nothing researched.
//
// The static lookups read "research_unlocks"."unlocks_info": per researcher
// building type name, a list by researcher level of the unlocks that level
// offers ("research_type", "target_type", "level", "duration",
// "resource_type", "resource_cost"). Targets are the game's types of their
// kind; an antimatter building variant is looked up under its base type.
class ResearchedUnlocks
{
public:
    using Type = researchedUnlocks::Type;
    static constexpr int32_t numTypes = researchedUnlocks::numResearchedUnlockTypes;

    struct Entry
    {
        int32_t type;
        int32_t target;
        int32_t level;
    };

    // The profile's entries: targets converted by research type; entries with
    // an unknown research type, a target outside its kind or a level that is
    // not a whole non-negative number are skipped with a warning. A pair seen
    // again keeps the larger level.
    void load(const google::protobuf::RepeatedPtrField<game_logic::research_unlocks::ResearchedUnlock>& entries);
    void clear() { mEntries.clear(); }

    int32_t getLevel(int32_t type, int32_t target) const;
    // Refuses a type outside 1..4; keeps the larger of the old and new level.
    bool setLevel(int32_t type, int32_t target, int32_t level);
    const std::vector<Entry>& getEntries() const { return mEntries; }

    // "building", "unit", "hero", "tech"; "" outside 1..4.
    static const char* getTypeName(int32_t type);
    // The config name of a target, null when it names nothing of its kind.
    static const char* getTargetName(int32_t type, int32_t target);

    // The config entry of the unlock (type, target, level); invalid when
    // there is none. A type outside 1..4 is reported.
    static plist::Elem findEntry(int32_t type, int32_t target, int32_t level, int32_t* researcherType = nullptr,
                                 int32_t* researcherLevel = nullptr);
    // Building type of the researcher; numBuildingTypes without an entry.
    static int32_t getResearcherType(int32_t type, int32_t target, int32_t level);
    // 0 without an entry.
    static int32_t getResearcherLevel(int32_t type, int32_t target, int32_t level);
    // numResourceTypes without an entry.
    static int32_t getResearchResouceType(int32_t type, int32_t target, int32_t level);
    // Seconds of "duration", 0 without an entry.
    static int32_t getResearchDuration(int32_t type, int32_t target, int32_t level);
    // "resource_cost", 0 without an entry.
    static int32_t getResearchCost(int32_t type, int32_t target, int32_t level);

private:
    Entry* find(int32_t type, int32_t target);
    const Entry* find(int32_t type, int32_t target) const;

    std::vector<Entry> mEntries;
};
}  // namespace gameAPI
