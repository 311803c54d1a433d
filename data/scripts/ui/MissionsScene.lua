-- The missions scene, a deck of its own. On the own base: "msn show"
-- journals the daily missions; "msn collect" collects the lowest titan mine
-- and "msn upgrade" upgrades it at once, each advancing its mission; "msn
-- claim" claims the complete mission (crystals and hero cards); "msn skip"
-- skips the titan mission; "msn seen" marks the missions seen; a skipped or
-- claimed slot counts down and the next missions come from the server;
-- "msn event" shows the periodical event's window. "msn go" enters the
-- event's own base; there "msn ev show" journals its missions, ladder,
-- points, notifications and attack record, "msn ev collect" collects the
-- titan mine (an event mission completes and its points climb the ladder),
-- "msn ev points" spends the saved points, "msn ev attack" takes the manual
-- attack and "msn ev finish" marks the finish window seen. "msn home"
-- enters the own base again; "msn send" sends the base's pending actions
-- before the base is left. Each step is journalled.
require("ui/DeckColumn")

require("ui/MissionsPanels")

MissionsScene = {}

local leaveFor = DeckColumn.leaveFor

local function journal(prefix, lines)
    GameEvents.write(prefix .. table.concat(lines, " | "))
    if MissionsScene.text then
        MissionsScene.text:text():change(table.concat(lines, "\n"))
    end
end

local function lowestTitanMine()
    local lowest = nil
    for index = 0, StarBaseHelper:getBuildingNum(Building.btTitanMine) - 1 do
        local mine = StarBaseHelper:getBuildingAtIndex(Building.btTitanMine, index)
        if mine and (not lowest or mine:getLevel() < lowest:getLevel()) then
            lowest = mine
        end
    end
    return lowest
end

local function collect(prefix)
    local mine = lowestTitanMine()
    if not mine then
        return prefix .. " collect: no titan mine"
    end
    -- The mine under its own class, from its scene object.
    local object = MapObject.buildings[mine:getUID()]
    local typed = object and object.building
    if not (typed and typed.collectResources) then
        return prefix .. " collect: no titan mine on the scene"
    end
    local titan = StarBaseHelper:getResource(0)
    local done = typed:collectResources()
    return string.format("%s collect %d: %s, titan %d -> %d", prefix, mine:getUID(), tostring(done), titan,
                         StarBaseHelper:getResource(0))
end

local steps = {
    msn_show = function()
        journal("missions: ", MissionsPanels.describeMissions())
    end,
    msn_collect = function()
        GameEvents.write(collect("missions"))
        journal("missions: ", MissionsPanels.describeMissions())
    end,
    msn_upgrade = function()
        local mine = lowestTitanMine()
        if not mine then
            GameEvents.write("missions upgrade: no titan mine")
            return
        end
        local level = mine:getLevel()
        local done = mine:upgradeInstantly(true)
        if not done and mine:startUpgrade() then
            done = mine:finishUpgrade()
        end
        GameEvents.write(string.format("missions upgrade %d: level %d -> %d (%s)", mine:getUID(), level,
                                       mine:getLevel(), tostring(done)))
        journal("missions: ", MissionsPanels.describeMissions())
    end,
    msn_claim = function()
        GameEvents.write("missions " .. MissionsPanels.claim())
    end,
    msn_skip = function()
        GameEvents.write("missions " .. MissionsPanels.skip(Missions.dmCollectTitan))
    end,
    msn_seen = function()
        GameEvents.write("missions " .. MissionsPanels.seen())
    end,
    msn_event = function()
        journal("missions event: ", MissionsPanels.describeEvent())
    end,
    msn_go = function()
        GameEvents.write("missions event base sent: " .. tostring(leaveFor(requestEventStarBase)))
    end,
    msn_ev_show = function()
        journal("missions event base: ", MissionsPanels.describeEventBase())
    end,
    msn_ev_collect = function()
        GameEvents.write(collect("missions event"))
        journal("missions event base: ", MissionsPanels.describeEventBase())
    end,
    msn_ev_points = function()
        local missions = EventMissionsHelper:getEventMissionsHelper()
        if missions then
            missions:useSavedPoints()
            GameEvents.write(string.format("missions event points: %d, saved %d", missions:getPoints(),
                                           missions:getSavedPoints()))
        end
    end,
    msn_ev_attack = function()
        GameEvents.write("missions event " .. MissionsPanels.manualAttack())
    end,
    msn_ev_finish = function()
        local event = PeriodicalEventHelper:getPeriodicalEvent()
        if event then
            event:onShowFinishWindow()
            GameEvents.write("missions event finish window seen")
        end
    end,
    msn_home = function()
        GameEvents.write("missions home sent: " .. tostring(leaveFor(function() return requestOwnStarBase(0) end)))
    end,
    msn_send = function()
        protocol_sendActionsForced(false)
        GameEvents.write("missions actions sent")
    end,
}

function MissionsScene.onButtonClicked(name)
    local step = steps[name]
    if not step then
        return false
    end
    step()
    return true
end

-- The panel follows the missions' notifiers while the deck is up.
function MissionsScene.onMissionsChanged(name)
    if MissionsScene.text and (name == "onMissionsLoaded" or name == "onMissionStateChanged") then
        MissionsScene.text:text():change(table.concat(MissionsPanels.describeMissions(), "\n"))
    end
end

-- The daily missions in the first column, the event in the second, the
-- event base in the third; the lines over the map's left.
local BUTTONS = {
    {"msn_show", "msn show", 0, 0}, {"msn_collect", "msn collect", 0, 1}, {"msn_upgrade", "msn upgrade", 0, 2},
    {"msn_claim", "msn claim", 0, 3}, {"msn_skip", "msn skip", 0, 4},
    {"msn_event", "msn event", 1, 0}, {"msn_go", "msn go", 1, 1}, {"msn_home", "msn home", 1, 2},
    {"msn_send", "msn send", 1, 3}, {"msn_seen", "msn seen", 1, 4},
    {"msn_ev_show", "msn ev show", 2, 0}, {"msn_ev_collect", "msn ev collect", 2, 1},
    {"msn_ev_points", "msn ev points", 2, 2}, {"msn_ev_attack", "msn ev attack", 2, 3},
    {"msn_ev_finish", "msn ev finish", 2, 4},
}

function MissionsScene.attach(root, screenSize, addButton, addText)
    for _, b in ipairs(BUTTONS) do
        addButton(root, b[1], b[2], screenSize.x - 176 * (b[3] + 1), 16 + 64 * b[4])
    end
    MissionsScene.text = addText(root, "missions_lines", "", Vec2(16, 360), Vec2(screenSize.x - 576, 260))
end

function MissionsScene.detach()
    MissionsScene.text = nil
end
