#pragma once

#include <cstdint>

namespace gameAPI
{
class Building;
class ProductionProcess;
class StarBase;

// The queue half of a building's producer: the one production process the
// building owns, its queries, finish and speed-up. The unit and technology
// producers build their orders and stores on it; what differs between them
// is the kind below.
class QueueProducer
{
public:
    struct Kind
    {
        int32_t noType;          // the type answered without a queue or group
        uint32_t speedUpAction;  // the star-base action a speed-up sends
        // The base's bonus on the seconds a finish is priced by.
        int32_t (StarBase::*applySpeedUp)(int32_t seconds) const;
    };

    QueueProducer(const QueueProducer&) = delete;
    QueueProducer& operator=(const QueueProducer&) = delete;

    bool hasProduction() const;
    // The ordered count of every group times its item time; 0 without a queue.
    int32_t getProductionTotalTime() const;
    float getProductionRemainedTime() const;
    int32_t getProductionRemainedTimeForCrystalsCost() const;
    int32_t getProductionCurrentPercent() const;
    int32_t getProductionCurrentRemainedTime() const;
    int32_t getProductionCurrentType() const;
    int32_t getProductionNumGroups() const;
    int32_t getProductionType(int32_t group) const;
    int32_t getProductionCount(int32_t group) const;
    bool canFinishProduction() const;
    int32_t getNumCrystalsForFinishProduction() const;
    // Takes up to the queue's remaining seconds, rounded up, off it; a
    // negative count is refused, since it would run the queue backwards.
    bool speedUpProduction(int32_t seconds);
    void recalcProductionTime();

protected:
    // `owner` carries the producer and outlives it.
    QueueProducer(Building* owner, const Kind& kind) : mOwner(owner), mKind(kind) {}
    // Destroys the process.
    ~QueueProducer();

    StarBase* starBase() const;
    uint32_t ownerUID() const;
    void destroyProcess();
    // The owner finishes the queue now (paid by the building) and a forced
    // unit is used up; false when the owner refuses.
    bool finishQueueNow();
    // A record's process replaces the current one when it and the store
    // loaded; otherwise it is destroyed and `report` raised.
    bool adoptLoaded(ProductionProcess* process, bool loaded, const char* report);

    Building* mOwner;                       // not owned
    ProductionProcess* mProcess = nullptr;  // the queue, owned; null when none

private:
    const Kind& mKind;
};
}  // namespace gameAPI
