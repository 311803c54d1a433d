-- The panels of the quests scene: a quest panel per group (its active
-- quest, the progress, the reward, the claim and the content picture), a
-- tutorial driver (a theme, its steps and parameters, the resources the
-- tutorial gives), a revenge screen (the attacker, the trophies, the time
-- left, the bonus, the attack) and the single-player mission list. Each
-- returns its lines; the scene journals them and shows them.

QuestsPanels = {}

QuestsPanels.GROUPS = {"base", "daily", "league"}

local ACTION_NAMES = {
    [Quest.atBuildingBuild] = "build", [Quest.atBuildingUpgrade] = "upgrade", [Quest.atUnitResearch] = "research",
    [Quest.atUnitProduction] = "train", [Quest.atStarPortCapacity] = "star port capacity",
    [Quest.atEnterLeague] = "league", [Quest.atManual] = "manual",
}

-- One quest's line: its action, progress and reward.
function QuestsPanels.questLine(quest)
    local reward = string.format("%d titan, %d energy, %d crystals", quest:getRewardTitanCount(),
                                 quest:getRewardEnergyCount(), quest:getRewardCrystalsCount())
    if quest:getRewardIsModule() then
        reward = reward .. string.format(", module %d level %d tier %d", quest:getRewardModuleType(),
                                         quest:getRewardModuleLevel(), quest:getRewardModuleTier())
    end
    local state = quest:isRewardClaimed() and "claimed" or quest:isActionFailed() and "failed" or
                      quest:isActionCompleted() and "completed" or "open"
    return string.format("%s (%s) %d/%d %s; reward %s", quest:getName(),
                         ACTION_NAMES[quest:getActionType()] or tostring(quest:getActionType()),
                         quest:getProgress(), quest:getTargetCount(), state, reward)
end

-- The quest panel of every group: its active quest, or that it has none.
function QuestsPanels.describeQuests()
    local lines = {}
    for _, group in ipairs(QuestsPanels.GROUPS) do
        if QuestsHelper:hasActiveQuest(group) then
            local quest = QuestsHelper:getActiveQuest(group)
            lines[#lines + 1] = string.format("%s: %s%s", group, QuestsPanels.questLine(quest),
                                              quest:canClaimReward() and " [claim]" or "")
        else
            lines[#lines + 1] = group .. ": no active quest"
        end
    end
    return lines
end

-- Claims the group's active quest; the base's figures before and after.
function QuestsPanels.claim(group)
    local titan, crystals = StarBaseHelper:getResource(0), StarBaseHelper:getCrystals()
    local claimed = QuestsHelper:claimRewardForActiveQuest(group)
    return string.format("claim %s: %s; titan %d -> %d, crystals %d -> %d", group, tostring(claimed), titan,
                         StarBaseHelper:getResource(0), crystals, StarBaseHelper:getCrystals())
end

-- The manual quest one step further.
function QuestsPanels.stepManual(name)
    local quest = QuestsHelper:getQuestByName(name)
    if not quest then
        return "manual " .. name .. ": no such quest"
    end
    quest:setProgressForManual(quest:getProgress() + 2)
    return "manual " .. QuestsPanels.questLine(quest)
end

-- The quest's pictures: true once the archive is open (its download is
-- started when it is missing).
function QuestsPanels.pictures(name)
    local quest = QuestsHelper:getQuestByName(name)
    if not quest then
        return false, "pictures " .. name .. ": no such quest"
    end
    local loaded = quest:isResourcesLoaded()
    return loaded, string.format("pictures %s: %s", name, loaded and "loaded" or "downloading")
end

-- ---- The tutorial driver ----

QuestsPanels.THEME = "TutorialQuests"

-- A theme with its steps and more parameters than an action's six.
function QuestsPanels.driveTutorial()
    local H = TutorialManagerHelper
    local index = H:getThemeIndex(QuestsPanels.THEME)
    if index < 0 then
        index = H:addNewTheme(QuestsPanels.THEME)
    end
    H:setThemeCompleteSteps(index, H:getThemeCompleteSteps(index) + 1)
    H:setThemeParamInt(index, "step_target", 3)
    H:setThemeParamBool(index, "arrow_shown", true)
    H:setThemeParamString(index, "panel", "quests")
    H:setThemeParamInt(index, "mine_uid", 3)
    return QuestsPanels.describeTutorial()
end

function QuestsPanels.describeTutorial()
    local H = TutorialManagerHelper
    local lines = {string.format("tutorial active %s, can skip %s, reference %s, module tutors %s/%s",
                                 tostring(TutorialHelper:isActive()), tostring(H:isCanSkip()),
                                 TutorialHelper:getInfo_getReferenceMissionName(0),
                                 tostring(TutorialModuleHelper:needTutor1()),
                                 tostring(TutorialModuleHelper:needTutor2()))}
    for index = 0, H:getNumThemes() - 1 do
        lines[#lines + 1] = string.format("theme %d: steps %d complete %s", index, H:getThemeCompleteSteps(index),
                                          tostring(H:isThemeComplete(index)))
    end
    local index = H:getThemeIndex(QuestsPanels.THEME)
    if index >= 0 then
        lines[#lines + 1] = string.format("%s: target %d, arrow %s, panel %s", QuestsPanels.THEME,
                                          H:getThemeParamInt(index, "step_target", -1),
                                          tostring(H:getThemeParamBool(index, "arrow_shown", false)),
                                          H:getThemeParamString(index, "panel", "?"))
    end
    return lines
end

-- What the tutorial needs: crystals, titan and energy.
function QuestsPanels.tutorialResources()
    local before = string.format("%d/%d/%d", StarBaseHelper:getCrystals(), StarBaseHelper:getResource(0),
                                 StarBaseHelper:getResource(1))
    local given = TutorialHelper:addNecessaryResources(10, 40, 30)
    return string.format("tutorial resources %s: %s -> %d/%d/%d", tostring(given), before,
                         StarBaseHelper:getCrystals(), StarBaseHelper:getResource(0), StarBaseHelper:getResource(1))
end

-- ---- The revenge screen ----

function QuestsPanels.describeRevenge()
    local R = RevengeHelper
    -- The class-wide values read the same on every base, the revenge base too.
    local lines = {
        string.format("revenge active %s, tutorial %s, trophies %d/%d/%d, result %d, %d s left of %d",
                      tostring(R:isActive()), tostring(R:isTutorial()), R:getAvaibleTrophies(1),
                      R:getAvaibleTrophies(2), R:getAvaibleTrophies(3), R:getCurrentResult(),
                      R:getFinishTime() - tools_getServerTime(), R:getDurationTime()),
    }
    if not R:isLoaded() then
        return lines
    end
    local rating = R:getAttackPlayerRating()
    lines[#lines + 1] = string.format("on %s (level %d, rank %d, %d medals%s), new logs %d", R:getAttackPlayerName(),
                                      R:getAttackPlayerLevel(), rating:getRank(), rating:getMedals(),
                                      rating:isNickGold() and ", gold" or "", R:getNumNewLogs())
    local suffered = R:getHasBeenAttackedMatchLog()
    if suffered then
        lines[#lines + 1] = string.format("attacked by %s: %d stars", suffered:getAttackerPlayerName(),
                                          suffered:getNumStars())
    end
    local best = R:getBestMatchLog()
    if best then
        lines[#lines + 1] = string.format("best attempt: %d stars", best:getNumStars())
    end
    return lines
end

function QuestsPanels.revengeBonus()
    local before = RevengeHelper:getFinishTime()
    local bonus = RevengeHelper:addBonusTime()
    return string.format("revenge bonus %d s: the end moved by %d s", bonus, RevengeHelper:getFinishTime() - before)
end

-- ---- The mission list ----

function QuestsPanels.describeMissions()
    local lines = {}
    for index = 0, StarBaseHelper:getNumMissions() - 1 do
        lines[#lines + 1] = string.format("mission %d: played %s, %d stars", index,
                                          tostring(StarBaseHelper:isMissionPlayed(index)),
                                          StarBaseHelper:getMissionNumStars(index))
    end
    lines[#lines + 1] = string.format("campaign of %d missions: %s .. %s; tutorial mission %s",
                                      getInfo_getReferenceNumMissions(), getInfo_getReferenceMissionName(0),
                                      getInfo_getReferenceMissionName(getInfo_getReferenceNumMissions() - 1),
                                      getInfo_getReferenceTutorialMissionName(0))
    return lines
end
