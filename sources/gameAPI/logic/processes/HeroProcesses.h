#pragma once

#include "gameAPI/logic/processes/CountdownProcess.h"

namespace game_logic::builds
{
class ResearchHeroProcess;
}

namespace gameAPI
{
class Headquarters;

// The research of a hero's next level at the headquarters, with a drone.
// Idle while its hero type is none. Its duration is the star base's level-up
// time of the target level itself.
class HeroLevelUpProcess : public CountdownProcess
{
public:
    HeroLevelUpProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptHeroLevelUp; }
    // An idle process ends at once.
    bool update(float seconds) override;
    bool canFinishNow() const override;
    float getRemainedTime() const override;
    // Tells the headquarters at once that the level-up was abandoned.
    bool cancel() override;
    void onFinish() override;

    // The level must be the hero's level + 1; the hero must be in the inventory.
    bool start(int32_t heroType, int32_t level);
    // From the headquarters' record; fails for a hero the inventory lacks.
    bool load(const game_logic::builds::ResearchHeroProcess& record);

    int32_t getHeroType() const { return mHeroType; }
    int32_t getTargetLevel() const { return mTargetLevel; }

private:
    Headquarters* headquarters() const;
    void setup(int32_t heroType, int32_t level);

    int32_t mTargetLevel = -1;
    int32_t mHeroType = 3;  // Hero::numTypes: idle
};

// The repair of one hero clone after a battle, until a server timestamp;
// no drone. The server clock is read once, when it is started.
class HeroRepairProcess : public CountdownProcess
{
public:
    HeroRepairProcess(StarBase* starBase, BaseObject* owner);

    int32_t getType() const override { return ptHeroRepair; }
    bool update(float seconds) override;
    bool canFinishNow() const override;
    float getRemainedTime() const override;
    void onFinish() override;

    // Refused for a timestamp not after the current server time.
    bool start(int32_t heroType, int32_t finishTimestamp);
    void setHeroUID(int32_t uid) { mHeroUID = uid; }
    // Replaces the duration; the elapsed time stays.
    void setDuration(int32_t seconds) { mDuration = seconds; }
    // Starts the count again with `seconds` (0 for less) to go.
    void setRemainedTime(int32_t seconds);

    int32_t getHeroType() const { return mHeroType; }
    int32_t getHeroUID() const { return mHeroUID; }

private:
    Headquarters* headquarters() const;

    int32_t mHeroType = 3;  // Hero::numTypes: idle
    int32_t mHeroUID = -1;  // the clone number of the repaired hero
};
}  // namespace gameAPI
