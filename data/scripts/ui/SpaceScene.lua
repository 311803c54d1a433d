-- The space base. "space" switches the own base between its ground and its
-- space form ("toggleSpaceStarBase"); every switch starts the game logic
-- again. On the space form "tile" builds a platform beside the row of
-- platforms, the generator panel ("gen start", "gen finish", "gen instant",
-- "gen collect") runs the titan generator's concentrating, and "shuttle"
-- shows the shuttle and queues two marines on it. On the ground form
-- "galaxy" shows the galaxy map's sectors, positions and new-point notice,
-- and marks the map seen. Each writes its journal line.

SpaceScene = {}

-- A new platform goes beside the first platform that has a free side
-- (platforms stand ten cells apart), so each "tile" takes the next place.
local TILE_STEP = 10
local TILE_SIDES = {Vec2(TILE_STEP, 0), Vec2(0, TILE_STEP), Vec2(-TILE_STEP, 0), Vec2(0, -TILE_STEP)}

local function nextTilePlace()
    local count = StarBaseHelper:getBuildingNum(Building.btSpacePlatform)
    local taken = {}
    for i = 0, count - 1 do
        local p = StarBaseHelper:getBuildingAtIndex(Building.btSpacePlatform, i):getPosition()
        taken[p.x .. "," .. p.y] = true
    end
    for i = 0, count - 1 do
        local p = StarBaseHelper:getBuildingAtIndex(Building.btSpacePlatform, i):getPosition()
        for _, side in ipairs(TILE_SIDES) do
            local x, y = p.x + side.x, p.y + side.y
            if x >= 0 and y >= 0 and not taken[x .. "," .. y] then
                return Vec2(x, y)
            end
        end
    end
    return nil
end

-- The titan generator under its own class, from its scene object.
local function generator()
    local plain = StarBaseHelper:getBuildingAtIndex(Building.btGenerator_TT_am, 0)
    local object = plain and MapObject.buildings[plain:getUID()]
    return object and object.building
end

local function generatorLine(g)
    if not g then
        return "no generator on the scene"
    end
    return string.format("generator %d L%d: %s, %.1f s left, holds %d/%d, %d per hour", g:getUID(), g:getLevel(),
                         g:isConcentrating() and "concentrating" or "idle", g:getConcentrationRemainedTime(),
                         g:getCollected(), g:getCapacity(), g:getRPH())
end

local function shuttleLine(s)
    if not s then
        return "no shuttle"
    end
    local queue = {}
    for i = 0, s:units_getProductionNumGroups() - 1 do
        queue[#queue + 1] = UnitsHelper:getUnitName(s:units_getProductionType(i)) .. " x" .. s:units_getProductionCount(i)
    end
    return string.format("shuttle %d L%d: units %d/%d, techs capacity %d, heroes %d, queue %s", s:getUID(),
                         s:getLevel(), s:units_getStoredSpaceSize(), s:units_getTotalCapacity(),
                         s:techs_getTotalCapacity(), SpaceShuttle:getInfo_heroesCapacity(s:getLevel()),
                         table.concat(queue, ", "))
end

local function galaxyLines()
    local map = StarBaseHelper:getSpaceMap()
    local lines = {string.format("galaxy: %d points, new point notice %s", map:getItemsCount(),
                                 tostring(map:hasNewMapPointNotif()))}
    for i = 0, map:getItemsCount() - 1 do
        local pos = map:getPosInSector(i)
        lines[#lines + 1] = string.format("%s (%s) sector %d at %.4f,%.4f, %d antimatter, next %s",
                                          map:getPlayerName(i), map:getPlayerId(i), map:getSectorId(i), pos.x, pos.y,
                                          map:getAntimatterCount(i), map:getNextPlayerId(map:getPlayerId(i)))
    end
    return lines
end

function SpaceScene.show(lines)
    if SpaceScene.text then
        SpaceScene.text:text():change(table.concat(lines, "\n"))
    end
    for _, line in ipairs(lines) do
        GameEvents.write(line)
    end
end

local ACTIONS = {
    space = function()
        local done = toggleSpaceStarBase()
        SpaceScene.onSpace = not SpaceScene.onSpace
        return {"space switch: " .. tostring(done) .. (SpaceScene.onSpace and ", to the space form" or ", to the ground")}
    end,
    tile = function()
        local place = nextTilePlace()
        local tile = place and StarBaseHelper:createBuilding(Building.btSpacePlatform, place, false)
        if not tile then
            return {string.format("tile: refused (%d antimatter for %d, %d free drones)", StarBaseHelper:getAntimatter(),
                                  StarBaseHelper:getBuildingUpgradeCost(Building.btSpacePlatform, 0),
                                  StarBaseHelper:getFreeDronsCountWithAdditional())}
        end
        return {string.format("tile %d: level %d, health %g/%g, building %s", tile:getUID(), tile:getLevel(),
                              tile:getHealth(), tile:getMaxHealth(), tostring(tile:isUpgrading()))}
    end,
    gen_start = function()
        local g = generator()
        return {"gen start: " .. tostring(g and g:startConcentratingProcess()), generatorLine(g)}
    end,
    gen_finish = function()
        local g = generator()
        return {"gen finish: " .. tostring(g and g:finishConcentratingProcess()), generatorLine(g)}
    end,
    gen_instant = function()
        local g = generator()
        local price = g and g:getNumCrystalsForConcentrateInstantly() or -1
        return {"gen instant for " .. price .. ": " .. tostring(g and g:concentrateInstantly()), generatorLine(g)}
    end,
    gen_collect = function()
        local g = generator()
        return {"gen collect: " .. tostring(g and g:collectResources()), generatorLine(g)}
    end,
    shuttle = function()
        local s = StarBaseHelper:getSpaceShuttle()
        local queued = s and s:units_addToProduction(units.utMarine, 2)
        return {shuttleLine(s), "shuttle queue: " .. tostring(queued), shuttleLine(s)}
    end,
    galaxy = function()
        local lines = galaxyLines()
        StarBaseHelper:getSpaceMap():sendGalaxyMapHaveSeen()
        lines[#lines + 1] = "galaxy seen: notice " .. tostring(StarBaseHelper:getSpaceMap():hasNewMapPointNotif())
        return lines
    end,
}

function SpaceScene.onButtonClicked(name)
    local action = ACTIONS[name]
    if not action then
        return false
    end
    SpaceScene.show(action())
    if HUD and HUD.refresh then
        HUD.refresh()
    end
    return true
end

-- The free slots of the HUD's columns (two under the heroes, two under the
-- logs) and the sixth column below the shops; the lines over the map's
-- lower left.
function SpaceScene.attach(root, screenSize, addButton, addText)
    addButton(root, "space", "space", screenSize.x - 352, 16 + 64 * 8)
    addButton(root, "tile", "tile", screenSize.x - 352, 16 + 64 * 9)
    addButton(root, "gen_start", "gen start", screenSize.x - 528, 16 + 64 * 8)
    addButton(root, "gen_finish", "gen finish", screenSize.x - 528, 16 + 64 * 9)
    addButton(root, "gen_instant", "gen instant", screenSize.x - 1056, 16 + 64 * 6)
    addButton(root, "gen_collect", "gen collect", screenSize.x - 1056, 16 + 64 * 7)
    addButton(root, "shuttle", "shuttle", screenSize.x - 1056, 16 + 64 * 8)
    addButton(root, "galaxy", "galaxy", screenSize.x - 1056, 16 + 64 * 9)
    SpaceScene.text = addText(root, "space_text", "", Vec2(16, 330), Vec2(560, 140))
end

function SpaceScene.detach()
    SpaceScene.text = nil
end
