#pragma once

#include "gameAPI/logic/buildings/Building.h"

namespace gameAPI
{
// The drone pod (ground type 1, space type 44): each pod brings one drone,
// named by the pod's UID, to the drone set of its base kind. The drone stays
// with the set when the pod goes.
class DronPod : public Building
{
public:
    DronPod(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);
};
}  // namespace gameAPI
