/*
 * Registers the new pod's UID as a drone with its star base, when it has one.
 */
#include "gameAPI/logic/buildings/DronPod.h"

#include "gameAPI/logic/StarBase/StarBase.h"

namespace gameAPI
{
DronPod::DronPod(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace) : Building(type, uid, starBase, isSpace)
{
    if (mStarBase)
        mStarBase->getDronesOfKind(mIsSpace).addPodDrone(mUID);
}
}  // namespace gameAPI
