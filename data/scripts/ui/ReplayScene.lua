-- The replay scene, a deck of its own: "rp logs" fetches the attack logs,
-- "rp play" asks the server for the replay of the last attack log's match
-- (the battle the main job fought), which battle/Replay plays once its
-- scene is ready; "rp x2" and "rp x1" set the replay's speed, "rp log"
-- journals what the replay did, "rp home" goes back to the own base.

require("battle/Replay")
require("ui/DeckColumn")

ReplayScene = {}

local function note(text)
    GameEvents.write("replay scene " .. text)
end

function ReplayScene.onLogs()
    local index = MatchLogsHelper:getLastLogIndex(MatchLogList.ltAttack)
    local log = index >= 0 and MatchLogsHelper:getLog(MatchLogList.ltAttack, index)
    ReplayScene.matchId = log and log:getMatchId() or nil
    note(string.format("attack logs %d, last %s", MatchLogsHelper:getNum(MatchLogList.ltAttack),
                       tostring(ReplayScene.matchId)))
end

local ACTIONS = {
    rp_logs = function()
        local asked = MatchLogsHelper:makeMatchLogsRequest("attack", "ReplayScene", "onLogs")
        note("logs asked: " .. tostring(asked))
        -- Logs this base loaded before are read at once.
        if not asked then
            ReplayScene.onLogs()
        end
    end,
    rp_play = function()
        if not ReplayScene.matchId then
            note("no match to replay")
            return
        end
        gameShutdown()
        note("replay of " .. ReplayScene.matchId .. " asked: " ..
             tostring(requestStarBaseForReplay(ReplayScene.matchId, false)))
    end,
    rp_x2 = function() Replay.setSpeed(2) end,
    rp_x1 = function() Replay.setSpeed(1) end,
    rp_log = function()
        note(Replay.describe())
        note(Towers.describe()[1])
    end,
    rp_home = function()
        shutdownReplayListener()
        gameShutdown()
        note("home sent: " .. tostring(requestOwnStarBase(0)))
    end,
}

local BUTTONS = {
    {"rp_logs", "rp logs"}, {"rp_play", "rp play"}, {"rp_x2", "rp x2"}, {"rp_x1", "rp x1"},
    {"rp_log", "rp log"}, {"rp_home", "rp home"},
}

function ReplayScene.onButtonClicked(name)
    return DeckColumn.click(ACTIONS, name)
end

function ReplayScene.attach(root, screenSize, addButton, addText)
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
end

function ReplayScene.detach()
end
