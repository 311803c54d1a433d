-- The rewards and VIP scene: "rewards" shows the player's rewards, NEW (from
-- the profile) and EVENTS (from the reward lists), each with its items and
-- event information; each "rw claim" claims the first unclaimed reward, NEW
-- before EVENTS, and journals what the base holds after it; "rw list" asks
-- the server for the league rewards (the list joins EVENTS when the answer
-- is in). "vip" shows the VIP level, its experience, the accrued level
-- reward and the build bonus with the headquarters' upgrade time; a second
-- tap collects the level reward. Each step is journalled.

RewardsScene = {shown = false, vipShown = false}

local ITEM_NAMES = {
    [PlayerRewardItem.ANTIMATTER] = "antimatter", [PlayerRewardItem.CRYSTALS] = "crystals",
    [PlayerRewardItem.TITAN] = "titan", [PlayerRewardItem.ENERGY] = "energy", [PlayerRewardItem.MEDALS] = "medals",
    [PlayerRewardItem.GOLD_NICK_NAME] = "gold nick", [PlayerRewardItem.MODULE] = "module",
    [PlayerRewardItem.REINFORCEMENT] = "reinforcement", [PlayerRewardItem.MINI_BOOST] = "mini boost",
    [PlayerRewardItem.DRONES] = "drones", [PlayerRewardItem.ARTIFACT] = "artifact",
    [PlayerRewardItem.HERO_CARDS] = "hero cards", [PlayerRewardItem.HERO_CLONE] = "hero clone",
    [PlayerRewardItem.RESOURCE_WITHOUT_STORAGE] = "resource",
}

local LISTS = {{"NEW", PlayerRewards.NEW}, {"EVENTS", PlayerRewards.EVENTS}}

-- The headquarters' upgrade time when the rewards were first shown: the VIP
-- panel compares it with the time the level's bonus gives.
local hqUpgradeTimeBefore = nil

local function itemText(kind, id, index)
    local H = PlayerRewardsHelper
    local itemType = H:getItemType(kind, id, index)
    local text = string.format("%s %d", ITEM_NAMES[itemType] or tostring(itemType), H:getItemPrizeCount(kind, id, index))
    if itemType == PlayerRewardItem.RESOURCE_WITHOUT_STORAGE then
        text = text .. " " .. StarBaseHelper:getResourceTypeNameWS(H:getItemResourceWSType(kind, id, index))
    elseif itemType == PlayerRewardItem.HERO_CARDS then
        text = text .. " of hero " .. H:getItemHeroCardType(kind, id, index)
    elseif itemType == PlayerRewardItem.HERO_CLONE then
        text = text .. " hero " .. H:getItemHeroCloneType(kind, id, index)
    elseif itemType == PlayerRewardItem.DRONES then
        text = text .. " for " .. H:getItemDronesDuration(kind, id, index) .. " s"
    elseif itemType == PlayerRewardItem.MINI_BOOST then
        text = text .. string.format(" (%d/%d)", H:getItemMiniBoostType(kind, id, index),
                                     H:getItemMiniBoostTarget(kind, id, index))
    elseif itemType == PlayerRewardItem.MODULE then
        local module = H:getItemModule(kind, id, index)
        text = text .. (module and string.format(" type %d tier %d", module:getType(), module:getTier()) or "")
    end
    return text
end

-- The event information the reward screens show for its type.
local function eventText(kind, id)
    local H = PlayerRewardsHelper
    local eventType = H:getRewardType(kind, id)
    if eventType == PlayerReward.COMPENSATION then
        return string.format("compensation '%s': %s", H:getCompensationTitle(kind, id),
                             H:getCompensationDescription(kind, id))
    elseif eventType == PlayerReward.CHIPS_REMOVE then
        return string.format("chips removed: %d simple chips for %d modules", H:getChipsCount(kind, id, 0),
                             H:getChipsModulesCount(kind, id, 0))
    elseif eventType == PlayerReward.MASSACRE_REWARD then
        local players = {}
        for i = 0, H:getPlayerMassacrePlayersCount(kind, id) - 1 do
            players[#players + 1] = string.format("%s %d (rank %d)", H:getPlayerMassacrePlayerName(kind, id, i),
                                                  H:getPlayerMassacrePlayerDamage(kind, id, i),
                                                  H:getPlayerMassacrePlayerRank(kind, id, i))
        end
        return string.format("massacre place %d, damage %d: %d blue credits and %d for the place; %s",
                             H:getPlayerMassacrePlace(kind, id), H:getPlayerMassacreDamage(kind, id),
                             H:getPlayerMassacreRewardCount(kind, id, false),
                             H:getPlayerMassacreRewardCount(kind, id, true), table.concat(players, ", "))
    elseif eventType == PlayerReward.LEAGUE_REWARD then
        return string.format("league %d place %d, group %d", H:getLeagueLeague(kind, id), H:getLeaguePlace(kind, id),
                             H:getLeagueRewardGroup(kind, id))
    elseif eventType == PlayerReward.VALUABLE_CARGO then
        return "valuable cargo"
    end
    return "event " .. eventType
end

local function rewardLine(kind, id)
    local H = PlayerRewardsHelper
    local items = {}
    for i = 0, H:getItemsCount(kind, id) - 1 do
        items[#items + 1] = itemText(kind, id, i)
    end
    return string.format("  %d%s: %s; %s", id, H:getRewardClaimed(kind, id) and " (claimed)" or "", eventText(kind, id),
                         table.concat(items, ", "))
end

function RewardsScene.describe()
    local lines = {}
    for _, list in ipairs(LISTS) do
        local count = PlayerRewardsHelper:getCount(list[2])
        lines[#lines + 1] = string.format("%s: %d", list[1], count)
        for index = 0, count - 1 do
            lines[#lines + 1] = rewardLine(list[2], PlayerRewardsHelper:getRewardId(list[2], index))
        end
    end
    lines[#lines + 1] = "seen: " .. tostring(PlayerRewardsHelper:isPlayerSee())
    return lines
end

-- What the claims change: crystals, titan, antimatter, cards, credits, drones, boosts.
local function figuresLine()
    local ws = ResourceWS
    return string.format("crystals %d, titan %d, antimatter %d, killer cards %d, tank cards %d, blue credits %d, "
                         .. "additional drones %d, titan grab boost %d, heroes %d",
                         StarBaseHelper:getCrystals(), StarBaseHelper:getResource(resources.rtTitan),
                         StarBaseHelper:getResource(resources.rtAntimatter), StarBaseHelper:getResourceWS(ws.KILLER_CARD),
                         StarBaseHelper:getResourceWS(ws.TANK_CARD), StarBaseHelper:getResourceWS(ws.BLUE_CREDITS),
                         StarBaseHelper:getAdditionalDronesCount(),
                         MiniBoostsHelper:getBoostValue(MiniBoost.mbpResourceSteal, resources.rtTitan),
                         StarBaseHelper:getHeroesCount())
end

local function hqUpgradeTime()
    return StarBaseHelper:getBuildingUpgradeTime(Building.btHeadquarters, StarBaseHelper:getHeadquartersLevel() + 1)
end

function RewardsScene.describeVip()
    local vip = StarBaseHelper:getVip()
    local lines = {}
    lines[#lines + 1] = string.format("VIP level %d of %d, experience %d, next level at %d", vip:getLevel(),
                                      vip:getInfo_maxLevel(), vip:getExp(), vip:getExpToNextLevel())
    lines[#lines + 1] = string.format("level reward: %d crystals, %d red and %d blue credits, can collect %s",
                                      vip:getEarnedRewardInCrystals(),
                                      vip:getEarnedRewardInResourceWS(ResourceWS.RED_CREDITS),
                                      vip:getEarnedRewardInResourceWS(ResourceWS.BLUE_CREDITS),
                                      tostring(vip:canCollectLevelUpReward()))
    lines[#lines + 1] = string.format("%s bonus %d %% (from level %d); headquarters upgrade %d s, %d s before",
                                      vip:getAbilityTypeName(Vip.atNonBattleBuildSpeedup),
                                      vip:getInfo_abilityValue(vip:getLevel(), Vip.atNonBattleBuildSpeedup),
                                      vip:getInfo_abilityMinLevel(Vip.atNonBattleBuildSpeedup), hqUpgradeTime(),
                                      hqUpgradeTimeBefore or -1)
    return lines
end

function RewardsScene.show()
    if not RewardsScene.text then
        return
    end
    local lines = {}
    if RewardsScene.shown then
        for _, line in ipairs(RewardsScene.describe()) do
            lines[#lines + 1] = line
        end
    end
    if RewardsScene.vipShown then
        for _, line in ipairs(RewardsScene.describeVip()) do
            lines[#lines + 1] = line
        end
    end
    RewardsScene.text:text():change(table.concat(lines, "\n"))
end

-- The first unclaimed reward: NEW first, then EVENTS.
local function nextReward()
    for _, list in ipairs(LISTS) do
        for index = 0, PlayerRewardsHelper:getCount(list[2]) - 1 do
            local id = PlayerRewardsHelper:getRewardId(list[2], index)
            if not PlayerRewardsHelper:getRewardClaimed(list[2], id) then
                return list, id
            end
        end
    end
    return nil, -1
end

function RewardsScene.claim()
    local list, id = nextReward()
    if not list then
        GameEvents.write("rewards claim: nothing to claim")
        return false
    end
    local line = rewardLine(list[2], id)
    PlayerRewardsHelper:applyReward(list[2], id)
    GameEvents.write(string.format("rewards claim %s %d:%s; %s", list[1], id, line, figuresLine()))
    RewardsScene.show()
    return true
end

function RewardsScene.loadList()
    local asked = PlayerRewardsHelper:loadEventsRewardsList(PlayerReward.LEAGUE_REWARD)
    GameEvents.write("rewards list asked for league rewards: " .. tostring(asked))
    return asked
end

-- The answer to a list (failed or not): the lists as they are now.
function RewardsScene.onRewardsLoaded()
    GameEvents.write("rewards loaded: " .. table.concat(RewardsScene.describe(), " | "))
    RewardsScene.show()
end

function RewardsScene.vipStep()
    if not RewardsScene.vipShown then
        RewardsScene.vipShown = true
        GameEvents.write("vip panel: " .. table.concat(RewardsScene.describeVip(), " | "))
    else
        local collected = StarBaseHelper:getVip():collectLevelUpReward()
        GameEvents.write(string.format("vip collect: %s; crystals %d, red credits %d; %s", tostring(collected),
                                       StarBaseHelper:getCrystals(),
                                       StarBaseHelper:getResourceWS(ResourceWS.RED_CREDITS),
                                       table.concat(RewardsScene.describeVip(), " | ")))
    end
    RewardsScene.show()
    return true
end

function RewardsScene.onButtonClicked(name)
    if name == "rewards" then
        RewardsScene.shown = true
        hqUpgradeTimeBefore = hqUpgradeTimeBefore or hqUpgradeTime()
        RewardsScene.show()
        GameEvents.write("rewards panel: " .. table.concat(RewardsScene.describe(), " | "))
        return true
    elseif name == "rw_claim" then
        RewardsScene.claim()
        return true
    elseif name == "rw_list" then
        RewardsScene.loadList()
        return true
    elseif name == "vip" then
        RewardsScene.vipStep()
        return true
    end
    return false
end

-- The HUD's fourth column, slots 7 to 9, and the bottom row's sixth place;
-- the lines over the map's lower left.
function RewardsScene.attach(root, screenSize, addButton, addText)
    addButton(root, "rewards", "rewards", screenSize.x - 704, 16 + 64 * 7)
    addButton(root, "rw_claim", "rw claim", screenSize.x - 704, 16 + 64 * 8)
    addButton(root, "rw_list", "rw list", screenSize.x - 704, 16 + 64 * 9)
    addButton(root, "vip", "vip", 896, screenSize.y - 88)
    RewardsScene.text = addText(root, "reward_lines", "", Vec2(16, 360), Vec2(screenSize.x - 736, 260))
end

function RewardsScene.detach()
    RewardsScene.text = nil
end

function RewardsScene.update(dt)
    RewardsScene.sinceRefresh = (RewardsScene.sinceRefresh or 0) + dt
    if (RewardsScene.shown or RewardsScene.vipShown) and RewardsScene.sinceRefresh >= 1 then
        RewardsScene.sinceRefresh = 0
        RewardsScene.show()
    end
end
