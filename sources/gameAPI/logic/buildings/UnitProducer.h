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
class ProductionUnitProcess;

// The unit production queue and unit store of a building that trains troops
// (a star port; the space shuttle later). It pays for queued units, hands
// the queue to a production process that makes them one at a time, keeps the
// finished units per type and knows the troop places its owner gives it.
// A guest, attack or replay base has neither store nor queue here.
class UnitProducer : public QueueProducer
{
public:
    static constexpr uint32_t kMaxStoredTypes = 16;

    struct StoredUnits
    {
        int32_t unitType = 10;  // units::numUnitTypes: no type
        int32_t count = 0;
    };

    // `owner` carries the producer and outlives it.
    explicit UnitProducer(Building* owner);

    // The store (field 13) and the queue (fields 14 and 8) of the record,
    // own base only. False, reported, when an entry or the queue is refused.
    bool load(const game_logic::builds::Build& record);

    // ---- The queue ----
    bool isProductionInProgress() const;
    // A researched type (current level above 0) whose price is in stock; the
    // places are the caller's to compare.
    bool canAddToProduction(int32_t unitType, int32_t count) const;
    bool addToProduction(int32_t unitType, int32_t count);
    // Refunds the full price at the type's current level.
    bool removeFromProduction(int32_t unitType, int32_t count);
    bool finishProduction();
    // A queue that waits for its turn.
    bool canStartProduction() const;
    void startProduction();
    ProductionUnitProcess* getProcess() const;
    // The process tells the producer it ended (null).
    void setProcess(ProductionUnitProcess* process);
    // The queue's start, server seconds; 0 without one.
    int32_t getStartTime() const;

    // ---- The store ----
    int32_t getTotalCapacity() const { return mCapacity; }
    void setCapacity(int32_t capacity) { mCapacity = capacity; }
    // Capacity less the stored places; negative when the store holds more.
    int32_t getTotalFreeSpace() const;
    int32_t getNumStoredGroups() const { return int32_t(mStoredUnits.size()); }
    int32_t getStoredSpaceSize() const;
    int32_t getStoredIndex(int32_t unitType) const;
    // 10 for a bad index.
    int32_t getStoredCount(int32_t index) const;
    // The count of a type in the store; 0 when it has none.
    int32_t getStoredCountOfType(int32_t unitType) const;
    // At most 16 types; the capacity is not checked here.
    bool addToStore(int32_t unitType, int32_t count);
    bool removeFromStore(int32_t unitType, int32_t count);
    // The places one unit of the type takes at its current level.
    int32_t getUnitPlaces(int32_t unitType) const;

private:
    int32_t currentLevel(int32_t unitType) const;

    SimpleArray<StoredUnits, kMaxStoredTypes> mStoredUnits;
    int32_t mCapacity = 0;  // troop places
};
}  // namespace gameAPI
