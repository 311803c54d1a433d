-- The panels of the missions scene: the daily missions (each slot's state,
-- progress, countdown and reward, with its claim and skip), the periodical
-- event's window (title, description, times, rewards) and, on the event's
-- own base, the event missions with the reward ladder, the points, the
-- notifications and the automatic-attack record. Each returns its lines;
-- the scene journals them and shows them.

MissionsPanels = {}

local STATE_NAMES = {[Missions.msInactive] = "waiting", [Missions.msActive] = "active",
                     [Missions.msComplete] = "complete"}
local TYPE_NAMES = {
    [Missions.dmAttackAlienBase] = "attack", [Missions.dmDestroyAlienBase] = "destroy",
    [Missions.dmStealTitan] = "steal titan", [Missions.dmStealEnergy] = "steal energy",
    [Missions.dmCollectTitan] = "collect titan", [Missions.dmCollectEnergy] = "collect energy",
    [Missions.dmWarGamesPositionUpperOrEqual] = "war games place", [Missions.dmDuelVictory] = "duel victory",
    [Missions.dmDuelParticipate] = "duel", [Missions.dmAnyBuildingBuildOrUpgrade] = "upgrade",
}

local function missionsObject()
    local missions = MissionsHelper:getMissionsHelper()
    if missions and missions:isValid() then
        return missions
    end
    return nil
end

-- The slots of the daily missions: "<index> <state> <type> <counter>/<required>
-- (seen <old>)" with the countdown of a waiting slot and the reward.
function MissionsPanels.describeMissions()
    local missions = missionsObject()
    if not missions then
        return {"no daily missions"}
    end
    local lines = {}
    for index = 0, missions:missionsCount() - 1 do
        local state = missions:getMissionState(index)
        local line = string.format("%d %s", index, STATE_NAMES[state] or tostring(state))
        if state == Missions.msInactive then
            line = line .. string.format(" next in %d s", missions:getMissionUpdateCounter(index))
        else
            line = line .. string.format(" %s %d/%d (seen %d)%s",
                                         TYPE_NAMES[missions:getMissionType(index)] or
                                             tostring(missions:getMissionType(index)),
                                         missions:getMissionCounter(index), missions:getMissionRequired(index),
                                         missions:getMissionOldCounter(index),
                                         missions:isNewMission(index) and " new" or "")
            local cards = missions:getMissionRewardHeroCardsType(index)
            line = line .. string.format("; reward %d crystals", missions:getMissionRewardCrystals(index))
            if cards ~= heroes.numTypes then
                line = line .. string.format(", %d cards of hero %d", missions:getMissionRewardHeroCardsCount(index),
                                             cards)
            end
        end
        lines[#lines + 1] = line
    end
    return lines
end

-- The first slot in `state`, or nil.
local function slotIn(missions, state)
    for index = 0, missions:missionsCount() - 1 do
        if missions:getMissionState(index) == state then
            return index
        end
    end
    return nil
end

-- Claims the first complete slot: the crystals and hero cards before and after.
function MissionsPanels.claim()
    local missions = missionsObject()
    local index = missions and slotIn(missions, Missions.msComplete)
    if not index then
        return "claim: no complete mission"
    end
    local inventory = StarBaseHelper:getHeroInventory()
    local cardsType = missions:getMissionRewardHeroCardsType(index)
    local cardsBefore = cardsType ~= heroes.numTypes and inventory:getHeroCardNum(cardsType) or 0
    local crystals = StarBaseHelper:getCrystals()
    missions:claimReward(index)
    local cardsAfter = cardsType ~= heroes.numTypes and inventory:getHeroCardNum(cardsType) or 0
    return string.format("claim %d: crystals %d -> %d, hero %d cards %d -> %d; now %s", index, crystals,
                         StarBaseHelper:getCrystals(), cardsType, cardsBefore, cardsAfter,
                         STATE_NAMES[missions:getMissionState(index)])
end

-- Skips the first active slot of the given type (any type when nil).
function MissionsPanels.skip(missionType)
    local missions = missionsObject()
    if not missions then
        return "skip: no daily missions"
    end
    for index = 0, missions:missionsCount() - 1 do
        if missions:getMissionState(index) == Missions.msActive and
            (missionType == nil or missions:getMissionType(index) == missionType) then
            missions:abortMission(index)
            return string.format("skip %d: now %s, next in %d s", index, STATE_NAMES[missions:getMissionState(index)],
                                 missions:getMissionUpdateCounter(index))
        end
    end
    return "skip: no active mission"
end

function MissionsPanels.seen()
    local missions = missionsObject()
    if missions then
        missions:setMissionsSeen()
    end
    return "missions seen"
end

-- The event's window: its title, description, times, rewards and flags.
-- The texts are the server's; they are shown as they are.
function MissionsPanels.describeEvent()
    local event = PeriodicalEventHelper:getPeriodicalEvent()
    if not event then
        return {"no periodical event"}
    end
    local now = tools_getServerTime and tools_getServerTime() or 0
    local lines = {
        "title: " .. event:getEventName(),
        "description: " .. event:getEventDesc(),
        string.format("preview %d, start %d, finish %d (finish %s)", event:getEventPreviewTimetamp(),
                      event:getEventStartTimetamp(), event:getEventFinishTimetamp(),
                      now > 0 and string.format("in %d s", event:getEventFinishTimetamp() - now) or "ahead"),
        string.format("show %s, sign %s, first launch %s, hq %d, finished window %s",
                      tostring(event:isNeedShowEvent()), tostring(event:isNeedSignAboutEvent()),
                      tostring(event:getIsFirstLaunchBySession()), event:getEventHQLevel(),
                      tostring(event:isNeedShowEventFinished())),
    }
    local rewards = {}
    for index = 0, event:getOfferArtifactCount() - 1 do
        rewards[#rewards + 1] = "artifact " .. event:getOfferArtifactType(index)
    end
    lines[#lines + 1] = string.format("rewards: type %d, %s; first count %d, rewards hq %d, rate %g",
                                      event:getRewardType(), table.concat(rewards, ", "), event:getRewardsCount(),
                                      event:getRewardsHQLevel(), event:getConversionRate())
    return lines
end

-- The event base: its missions, the ladder, the points, the notifications
-- and the attack record.
function MissionsPanels.describeEventBase()
    local missions = EventMissionsHelper:getEventMissionsHelper()
    local ladder = EventRewardsHelper:getEventRewardsHelper()
    local event = PeriodicalEventHelper:getPeriodicalEvent()
    if not (missions and ladder and event) then
        return {"no event base"}
    end
    local lines = {string.format("event base %s: points %d, saved %d", tostring(StarBaseHelper:isEventOwnMode()),
                                 missions:getPoints(), missions:getSavedPoints())}
    for index = 0, missions:missionsCount() - 1 do
        local line = string.format("m%d %s %s %d/%d for %d points%s", index,
                                   STATE_NAMES[missions:getMissionState(index)] or "?",
                                   TYPE_NAMES[missions:getMissionType(index)] or
                                       tostring(missions:getMissionType(index)),
                                   missions:getMissionCounter(index), missions:getMissionRequired(index),
                                   missions:getMissionReward(index), missions:isNewMission(index) and " new" or "")
        if missions:getMissionType(index) == Missions.dmAnyBuildingBuildOrUpgrade then
            line = line .. string.format(" (building %d at level %d)", missions:getBuildingType(index),
                                         missions:getBuildingLevel(index))
        end
        lines[#lines + 1] = line
    end
    local rungs = {}
    for index = 0, ladder:getNum() - 1 do
        local item = ladder:getRewardItem(index)
        local what = item and string.format("item %d x%d", item:getRewardItemType(), item:getCount()) or
                         string.format("choice of %d", ladder:getRewardForChooseOffer(index):getRewardsCount())
        rungs[#rungs + 1] = string.format("%d: %s for %d%s%s", index, what, ladder:getPoints(index),
                                          ladder:isCollected(index) and " collected" or "",
                                          ladder:isHighlighted(index) and " highlighted" or "")
    end
    lines[#lines + 1] = string.format("ladder (current %d, collected %d): %s", ladder:getCurrentRewardIndex(),
                                      ladder:getNumCollected(), table.concat(rungs, "; "))
    local notes = {}
    for index = 0, missions:notificationsCount() - 1 do
        notes[#notes + 1] = string.format("%s m%d", missions:getNotificationType(index) ==
                                              EventMissions.NOTIFICATION_NEW and "new" or "done",
                                          missions:getNotificationMissionId(index))
    end
    lines[#lines + 1] = "notifications: " .. (#notes > 0 and table.concat(notes, ", ") or "none")
    lines[#lines + 1] = string.format("last attack %s by %s: titan %d, energy %d; next by %s, bonus %d %%, ahead %s",
                                      tostring(event:hasEventAutoAttackInfo()), event:getEventAutoAttackAttackerName(),
                                      event:getEventAutoAttackResource(0), event:getEventAutoAttackResource(1),
                                      event:getEventAutoAttackNextAttackerName(),
                                      event:getEventAutoAttackNextAttackBonus(),
                                      tostring(event:hasEventAutoNextAttackInfo()))
    return lines
end

-- The manual attack: the base's resources before and after.
function MissionsPanels.manualAttack()
    local event = PeriodicalEventHelper:getPeriodicalEvent()
    if not event then
        return "attack: no event"
    end
    local before = {StarBaseHelper:getResource(0), StarBaseHelper:getResource(1), StarBaseHelper:getResource(2)}
    local next = event:getEventAutoAttackNextAttackTimastamp()
    event:doManualAutoAttack()
    return string.format("manual attack: titan %d -> %d, energy %d -> %d, antimatter %d -> %d; next attack +%d s",
                         before[1], StarBaseHelper:getResource(0), before[2], StarBaseHelper:getResource(1), before[3],
                         StarBaseHelper:getResource(2), event:getEventAutoAttackNextAttackTimastamp() - next)
end

