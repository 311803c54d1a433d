#pragma once

#include "gameAPI/logic/processes/CountdownProcess.h"

namespace game_logic::garbage
{
class RemoveGarbageProcess;
}

namespace gameAPI
{
class Garbage;

// The removal of a garbage object by a drone, for the type's configured
// removal time. Its end hands over to the garbage, which pays and goes.
class RemoveGarbageProcess : public CountdownProcess
{
public:
    RemoveGarbageProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptRemoveGarbage; }
    bool canFinishNow() const override { return true; }
    // Whole seconds: the duration less the whole seconds run, within 0..duration.
    float getRemainedTime() const override;
    void onFinish() override;
    // Elapsed, duration and drone of the server's record; false, reported, for none.
    bool load(const game_logic::garbage::RemoveGarbageProcess* info);

private:
    Garbage* ownerGarbage() const;
};
}  // namespace gameAPI
