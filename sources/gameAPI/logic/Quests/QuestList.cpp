/*
 * Sorts the profile's quests into named groups and chooses the one quest of a group that is
 * active. load builds a Quest from each usable record, files it under its group and lets
 * updateActiveQuests choose; claims and skips reset the group's index and choose again. The
 * lookups rely on mActiveQuestIndex, where -1 stands for no active quest. Game events go to the
 * uncompleted quests whose action type fits, and these keep their own progress.
 */
#include "gameAPI/logic/Quests/QuestList.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"
#include "quests.pb.h"

#include <cstring>

namespace gameAPI
{
namespace
{
// Quests of the profile that this client does not track.
const char* const kIgnoredQuests[] = {"titan_miner", "energy_miner", "extend_starport", "win_wood_league",
                                      "base_protector"};

bool isIgnored(const std::string& name)
{
    for (const char* ignored : kIgnoredQuests)
        if (name == ignored)
            return true;
    return false;
}
}  // namespace

QuestList::QuestList(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase, "mStarBase");
}

// Records that cannot be used are passed over one by one and the answer stays true. False means
// that the profile or the base is null, and the groups held so far are then kept.
bool QuestList::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "profileData && mStarBase"))
        return false;
    mQuestGroups.clear();
    const int32_t total = profile->quests_size();
    for (const game_logic::quests::Quest& message : profile->quests())
    {
        if (isIgnored(message.name()))
            continue;
        auto quest = std::make_unique<Quest>();
        if (!quest->load(&message, mStarBase))
            continue;
        if (!*quest->getGroup())
            continue;
        QuestGroup* group = findGroupByName(quest->getGroup());
        if (!group)
        {
            // A group is made only for a quest that has loaded, so none starts out empty. With
            // four groups in place, a record naming a fifth is dropped, while later records of the
            // four known groups are still added.
            if (!ZYR_CHECK_TEXT(mQuestGroups.canAdd(), "mQuestGroups.canAdd()"))
                continue;
            group = &mQuestGroups.add();
            group->mName = quest->getGroup();
            group->mQuests.clear();
            group->mActiveQuestIndex = -1;
        }
        // The profile's total is an upper bound for each group: with 12 quests in 3 groups, each
        // vector gets room for 12 and push_back does not reallocate.
        group->mQuests.reserve(size_t(total));
        group->mQuests.push_back(std::move(quest));
    }
    updateActiveQuests();
    return true;
}

// A group with a valid index keeps its choice, so a caller that wants a new one sets the index to
// -1 first. If quest 0 is claimed and quest 1 still waits for its start condition, the scan stops
// at 1, the index stays -1 and quest 2 is not tried.
void QuestList::updateActiveQuests()
{
    for (QuestGroup& group : mQuestGroups)
    {
        if (group.mActiveQuestIndex >= 0 && group.mActiveQuestIndex < int32_t(group.mQuests.size()))
            continue;
        group.mActiveQuestIndex = -1;
        for (size_t i = 0; i < group.mQuests.size(); ++i)
        {
            Quest& quest = *group.mQuests[i];
            if (quest.isRewardClaimed() || quest.isActionFailed())
                continue;
            // The first open quest decides, whether its condition holds or not.
            if (quest.isStartConditionCompleted() && quest.activate())
                group.mActiveQuestIndex = int32_t(i);
            break;
        }
    }
}

QuestList::QuestGroup* QuestList::findGroupByName(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    for (QuestGroup& group : mQuestGroups)
        if (strcmp(group.mName.c_str(), name) == 0)
            return &group;
    return nullptr;
}

// The range test lets callers index mQuests with mActiveQuestIndex without a test of their own. A
// group that exists but has no active quest is passed over, unlike in findGroupByName.
QuestList::QuestGroup* QuestList::findActiveGroup(const char* name) const
{
    const bool any = !name || !*name;
    for (QuestGroup& group : mQuestGroups)
    {
        if (group.mActiveQuestIndex < 0 || group.mActiveQuestIndex >= int32_t(group.mQuests.size()))
            continue;
        if (any || strcmp(group.mName.c_str(), name) == 0)
            return &group;
    }
    return nullptr;
}

Quest* QuestList::findInGroup(const QuestGroup& group, const char* name) const
{
    if (!name)
        return nullptr;
    for (const std::unique_ptr<Quest>& quest : group.mQuests)
        if (strcmp(quest->getName(), name) == 0)
            return quest.get();
    return nullptr;
}

Quest* QuestList::findQuest(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    for (const QuestGroup& group : mQuestGroups)
        if (Quest* quest = findInGroup(group, name))
            return quest;
    return nullptr;
}

bool QuestList::hasActiveQuest(const char* group) const
{
    return findActiveGroup(group) != nullptr;
}

Quest* QuestList::getActiveQuest(const char* group) const
{
    QuestGroup* found = findActiveGroup(group);
    if (!ZYR_CHECK_TEXT(found, "has"))
        return nullptr;
    return found->mQuests[size_t(found->mActiveQuestIndex)].get();
}

bool QuestList::claim(QuestGroup& group, Quest& quest)
{
    if (!ZYR_CHECK_TEXT(quest.canClaimReward(), "canClaimReward"))
        return false;
    if (!quest.claimReward())
        return false;
    // updateActiveQuests leaves a group with a valid index alone, so without this reset the
    // claimed quest would stay the active one.
    group.mActiveQuestIndex = -1;
    updateActiveQuests();
    return true;
}

bool QuestList::claimRewardForActiveQuest(const char* group)
{
    QuestGroup* found = findActiveGroup(group);
    if (!ZYR_CHECK_TEXT(found && mStarBase, "has && mStarBase"))
        return false;
    return claim(*found, *found->mQuests[size_t(found->mActiveQuestIndex)]);
}

// The quest need not be the active one; canClaimReward decides in claim. The first check only
// reports: an empty group name is turned away by the second, because findGroupByName answers null
// for it.
bool QuestList::claimRewardForQuest(const char* group, const char* name)
{
    ZYR_CHECK_TEXT(group && *group, "groupName && *groupName");
    QuestGroup* found = findGroupByName(group);
    if (!ZYR_CHECK_TEXT(found && mStarBase, "has && mStarBase"))
        return false;
    Quest* quest = findInGroup(*found, name);
    return quest && claim(*found, *quest);
}

bool QuestList::skipActiveQuest(const char* group)
{
    QuestGroup* found = findActiveGroup(group);
    if (!ZYR_CHECK_TEXT(found && mStarBase, "has && mStarBase"))
        return false;
    found->mQuests[size_t(found->mActiveQuestIndex)]->deactivate();
    found->mActiveQuestIndex = -1;
    updateActiveQuests();
    return true;
}

bool QuestList::skipQuest(const char* group, const char* name)
{
    ZYR_CHECK_TEXT(group && *group, "groupName && *groupName");
    QuestGroup* found = findGroupByName(group);
    if (!ZYR_CHECK_TEXT(found && mStarBase, "has && mStarBase"))
        return false;
    Quest* quest = findInGroup(*found, name);
    if (!quest)
        return false;
    quest->deactivate();
    found->mActiveQuestIndex = -1;
    updateActiveQuests();
    return true;
}

bool QuestList::failedAllIncompleteQuests(const char* group)
{
    ZYR_CHECK_TEXT(group && *group, "groupName && *groupName");
    QuestGroup* found = findGroupByName(group);
    if (!ZYR_CHECK_TEXT(found && mStarBase, "has && mStarBase"))
        return false;
    for (const std::unique_ptr<Quest>& quest : found->mQuests)
        if (!quest->isActionCompleted())
        {
            quest->deactivate();
            quest->setFailedManual();
        }
    return true;
}

// Open means here only that the action is not completed. Inactive and failed quests are visited
// too, whereas updateActiveQuests also passes over failed ones.
template <class F>
void QuestList::forEachOpenQuest(F&& f)
{
    for (QuestGroup& group : mQuestGroups)
        for (const std::unique_ptr<Quest>& quest : group.mQuests)
            if (!quest->isActionCompleted())
                f(*quest);
}

void QuestList::onAction(int32_t actionType)
{
    forEachOpenQuest([actionType](Quest& quest) {
        if (quest.getActionType() == actionType)
            quest.checkAction();
    });
}

// One call stands for one finished unit. Only the unit's type is compared here, not its level.
void QuestList::onUnitProduced(int32_t unitType)
{
    forEachOpenQuest([unitType](Quest& quest) {
        if (quest.getActionType() == Quest::atUnitProduction && quest.getTargetUnitType() == unitType)
            quest.addProgress(1);
    });
}

void QuestList::onJoinCorp()
{
    forEachOpenQuest([](Quest& quest) {
        if (quest.getActionType() == Quest::atJoinCorp)
            quest.addProgress(1);
    });
}

void QuestList::onCorpWin()
{
    forEachOpenQuest([](Quest& quest) {
        if (quest.getActionType() == Quest::atCorpWin)
            quest.addProgress(1);
    });
}
}  // namespace gameAPI
