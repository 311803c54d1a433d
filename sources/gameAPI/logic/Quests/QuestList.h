#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "gameAPI/logic/Quests/Quest.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The player's quests, sorted into at most four named groups in the order of
// the profile. Each group has at most one active quest: its first quest that
// is neither claimed nor failed, once that quest's start condition holds.
// Quests are created once by load and never move, so that the scripts may
// keep pointers to them while the base lives. Lives inside the star base.
class QuestList
{
public:
    static constexpr uint32_t kMaxGroups = 4;

    struct QuestGroup
    {
        SimpleString<64> mName;
        std::vector<std::unique_ptr<Quest>> mQuests;
        int32_t mActiveQuestIndex = -1;
    };

    explicit QuestList(StarBase* starBase);

    // The profile's quests (field 27), then the active choice.
    bool load(const game_logic::profile_data::ProfileData* profile);

    Quest* findQuest(const char* name) const;
    bool hasActiveQuest(const char* group) const;
    Quest* getActiveQuest(const char* group) const;
    bool claimRewardForActiveQuest(const char* group);
    bool claimRewardForQuest(const char* group, const char* name);
    bool skipActiveQuest(const char* group);
    bool skipQuest(const char* group, const char* name);
    bool failedAllIncompleteQuests(const char* group);

    // Reports of the rest of the game to every quest not yet completed.
    void onAction(int32_t actionType);
    void onUnitProduced(int32_t unitType);
    void onJoinCorp();
    void onCorpWin();

    uint32_t getNumGroups() const { return mQuestGroups.size(); }
    const QuestGroup* getGroup(uint32_t index) const
    {
        return index < mQuestGroups.size() ? &mQuestGroups[index] : nullptr;
    }

private:
    void updateActiveQuests();
    QuestGroup* findGroupByName(const char* name) const;
    // The named group, or for an empty name the first with an active quest;
    // only groups with an active quest qualify.
    QuestGroup* findActiveGroup(const char* name) const;
    Quest* findInGroup(const QuestGroup& group, const char* name) const;
    bool claim(QuestGroup& group, Quest& quest);
    template <class F>
    void forEachOpenQuest(F&& f);

    StarBase* mStarBase;
    // mutable: the lookups hand out the groups' quests to callers that change them.
    mutable SimpleArray<QuestGroup, kMaxGroups> mQuestGroups;
};
}  // namespace gameAPI
