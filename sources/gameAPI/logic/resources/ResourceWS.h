#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>
#include <vector>

namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}
namespace game_logic::resources
{
class ResourceWithoutStorage;
}

namespace gameAPI
{
class StarBase;
}

namespace ResourceWS
{
// The groups of the resources without storage; the count is also the group
// of a type outside the table.
enum ResourceGroup : int32_t
{
    CARD_HERO,      // 22 to 24
    CARD_UNIT,      // 25 to 34
    CARD_TECH,      // 41 to 50
    CARD_BUILDING,  // 0 to 21 and 35 to 38
    CREDITS,        // 39, 40
    VIP_GROUP,      // 51
    DUEL_GROUP,     // 52
    numResourceGroups,
};

ResourceGroup getResourceGroup(int32_t type);

// The object a card belongs to, or that kind's none: buildings 57, units 10,
// heroes 3, technologies 10.
int32_t getBuildingType(int32_t card);
int32_t getUnitType(int32_t card);
int32_t getHeroType(int32_t card);
int32_t getTechType(int32_t card);
// The card of an object; none (53) for an object without one. The antimatter
// and space variants share the card of their ground building.
ResourceType getCardTypeForBuilding(int32_t buildingType);
ResourceType getCardTypeForUnit(int32_t unitType);
ResourceType getCardTypeForHero(int32_t heroType);
ResourceType getCardTypeForTech(int32_t techType);
}  // namespace ResourceWS

// Holdings of resources without storage: one entry per type, in the order the
// types were first added; a type without an entry counts 0. Only the star
// base's own list has an owner, whose scripts hear of every change.
class ResourceWSList
{
public:
    struct Entry
    {
        ResourceWS::ResourceType type;
        int32_t mCount;
    };

    ResourceWSList() = default;
    explicit ResourceWSList(gameAPI::StarBase* owner) : mOwner(owner) {}

    gameAPI::StarBase* getOwner() const { return mOwner; }
    const std::vector<Entry>& entries() const { return mResources; }
    void clear() { mResources.clear(); }

    // Adds a signed count to the type's entry, making it at the end when
    // missing; type 53 is refused without a change or a notification.
    void add(int32_t type, int32_t count);
    // Takes count only when the entry holds as much; the owner hears of it
    // also after a refusal.
    void spend(int32_t type, int32_t count);
    int32_t getCount(int32_t type) const;

private:
    void notifyOwner() const;

    gameAPI::StarBase* mOwner = nullptr;
    std::vector<Entry> mResources;
};

namespace ResourceWS
{
inline void add(ResourceWSList& list, int32_t type, int32_t count)
{
    list.add(type, count);
}
inline void spend(ResourceWSList& list, int32_t type, int32_t count)
{
    list.spend(type, count);
}
inline int32_t getCount(const ResourceWSList& list, int32_t type)
{
    return list.getCount(type);
}
bool isEmpty(const ResourceWSList& list);
void copy(ResourceWSList& to, const ResourceWSList& from);
// Adds each message's count to its type, in order; the list is not cleared.
// A message of an unknown wire type is reported and skipped.
void load(ResourceWSList& list,
          const google::protobuf::RepeatedPtrField<game_logic::resources::ResourceWithoutStorage>& messages);
}  // namespace ResourceWS
