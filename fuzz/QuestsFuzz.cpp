// The profile's quests, tutorial, revenge and single-player records: any
// bytes parsed as a profile and built into an own base (with the quests and
// revenge unlocks open and a small quest config), then every group, quest,
// theme, parameter, mission and revenge figure read and driven; the same
// profile as an attack base reads the attack's tutorial.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"

#include <cstring>

namespace
{
using gameAPI::Quest;
using gameAPI::QuestList;

// Two groups with an action of each kind; names the seeds use.
constexpr const char* kQuestsConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>base</key><array>
<dict><key>name</key><string>q_build</string><key>action</key><string>build</string><key>target</key><string>titan_mine</string><key>amount</key><integer>2</integer></dict>
<dict><key>name</key><string>q_up</string><key>action</key><string>upgrade</string><key>target</key><string>titan_storage</string><key>level</key><integer>2</integer><key>amount</key><integer>1</integer><key>start_condition</key><dict><key>quest_name</key><string>q_build</string></dict></dict>
<dict><key>name</key><string>q_unit</string><key>action</key><string>train</string><key>target</key><string>space_marine</string><key>amount</key><integer>3</integer><key>reward_titan</key><integer>5</integer></dict>
<dict><key>name</key><string>q_research</string><key>action</key><string>research</string><key>target</key><string>grenadier</string><key>level</key><integer>1</integer></dict>
</array>
<key>daily</key><array>
<dict><key>name</key><string>q_manual</string><key>action</key><string>client_manual</string><key>amount</key><integer>4</integer><key>reward_crystals</key><integer>3</integer></dict>
<dict><key>name</key><string>q_port</string><key>action</key><string>extend_star_port_capacity</string><key>star_port_capacity</key><integer>0</integer></dict>
<dict><key>name</key><string>q_corp</string><key>action</key><string>join_corp</string></dict>
<dict><key>name</key><string>q_win</string><key>action</key><string>corp_win</string><key>amount</key><integer>1</integer></dict>
<dict><key>name</key><string>q_league</string><key>action</key><string>enter_league</string></dict>
<dict><key>name</key><string>q_odd</string><key>action</key><string>fly</string></dict>
</array>
</dict></plist>)";

void readQuest(Quest& quest, int64_t& sum, uint32_t round)
{
    sum += quest.getActionType() + quest.getTargetBuildingType() + quest.getTargetUnitType() + quest.getTargetCount() +
           quest.getProgress() + quest.getRewardTitanCount() + quest.getRewardEnergyCount() +
           quest.getRewardCrystalsCount() + quest.getRewardModuleType() + quest.getRewardModuleTier() +
           quest.isActive() + quest.canClaimReward() + quest.isStartConditionCompleted() +
           int64_t(strlen(quest.getName())) + int64_t(strlen(quest.getGroup()));
    if (!quest.isActionCompleted())
        quest.setProgressForManual(int32_t(round) * 3 - 2);
}

void driveQuests(QuestList& quests, int64_t& sum, uint32_t seed)
{
    for (uint32_t round = 0; round < 2; ++round)
    {
        for (uint32_t g = 0; g < quests.getNumGroups(); ++g)
        {
            const QuestList::QuestGroup* group = quests.getGroup(g);
            for (const auto& quest : group->mQuests)
                readQuest(*quest, sum, round + seed);
            const char* name = group->mName.c_str();
            if (quests.hasActiveQuest(name))
                sum += quests.getActiveQuest(name)->getProgress();
            quests.claimRewardForActiveQuest(name);
            quests.skipActiveQuest(name);
            if (!group->mQuests.empty())
                quests.skipQuest(name, group->mQuests.front()->getName());
        }
        for (int32_t type = -1; type <= Quest::numActionTypes; ++type)
            quests.onAction(type);
        quests.onUnitProduced(int32_t(seed % 11));
        quests.onJoinCorp();
        quests.onCorpWin();
    }
    for (uint32_t g = 0; g < quests.getNumGroups(); ++g)
        quests.failedAllIncompleteQuests(quests.getGroup(g)->mName.c_str());
    quests.hasActiveQuest("");
}

void driveTutorial(gameAPI::Tutorial& tutorial, int64_t& sum)
{
    for (int32_t index = -1; index <= tutorial.getNumThemes(); ++index)
    {
        sum += tutorial.getThemeCompleteSteps(index) + tutorial.isThemeComplete(index);
        if (const gameAPI::Tutorial::Theme* theme = tutorial.getTheme(index))
            for (const auto& param : theme->params)
            {
                const char* name = param.name.c_str();
                sum += tutorial.getThemeParamInt(index, name, 1) + tutorial.getThemeParamBool(index, name, false) +
                       int64_t(strlen(tutorial.getThemeParamString(index, name, "")));
            }
        tutorial.setThemeCompleteSteps(index, tutorial.getThemeCompleteSteps(index) + 1);
        tutorial.setThemeComplete(index, true);
        tutorial.setThemeParamInt(index, "fuzz", index);
        tutorial.setThemeParamString(index, "fuzz_text", "x");
    }
    tutorial.addNewTheme("TutorialFuzz");
    tutorial.addNecessaryResources(5, 7, 9);
    tutorial.setTutorialComplete();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startConfigModules();
        zyr_fuzz::setConfigFromBytes("quests", reinterpret_cast<const uint8_t*>(kQuestsConfig), strlen(kQuestsConfig));
        return true;
    }();
    (void)started;
    game_logic::profile_data::ProfileData profile;
    if (size > 1u << 20 || !profile.ParseFromArray(data, int(size)))
        return 0;
    int64_t sum = 0;
    for (const auto mode : {game_logic::profile_data::MODE_OWN, game_logic::profile_data::MODE_ATTACK})
    {
        game_logic::profile_data::ProfileData copy = profile;
        copy.set_mode(mode);
        for (const auto type : {game_logic::unlocks::QUESTS, game_logic::unlocks::REVENGE})
        {
            auto* unlock = copy.mutable_player_info()->add_unlocks();
            unlock->set_unlock_type(type);
            unlock->set_unlock_state(game_logic::unlocks::OPENED);
        }
        gameAPI::StarBase base(copy);
        driveQuests(base.getQuests(), sum, uint32_t(size));
        driveTutorial(base.getTutorial(), sum);
        const gameAPI::SinglePlayer& missions = base.getSinglePlayer();
        for (int32_t index = -1; index <= missions.getNumMissions(); ++index)
            sum += missions.isMissionPlayed(index) + missions.getMissionNumStars(index);
        gameAPI::Revenge& revenge = base.getRevengeInfo();
        sum += revenge.getAttackPlayerLevel() + revenge.getNumNewLogs() + revenge.getAttackPlayerRating().getRank() +
               int64_t(strlen(revenge.getAttackPlayerName())) + (revenge.getBestMatchLog() != nullptr) +
               (revenge.getHasBeenAttackedMatchLog() != nullptr);
        for (uint32_t result = 0; result <= 4; ++result)
            sum += gameAPI::Revenge::getAvaibleTrophies(result);
        sum += gameAPI::Revenge::addBonusTime() + gameAPI::Revenge::getFinishTime();
        gameAPI::Revenge::abortRevenge();
        gameAPI::Revenge::resetClassState();
    }
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
