#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"

#include <cstdint>

namespace game_logic::quests
{
class Quest;
}

namespace gameAPI
{
class StarBase;

// One quest of the player: its definition from the config "quests" (entry
// `mName` of group `mGroup`), the progress and flags the server keeps, the
// local check of its action, its reward claim, and an optional content
// archive with its pictures ("quest_<name>", "_2x" in the high-resolution
// mode). Listens to the content events only while its archive is on its way.
// Main thread only.
class Quest : public event::Listener
{
public:
    enum ActionType : int32_t
    {
        atBuildingBuild,     // "build"
        atBuildingUpgrade,   // "upgrade"
        atUnitResearch,      // "research"
        atUnitProduction,    // "train"
        atJoinCorp,          // "join_corp", no script constant
        atCorpWar,           // "corp_war", no script constant
        atCorpWin,           // "corp_win", no script constant
        atStarPortCapacity,  // "extend_star_port_capacity"
        atEnterLeague,       // "enter_league"
        atManual,            // "client_manual": progress set by scripts
        numActionTypes,
    };
    // mResourcesState
    enum ResourcesState : int32_t
    {
        rsNotLoaded,
        rsLoaded,  // the archive is open
        rsDownloading,
    };

    Quest() = default;
    ~Quest() override;

    // False when the config has no valid entry for the quest.
    bool load(const game_logic::quests::Quest* info, StarBase* starBase);

    // The config name of an action; its type, 10 with a report, for an unknown text.
    static const char* getActionName(int32_t type);
    static int32_t getActionTypeByName(const char* name);

    bool activate();
    void deactivate() { mIsActive = false; }
    bool isStartConditionCompleted() const;
    bool canClaimReward() const;
    bool claimReward();
    void checkAction();
    void setProgressForManual(int32_t progress);
    void setCompleteManual();
    void setFailedManual();
    // Progress reports from the rest of the game; each then checks the action.
    void addProgress(int32_t amount);

    // The content archive: opened when downloaded; its download is started
    // when it is missing (and false is answered).
    bool isResourcesLoaded();
    void startDownloadResources();
    // "quest_<name>[_2x]"; empty when the quest has no archive or its name
    // cannot name a file.
    const char* getContentName() const { return mContentName.c_str(); }

    void onEvent(unsigned char id, void* data) override;

    const char* getName() const { return mName.c_str(); }
    const char* getGroup() const { return mGroup.c_str(); }
    int32_t getActionType() const { return mActionType; }
    int32_t getTargetBuildingType() const { return mTargetBuildingType; }
    int32_t getTargetUnitType() const { return mTargetUnitType; }
    int32_t getLevel() const { return mLevel; }
    int32_t getTargetCount() const { return mAmount; }
    int32_t getProgress() const { return mProgress; }
    int32_t getRewardTitanCount() const { return mRewardTitan; }
    int32_t getRewardEnergyCount() const { return mRewardEnergy; }
    int32_t getRewardCrystalsCount() const { return mRewardCrystals; }
    bool getRewardIsModule() const { return mRewardIsModule; }
    int32_t getRewardModuleType() const { return mRewardModuleType; }
    int32_t getRewardModuleLevel() const { return mRewardModuleLevel; }
    int32_t getRewardModuleTier() const { return mRewardModuleTier; }
    bool isActive() const { return mIsActive; }
    bool isActionCompleted() const { return mActionCompleted; }
    bool isActionFailed() const { return mActionFailed; }
    bool isRewardClaimed() const { return mRewardClaimed; }
    int32_t getResourcesState() const { return mResourcesState; }
    int32_t getTargetStarPortCapacity() const { return mTargetStarPortCapacity; }
    bool isDownloadable() const { return mDownloadable; }
    const char* getStartConditionQuestName() const { return mStartConditionQuestName.c_str(); }

private:
    void setActionCompleted();
    // Counts the buildings that meet the target (types 0, 1 and 7).
    int32_t countBuildings() const;
    void notifyCompleted() const;
    // Closes, deletes and forgets the downloaded archive.
    void removeContent();
    void listen(unsigned char id);
    void stopListening(unsigned char id);

    StarBase* mStarBase = nullptr;
    bool mIsActive = false;
    SimpleString<32> mName;
    SimpleString<32> mGroup;
    int32_t mActionType = numActionTypes;
    int32_t mTargetBuildingType = 57;  // no building type
    int32_t mTargetUnitType = 10;      // no unit type
    int32_t mLevel = 0;
    int32_t mAmount = 0;
    int32_t mProgress = 0;
    int32_t mRewardTitan = 0;
    int32_t mRewardEnergy = 0;
    int32_t mRewardCrystals = 0;
    bool mRewardIsModule = false;
    int32_t mRewardModuleType = 35;  // no module type
    int32_t mRewardModuleLevel = 0;
    int32_t mRewardModuleTier = 3;  // no tier
    bool mActionCompleted = false;
    bool mActionFailed = false;
    bool mRewardClaimed = false;
    int32_t mResourcesState = rsNotLoaded;
    int32_t mTargetStarPortCapacity = 0;
    bool mDownloadable = false;
    SimpleString<32> mStartConditionQuestName;
    SimpleString<128> mContentName;
    // The content events listened to, so that the destructor lets go of each.
    bool mListening[3] = {};  // 33, 35, 37
};
}  // namespace gameAPI
