-- The star-port scene: a small panel with each star port's ships, queue,
-- store and capacity and the command centre's level; "starport" shows it,
-- "sp close" hides it, and each tap of "sp step" runs the next step of the
-- sample production, journalled.

require("map/MapObject")

StarPortScene = {shown = false, step = 0}

-- The command centre's scene object keeps it for the scene.
local previousSetup = MapObject.setStarbaseObjectAPI
function MapObject:setStarbaseObjectAPI(building)
    previousSetup(self, building)
    if building and getmetatable(building) == CommandCenter then
        StarPortScene.center = building
    end
end

local function port(index)
    return StarBaseHelper:getStarportAtIndex(index)
end

local function portLine(p)
    local ships = {}
    for i = 0, p:getNumShips() - 1 do
        ships[#ships + 1] = "L" .. p:getShipLevel(i) .. (p:isShipUpgrading(i) and "*" or "")
    end
    local queue = {}
    for g = 0, p:units_getProductionNumGroups() - 1 do
        queue[#queue + 1] = UnitsHelper:getUnitName(p:units_getProductionType(g)) .. " x" .. p:units_getProductionCount(g)
    end
    local store = {}
    for s = 0, p:units_getNumStoredGroups() - 1 do
        store[#store + 1] = tostring(p:units_getStoredCount(s))
    end
    local cooldown = p:getRemainedMercenariesProcessTime()
    return string.format("port %d: ships %s; queue %s%s; store %s; places %d/%d; mercenaries %s", p:getUID(),
                         table.concat(ships, " "), table.concat(queue, ", "),
                         p:units_isProductionInProgress() and " (producing)" or "", table.concat(store, " "),
                         p:units_getStoredSpaceSize(), p:units_getTotalCapacity(),
                         cooldown < 0 and "ready" or string.format("%ds", math.floor(cooldown)))
end

function StarPortScene.describe()
    local lines = {}
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return lines
    end
    for i = 0, StarBaseHelper:getStarportsCount() - 1 do
        lines[#lines + 1] = portLine(port(i))
    end
    local center = StarPortScene.center
    if center then
        local research = center:isResearching() and string.format("hero research %d%%", center:getResearchPercent())
                         or "no research"
        lines[#lines + 1] = string.format("command centre L%d, speed %.2f, %s", center:getLevel(),
                                          CommandCenter:getInfo_productionSpeedCoef(center:getLevel()), research)
    end
    return lines
end

function StarPortScene.show()
    if StarPortScene.text then
        StarPortScene.text:text():change(StarPortScene.shown and table.concat(StarPortScene.describe(), "\n") or "")
    end
end

-- The sample production, one step a tap: queue marines twice at the first
-- port (one folded order), queue two at the second, which waits its turn,
-- take one back (refunded), buy the second port's next ship and finish it,
-- upgrade the command centre and finish that (the queues re-timed), and
-- start the tank's next grade at the command centre.
local STEPS = {
    {"queue 2 marines", function() return port(0):units_addToProduction(units.utMarine, 2) end},
    {"queue 1 marine more", function() return port(0):units_addToProduction(units.utMarine, 1) end},
    {"queue 2 marines at the second port", function() return port(1):units_addToProduction(units.utMarine, 2) end},
    {"remove 1 marine", function() return port(1):units_removeFromProduction(units.utMarine, 1) end},
    {"buy a ship", function() return port(1):startShipUpgrade(-1) end},
    {"finish the ship", function() return port(1):finishShipUpgrade(port(1):getNumShips() - 1) end},
    {"upgrade the command centre", function() return StarPortScene.center:startUpgrade() end},
    {"finish the command centre", function() return StarPortScene.center:finishUpgrade() end},
    {"research the tank's grade", function()
        return StarPortScene.center:startResearch(ResearchedUnlocks.tHero, 0)
    end},
}

function StarPortScene.nextStep()
    StarPortScene.step = StarPortScene.step + 1
    local step = STEPS[StarPortScene.step]
    if not step or not port(1) or not StarPortScene.center then
        GameEvents.write("star port step " .. StarPortScene.step .. ": nothing to do")
        return false
    end
    local done = step[2]()
    GameEvents.write(string.format("star port step %d %s: %s", StarPortScene.step, step[1], tostring(done)))
    StarPortScene.show()
    return done
end

function StarPortScene.onButtonClicked(name)
    if name == "starport" then
        StarPortScene.shown = true
        StarPortScene.show()
        GameEvents.write("star port panel: " .. table.concat(StarPortScene.describe(), " | "))
        return true
    elseif name == "sp_step" then
        StarPortScene.nextStep()
        return true
    elseif name == "sp_close" then
        GameEvents.write("star port panel: " .. table.concat(StarPortScene.describe(), " | "))
        StarPortScene.shown = false
        StarPortScene.show()
        return true
    end
    return false
end

-- The HUD's third column, slots 0 to 2, and the lines over the map's upper left.
function StarPortScene.attach(root, screenSize, addButton, addText)
    addButton(root, "starport", "star port", screenSize.x - 528, 16)
    addButton(root, "sp_step", "sp step", screenSize.x - 528, 16 + 64)
    addButton(root, "sp_close", "sp close", screenSize.x - 528, 16 + 64 * 2)
    StarPortScene.text = addText(root, "starport_text", "", Vec2(16, 200), Vec2(560, 120))
end

function StarPortScene.detach()
    StarPortScene.text = nil
end

function StarPortScene.update(dt)
    StarPortScene.sinceRefresh = (StarPortScene.sinceRefresh or 0) + dt
    if StarPortScene.shown and StarPortScene.sinceRefresh >= 1 then
        StarPortScene.sinceRefresh = 0
        StarPortScene.show()
    end
end
