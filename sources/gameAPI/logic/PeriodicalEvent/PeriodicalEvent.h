#pragma once

#include "gameAPI/logic/resources/PlayerRewardItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game_logic::periodic_event
{
class EventAttackInfo;
}
namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The timed live event as one base sees it: its preview, start and finish
// times, its title and description in the interface language, its reward
// items, and on the event's own base the record of the automatic attacks
// with the manual attack that pays a bonus at once. Loaded once from the
// base's profile; it never requests anything. Main thread only.
class PeriodicalEvent
{
public:
    struct AutoAttackInfo
    {
        bool mHasInfo = false;        // loaded
        bool mHasAttack = false;      // holds a last attack
        bool mHasNextAttack = false;  // the next attack was ahead at load time
        std::string mAttackerName;
        bool mResourcesAdded = false;  // the last attack added resources; else it took them
        int32_t mResources[3] = {};    // titan, energy, antimatter; negative when taken
        std::string mNextAttackerName;
        int32_t nextAttackBonus = 0;      // percent of each capacity
        int32_t nextAttackDelay = 0;      // seconds
        int32_t nextAttackTimestamp = 0;  // server seconds
    };

    explicit PeriodicalEvent(StarBase* starBase) : mStarBase(starBase) {}
    ~PeriodicalEvent();
    PeriodicalEvent(const PeriodicalEvent&) = delete;
    PeriodicalEvent& operator=(const PeriodicalEvent&) = delete;

    // By the base's mode: an attack view shows the last own finish time,
    // the own base reads the event, the event base also its attack record.
    void load(const game_logic::profile_data::ProfileData* profile);

    uint32_t getPreviewTimestamp() const { return mPreviewTimestamp; }
    uint32_t getStartTimestamp() const { return mStartTimestamp; }
    int32_t getFinishTimestamp() const { return mFinishTimestamp; }
    bool isNeedSignAboutEvent() const { return mNeedSignAboutEvent; }
    bool isNeedShowEvent() const { return mNeedShowEvent; }
    int32_t getEventHQLevel() const { return mEventHQLevel; }
    bool isNeedShowEventFinished() const { return mNeedShowEventFinished; }
    // On the device only.
    void setNeedShowEventFinished(bool need) { mNeedShowEventFinished = need; }
    float getConversionRate() const { return mConversionRate; }
    const std::string& getEventName() const { return mEventName; }
    const std::string& getEventDesc() const { return mEventDesc; }
    const std::vector<PlayerRewardItem>& getRewardItems() const { return mRewardItems; }
    int32_t getRewardsHQLevel() const { return mRewardsHQLevel; }
    const AutoAttackInfo& getAutoAttackInfo() const { return mAutoAttackInfo; }
    bool hasAutoAttackInfo() const { return mAutoAttackInfo.mHasInfo && mAutoAttackInfo.mHasAttack; }
    bool hasAutoNextAttackInfo() const { return mAutoAttackInfo.mHasInfo && mAutoAttackInfo.mHasNextAttack; }
    // The last attack's amount of a resource type; 0, reported, outside 0..2.
    int32_t getAutoAttackResource(int32_t resourceType) const;

    // Adds each capacity's bonus share, moves the next attack by the delay
    // and queues "do_autoattack".
    void doManualAutoAttack();
    // Queues "show_finish_window_see" and sends the actions at once.
    void onShowFinishWindow();
    // Forgets the last attack; the next-attack part stays.
    void clearEventAutoAttackInfo();

    // 14 without items, the item's kind with one, 15 with more.
    int32_t getRewardType() const;
    // The first item's details, the "none" values without items.
    int32_t getRewardsCount() const;
    int32_t getArtifactType() const;
    int32_t getHeroCloneType() const;
    int32_t getResourceWSType() const;
    int32_t getArtifactLevel() const;
    int32_t getModuleType() const;
    int32_t getModuleTier() const;
    int32_t getModuleLevel() const;
    uint32_t getOfferArtifactCount() const { return uint32_t(mRewardItems.size()); }
    // 0, reported, past the items.
    int32_t getOfferArtifactType(uint32_t index) const;

    // The program-wide values: the own base's last finish time, and whether
    // the first base of this run was built since the event base closed.
    static bool getIsFirstLaunchBySession() { return gIsFirstLaunchBySession; }
    static int32_t getLastEventFinishTimestamp() { return gLastEventFinishTimestamp; }
    // Start-up state, for a new run.
    static void resetSessionValues();

private:
    void loadAutoAttackInfo(const game_logic::periodic_event::EventAttackInfo& info);

    static inline int32_t gLastEventFinishTimestamp = 0;
    static inline bool gIsFirstLaunchBySession = false;

    StarBase* mStarBase;  // not owned
    uint32_t mPreviewTimestamp = 0;
    uint32_t mStartTimestamp = 0;
    int32_t mFinishTimestamp = 0;
    bool mNeedSignAboutEvent = false;
    bool mNeedShowEvent = false;
    int32_t mEventHQLevel = 5;
    bool mNeedShowEventFinished = false;
    AutoAttackInfo mAutoAttackInfo;
    float mConversionRate = 0;
    std::string mEventName;
    std::string mEventDesc;
    std::vector<PlayerRewardItem> mRewardItems;
    int32_t mRewardsHQLevel = 1;
    bool mOnEventBase = false;  // loaded on the event's own base
};
}  // namespace gameAPI
