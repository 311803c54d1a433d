-- The battle logs: "logs" fetches the player's attack and defence logs with
-- one callback for both, then lists each battle (the other player's name,
-- stars, destroyed percent, trophies, "new" for an unseen one); the second
-- tap marks every listed battle seen, the third hides the lines.

MatchLogsPanel = {taps = 0}

local TYPES = {{"attack", MatchLogList.ltAttack}, {"defence", MatchLogList.ltDefense}}

-- "new Nebula 3* 95% +18": the other player, stars, destroyed percent, trophies.
local function logText(log, logType)
    local other = logType == MatchLogList.ltAttack and log:getDefenserPlayerName() or log:getAttackerPlayerName()
    return string.format("%s%s %d* %d%% %+d", log:isNew() and "new " or "", other, log:getNumStars(),
                         log:getDestroyedPersent(), log:getNumTrophies())
end

-- One line per type.
function MatchLogsPanel.describe()
    local lines = {}
    for _, entry in ipairs(TYPES) do
        local name, logType = entry[1], entry[2]
        local logs = {}
        for i = 0, MatchLogsHelper:getNum(logType) - 1 do
            logs[#logs + 1] = logText(MatchLogsHelper:getLog(logType, i), logType)
        end
        lines[#lines + 1] = string.format("%s logs (%d new): %s", name, MatchLogsHelper:getNumNewLogs(logType),
                                          table.concat(logs, " | "))
    end
    return lines
end

function MatchLogsPanel.show(text)
    if MatchLogsPanel.text then
        MatchLogsPanel.text:text():change(text)
    end
end

-- Called once, when both answers are in.
function MatchLogsPanel.onLogsLoaded()
    GameEvents.write(string.format("match logs loaded: attack %d, defence %d", MatchLogsHelper:getNum(MatchLogList.ltAttack),
                                   MatchLogsHelper:getNum(MatchLogList.ltDefense)))
    MatchLogsPanel.loaded = true
    MatchLogsPanel.show(table.concat(MatchLogsPanel.describe(), "\n"))
end

function MatchLogsPanel.onTap()
    MatchLogsPanel.taps = MatchLogsPanel.taps + 1
    if MatchLogsPanel.taps == 1 then
        local asked = 0
        for _, entry in ipairs(TYPES) do
            if MatchLogsHelper:makeMatchLogsRequest(entry[1], "MatchLogsPanel", "onLogsLoaded") then
                asked = asked + 1
            end
        end
        GameEvents.write("match logs requested: " .. asked)
        MatchLogsPanel.show("match logs: loading")
    elseif MatchLogsPanel.taps == 2 then
        local seen = 0
        for _, entry in ipairs(TYPES) do
            for i = 0, MatchLogsHelper:getNum(entry[2]) - 1 do
                local log = MatchLogsHelper:getLog(entry[2], i)
                if log:isNew() then
                    log:resetIsNew()
                    seen = seen + 1
                end
            end
        end
        GameEvents.write("match logs seen: " .. seen)
        MatchLogsPanel.show(table.concat(MatchLogsPanel.describe(), "\n"))
    else
        MatchLogsPanel.show("")
    end
end

function MatchLogsPanel.onButtonClicked(name)
    if name == "logs" then
        MatchLogsPanel.onTap()
        return true
    end
    return false
end

-- The HUD's third column, slot 7, and the lines under the HUD's own.
function MatchLogsPanel.attach(root, screenSize, addButton, addText)
    addButton(root, "logs", "logs", screenSize.x - 528, 16 + 64 * 7)
    MatchLogsPanel.text = addText(root, "match_logs_text", "", Vec2(16, screenSize.y - 268), Vec2(640, 48))
end

function MatchLogsPanel.detach()
    MatchLogsPanel.text = nil
end
