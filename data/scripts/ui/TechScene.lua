-- The technology scene: a small panel with the tech centre's technology
-- levels, its running research, its production queue and its store; "techs"
-- shows it, "tc close" hides it, and each tap of "tc step" runs the next step
-- of the sample research and production, journalled.

TechScene = {shown = false, step = 0}

local function center()
    return StarBaseHelper:getTechResearcherByType()
end

-- The technologies the sample configs have levels for, in type order.
local TECHS = {techs.ttAirStrike, techs.ttKineticArmor, techs.ttEarthQuake, techs.ttFury}

local function techName(t)
    return TechsHelper:getTechName(t)
end

function TechScene.describe()
    local c = center()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn or not c then
        return {}
    end
    local levels = {}
    for _, t in ipairs(TECHS) do
        levels[#levels + 1] = string.format("%s L%d", techName(t), c:getTechLevel(t))
    end
    local research = "no research"
    if c:isTechUpgrading() then
        research = string.format("researching %s %d%%", techName(c:getUpgradingTechType()), c:getTechUpgradePercent())
    end
    local queue = {}
    for g = 0, c:techs_getProductionNumGroups() - 1 do
        queue[#queue + 1] = techName(c:techs_getProductionType(g)) .. " x" .. c:techs_getProductionCount(g)
    end
    local store = {}
    for s = 0, c:techs_getNumStoredGroups() - 1 do
        store[#store + 1] = techName(c:techs_getStoredType(s)) .. " x" .. c:techs_getStoredCount(s)
    end
    return {
        string.format("tech centre L%d: %s", c:getLevel(), table.concat(levels, ", ")),
        research,
        string.format("queue %s; store %s; places %d/%d", table.concat(queue, ", "), table.concat(store, ", "),
                      c:techs_getStoredSpaceSize(), c:techs_getTotalCapacity()),
    }
end

function TechScene.show()
    if TechScene.text then
        TechScene.text:text():change(TechScene.shown and table.concat(TechScene.describe(), "\n") or "")
    end
end

-- The sample steps, one a tap: research the kinetic armour's next level,
-- queue an air strike and two kinetic armours (the air strike is made into
-- the store), cancel the rest, queue an earthquake and finish it for
-- crystals, buy the earthquake's next level outright; then, with the titan
-- and a fury card at hand, research the fury and cancel it (its titan share
-- and card come back), research it again and finish that for crystals.
local STEPS = {
    {"research the kinetic armour", function() return center():startTechUpgrade(techs.ttKineticArmor) end},
    {"queue an air strike and two kinetic armours", function()
        return center():techs_addToProduction(techs.ttAirStrike, 1)
               and center():techs_addToProduction(techs.ttKineticArmor, 2)
    end},
    {"cancel the queue", function() return center():techs_cancelProduction() end},
    {"queue an earthquake", function() return center():techs_addToProduction(techs.ttEarthQuake, 1) end},
    {"finish the production", function() return center():techs_finishProduction() end},
    {"buy the earthquake's next level", function() return center():upgradeTechInstantly(techs.ttEarthQuake) end},
    {"research the fury", function() return center():startTechUpgrade(techs.ttFury) end},
    {"cancel the research", function() return center():cancelTechUpgrade() end},
    {"research the fury again", function() return center():startTechUpgrade(techs.ttFury) end},
    {"finish the research", function() return center():finishTechUpgrade() end},
}

function TechScene.nextStep()
    TechScene.step = TechScene.step + 1
    local step = STEPS[TechScene.step]
    if not step or not center() then
        GameEvents.write("tech step " .. TechScene.step .. ": nothing to do")
        return false
    end
    local done = step[2]()
    GameEvents.write(string.format("tech step %d %s: %s", TechScene.step, step[1], tostring(done)))
    TechScene.show()
    return done
end

function TechScene.onButtonClicked(name)
    if name == "techs" then
        TechScene.shown = true
        TechScene.show()
        GameEvents.write("tech panel: " .. table.concat(TechScene.describe(), " | "))
        return true
    elseif name == "tc_step" then
        TechScene.nextStep()
        return true
    elseif name == "tc_close" then
        GameEvents.write("tech panel: " .. table.concat(TechScene.describe(), " | "))
        TechScene.shown = false
        TechScene.show()
        return true
    end
    return false
end

-- The HUD's fourth column, slots 0 to 2, and the lines over the map's upper left.
function TechScene.attach(root, screenSize, addButton, addText)
    addButton(root, "techs", "techs", screenSize.x - 704, 16)
    addButton(root, "tc_step", "tc step", screenSize.x - 704, 16 + 64)
    addButton(root, "tc_close", "tc close", screenSize.x - 704, 16 + 64 * 2)
    TechScene.text = addText(root, "tech_text", "", Vec2(16, 200), Vec2(560, 120))
end

function TechScene.detach()
    TechScene.text = nil
end

function TechScene.update(dt)
    TechScene.sinceRefresh = (TechScene.sinceRefresh or 0) + dt
    if TechScene.shown and TechScene.sinceRefresh >= 1 then
        TechScene.sinceRefresh = 0
        TechScene.show()
    end
end
