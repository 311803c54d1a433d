#pragma once

#include "common/SimpleArray.h"

#include <cstdint>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The workers of one base kind: a drone per drone pod, and additional drones
// the player has for a time or for good. Upgrades, researches and removals
// that need a drone hold one while they run. The star base owns a set for
// the ground base and one for the space base. Main thread only.
class Drones
{
public:
    struct Drone
    {
        int32_t expiry = -1;  // server seconds it goes away at; kNever; -1 for a pod's drone
        int32_t uid = -1;     // a pod's drone carries the pod's UID
        int32_t busy = -1;    // UID of the object whose process holds it; -1 free
    };
    static constexpr int32_t kNever = -2;
    // Pods, additional and expired drones are held up to this many each. The
    // records come from the server and, for the expired ones, pile up over a
    // session, so a further record is refused with a log line.
    static constexpr uint32_t kCapacity = 32;

    explicit Drones(StarBase* starBase);
    Drones(const Drones&) = delete;
    Drones& operator=(const Drones&) = delete;

    int32_t getDronsCount() const { return int32_t(mPodDrones.size()); }
    int32_t getDronsCountWithAdditional() const { return int32_t(mPodDrones.size() + mAdditionalDrones.size()); }
    int32_t getFreeDronsCountWithAdditional() const;
    // A drone is free, or, with `countExpired`, some additional drone has expired.
    bool hasFreeDrones(bool countExpired) const;
    int32_t getAdditionalDronesCount() const { return int32_t(mAdditionalDrones.size()); }
    // Null, reported, outside the list.
    const Drone* getAdditionalDrone(int32_t index) const;
    // The drone's expiry (0 without a drone at the index) and UID (-1 then).
    int32_t getAdditionalDroneEndTimestamp(int32_t index) const;
    int32_t getAdditionalDroneUID(int32_t index) const;
    int32_t getExpiredDronesCount() const { return int32_t(mExpiredDrones.size()); }
    const Drone* getExpiredDrone(int32_t index) const;
    const Drone* getPodDrone(int32_t index) const;

    // The UID a new process takes, -1 when none is free: the first free pod
    // drone; else a free permanent additional drone; else the free additional
    // drone that stays longest (the first of equals). Marks nothing.
    int32_t findFreeDrone() const;
    // A pod or additional drone (not an expired one) has the UID.
    bool hasDrone(int32_t uid) const;

    // False, logged, past the capacity.
    bool addPodDrone(int32_t uid);
    // `uid` -1 takes the next object UID; a given one that differs from it is
    // reported and kept. The scripts hear "onSpawnAdditionalDron".
    bool addAdditionalDrone(int32_t expiry, int32_t uid = -1);
    // The drone goes at the next update, whatever its expiry.
    void removeAdditionalDrone(int32_t uid);

    // A process's drone (when valid) becomes busy for the process's owner.
    void assignDrone(int32_t droneUID, bool droneValid, int32_t ownerUID);
    // A process's drone (when valid) becomes free; a drone not found is
    // reported when `reportMissing`.
    void releaseDrone(int32_t droneUID, bool droneValid, bool reportMissing);

    // Drops the additional drones whose time is over or that are on the
    // removal list, keeping them among the expired drones; true when any went.
    bool update();
    // The additional drones of the profile (field 78); nothing is announced.
    void load(const game_logic::profile_data::ProfileData& profile);
    void clearPodDrones() { mPodDrones.clear(); }

private:
    bool append(SimpleArray<Drone, kCapacity>& list, const Drone& drone, const char* what);
    void notifyStateChanged() const;

    SimpleArray<Drone, kCapacity> mPodDrones;
    SimpleArray<Drone, kCapacity> mAdditionalDrones;
    SimpleArray<Drone, kCapacity> mExpiredDrones;
    std::vector<int32_t> mRemovalList;  // additional drones to drop at the next update
    StarBase* mStarBase;
};
}  // namespace gameAPI
