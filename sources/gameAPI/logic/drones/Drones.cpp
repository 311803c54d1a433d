#include "gameAPI/logic/drones/Drones.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/BaseObject/BaseObject.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/ServerTime.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <climits>

namespace gameAPI
{
Drones::Drones(StarBase* starBase) : mStarBase(starBase) {}

int32_t Drones::getFreeDronsCountWithAdditional() const
{
    int32_t count = 0;
    for (const Drone& drone : mPodDrones)
        count += drone.busy == -1;
    for (const Drone& drone : mAdditionalDrones)
        count += drone.busy == -1;
    return count;
}

bool Drones::hasFreeDrones(bool countExpired) const
{
    return getFreeDronsCountWithAdditional() + (countExpired ? getExpiredDronesCount() : 0) > 0;
}

const Drones::Drone* Drones::getAdditionalDrone(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && uint32_t(index) < mAdditionalDrones.size(),
                        "index >= 0 && index < mAdditionalDrones.size()"))
        return nullptr;
    return mAdditionalDrones.begin() + index;
}

int32_t Drones::getAdditionalDroneEndTimestamp(int32_t index) const
{
    const Drone* drone = getAdditionalDrone(index);
    return drone ? drone->expiry : 0;
}

int32_t Drones::getAdditionalDroneUID(int32_t index) const
{
    const Drone* drone = getAdditionalDrone(index);
    return drone ? drone->uid : -1;
}

const Drones::Drone* Drones::getExpiredDrone(int32_t index) const
{
    return index >= 0 && uint32_t(index) < mExpiredDrones.size() ? mExpiredDrones.begin() + index : nullptr;
}

const Drones::Drone* Drones::getPodDrone(int32_t index) const
{
    return index >= 0 && uint32_t(index) < mPodDrones.size() ? mPodDrones.begin() + index : nullptr;
}

int32_t Drones::findFreeDrone() const
{
    for (const Drone& drone : mPodDrones)
        if (drone.busy == -1)
            return drone.uid;
    const Drone* best = nullptr;
    for (const Drone& drone : mAdditionalDrones)
    {
        if (drone.busy != -1)
            continue;
        if (drone.expiry == kNever)
            return drone.uid;
        if (!best || drone.expiry > best->expiry)
            best = &drone;
    }
    return best ? best->uid : -1;
}

bool Drones::hasDrone(int32_t uid) const
{
    const auto same = [uid](const Drone& drone) { return drone.uid == uid; };
    return std::any_of(mPodDrones.begin(), mPodDrones.end(), same) ||
           std::any_of(mAdditionalDrones.begin(), mAdditionalDrones.end(), same);
}

bool Drones::append(SimpleArray<Drone, kCapacity>& list, const Drone& drone, const char* what)
{
    if (!list.canAdd())
    {
        ZYR_LOG_WARNING("Drones: %s drone %d refused, %u are held already\n", what, drone.uid, kCapacity);
        return false;
    }
    list.pushBack(drone);
    return true;
}

bool Drones::addPodDrone(int32_t uid)
{
    return append(mPodDrones, Drone{-1, uid, -1}, "pod");
}

bool Drones::addAdditionalDrone(int32_t expiry, int32_t uid)
{
    const int32_t drawn = int32_t(BaseObjectUID::nextUID());
    if (uid == -1)
        uid = drawn;
    else
        ZYR_CHECK_TEXT(drawn == uid, "newUID == uid");
    if (!append(mAdditionalDrones, Drone{expiry, uid, -1}, "additional"))
        return false;
    if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        handler->onSpawnAdditionalDron(uid);
    return true;
}

void Drones::removeAdditionalDrone(int32_t uid)
{
    mRemovalList.push_back(uid);
}

void Drones::assignDrone(int32_t droneUID, bool droneValid, int32_t ownerUID)
{
    if (!droneValid)
        return;
    bool ok = false;
    for (auto* list : {&mPodDrones, &mAdditionalDrones})
    {
        for (Drone& drone : *list)
            if (drone.uid == droneUID)
            {
                drone.busy = ownerUID;
                ok = true;
                break;
            }
        if (ok)
            break;
    }
    notifyStateChanged();
    ZYR_CHECK_TEXT(ok, "ok && \"Fail to find dron for process!\"");
}

void Drones::releaseDrone(int32_t droneUID, bool droneValid, bool reportMissing)
{
    if (droneUID == -1 || !droneValid)
        return;
    for (auto* list : {&mPodDrones, &mAdditionalDrones})
        for (Drone& drone : *list)
            if (drone.uid == droneUID)
            {
                drone.busy = -1;
                notifyStateChanged();
                return;
            }
    if (reportMissing)
        ZYR_REPORT("false");
}

bool Drones::update()
{
    const int64_t now = GSProtocol::getServerTimeCurrent();
    GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr;
    bool anyGone = false;
    for (uint32_t i = 0; i < mAdditionalDrones.size();)
    {
        const Drone drone = mAdditionalDrones.begin()[i];
        const auto listed = std::find(mRemovalList.begin(), mRemovalList.end(), drone.uid);
        const bool removed = listed != mRemovalList.end();
        if (removed)
            mRemovalList.erase(listed);
        if (!removed && (drone.expiry == kNever || now <= drone.expiry))
        {
            ++i;
            continue;
        }
        anyGone = true;
        if (handler)
            handler->onRemoveAdditionalDrone(drone.uid);
        append(mExpiredDrones, drone, "expired");
        mAdditionalDrones.removeAt(i, false);
    }
    if (anyGone)
        notifyStateChanged();
    return anyGone;
}

void Drones::load(const game_logic::profile_data::ProfileData& profile)
{
    for (const auto& record : profile.drones())
    {
        // A time past the signed range stays far in the future rather than
        // turning into a permanent drone.
        const int32_t expiry =
            record.has_end_time() ? int32_t(std::min<uint32_t>(record.end_time(), INT32_MAX)) : kNever;
        if (!append(mAdditionalDrones, Drone{expiry, int32_t(record.uid()), -1}, "profile's additional"))
            break;
    }
}

void Drones::notifyStateChanged() const
{
    if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        handler->onDronesStateChanged();
}
}  // namespace gameAPI
