#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/processes/Process.h"

#include <cstdint>

namespace game_logic::builds
{
class Build;
}

namespace gameAPI
{
class Building;
class StarPort;
class TechProducer;
class UnitProducer;

// A production queue: one entry per item type, in the order of each type's
// first order, made one item at a time in queue order. The unit and the
// technology queue share this code; what differs between them is the kind's
// descriptor (texts, whether the owners take turns) and the few hooks below
// (owner check, item time, store call, script events, quest report).
class ProductionProcess : public Process
{
public:
    static constexpr uint32_t kMaxEntries = 16;

    struct Entry
    {
        int32_t type = 0;
        int32_t count = 0;     // items still to make
        int32_t countMax = 0;  // items ordered: raised by adds, lowered by removals only
        float progress = 0;    // seconds spent on the item now in production
        int32_t itemTime = 0;  // seconds one item takes
    };

    // What a kind fixes of the shared queue.
    struct Kind
    {
        int32_t processType;
        int32_t numItemTypes;   // the "none" type of getCurrentType
        const char* typeCheck;  // the report of a bad type
        const char* nothingToRemove;
        const char* ownerCheck;    // the report of an owner of another kind
        const char* currentCheck;  // the report of getCurrentItemTime without an entry with items
    };

    bool update(float seconds) override;
    // Some entry has items.
    bool canFinishNow() const override { return hasItems(); }
    int32_t getNumCrystalsForFinish() const override;
    // Stores what the owner's store accepts, ends the queue and destroys the process.
    bool finishNow() override;
    // Every entry's count times its item time, less the current item's whole seconds done.
    float getRemainedTime() const override;
    void onFinish() override {}

    bool addItems(int32_t type, int32_t count);
    // Refused before anything changes when the entry holds fewer than `count`.
    bool removeItems(int32_t type, int32_t count);
    void startProduction();
    bool isProductionInProgress() const { return mProductionInProgress; }
    int64_t getStartTimestamp() const { return mStartTimestamp; }

    int32_t getCurrentRemainedTime() const;
    int32_t getCurrentItemTime() const;
    int32_t getCurrentType() const;
    bool getQueueItem(int32_t index, int32_t& type, int32_t& count) const;
    int32_t getQueueItemCount(int32_t index) const;
    // The entry's ordered count; 0, reported, outside the queue.
    int32_t getQueueItemCountMax(int32_t index) const;
    // Seconds until the entry's last item is made, counted as the entry's
    // items plus what is left of the item in production, less one; -1,
    // reported, for an empty queue, an index outside it or an entry without items.
    int32_t getGroupRemainedTime(int32_t index) const;
    uint32_t getQueueSize() const { return mQueue.size(); }
    bool hasItems() const;
    // The ordered count of every entry times its item time.
    int32_t getTotalProductionTime() const;
    // Re-reads every entry's item time at the types' current levels.
    void updateItemTimes();

protected:
    ProductionProcess(StarBase* starBase, BaseObject* owner, const Kind& kind);

    // The kind's hooks.
    virtual bool ownerAccepted() const = 0;
    virtual int32_t itemTimeOf(int32_t type) const = 0;
    // Items into the owner's store; false when the store refuses them.
    virtual bool storeItems(int32_t type, int32_t count) = 0;
    // Quest progress per item made joins with the quests; until then nothing.
    virtual void reportItemsMade(int32_t type, int32_t count)
    {
        (void)type;
        (void)count;
    }
    // Owners that take turns wait here until it is theirs; true: go on.
    virtual bool mayStart() const { return true; }
    // A started production holds the turn: nobody's is next.
    virtual void takeTurn() {}
    virtual void passTurn() {}
    virtual void forgetInOwner() = 0;
    virtual void notifyStart() = 0;
    virtual void notifyItemMade() = 0;
    virtual void notifyFinish() = 0;
    virtual int32_t speedUp(int32_t seconds) const = 0;

    Building* ownerBuilding() const;
    int32_t firstEntryWithItems() const;
    // Seconds of the owner's restored record: the current item's elapsed
    // time and the start stamp.
    void restoreTimes(uint32_t elapsed, bool hasStart, uint32_t start);

    const Kind& mKind;
    SimpleArray<Entry, kMaxEntries> mQueue;
    bool mProductionInProgress = false;
    int64_t mStartTimestamp = 0;  // server seconds it was made at, or the record's
};

// The unit queue of a star port or of the space shuttle. Star ports take
// turns: only one of the base's star ports produces at a time, and the one
// whose turn is next is kept program-wide.
class ProductionUnitProcess : public ProductionProcess
{
public:
    ProductionUnitProcess(StarBase* starBase, BaseObject* owner);
    // Clears the turn when it names this process's owner.
    ~ProductionUnitProcess() override;

    int32_t getType() const override { return ptProductionUnit; }
    // The queue of the building record (field 14) and the elapsed time of
    // the item in production (field 8).
    bool load(const game_logic::builds::Build& record);
    bool addUnits(int32_t type, int32_t count) { return addItems(type, count); }
    bool removeUnits(int32_t type, int32_t count) { return removeItems(type, count); }
    // The turn goes to the next star port after the owner with a production waiting.
    void passTurnToNextStarPort();

    // The star port whose turn it is next; null when none was chosen.
    static const Building* getProductionStarPort();
    // Forgets the turn when it names `port` (null: whatever it names).
    static void clearProductionStarPort(const Building* port);

protected:
    bool ownerAccepted() const override;
    int32_t itemTimeOf(int32_t type) const override;
    bool storeItems(int32_t type, int32_t count) override;
    bool mayStart() const override;
    void takeTurn() override;
    void passTurn() override { passTurnToNextStarPort(); }
    void forgetInOwner() override;
    void notifyStart() override;
    void notifyItemMade() override;
    void notifyFinish() override;
    int32_t speedUp(int32_t seconds) const override;

private:
    bool ownerIsStarPort() const;
    UnitProducer* producer() const;

    StarPort* mStarPort = nullptr;  // the owner when it is a star port, taken at construction
};

// The technology queue of a tech centre or of the space shuttle. Its owners
// do not take turns and its items report no quest progress.
class ProductionTechProcess : public ProductionProcess
{
public:
    ProductionTechProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptProductionTech; }
    // The queue of the building record (field 24) and the elapsed time of
    // the item in production (field 25).
    bool load(const game_logic::builds::Build& record);
    bool addTechs(int32_t type, int32_t count) { return addItems(type, count); }
    bool removeTechs(int32_t type, int32_t count) { return removeItems(type, count); }
    // The owner's building type taken at construction; 57 without a building.
    int32_t getOwnerType() const { return mOwnerType; }

protected:
    bool ownerAccepted() const override;
    int32_t itemTimeOf(int32_t type) const override;
    bool storeItems(int32_t type, int32_t count) override;
    void forgetInOwner() override;
    void notifyStart() override;
    void notifyItemMade() override;
    void notifyFinish() override;
    int32_t speedUp(int32_t seconds) const override;

private:
    TechProducer* producer() const;

    int32_t mOwnerType;  // 36 (the space shuttle) selects the shuttle's production time
};
}  // namespace gameAPI
