-- The research scene: the unit research buildings (handed to their scene
-- objects) with their units' levels, progress and next price, the
-- headquarters' and the academy's unlock research, and the academy's
-- maximum level. "research" shows and hides the lines; each tap of
-- "res_step" runs the next step of the sample research, journalled.

require("map/MapObject")

ResearchScene = {buildings = {}, shown = false, step = 0}

-- The unit types the sample configs have levels for.
ResearchScene.UNITS = {"space_marine", "grenadier", "raider", "helicopter"}

-- A research building's scene object keeps it for the scene.
local previousSetup = MapObject.setStarbaseObjectAPI
function MapObject:setStarbaseObjectAPI(building)
    previousSetup(self, building)
    if building and building.getUpgradingUnitType then
        ResearchScene.buildings[building:getBuildingType()] = building
    end
end

local function resourceName(t)
    local names = {[resources.rtTitan] = "titan", [resources.rtEnergy] = "energy",
                   [resources.rtAntimatter] = "antimatter"}
    return names[t] or "-"
end

local function academy()
    return ResearchScene.buildings[Building.btAcademy]
end

-- "L<level>, <progress>, next <cost> <resource> + <cards> cards" for one unit.
local function unitLine(building, t)
    local level = building:getUnitLevel(t)
    local progress = "idle"
    if building:getUpgradingUnitType() == t then
        progress = string.format("%d%%", building:getUnitUpgradePercent())
    end
    return string.format("  %s: L%d, %s, next %d %s + %d cards", UnitsHelper:getUnitName(t), level, progress,
                         StarBaseHelper:getUnitResearchCost(t, level),
                         resourceName(UnitsHelper:getUnitResearchResouceType(t, level)),
                         StarBaseHelper:getUnitResearchCostCards(t, level))
end

local function unlockLine(owner, researching, target, percent)
    if not researching then
        return owner .. " unlock research: none"
    end
    return string.format("%s unlock research: %d of %d, %d%%", owner, target[2], target[1], percent)
end

function ResearchScene.describe()
    local lines = {}
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return lines
    end
    local building = academy()
    local hq = StarBaseHelper:getCurrentHQ()
    lines[#lines + 1] = string.format("academy max L%d", StarBaseHelper:getBuildingMaxLevel(Building.btAcademy))
    if building then
        lines[#lines + 1] = string.format("academy L%d:", building:getLevel())
        for _, name in ipairs(ResearchScene.UNITS) do
            local t = getUnitTypeByName(name)
            if UnitsHelper:getUnitResearcher(t, 0) == Building.btAcademy then
                lines[#lines + 1] = unitLine(building, t)
            end
        end
        local researching = building:isResearching()
        lines[#lines + 1] = unlockLine("academy", researching,
            {building:getResearchingUnlockType(), building:getResearchingTargetType()},
            researching and building:getResearchPercent() or 0)
        lines[#lines + 1] = string.format("marines max L%d", StarBaseHelper:getUnitMaxLevel(units.utMarine))
    end
    if hq then
        lines[#lines + 1] = "headquarters drone " .. tostring(hq:droneUID())
    end
    return lines
end

function ResearchScene.show()
    if ResearchScene.text then
        ResearchScene.text:text():change(ResearchScene.shown and table.concat(ResearchScene.describe(), "\n") or "")
    end
end

-- The sample research, one step a tap: start the marines' next level, cancel
-- it, buy it outright, research the marines' next maximum, then upgrade the
-- academy (the grenadiers become usable). The base has one drone free.
local STEPS = {
    {"start marines", function(b) return b:startUnitUpgrade(units.utMarine) end},
    {"cancel", function(b) return b:cancelUnitUpgrade() end},
    {"marines instantly", function(b) return b:upgradeUnitInstantly(units.utMarine) end},
    {"marines unlock", function(b) return b:startResearch(ResearchedUnlocks.tUnit, units.utMarine) end},
    {"upgrade academy", function(b) return b:startUpgrade() end},
}

function ResearchScene.nextStep()
    local building = academy()
    ResearchScene.step = ResearchScene.step + 1
    local step = STEPS[ResearchScene.step]
    if not step or not building then
        GameEvents.write("research step " .. ResearchScene.step .. ": nothing to do")
        return false
    end
    local free = StarBaseHelper:getFreeDronsCountWithAdditional()
    local done = step[2](building)
    GameEvents.write(string.format("research step %d %s (%d drones free): %s", ResearchScene.step, step[1], free,
                                   tostring(done)))
    ResearchScene.show()
    return done
end

function ResearchScene.onButtonClicked(name)
    if name == "research" then
        ResearchScene.shown = not ResearchScene.shown
        ResearchScene.show()
        return true
    elseif name == "res_step" then
        ResearchScene.nextStep()
        return true
    end
    return false
end

-- The HUD's second column, slots 3 and 4, and the lines over the map's
-- lower left.
function ResearchScene.attach(root, screenSize, addButton, addText)
    addButton(root, "research", "research", screenSize.x - 352, 16 + 64 * 3)
    addButton(root, "res_step", "res step", screenSize.x - 352, 16 + 64 * 4)
    ResearchScene.text = addText(root, "research_text", "", Vec2(16, screenSize.y - 400), Vec2(560, 200))
end

function ResearchScene.detach()
    ResearchScene.text = nil
end

function ResearchScene.update(dt)
    ResearchScene.sinceRefresh = (ResearchScene.sinceRefresh or 0) + dt
    if ResearchScene.shown and ResearchScene.sinceRefresh >= 1 then
        ResearchScene.sinceRefresh = 0
        ResearchScene.show()
    end
end
