#pragma once

#include "gameplay/update_logic/UpdateLogic.h"

// Hands every frame to its script: the scene object lives while the
// script's "update"(dt) answers true.
class TimedEventsUpdater : public UpdateLogic
{
public:
    bool update(float dt) override { return callBool("update", dt); }
    int32_t getLogicType() const override { return ltTimedEvents; }
};
