#pragma once

#include "common/SimpleString.h"
#include "core/Vary.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>
#include <memory>
#include <vector>

class GameAPIEventHandler;

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class Building;

// The game state of one loaded base, built from the server's profile. The
// mode decides what may change locally: only the own base changes and reports
// its changes; a developer base accepts every change without recording it;
// the other modes only show a base. Driven by the game-API update queue once
// started. Main thread only.
class StarBase : public Vary
{
public:
    enum Mode : int32_t
    {
        modeOwn,
        modeGuest,
        modeAttack,
        modeReplay,
        modeDeveloper,
        modeEditor,
        numModes,
    };

    // The base kinds: what getBaseKind answers.
    enum BaseKind : int32_t
    {
        stateOwn,    // the ground base
        stateSpace,  // the space base
        numStates,
    };

    // The match type of a replay, as the protocol numbers PvP matches; 0
    // (no constant) when the replay data carries none.
    enum ReplayType : int32_t
    {
        ReplayBase = 1,
        ReplayDuel,
        ReplayWar,
        ReplayRaid,
        ReplayRevenge,
        numReplayTypes,
    };

    // Developer tool rights, from the profile's list of available actions.
    enum AccessRole : int32_t
    {
        arManageOwnStarBase,
        arManageOtherStarBase,
        arManageMission,
        numAccessRoles,
    };

    // Reads the profile, and creates the star-base record in it when absent.
    explicit StarBase(game_logic::profile_data::ProfileData& profile);
    ~StarBase() override;

    // Enters the game-API queue once; the result of the first call after.
    bool start();
    void stop();
    bool isStarted() const { return mStarted; }
    bool inQueue() const { return _getQueue() != -1; }
    // Advances by the real time elapsed since the last update, scaled by the
    // queue's speed. Stays in the queue until stopped.
    bool update(float dt) override;

    Mode getMode() const { return mMode; }
    // "mode_own", ...; "" with a report for a mode out of range.
    static const char* getModeName(int32_t mode);
    // Only the own base may change.
    bool canChange() const { return mMode == modeOwn; }
    bool isDeveloper() const { return mMode == modeDeveloper; }

    const char* getPlayerId() const { return mPlayerId.c_str(); }
    int32_t getBaseKind() const { return mBaseKind; }
    bool isSpaceBase() const { return mBaseKind == 1; }
    bool isRevenge() const { return mRevenge; }
    bool isEpicBase() const { return mEpicBase; }
    bool isEventBase() const { return mEventBase; }
    bool isDefenseBase() const { return mDefenseBase; }
    int32_t getNumMissionsNeedToCompleteForMultiplayer() const { return mMissionsForMultiplayer; }
    bool canManageOwnStarBase() const { return mAccessRoles[arManageOwnStarBase]; }
    bool canManageOtherStarBase() const { return mAccessRoles[arManageOtherStarBase]; }
    bool canManageMission() const { return mAccessRoles[arManageMission]; }
    // The buildings, one list per type in insertion order. Buildings enter
    // and leave through the building factory and removeAndDelete.
    void addBuilding(Building* building);
    void removeBuilding(Building* building);
    Building* getBuildingByUID(uint32_t uid) const;
    // Null, with a report, for a type past the table.
    const std::vector<Building*>* getBuildingsOfType(int32_t buildingType) const;
    // -1, with a report, for a type past the table.
    int32_t getBuildingsCount(int32_t buildingType) const;
    Building* getBuildingOfType(int32_t buildingType, uint32_t index) const;

    // The scripts' game events; null when the scene has not made one. The
    // base owns it: a new one deletes the one it replaces.
    void setEventHandler(GameAPIEventHandler* handler);
    GameAPIEventHandler* getEventHandler() const { return mEventHandler.get(); }

    // Seconds of game time the base has advanced (processes and shields run on it).
    double getElapsedGameTime() const { return mElapsedGameTime; }

private:
    void readMode(const game_logic::profile_data::ProfileData& profile);

    void createBuildings(game_logic::profile_data::ProfileData& profile);

    SimpleString<64> mPlayerId;
    Mode mMode = modeOwn;
    int32_t mBaseKind = 0;  // 0 ground, 1 space
    bool mRevenge = false;
    int32_t mMissionsForMultiplayer = 0;
    std::vector<Building*> mBuildings[buildings::numBuildingTypes];
    bool mAccessRoles[numAccessRoles] = {};
    uint64_t mLastUpdateTicks = 0;
    bool mStarted = false;
    double mElapsedGameTime = 0;
    // Flags record.
    bool mEpicBase = false;     // the owner's id begins with "EpicBase"
    bool mEventBase = false;    // profile mode 7
    bool mDefenseBase = false;  // profile mode 10
    std::unique_ptr<GameAPIEventHandler> mEventHandler;
};
}  // namespace gameAPI
