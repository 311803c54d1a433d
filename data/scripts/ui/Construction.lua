-- Construction from the HUD: "upgrade" starts the upgrade of the selected
-- building, or, with nothing selected, the pre-builder places the next
-- building of its list on the first free ground and starts its construction;
-- "finish" finishes the selected building's upgrade for crystals (with
-- nothing selected, the newest construction's); "cancel" cancels it the same
-- way. Each step writes a journal line; the drones panel shows the drones.

require("ui/DronesPanel")

Construction = {}

-- The types the pre-builder places in turn, and the ground it looks at:
-- the rows below the sample base, left to right.
Construction.TYPES = {"btTitanMine", "btTitanStorage"}
Construction.AREA = {firstX = 16, firstY = 40, lastX = 60, lastY = 60}

-- Uids of the pre-builder's buildings, newest last.
Construction.built = {}

local function typeName(building)
    return Building:getTypeName(building:getBuildingType())
end

local function write(line)
    GameEvents.write(line)
    if HUD and HUD.refresh then
        HUD.refresh()
    end
end

-- The first cell from which a footprint of the type's size stands free.
function Construction.findPlace(buildingType)
    local size = Building:getInfo_sizeOnMap(buildingType)
    local area = Construction.AREA
    for y = area.firstY, area.lastY do
        for x = area.firstX, area.lastX do
            if checkEstablishHere(Vec2(x, y), size) then
                return Vec2(x, y)
            end
        end
    end
    return nil
end

-- Places the next type of the list through StarBaseHelper:createBuilding;
-- the building starts its construction at level 0 and its map object comes
-- with "onBuildingCreated".
function Construction.prebuild()
    Construction.placed = (Construction.placed or 0) + 1
    local buildingType = Building[Construction.TYPES[(Construction.placed - 1) % #Construction.TYPES + 1]]
    local name = Building:getTypeName(buildingType)
    local cell = Construction.findPlace(buildingType)
    if not cell then
        write("prebuilder: no ground for " .. name)
        return nil
    end
    local building = StarBaseHelper:createBuilding(buildingType, cell, false)
    if not building then
        write(string.format("prebuilder: %s refused at %d,%d", name, cell.x, cell.y))
        return nil
    end
    Construction.built[#Construction.built + 1] = building:getUID()
    write(string.format("prebuilder: %s %d at %d,%d, %d s on drone %d", name, building:getUID(), cell.x, cell.y,
                        building:getUpgradeTime(), building:droneUID()))
    return building
end

-- The selected map object's building, if any.
local function selectedBuilding()
    local current = MapObject and MapObject.current
    return current and current.building or nil
end

-- The newest pre-built building still under construction.
local function newestConstruction()
    for i = #Construction.built, 1, -1 do
        local building = StarBaseHelper:getBuildingByUID(Construction.built[i])
        if building and building:isUpgrading() then
            return building
        end
    end
    return nil
end

local function target()
    return selectedBuilding() or newestConstruction()
end

function Construction.start()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return false
    end
    local building = selectedBuilding()
    if not building then
        return Construction.prebuild() ~= nil
    end
    local started = building:startUpgrade()
    write(string.format("upgrade %s %d to level %d: %s", typeName(building), building:getUID(),
                        building:getLevel() + 1, started and "started" or "refused"))
    return started
end

function Construction.finish()
    local building = target()
    if not building or not building:isUpgrading() then
        write("finish: nothing upgrading")
        return false
    end
    local uid, name = building:getUID(), typeName(building)
    local price = building:getNumCrystalsForFinishUpgrade()
    local finished = building:finishUpgrade()
    write(string.format("finish %s %d for %d crystals: %s, level %d", name, uid, price,
                        finished and "done" or "refused", building:getLevel()))
    return finished
end

function Construction.cancel()
    local building = target()
    if not building or not building:isUpgrading() then
        write("cancel: nothing upgrading")
        return false
    end
    local uid, name, level = building:getUID(), typeName(building), building:getLevel()
    -- A construction at level 0 goes with its building: nothing is read of it after.
    local cancelled = building:cancelUpgrade()
    -- A cancelled mine under construction leaves the HUD's list of mines with it.
    if cancelled and level == 0 and MapObject and MapObject.mines then
        MapObject.mines[uid] = nil
    end
    local titan = StarBaseHelper:getResource(resources.rtTitan)
    write(string.format("cancel %s %d at level %d: %s, titan %d", name, uid, level,
                        cancelled and "done" or "refused", titan))
    return cancelled
end

-- The scripts' notes on the events of the construction: the level an
-- upgrade reached and the player's rank and experience after it.
function Construction.onUpgradeComplete(uid)
    local building = StarBaseHelper:getBuildingByUID(uid)
    if building then
        write(string.format("level of %s %d: %d; rank %d exp %d/%d", typeName(building), uid, building:getLevel(),
                            StarBaseHelper:getPlayerRank(), StarBaseHelper:getExp(),
                            StarBaseHelper:getExpForRankUp()))
    end
    DronesPanel.refresh()
end

-- Drone events change what the panel shows.
Construction.DRONE_EVENTS = {onDronesStateChanged = true, onSpawnAdditionalDron = true,
                             onAdditionalDroneGainedTarget = true, onRemoveAdditionalDrone = true,
                             onUpgradeCancel = true, onBuildingCreated = true}

function Construction.onGameEvent(name, ...)
    if name == "onUpgradeComplete" then
        Construction.onUpgradeComplete(...)
    elseif Construction.DRONE_EVENTS[name] then
        DronesPanel.refresh()
    end
end

function Construction.attach(root, screenSize, addButton)
    local x = screenSize.x - 176
    addButton(root, "upgrade_start", "upgrade", x, 16 + 64 * 1)
    addButton(root, "upgrade_finish", "finish", x, 16 + 64 * 2)
    addButton(root, "upgrade_cancel", "cancel", x, 16 + 64 * 3)
    DronesPanel.attach(root, screenSize)
end

function Construction.detach()
    DronesPanel.detach()
end

-- Answers whether the button was one of the construction's.
function Construction.onButtonClicked(name)
    if name == "upgrade_start" then
        Construction.start()
        DronesPanel.show()
        return true
    elseif name == "upgrade_finish" then
        Construction.finish()
        return true
    elseif name == "upgrade_cancel" then
        Construction.cancel()
        return true
    elseif name == "drones_close" then
        DronesPanel.hide()
        return true
    end
    return false
end
