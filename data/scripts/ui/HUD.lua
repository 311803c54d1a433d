-- The main page's HUD: who owns the loaded base, its mode, the player's
-- figures, and its buildings by type with level and cell; the "move" button
-- shifts the headquarters one cell, the "popups" button queues the first of
-- two stacked popups, "buy_titan" and "buy_shop" buy titan for crystals,
-- "rename" asks the server for the next sample name, "boost" boosts a mine,
-- "upgrade", "finish" and "cancel" build and upgrade (ui/Construction);
-- each mine's line shows what it waits with and its boost. A line above the
-- buttons shows a few game tools' answers and a tip.

require("ui/HudLayout")
require("ui/PopupTools")
require("ui/BigRequests")
require("ui/Construction")
require("ui/HeroPanel")
require("ui/ResearchScene")
require("ui/StarPortScene")
require("ui/MatchLogsPanel")
require("ui/ArtifactsScene")
require("ui/ModulesScene")
require("ui/TechScene")
require("ui/AdvisorsScene")
require("ui/RewardsScene")
require("ui/DailyScene")
require("ui/ShopsScene")
require("ui/SpaceScene")
require("ui/UnitsScene")
require("ui/AttackScene")
require("ui/RatingsScene")
require("ui/PremiumShopScene")
require("ui/QuestsScene")
require("ui/MissionsScene")
require("ui/SpecialOffersScene")
require("ui/CorpsScene")
require("ui/TowersScene")
require("ui/HeroesScene")
require("ui/BattleTechScene")
require("ui/ReplayScene")
require("ui/FxScene")
require("ui/AccountsScene")
require("ui/DuelScene")
require("ui/AdsScene")
require("ui/DefenseScene")
require("ui/DevScene")

HUD = {}

-- The scenes whose buttons sit in a deck of their own, in the order of their
-- selectors: {name = "x", label = "x", scene = XScene}. A scene module
-- gives attach(root, screenSize, addButton, addText), detach() and
-- onButtonClicked(name), as the main deck's scenes do.
local DECKS = {
    {name = "space", label = "space", scene = SpaceScene},
    {name = "units", label = "units", scene = UnitsScene},
    {name = "ratings", label = "ratings", scene = RatingsScene},
    {name = "premium", label = "premium", scene = PremiumShopScene},
    {name = "quests", label = "quests", scene = QuestsScene},
    {name = "missions", label = "missions", scene = MissionsScene},
    {name = "special", label = "special", scene = SpecialOffersScene},
    {name = "corps", label = "corps", scene = CorpsScene},
    {name = "towers", label = "towers", scene = TowersScene},
    {name = "bheroes", label = "bheroes", scene = HeroesScene},
    {name = "techs", label = "techs", scene = BattleTechScene},
    {name = "replay", label = "replay", scene = ReplayScene},
    {name = "fx", label = "fx", scene = FxScene},
    {name = "accounts", label = "accounts", scene = AccountsScene},
    {name = "duels", label = "duels", scene = DuelScene},
    {name = "ads", label = "ads", scene = AdsScene},
    {name = "defense", label = "defense", scene = DefenseScene},
    {name = "dev", label = "dev", scene = DevScene},
}

local BUTTON_COLOR = 0xff3a6ea5

-- The UI needs the element, text and button APIs; without them the page
-- runs without a root.
local function canBuildUI()
    return UIElement_create ~= nil and UIPText ~= nil and UIPButton ~= nil
end

-- A scene's text goes to its deck's result box, which places it; the
-- position and size a scene asks for are only its wish.
local function addText(parent, name, text, position, size)
    return HudLayout.resultText(parent, name, text, HUD.screenSize)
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

-- The player's name, rank, experience and crystals, and each resource with
-- its capacity, read through StarBaseHelper; none without a base.
function HUD.describeEconomy()
    if StarBaseHelper:getMode() == StarBase.numModes then
        return {}
    end
    local lines = {string.format("player: %s  rank %d  exp %d/%d  crystals %d", StarBaseHelper:getPlayerName(),
                                 StarBaseHelper:getPlayerRank(), StarBaseHelper:getExp(),
                                 StarBaseHelper:getExpForRankUp(), StarBaseHelper:getCrystals())}
    local parts = {}
    for _, r in ipairs({{"titan", resources.rtTitan}, {"energy", resources.rtEnergy},
                        {"antimatter", resources.rtAntimatter}}) do
        local name, t = r[1], r[2]
        parts[#parts + 1] = string.format("%s %d/%d", name, StarBaseHelper:getResource(t),
                                          StarBaseHelper:getResourceCapacity(t))
    end
    lines[#lines + 1] = table.concat(parts, "  ")
    if HUD.nameStatus then
        lines[#lines + 1] = "rename status: " .. tostring(HUD.nameStatus)
    end
    return lines
end

-- Each mine's map object: what it waits with and its boost, in uid order.
function HUD.describeMines()
    local uids = {}
    for uid in pairs(MapObject and MapObject.mines or {}) do
        uids[#uids + 1] = uid
    end
    table.sort(uids)
    local lines = {}
    for _, uid in ipairs(uids) do
        lines[#lines + 1] = MapObject.mines[uid]:mineStatus()
    end
    return lines
end

function HUD.describe()
    local mode = StarBaseHelper:getMode()
    local owner = mode ~= StarBase.numModes and StarBaseHelper:getPlayerId() or ""
    local lines = {"owner: " .. owner, "mode: " .. modeName(mode)}
    for _, line in ipairs(HUD.describeEconomy()) do
        lines[#lines + 1] = line
    end
    for _, line in ipairs(HUD.describeBuildings()) do
        lines[#lines + 1] = line
    end
    for _, line in ipairs(HUD.describeMines()) do
        lines[#lines + 1] = line
    end
    return table.concat(lines, "\n")
end

-- The answers of a few game tools, and the tip the game logic chose.
function HUD.describeTools()
    local tools = string.format("tools: 5m1h=%d 1d12h=%d dir=%d layer=%d/%d mail=%s",
        tools_parseConfigTimeStr("5m1h"), tools_parseConfigTimeStr("1d12h"), rotationToIntRange(-math.pi / 2, 4),
        toGameLayer(0), maxGameLayer(), tostring(tools_emailIsValid("pilot@qor.game")))
    -- The device's rating: the memory level (the lower of both) and the processor's.
    local memory = perf_manager_getNameByLevel(perf_manager_getMemLevel())
    local processor = perf_manager_getNameByLevel(perf_manager_getPerfLevel())
    tools = tools .. string.format(" perf mem/cpu=%s/%s", tostring(memory), tostring(processor))
    local textureTest = TestToolsHUD and TestToolsHUD.describe() or ""
    if textureTest ~= "" then
        tools = tools .. " " .. textureTest
    end
    local tip = GameLogic and GameLogic.tip or ""
    return tip ~= "" and tools .. "\ntip: " .. tip or tools
end

-- The status panel turns its page every few seconds when the base's
-- description does not fit on one.
HUD.STATUS_PAGE_SECONDS = 4

-- The status panel's page: the description shortened (a building type's
-- many buildings on one line) and cut into pages that fit the panel.
function HUD.statusPage()
    local region = HudLayout.regions(HUD.screenSize).status
    local rows = math.floor((region.h - 12) / HudLayout.LINE_HEIGHT)
    local pages = HudLayout.pages(HudLayout.shortenStatus(HUD.text), rows, region.w - 12)
    local index = math.floor((HUD.statusSeconds or 0) / HUD.STATUS_PAGE_SECONDS) % #pages + 1
    return table.concat(pages[index], "\n")
end

-- Shows `text` on the HUD's label `key`. A label that another script has
-- removed from under the HUD is let go with one line in the journal: the
-- HUD goes on with the labels it still has.
local function show(key, text)
    local label = HUD[key]
    if not label then
        return
    end
    local ok, shown = pcall(label.text, label)
    if ok and shown then
        shown:change(text)
    else
        HUD[key] = nil
        if GameEvents then
            GameEvents.write("HUD: its " .. key .. " label is gone")
        end
    end
end

function HUD.refresh()
    HUD.text = HUD.describe()
    HUD.toolsText = HUD.describeTools()
    if HUD.info then
        show("info", HUD.statusPage())
    end
    show("tools", HUD.toolsText)
end

-- Moves the headquarters one cell to the right; the base reports the move.
-- Its map object goes along and takes its new cells, so that a later drop
-- of the object (its deselection) finds the building where it stands;
-- where the object cannot stand, nothing moves.
function HUD.moveHeadquarters()
    if StarBaseHelper:getMode() == StarBase.numModes then
        return false
    end
    local hq = StarBaseHelper:getBuildingAtIndex(Building.btHeadquarters, 0)
    if not hq then
        return false
    end
    local p = hq:getPosition()
    local to = Vec2(p.x + 1, p.y)
    local mapObject = MapObject and MapObject.buildings and MapObject.buildings[hq:getUID()]
    if mapObject then
        mapObject:setPosition(to)
        if not mapObject:canEstablishHere() then
            mapObject:setPosition(p)
            mapObject:establishHere()
            return false
        end
    end
    local moved = hq:setPosition(to)
    if mapObject then
        mapObject:establishHere()
    end
    HUD.refresh()
    return moved
end

-- "step move": the two drone pods of the bottom row go four cells left in
-- one step, the second onto the first's old cells. The one-step mover takes
-- both (as building logics) before they move and establishes them in an
-- order in which neither lands on cells the other still holds.
HUD.STEP_MOVE = {uids = {9, 8}, dx = -4}

function HUD.stepMove()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return false
    end
    local movers = {}
    for _, uid in ipairs(HUD.STEP_MOVE.uids) do
        local mapObject = MapObject.buildings[uid]
        if not mapObject or not mapObject:makeLogic() then
            GameEvents.write("step move: no building " .. uid)
            return false
        end
        movers[#movers + 1] = mapObject
    end
    oneStepMover_clear()
    for _, mapObject in ipairs(movers) do
        oneStepMover_add(mapObject.object)
    end
    local cells = {}
    for _, mapObject in ipairs(movers) do
        local p = mapObject.object:getPosition()
        mapObject:setPosition(Vec2(p.x + HUD.STEP_MOVE.dx, p.y))
        cells[#cells + 1] = string.format("%d to %d,%d", mapObject.buildingUID, p.x + HUD.STEP_MOVE.dx, p.y)
    end
    oneStepMover_establish()
    GameEvents.write("step move: " .. table.concat(cells, ", "))
    HUD.refresh()
    return true
end

-- Boosts the first mine (by uid) that can take a boost.
function HUD.boostMine()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return false
    end
    local uids = {}
    for uid in pairs(MapObject and MapObject.mines or {}) do
        uids[#uids + 1] = uid
    end
    table.sort(uids)
    for _, uid in ipairs(uids) do
        local mine = MapObject.mines[uid].building
        if mine:canBoost() then
            local boosted = mine:boost()
            HUD.refresh()
            return boosted
        end
    end
    return false
end

HUD.TITAN_TO_BUY = 1000
HUD.SHOP_ITEM = "titan_pack_10"
HUD.NAMES = {"Nova", "Vega"}

function HUD.buyTitan()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return false
    end
    local bought = StarBaseHelper:buyResource(resources.rtTitan, HUD.TITAN_TO_BUY)
    HUD.refresh()
    return bought
end

function HUD.buyShopItem()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn or not StarBaseHelper:canBuyShopItem(HUD.SHOP_ITEM) then
        return false
    end
    local bought = StarBaseHelper:buyShopItem(HUD.SHOP_ITEM)
    HUD.refresh()
    return bought
end

-- Asks for the next sample name; the answer comes to
-- GUICallbackCenter.onPlayerNameSetup.
function HUD.rename()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return false
    end
    HUD.renames = (HUD.renames or 0) + 1
    local name = HUD.NAMES[(HUD.renames - 1) % #HUD.NAMES + 1]
    return StarBaseHelper:getStarBase():getPlayerInfoPtr():setPlayerName(name, false)
end

-- The army button: the heroes' unlock state opens (the server hears
-- "set_unlock_state") and the army panel shows over the HUD.
function HUD.openArmy()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return false
    end
    UnlocksHelper:openState(UnlockType.HEROES)
    showPopupFromLUA("scripts/ui/ArmyPanel.lua", 20000, false)
    return true
end

-- A button takes the next slot of its holder's grid, in the order the
-- buttons are added; the place a scene asks for is only its wish.
local function addButton(root, name, label, x, y)
    return HudLayout.button(root, name, label, HUD.screenSize, BUTTON_COLOR)
end

-- Decks: the main deck holds the HUD's own buttons and the first scenes';
-- every later scene has a panel of its own over the same button grid. One
-- deck is shown at a time, so a tap by a button's position reaches the
-- open deck's button; the selectors "deck_<name>" in the bottom strip
-- switch between them, "deck_main" back to the first. The strip holds two
-- rows of them above the build-info line.

function HUD.addDeckPanel(root, name, screenSize)
    local panel = UIElement_create("deck_" .. name .. "_panel", true)
    root:addChild(panel)
    panel:setSize(screenSize)
    panel:setPosition(Vec2(0, 0), true)
    HUD.decks[name] = panel
    HUD.deckOrder[#HUD.deckOrder + 1] = name
    return panel
end

local function addDeckSelector(root, name, label, index, screenSize)
    local button = UIElement_create("deck_" .. name, true)
    root:addChild(button)
    local position, size = HudLayout.selectorPlace(index, screenSize)
    button:setSize(size)
    button:setPosition(position, true)
    button:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), BUTTON_COLOR)
    HudLayout.label(button, label, size)
end

-- Shows the named deck and hides the others. An element takes its
-- parent's visibility when that is set, so this runs once the decks have
-- their buttons.
local function showDeck(name)
    HUD.openDeckName = name
    for _, other in ipairs(HUD.deckOrder) do
        HUD.decks[other]:setVisible(other == name)
    end
end

-- The later scenes' decks and the selector strip (none while only the main
-- deck exists). The open deck stays open when the page is made again, as
-- it is when the base switches between its forms.
function HUD.attachDecks(root, screenSize)
    for i, deck in ipairs(DECKS) do
        deck.scene.attach(HUD.addDeckPanel(root, deck.name, screenSize), screenSize, addButton, addText)
        addDeckSelector(root, deck.name, deck.label, i, screenSize)
    end
    if #DECKS > 0 then
        addDeckSelector(root, "main", "main", 0, screenSize)
    end
    showDeck(HUD.decks[HUD.openDeckName] and HUD.openDeckName or "main")
end

-- Opens the named deck; false for an unknown name.
function HUD.openDeck(name)
    if not (HUD.decks and HUD.decks[name]) then
        return false
    end
    showDeck(name)
    GameEvents.write("deck " .. name)
    return true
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
    HudLayout.reset()
    local regions = HudLayout.regions(screenSize)
    HUD.status = HudLayout.panel(root, "status", regions.status)
    HUD.info = HudLayout.text(HUD.status, "info", "owner:", Vec2(6, 6),
                              Vec2(regions.status.w - 12, regions.status.h - 12))
    HUD.decks = {}
    HUD.deckOrder = {}
    HUD.openDeckName = HUD.openDeckName or "main"
    local main = HUD.addDeckPanel(root, "main", screenSize)
    addButton(main, "move", "move", 16, screenSize.y - 88)
    addButton(main, "popups", "popups", 192, screenSize.y - 88)
    addButton(main, "buy_titan", "buy titan", 368, screenSize.y - 88)
    addButton(main, "buy_shop", "buy pack", 544, screenSize.y - 88)
    addButton(main, "rename", "rename", 720, screenSize.y - 88)
    addButton(main, "step_move", "step move", screenSize.x - 880, 16 + 64 * 4)
    addButton(main, "boost", "boost mine", screenSize.x - 176, 16)
    addButton(main, "army", "army", screenSize.x - 176, 16 + 64 * 4)
    -- The right-hand column: saving the profiles with a request of the
    -- scripts' own, and a deliberate script error.
    addButton(main, "save_async", "save", screenSize.x - 176, 16 + 64 * 5)
    addButton(main, "lua_error", "error", screenSize.x - 176, 16 + 64 * 6)
    -- The right-hand column: the content download and an immediate send of
    -- the pending actions.
    addButton(main, "download", "download", screenSize.x - 176, 16 + 64 * 8)
    addButton(main, "send", "send now", screenSize.x - 176, 16 + 64 * 9)
    -- The second column: the developer's texture test.
    addButton(main, "texture_test", "texture test", screenSize.x - 352, 16 + 64 * 7)
    -- The second column: garbage, decorations, the shield and the surfaces
    -- (map/BaseObjects.lua takes their taps).
    addButton(main, "garbage", "garbage", screenSize.x - 352, 16)
    addButton(main, "decor", "decoration", screenSize.x - 352, 16 + 64)
    addButton(main, "shield", "shield", screenSize.x - 352, 16 + 64 * 2)
    HUD.toolsText = HUD.describeTools()
    HUD.toolsPanel = HudLayout.panel(root, "tools_panel", regions.tools)
    HUD.tools = HudLayout.text(HUD.toolsPanel, "tools", HUD.toolsText, Vec2(6, 4),
                               Vec2(regions.tools.w - 12, regions.tools.h - 8))
    BigRequests.attach(main, screenSize, addButton, addText)
    -- The artifacts' third-column buttons go under the panels attached after them.
    ArtifactsScene.attach(main, screenSize, addButton, addText)
    ModulesScene.attach(main, screenSize, addButton, addText)
    -- The right-hand column's slots 1 to 3: start, finish and cancel an
    -- upgrade; the drones panel beside them.
    Construction.attach(main, screenSize, addButton)
    HeroPanel.attach(main, screenSize, addButton, addText)
    ResearchScene.attach(main, screenSize, addButton, addText)
    StarPortScene.attach(main, screenSize, addButton, addText)
    MatchLogsPanel.attach(main, screenSize, addButton, addText)
    TechScene.attach(main, screenSize, addButton, addText)
    AdvisorsScene.attach(main, screenSize, addButton, addText)
    RewardsScene.attach(main, screenSize, addButton, addText)
    DailyScene.attach(main, screenSize, addButton, addText)
    ShopsScene.attach(main, screenSize, addButton, addText)
    AttackScene.attach(main, screenSize, addButton, addText)
    HUD.attachDecks(root, screenSize)
    return root
end

function HUD.onDestroy()
    if HUD.root then
        UIElement:remove(HUD.root)
    end
    HUD.root = nil
    BigRequests.detach()
    Construction.detach()
    HeroPanel.detach()
    ResearchScene.detach()
    StarPortScene.detach()
    MatchLogsPanel.detach()
    ArtifactsScene.detach()
    ModulesScene.detach()
    TechScene.detach()
    AdvisorsScene.detach()
    RewardsScene.detach()
    DailyScene.detach()
    ShopsScene.detach()
    AttackScene.detach()
    for _, deck in ipairs(DECKS) do
        deck.scene.detach()
    end
    HUD.decks = nil
    HUD.deckOrder = nil
    HUD.info = nil
    HUD.tools = nil
    HUD.status = nil
    HUD.toolsPanel = nil
    HudLayout.reset()
end

-- The HUD shows the mines filling: it is written anew each second.
HUD.REFRESH_SECONDS = 1

function HUD.onUpdate(dt)
    if GameLogic and GameLogic.sceneReady then
        gameUpdate(dt)
        HUD.sinceRefresh = (HUD.sinceRefresh or 0) + dt
        if HUD.sinceRefresh >= HUD.REFRESH_SECONDS then
            HUD.sinceRefresh = 0
            HUD.statusSeconds = (HUD.statusSeconds or 0) + HUD.REFRESH_SECONDS
            HUD.refresh()
        end
        if Effects then
            Effects.update(dt)
        end
    end
end

-- Saves both profiles (the server one changes on the first save only, so a
-- second save posts nothing) and asks the server for a greeting.
function HUD.saveAndAsk()
    HUD.saves = (HUD.saves or 0) + 1
    Profiles.serverChanged = HUD.saves == 1
    game_saveProfile()
    GSAsync_clearArgs()
    GSAsync_addArgString("name", StarBaseHelper:getPlayerName())
    GSAsync_addArgInt("save", HUD.saves)
    local handle = GSAsync_makeRequest("proto_gs_api/scripts/hello", false)
    GameEvents.write("async request " .. (handle ~= "(nil)" and "posted" or "refused"))
end

function HUD.onButtonClicked(name)
    HUD.lastPanel = name
    if BaseObjects and BaseObjects.onButtonClicked(name) then
        return true
    end
    if name == "save_async" then
        HUD.saveAndAsk()
        return true
    elseif name == "lua_error" then
        error("a deliberate script error")
    end
    if name == "move" then
        HUD.moveHeadquarters()
        return true
    elseif name == "step_move" then
        HUD.stepMove()
        return true
    elseif name == "buy_titan" then
        HUD.buyTitan()
        return true
    elseif name == "buy_shop" then
        HUD.buyShopItem()
        return true
    elseif name == "rename" then
        HUD.rename()
        return true
    elseif name == "data_sets" then
        BigRequests.onTap()
        return true
    elseif name == "boost" then
        HUD.boostMine()
        return true
    elseif name == "download" then
        Loading.wantSample()
        return true
    elseif name == "send" then
        protocol_sendActionsForced(false)
        return true
    end
    if name == "army" then
        HUD.openArmy()
        return true
    end
    if Construction.onButtonClicked(name) then
        return true
    end
    if HeroPanel.onButtonClicked(name) then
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


-- The texture test's button, before the HUD's own buttons.
local onHudButtonClicked = HUD.onButtonClicked
function HUD.onButtonClicked(name)
    if name == "texture_test" then
        HUD.lastPanel = name
        if TestToolsHUD then
            TestToolsHUD.start(PerfLevel.low)
        end
        return true
    end
    return onHudButtonClicked(name)
end

-- Chains a scene's buttons before the HUD's own (a button it takes becomes
-- the last panel) and, when it has one, its refresh once the scene is ready.
local function chainScene(scene)
    local previousClick = HUD.onButtonClicked
    function HUD.onButtonClicked(name)
        if scene.onButtonClicked(name) then
            HUD.lastPanel = name
            return true
        end
        return previousClick(name)
    end
    if scene.update then
        local previousUpdate = HUD.onUpdate
        function HUD.onUpdate(dt)
            previousUpdate(dt)
            if GameLogic and GameLogic.sceneReady then
                scene.update(dt)
            end
        end
    end
end

chainScene(ResearchScene)
chainScene(StarPortScene)
chainScene(MatchLogsPanel)
chainScene(ArtifactsScene)
chainScene(ModulesScene)
chainScene(TechScene)
chainScene(AdvisorsScene)
chainScene(RewardsScene)
chainScene(DailyScene)
chainScene(ShopsScene)
chainScene(AttackScene)
for _, deck in ipairs(DECKS) do
    chainScene(deck.scene)
end

-- The deck selectors, before every scene's buttons. A button in a deck
-- arrives by its path, "deck_<name>_panel.<button>"; the scenes know their
-- buttons by their own names.
local onSceneButtonClicked = HUD.onButtonClicked
function HUD.onButtonClicked(name)
    name = name:match("^deck_[%w_]-_panel%.(.+)$") or name
    if name:sub(1, 5) == "deck_" and HUD.openDeck(name:sub(6)) then
        HUD.lastPanel = name
        return true
    end
    return onSceneButtonClicked(name)
end

-- Last of all, once every scene has had its update: the result boxes stack
-- their texts anew, and a panel that takes the left column (the heroes')
-- hides the status and the open deck's results under it.
local onLaidOutUpdate = HUD.onUpdate
function HUD.onUpdate(dt)
    onLaidOutUpdate(dt)
    HUD.layOut()
end

function HUD.layOut()
    if not HUD.root then
        return
    end
    HudLayout.arrangeAll()
    -- A hidden HUD (or deck) keeps its parts as they are: a part shown
    -- under a hidden parent would show.
    if not HUD.root:isVisible() then
        return
    end
    local hero = HeroPanel and HeroPanel.panel
    local shown = not (hero and hero:isVisible())
    if HUD.status and HUD.status:isVisible() ~= shown then
        HUD.status:setVisible(shown)
    end
    local deck = HUD.openDeckName and HUD.decks and HUD.decks[HUD.openDeckName]
    local box = HUD.openDeckName and HudLayout.boxes["deck_" .. HUD.openDeckName .. "_panel"]
    if deck and deck:isVisible() and box and box.element:isVisible() ~= shown then
        box.element:setVisible(shown)
    end
end
