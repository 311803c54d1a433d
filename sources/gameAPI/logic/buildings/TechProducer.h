#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/buildings/QueueProducer.h"

#include <cstdint>

namespace game_logic::builds
{
class Build;
}

namespace gameAPI
{
class ProductionTechProcess;

// The battle-technology production queue and store of a tech centre (the
// space shuttle's later). It pays for queued technologies, hands the queue
// to a production process that makes them one at a time, and keeps the
// finished technologies per type. Neither queueing nor the process looks at
// the capacity: canAddToStore is the one test of it. A guest, attack or
// replay base has neither store nor queue here.
class TechProducer : public QueueProducer
{
public:
    static constexpr uint32_t kMaxStoredTypes = 16;

    struct StoredTechs
    {
        int32_t techType = 10;  // techs::numTechTypes: no type
        int32_t count = 0;
    };

    // `owner` carries the producer and outlives it.
    explicit TechProducer(Building* owner);

    // The store (field 21) and the queue (fields 24 and 25) of the record,
    // own base only. False, reported, when an entry or the queue is refused.
    bool load(const game_logic::builds::Build& record);

    // ---- The queue ----
    int32_t getProductionCountMax(int32_t group) const;
    int32_t getProductionGroupRemainedTime(int32_t group) const;
    // A researched type (current level above 0) whose price is in stock.
    bool canAddToProduction(int32_t techType, int32_t count) const;
    bool addToProduction(int32_t techType, int32_t count);
    // Refunds the full price at the type's current level.
    bool removeFromProduction(int32_t techType, int32_t count);
    // Removes every group whole, first group first; false, reported, when
    // nothing was ever queued.
    bool cancelProduction();
    bool finishProduction();
    ProductionTechProcess* getProcess() const;
    // The process tells the producer it ended (null).
    void setProcess(ProductionTechProcess* process);

    // ---- The store ----
    int32_t getTotalCapacity() const { return mCapacity; }
    void setCapacity(int32_t capacity) { mCapacity = capacity; }
    // Capacity less the stored places; negative when the store holds more.
    int32_t getTotalFreeSpace() const;
    int32_t getNumStoredGroups() const { return int32_t(mStoredTechs.size()); }
    int32_t getStoredSpaceSize() const;
    // 10, reported, for a bad index.
    int32_t getStoredType(int32_t index) const;
    // -1 when the type is not stored.
    int32_t getStoredIndex(int32_t techType) const;
    // 10, reported, for a bad index.
    int32_t getStoredCount(int32_t index) const;
    // The free space holds `count` of the type (a count of 0 always fits).
    bool canAddToStore(int32_t techType, int32_t count) const;
    // At most 16 types; the capacity is not checked here.
    bool addToStore(int32_t techType, int32_t count);
    // At least `count` (above 0) of the type are stored.
    bool hasInStore(int32_t techType, int32_t count) const;
    bool removeFromStore(int32_t techType, int32_t count);
    // The places one technology of the type takes at its current level.
    int32_t getTechPlaces(int32_t techType) const;

private:
    int32_t currentLevel(int32_t techType) const;

    SimpleArray<StoredTechs, kMaxStoredTypes> mStoredTechs;
    int32_t mCapacity = 0;  // store places
};
}  // namespace gameAPI
