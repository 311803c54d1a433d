#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The missions of the periodical event on its own base: a list in the
// server's order of which at most three are active at a time. A completed
// mission pays event points, which buy the ladder of event rewards
// (EventRewards) in order; the server learns the progress from the
// actions. The types and states are the daily missions'. Main thread only.
class EventMissions
{
public:
    // The kinds of notification; the protocol's is the kind + 1.
    enum NotificationType : int32_t
    {
        NOTIFICATION_NEW,
        NOTIFICATION_DONE,
        numNotificationTypes,
    };

    static constexpr int32_t kMaxActive = 3;
    // The building type of a mission that names none, and of the collecting callers.
    static constexpr int32_t kNoBuilding = 57;

    struct EventMissionInfo
    {
        int32_t mCounter = 0;  // 0..mRequired
        int32_t mOldCounter = 0;
        int32_t mRequired = 0;
        int32_t mBuildingLevel = 0;  // type 10: the level that counts
        int32_t mBuildingType = 0;   // type 10: the building type that counts
        int32_t mType = 0;
        int32_t mState = 0;
        int32_t mRewardPoints = 0;
        bool mIsNew = false;
        StarBase* mStarBase = nullptr;  // not owned
    };

    explicit EventMissions(StarBase* starBase) : mStarBase(starBase) {}
    EventMissions(const EventMissions&) = delete;
    EventMissions& operator=(const EventMissions&) = delete;

    void load(const game_logic::profile_data::ProfileData* profile);
    // What other subsystems report: amounts for types 5 and 6, the building
    // type for type 10.
    void addProgress(int32_t type, int32_t buildingType, int32_t amount);
    void setMissionsSeen();
    // Empties the notifications and queues "clear_mission_notifications".
    void clearNotifications();
    // Moves the saved points to the points and spends them on the ladder.
    void useSavedPoints();

    // By mission index; 0, false, or 57 for the building type out of range.
    int32_t getMissionCounter(uint32_t index) const;
    int32_t getMissionOldCounter(uint32_t index) const;
    int32_t getMissionRequired(uint32_t index) const;
    bool isNewMission(uint32_t index) const;
    int32_t getMissionState(uint32_t index) const;
    int32_t getMissionReward(uint32_t index) const;
    int32_t getMissionType(uint32_t index) const;
    int32_t getBuildingType(uint32_t index) const;
    int32_t getBuildingLevel(uint32_t index) const;
    uint32_t missionsCount() const { return uint32_t(mMissions.size()); }
    uint32_t notificationsCount() const { return uint32_t(mNotifications.size()); }
    // 2 and -1 out of range.
    int32_t getNotificationType(uint32_t index) const;
    int32_t getNotificationMissionId(uint32_t index) const;
    uint32_t getPoints() const { return mPoints; }
    uint32_t getSavedPoints() const { return mSavedPoints; }

private:
    const EventMissionInfo* mission(uint32_t index) const
    {
        return index < mMissions.size() ? &mMissions[index] : nullptr;
    }
    // The base's buildings of the mission's type at its level or above.
    int32_t buildingCount(const EventMissionInfo& info) const;
    void complete(EventMissionInfo& info, uint32_t index);
    // Activates the waiting missions up to the limit, then collects.
    void refresh();
    void collectRewards();

    std::vector<EventMissionInfo> mMissions;
    std::vector<std::pair<int32_t, int32_t>> mNotifications;  // kind, mission id as sent
    uint32_t mPoints = 0;
    uint32_t mSavedPoints = 0;
    StarBase* mStarBase;  // not owned
};
}  // namespace gameAPI
