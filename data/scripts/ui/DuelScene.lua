-- The duels and war games scene, a deck of its own. "dl search" looks for an
-- opponent (a duel ticket is spent when one is found), "dl state" follows the
-- duel until it is finished, "dl claim" claims its reward (the duel is then
-- cleared and its state asked again), "dl history" shows the past duels,
-- "dl attack" previews a duel's attack base and "dl home" goes back to the
-- own base. "wg state" asks for the war games, "wg skip" skips their
-- countdown for crystals. The duel panel shows the standing, the players with
-- their destroy percents, the configured and the real reward, the required
-- units, the wait and the history; the war-games panel the status, the
-- countdowns, the scoreboard, the reward names and the last attack.

require("ui/DeckColumn")

DuelScene = {}

local function show(line)
    GameEvents.write(line)
    if DuelScene.text then
        DuelScene.text:text():change(line)
    end
end

local leaveFor = DeckColumn.leaveFor

local function duelInfo()
    return StarBaseHelper:getCurrentDuelInfo()
end

local function playerText(duel, i)
    return string.format("%s (%s, %s) %d%%%s%s match %d", duel:getPlayerName(i), duel:getPlayerCorporationName(i),
                         duel:getPlayerCountry(i), duel:getPlayerDestroyPercent(i),
                         duel:getPlayerIsWinner(i) and " winner" or "", duel:getPlayerIsLooser(i) and " looser" or "",
                         duel:getPlayerMatchId(i))
end

-- One duel: status, players, rewards and required units.
function DuelScene.describeDuel(duel)
    local players = {}
    for i = 0, duel:getPlayersNum() - 1 do
        players[#players + 1] = playerText(duel, i)
    end
    local units = {}
    for i = 0, duel:getRequiredUnitsNum() - 1 do
        units[#units + 1] = string.format("unit %d lv%d", duel:getRequiredUnitType(i), duel:getRequiredUnitLevel(i))
    end
    return string.format("status %d rank %d; %s; promised %d crystals %d medals %d red credits; "
                         .. "won %d crystals %d medals %d red credits %d tickets; needs %s",
                         duel:getStatus(), duel:getRank(), table.concat(players, " vs "),
                         duel:getConfigReward_Crystals(), duel:getConfigReward_Medals(),
                         duel:getConfigReward_RedCredits(), duel:getRealReward_Crystals(),
                         duel:getRealReward_Medals(), duel:getRealReward_RedCredits(),
                         duel:getRealReward_DuelTickets(), table.concat(units, ", "))
end

function DuelScene.describeStanding()
    local info = duelInfo()
    if not info then
        return "no duel record"
    end
    return string.format("duel standing: rank %d, wins %d (%d in all), streak %d, losses %d; status %d, wait %ds, "
                         .. "tickets %d", info:getRank(), info:getCurrentWins(), info:getTotalWins(),
                         info:getWinsStreak(), info:getLosses(), info:getCurrentDuelStatus(), info:getWaitTime(),
                         StarBaseHelper:getResourceWS(ResourceWS.DUEL_TICKET))
end

function DuelScene.describeHistory()
    local info = duelInfo()
    local parts = {}
    for i = 0, math.min(info:getDuelHistoryNum(), 3) - 1 do
        local duel = info:getDuelHistory(i)
        local own = duel:getPlayerIsWinner(0) and "won" or (duel:getPlayerIsWinner(1) and "lost" or "draw")
        parts[#parts + 1] = string.format("%s %d%%:%d%%", own, duel:getPlayerDestroyPercent(0),
                                          duel:getPlayerDestroyPercent(1))
    end
    return string.format("duel history: %d duels: %s", info:getDuelHistoryNum(), table.concat(parts, "; "))
end

function DuelScene.describeWarGames()
    local games = StarBaseHelper:getWarGames()
    if not games then
        return "no war games"
    end
    local rows = {}
    for i = 0, games:getScoreboardSize() - 1 do
        local best = games:getPlayerBestAttack(i)
        rows[#rows + 1] = string.format("%d %s %d%%%s", i + 1, games:getPlayerName(i),
                                        best and best:getDestroyPercent() or 0,
                                        games:getPlayerId(i) == games:getCurrentPlayerId() and " (you)" or "")
    end
    local rewards = {}
    for i = 0, games:getRewardsCount() - 1 do
        rewards[#rewards + 1] = games:getRewardName(i) .. " " .. games:getRewardCount(i)
    end
    local now = tools_getServerTime()
    return string.format("war games: status %d, countdown in %ds, skip %d crystals; board %s; rewards %s; "
                         .. "last attack %d%% in %ds", games:getStatus(),
                         math.max(0, games:getCountdownTimestamp() - now), games:getCrystalsNumForFinishCountdown(),
                         table.concat(rows, ", "), table.concat(rewards, ", "), games:getLastPercent(),
                         games:getLastDuration())
end

-- The handler's notifications of the duel's answers.
function DuelScene.onResponse(name)
    if name == "onCurrentDuelStateLoaded" then
        show(DuelScene.describeStanding() .. " | " .. DuelScene.describeDuel(duelInfo():getCurrentDuelState()))
    elseif name == "onDuelHistoryLoaded" then
        show(DuelScene.describeHistory())
    end
end

-- The war games call this after every state answer.
function onWarGamesLoaded()
    local line = "onWarGamesLoaded"
    if StarBaseHelper:getWarGames() then
        line = line .. " " .. DuelScene.describeWarGames()
    end
    GameEvents.write(line)
    if DuelScene.text then
        DuelScene.text:text():change(line)
    end
end

local ACTIONS = {
    dl_search = function()
        duelInfo():requestSearch()
        show("duel search asked: " .. DuelScene.describeStanding())
    end,
    dl_state = function()
        duelInfo():requestCurrentDuelState()
        show("duel state asked")
    end,
    dl_claim = function()
        local crystals = StarBaseHelper:getCrystals()
        duelInfo():requestClaimReward()
        show(string.format("duel reward claimed: crystals %d -> %d; %s", crystals, StarBaseHelper:getCrystals(),
                           DuelScene.describeStanding()))
    end,
    dl_history = function()
        duelInfo():requestDuelHistory()
        show("duel history asked")
    end,
    dl_attack = function()
        show("duel attack base sent: " .. tostring(leaveFor(function()
            return requestStarBaseForPVPAttack(false, false)
        end)))
    end,
    dl_home = function()
        show("duel home sent: " .. tostring(leaveFor(function() return requestOwnStarBase(0) end)))
    end,
    wg_state = function()
        StarBaseHelper:getWarGames():requestCurrentState()
        show(string.format("war games asked (unlocked %s, headquarters %d)",
                           tostring(StarBaseHelper:isWarGamesUnlocked()), WarGames:getInfo_minHQLevel()))
    end,
    wg_skip = function()
        local crystals = StarBaseHelper:getCrystals()
        StarBaseHelper:getWarGames():requestSkipCountdown()
        show(string.format("war games countdown skipped: crystals %d -> %d", crystals, StarBaseHelper:getCrystals()))
    end,
}

local BUTTONS = {
    {"dl_search", "dl search"}, {"dl_state", "dl state"}, {"dl_claim", "dl claim"}, {"dl_history", "dl history"},
    {"wg_state", "wg state"}, {"wg_skip", "wg skip"}, {"dl_attack", "dl attack"}, {"dl_home", "dl home"},
}

function DuelScene.onButtonClicked(name)
    return DeckColumn.click(ACTIONS, name)
end

function DuelScene.attach(root, screenSize, addButton, addText)
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
    DuelScene.text = addText(root, "dl_lines", "", Vec2(16, screenSize.y - 330), Vec2(screenSize.x - 220, 200))
end

function DuelScene.detach()
    DuelScene.text = nil
end
