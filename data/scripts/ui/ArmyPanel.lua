-- The army panel: the configured units and the technologies in display
-- order, each with its name, the base's maximum level, its level-0 price and
-- its researcher, and the building (with its level) that researches the next
-- maximum, or "none" when no building offers it. The HUD's "army" button opens
-- it as a popup; "closeArmy" closes it.

ArmyPanel = {}

-- The types the sample configs have levels for (the others have no entries
-- to read): units in type order, technologies by name.
ArmyPanel.UNITS = {"space_marine", "grenadier", "raider", "helicopter"}
ArmyPanel.TECHS = {rocket_strike = true, kinetic_armor = true, earthquake = true, fury = true}

local SIZE = Vec2(640, 520)
local COLOUR = 0xff2c4a3a

local function resourceName(t)
    local names = {[resources.rtTitan] = "titan", [resources.rtEnergy] = "energy",
                   [resources.rtAntimatter] = "antimatter"}
    return names[t] or "-"
end

-- Who researches the unlock of level `level`: "building L" or "none".
local function nextResearcher(kind, target, level)
    local building = ResearchedUnlocksHelper:getResearcherType(kind, target, level)
    if building == Building.numBuildingTypes then
        return "none"
    end
    return string.format("%s %d", Building:getTypeName(building),
                         ResearchedUnlocksHelper:getResearcherLevel(kind, target, level))
end

-- One line per configured unit and technology; none without a base.
function ArmyPanel.describe()
    if StarBaseHelper:getMode() == StarBase.numModes then
        return {}
    end
    local lines = {"units:"}
    for _, name in ipairs(ArmyPanel.UNITS) do
        local t = getUnitTypeByName(name)
        do
            local maxLevel = StarBaseHelper:getUnitMaxLevel(t)
            lines[#lines + 1] = string.format("  %s: max %d, cost %d %s, by %s; next max %s",
                UnitsHelper:getUnitName(t), maxLevel, UnitsHelper:getUnitResourceCount(t, 0, false),
                resourceName(UnitsHelper:getUnitResourceType(t, 0)),
                Building:getTypeName(UnitsHelper:getUnitResearcher(t, 0)),
                nextResearcher(ResearchedUnlocks.tUnit, t, maxLevel + 1))
        end
    end
    lines[#lines + 1] = "technologies:"
    for position = 0, techs.numTechTypes - 1 do
        local t = TechsHelper:getTechOrder(position)
        if ArmyPanel.TECHS[TechsHelper:getTechName(t)] then
            local maxLevel = StarBaseHelper:getTechMaxLevel(t)
            lines[#lines + 1] = string.format("  %s: max %d, cost %d %s, by %s; next max %s",
                TechsHelper:getTechName(t), maxLevel, TechsHelper:getTechResourceCount(t, 0, false),
                resourceName(TechsHelper:getTechResourceType(t, 0)),
                Building:getTypeName(TechsHelper:getTechResearcher(t, 0)),
                nextResearcher(ResearchedUnlocks.tTech, t, maxLevel + 1))
        end
    end
    return lines
end

function ArmyPanel.onCreate(screenSize)
    local position = Vec2(math.floor((screenSize.x - SIZE.x) / 2), 60)
    local root = UITools.makePanel("ArmyPanel", SIZE, position, COLOUR, "Army")
    ArmyPanel.text = table.concat(ArmyPanel.describe(), "\n")
    local body = UIElement_create("lines", true)
    root:addChild(body)
    body:setSize(Vec2(SIZE.x - 24, SIZE.y - 120))
    body:setPosition(Vec2(12, 50), true)
    body:text():setup(ArmyPanel.text, "Arial-BoldMT", 14, 0xffffffff, Vec2(SIZE.x - 24, SIZE.y - 120),
                      UIPText.cmDockLeftTop, 0, false, 0)
    UITools.addButton(root, "closeArmy", "close", Vec2(SIZE.x - 190, SIZE.y - 66), Vec2(170, 50), 0xff8a3a3a)
    ArmyPanel.root = root
    return root
end

function ArmyPanel.onDestroy()
    if ArmyPanel.root then
        UIElement:remove(ArmyPanel.root)
    end
    ArmyPanel.root = nil
end

function ArmyPanel.onUpdate(dt)
    if ArmyPanel.root then
        PopupManager.fadeStep(ArmyPanel.root, dt)
    end
end

function ArmyPanel.onButtonClicked(name)
    if name == "closeArmy" or name == "CloseButton" then
        closeConcretePopup(ArmyPanel.root)
        return true
    end
    return false
end

function ArmyPanel.onCustomPropEvent(name, kind, event, data)
    return false
end

function ArmyPanel.onChangeRootSize(screenSize)
    if ArmyPanel.root then
        ArmyPanel.root:setPosition(Vec2(math.floor((screenSize.x - SIZE.x) / 2), 60), true)
    end
end
