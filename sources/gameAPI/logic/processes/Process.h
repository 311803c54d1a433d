#pragma once

#include "gameAPI/logic/BaseObject/BaseObject.h"

#include <cstdint>

namespace gameAPI
{
// A piece of work that runs over time on the star base for one owner object
// (a building upgrade, a mine's production, ...). Every live process is in
// its star base's registry; the base advances them while it shows the
// player's own base and destroys one as soon as its update answers false.
// A process sends no player action and fires no event: the owner pays, sends
// and tells the scripts; the end of a process is a call back into its owner.
// Main thread only.
class Process : public BaseObject
{
public:
    // The kinds, numbered as getType answers them.
    enum Type : int32_t
    {
        ptUpgrade,
        ptMining,
        ptProductionUnit,
        ptUpgradeUnit,
        ptStarPortShipUpgrade,
        ptRemoveGarbage,
        ptLimitedTime,
        ptMercTime,
        ptProductionTech,
        ptUpgradeTech,
        ptHeroLevelUp,
        ptHeroRepair,
        ptUnlockResearch,
        ptMineAntimatter,
        numProcessTypes,
    };

    // The factory: builds the kind's class for `owner` and registers it with
    // the star base. Null, reported, for a null base or owner, a kind outside
    // the table or one whose class has not been built; null too when the
    // registry is full (the new process is deleted). Neither takes a drone
    // nor sets a duration: the kind's start or load does.
    static Process* create(int32_t type, StarBase* starBase, BaseObject* owner);
    // Deletes a process the star base has not ended; null is allowed.
    static void destroy(Process* process);
    // The kind's name ("Upgrade", ...); "InvalidType", reported, outside the table.
    static const char* getTypeName(const Process* process);
    static const char* getTypeName(int32_t type);

    // Leaves the registry.
    ~Process() override;

    ObjectType getObjectType() const override { return otProcess; }
    virtual int32_t getType() const = 0;
    // Stores the owner and clears the cancel mark.
    virtual bool setOwner(BaseObject* owner);
    // Advances by `seconds` of game time; false: the process has ended.
    virtual bool update(float seconds) = 0;
    virtual bool canFinishNow() const = 0;
    // The crystals that finish it now; -1 when it cannot be bought (cancelled,
    // or less than a second left).
    virtual int32_t getNumCrystalsForFinish() const;
    // Runs the finish effect and destroys the process: the caller must not
    // touch it after a true answer. False, reported, without canFinishNow.
    virtual bool finishNow();
    virtual float getRemainedTime() const = 0;
    // The full duration, for the kinds that have one; 0 otherwise.
    virtual float getTotalTime() const { return 0; }
    // Marks the process, which then ends at its next update without its
    // finish effect. False, nothing changed, for a kind that cannot be cancelled.
    virtual bool cancel();
    // The finish effect: a call back into the owner.
    virtual void onFinish() = 0;

    // The drone hand-over: a process that works with a drone and has none
    // takes the set's next free one (or none); then whether its drone is in
    // the set. A drone that went away stays named but is no longer valid.
    void takeDrone();

    BaseObject* getOwner() const { return mOwner; }
    bool isCancelled() const { return mCancelled; }
    bool isSpace() const { return mSpace; }
    int32_t getDroneUID() const { return mDroneUID; }
    bool isDroneValid() const { return mDroneValid; }
    bool needsDrone() const { return mNeedDrone; }
    // Set by the star base when it takes the process into its registry.
    void setRegistered(bool registered) { mRegistered = registered; }
    bool isRegistered() const { return mRegistered; }

protected:
    Process(StarBase* starBase, BaseObject* owner, bool needDrone);

    int32_t mDroneUID = -1;    // object id of the drone working on it; -1 none
    bool mDroneValid = false;  // the drone id names a drone of the drone set
    bool mNeedDrone;           // the kind works with a drone
    BaseObject* mOwner;        // never null once made by the factory
    bool mCancelled = false;
    bool mSpace = false;       // the owner is a space-base building: the space drones serve it
    bool mRegistered = false;  // in the star base's registry
};
}  // namespace gameAPI
