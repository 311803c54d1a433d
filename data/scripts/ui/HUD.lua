-- The main page's HUD: who owns the loaded base, its mode, and its
-- buildings by type with level and cell; the "move" button shifts the
-- headquarters one cell, the "popups" button queues the first of two
-- stacked popups. A line below shows a few game tools' answers and a tip.

require("ui/PopupTools")

HUD = {}

local TEXT_COLOR = 0xffffffff
local BUTTON_COLOR = 0xff3a6ea5
local FONT = "Arial-BoldMT"

-- The UI needs the element, text and button APIs; without them the page
-- runs without a root.
local function canBuildUI()
    return UIElement_create ~= nil and UIPText ~= nil and UIPButton ~= nil
end

local function addText(parent, name, text, position, size)
    local element = UIElement_create(name, true)
    parent:addChild(element)
    element:setSize(size)
    element:setPosition(position, true)
    element:text():setup(text, FONT, 16, TEXT_COLOR, size, UIPText.cmDockLeftTop, 0, false, 0)
    return element
end

local function modeName(mode)
    local names = {[StarBase.modeOwn] = "own", [StarBase.modeGuest] = "guest", [StarBase.modeAttack] = "attack",
                   [StarBase.modeReplay] = "replay", [StarBase.modeDeveloper] = "developer",
                   [StarBase.modeEditor] = "editor"}
    return names[mode] or "none"
end

-- The name of the building type's constant, found in the Building table
-- (its "bt" fields); "?" when none has that value.
function HUD.typeConstantName(buildingType)
    for name, value in pairs(Building) do
        if type(value) == "number" and name:sub(1, 2) == "bt" and value == buildingType then
            return name
        end
    end
    return "?"
end

-- "type [constant table/object]: level L at x,y" for every building, in type
-- order; the constant is read through the Building table and through the
-- building object.
function HUD.describeBuildings()
    local lines = {}
    if StarBaseHelper:getMode() == StarBase.numModes then
        return lines
    end
    for t = 0, Building.numBuildingTypes - 1 do
        local constant = HUD.typeConstantName(t)
        for i = 0, StarBaseHelper:getBuildingNum(t) - 1 do
            local b = StarBaseHelper:getBuildingAtIndex(t, i)
            local p = b:getPosition()
            lines[#lines + 1] = string.format("%s [%s %s/%s]: level %d at %d,%d", Building:getTypeName(t), constant,
                                              tostring(Building[constant]), tostring(b[constant]), b:getLevel(),
                                              p.x, p.y)
        end
    end
    return lines
end

function HUD.describe()
    local mode = StarBaseHelper:getMode()
    local owner = mode ~= StarBase.numModes and StarBaseHelper:getPlayerId() or ""
    local lines = {"owner: " .. owner, "mode: " .. modeName(mode)}
    for _, line in ipairs(HUD.describeBuildings()) do
        lines[#lines + 1] = line
    end
    return table.concat(lines, "\n")
end

-- The answers of a few game tools, and the tip the game logic chose.
function HUD.describeTools()
    local tools = string.format("tools: 5m1h=%d 1d12h=%d dir=%d layer=%d/%d mail=%s",
        tools_parseConfigTimeStr("5m1h"), tools_parseConfigTimeStr("1d12h"), rotationToIntRange(-math.pi / 2, 4),
        toGameLayer(0), maxGameLayer(), tostring(tools_emailIsValid("pilot@qor.game")))
    local tip = GameLogic and GameLogic.tip or ""
    return tip ~= "" and tools .. "\ntip: " .. tip or tools
end

function HUD.refresh()
    HUD.text = HUD.describe()
    HUD.toolsText = HUD.describeTools()
    if HUD.info then
        HUD.info:text():change(HUD.text)
    end
    if HUD.tools then
        HUD.tools:text():change(HUD.toolsText)
    end
end

-- Moves the headquarters one cell to the right; the base reports the move.
function HUD.moveHeadquarters()
    if StarBaseHelper:getMode() == StarBase.numModes then
        return false
    end
    local hq = StarBaseHelper:getBuildingAtIndex(Building.btHeadquarters, 0)
    if not hq then
        return false
    end
    local p = hq:getPosition()
    local moved = hq:setPosition(Vec2(p.x + 1, p.y))
    HUD.refresh()
    return moved
end

function HUD.onCreate(screenSize, initPageType, strParam1, intParam, strParam2, withPhantomArmy)
    HUD.screenSize = screenSize
    HUD.initPageType = initPageType
    HUD.text = ""
    requestOwnStarBase(0)
    if not canBuildUI() then
        return nil
    end
    local root = UIElement_create("HUD", true)
    root:setSize(screenSize)
    HUD.root = root
    HUD.info = addText(root, "info", "owner:", Vec2(16, 16), Vec2(screenSize.x - 32, screenSize.y - 120))
    local move = UIElement_create("move", true)
    root:addChild(move)
    move:setSize(Vec2(160, 56))
    move:setPosition(Vec2(16, screenSize.y - 88), true)
    move:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), BUTTON_COLOR)
    addText(move, "label", "move", Vec2(0, 0), Vec2(160, 56))
    local popups = UIElement_create("popups", true)
    root:addChild(popups)
    popups:setSize(Vec2(160, 56))
    popups:setPosition(Vec2(192, screenSize.y - 88), true)
    popups:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), BUTTON_COLOR)
    addText(popups, "label", "popups", Vec2(0, 0), Vec2(160, 56))
    HUD.toolsText = HUD.describeTools()
    HUD.tools = addText(root, "tools", HUD.toolsText, Vec2(368, screenSize.y - 88), Vec2(screenSize.x - 384, 56))
    return root
end

function HUD.onDestroy()
    if HUD.root then
        UIElement:remove(HUD.root)
    end
    HUD.root = nil
    HUD.info = nil
    HUD.tools = nil
end

function HUD.onUpdate(dt)
    if GameLogic and GameLogic.sceneReady then
        gameUpdate(dt)
        if Effects then
            Effects.update(dt)
        end
    end
end

function HUD.onButtonClicked(name)
    if name == "move" then
        HUD.moveHeadquarters()
        return true
    end
    if name == "popups" then
        -- The popup manager opens it on its next check.
        popupQueue_add("info", {script = "scripts/ui/InfoPopup.lua", layer = 20000})
        return true
    end
    return false
end

function HUD.onCustomPropEvent(name, kind, event, data)
    return false
end

function HUD.onChangeRootSize()
end

function HUD.onCloseTopPopup()
end

function HUD.onFadeInDone()
end

function HUD.onTouchMap()
end

-- Companions every page updates: nothing to show on the sample base.
Notification = {}

function Notification.onUpdate(dt)
end

NoInternetNotification = {}

function NoInternetNotification.onUpdate(dt)
end

IconsManager = {}

function IconsManager.unload(rootName)
end

