-- The developer scene, a deck of its own. "dv center" journals the
-- developer centre's settings (server type, speed limit, store interface),
-- sets a download speed limit and lifts it again, and asks to switch the
-- store interface to YooKassa in test mode (which iOS refuses) and back;
-- "dv url"
-- offers a custom server address that is none (refused) and one without a
-- scheme, leaving the server type as it was; "dv textures" shows the
-- texture report and the sample texture twice: from its PVRTC file, which
-- the engine prefers, and from the PNG beside it. "dv notify" schedules a
-- local notification a few seconds ahead (the platform logs its arrival).
-- "dv search" looks a player up by name (the answer comes as
-- onStarBaseFound). "dv base" opens the developer base, "dv edit" sets its
-- crystals and first resource and saves them, "dv groups" adds an attack
-- group, fills it with units and removes it again. "dv editor" opens the own
-- base in the editor, "dv build" places the first entry not yet placed,
-- "dv publish" publishes the layout, "dv home" goes back to the own base.
-- "dv server" chooses the production server, which in this build is the
-- game's own server address, "dv account" plays as another account and
-- restarts the game, and "dv owner" names the account the restarted base
-- belongs to. The centre's page ("showDevCenter", the build-info label's
-- double tap) journals what it shows. Every step is journalled.

require("ui/DeckColumn")

DevScene = {}

local DEV_BASE_PLAYER = "EpicBase_dev"
local SEARCHED_NAME = "Nova"
local OTHER_ACCOUNT = "dev_tester_2"
local SAMPLE_TEXTURE = "sample_planet"
local SAMPLE_SIDE = 128
local NOTIFY_TAG = 41
local NOTIFY_SECONDS = 3

local function note(text)
    GameEvents.write("dev scene " .. text)
end

local leaveFor = DeckColumn.leaveFor

-- The answer to a player search: the player's id and whether they play now.
function onStarBaseFound(playerId, online)
    GameEvents.write(string.format("onStarBaseFound %s online %s", tostring(playerId), tostring(online)))
end

local function settingsLine()
    return string.format("server type %d, speed limit %d, store %d (test %s)", dev_center_getServerType(),
                         dev_center_getNetSpeedLimit(), dev_center_getPurchaseAPI(),
                         tostring(dev_center_getPurchaseIsTest()))
end

-- The centre's page: what a tester sees before choosing.
local installHandlers = DeckColumn.handlerInstaller(function(handler)
    handler.showDevCenter = function(self)
        GameEvents.write("showDevCenter: " .. settingsLine())
    end
end)
installHandlers()

-- The first entry not yet placed, buildings' groups first, then the decorations.
local function firstUnplaced()
    for group = 0, BuildGroup.Decorations do
        for i = 0, EditorHelper:getGroupSize(group) - 1 do
            local info = EditorHelper:getGroupBuilding(group, i)
            if info then
                return info
            end
        end
    end
    return nil
end

-- The sample texture by its bare name (the PVRTC file) and by its PNG's,
-- each shown left of the buttons once, with its size journalled.
local function showSampleTexture()
    DevScene.samples = DevScene.samples or {}
    for i, name in ipairs({SAMPLE_TEXTURE, SAMPLE_TEXTURE .. ".png"}) do
        local made = DevScene.samples[i] ~= nil or Material_create(name, "textures")
        local material = made and Material:get(name)
        if material and not DevScene.samples[i] and DevScene.root then
            local element = UIElement_create("dv_sample_" .. i, true)
            DevScene.root:addChild(element)
            element:setSize(Vec2(SAMPLE_SIDE, SAMPLE_SIDE))
            element:setPosition(Vec2(DevScene.screenSize.x - 200 - (SAMPLE_SIDE + 16) * i, 16), true)
            element:image():setMaterial(name, false)
            DevScene.samples[i] = element
        end
        note(string.format("sample texture %s: %s", name, material and
                           string.format("%d x %d", material:getWidth(), material:getHeight()) or "not loaded"))
    end
end

local ACTIONS = {
    dv_center = function()
        note("centre: " .. settingsLine())
        dev_center_setNetSpeedLimit(65536)
        local limited = dev_center_getNetSpeedLimit()
        dev_center_setNetSpeedLimit(0)
        note(string.format("speed limit %d, then %d", limited, dev_center_getNetSpeedLimit()))
        local switched = dev_center_setPurchaseAPI(purchase.YooKassa, true)
        local during = settingsLine()
        local back = dev_center_setPurchaseAPI(purchase.Default, false)
        note(string.format("store switch %s: %s; back %s", tostring(switched), during, tostring(back)))
    end,
    dv_url = function()
        dev_center_setCustomServerURL("ftp://files.example.test")
        dev_center_setCustomServerURL("127.0.0.1:8080")
        note("custom addresses offered: " .. settingsLine())
    end,
    dv_textures = function()
        dev_center_showTextureMemoryInfo()
        note("texture report shown")
        showSampleTexture()
    end,
    dv_notify = function()
        note(string.format("notification %d in %d s: %s", NOTIFY_TAG, NOTIFY_SECONDS,
                           tostring(notification_scheduleLocalNotification("The developer's notification", "Open",
                                                                           NOTIFY_SECONDS, NOTIFY_TAG, false, false,
                                                                           ""))))
    end,
    dv_search = function()
        note("search sent: " .. tostring(searchStarBase(StarBaseSearchParam.sbspPlayerName, SEARCHED_NAME,
                                                         SEARCHED_NAME)))
    end,
    dv_base = function()
        note("developer base sent: " .. tostring(leaveFor(function()
            return dev_requestStarBase(DEV_BASE_PLAYER, false, false)
        end)))
    end,
    dv_edit = function()
        local base = StarBaseHelper:getStarBase()
        if not base then
            note("edit: no base")
            return
        end
        local crystals = base:dev_setCrystals(4321)
        local resource = base:dev_setResource(0, 1234)
        note(string.format("edit: crystals %s, resource %s, saved %s, epic attacks %d", tostring(crystals),
                           tostring(resource), tostring(base:dev_saveChanges()), base:dev_getTotalEpicAttack()))
    end,
    dv_groups = function()
        local before = StarBaseHelperDev:dev_confAttackGetNumGroups()
        local group = StarBaseHelperDev:dev_confAttackAddGroup()
        local setup = StarBaseHelperDev:dev_confUnitsSetup(group, 0, 5, 2)
        local line = string.format("groups %d, added %d, units %s: %d of level %d", before, group, tostring(setup),
                                   StarBaseHelperDev:dev_confUnitsGetCount(group, 0),
                                   StarBaseHelperDev:dev_confUnitsGetLevel(group, 0))
        local removed = StarBaseHelperDev:dev_confAttackRemoveGroup(group)
        note(string.format("%s; removed %s, groups %d", line, tostring(removed),
                           StarBaseHelperDev:dev_confAttackGetNumGroups()))
    end,
    dv_editor = function()
        note("editor sent: " .. tostring(leaveFor(function() return requestOwnStarBase(1) end)))
    end,
    dv_build = function()
        local info = firstUnplaced()
        if not info then
            note("build: everything is placed")
            return
        end
        local uid = info:getUid()
        EditorHelper:build(info:isDecor(), uid)
        local position = EditorHelper:getPosition(info:isDecor(), uid)
        note(string.format("build: %s type %d level %d uid %d at %d %d, all placed %s",
                           info:isDecor() and "decoration" or "building", info:getType(), info:getLevel(), uid,
                           math.floor(position.x), math.floor(position.y),
                           tostring(EditorHelper:isAllBuildingsInstalled())))
    end,
    dv_publish = function()
        note("publish: " .. tostring(EditorHelper:publish()))
    end,
    dv_home = function()
        note("home sent: " .. tostring(leaveFor(function() return requestOwnStarBase(0) end)))
    end,
    dv_server = function()
        dev_center_setServerType(dev_center.Prod)
        note("server chosen: " .. settingsLine())
    end,
    dv_account = function()
        note(string.format("account %s: %s; restarting", OTHER_ACCOUNT, tostring(dev_center_changeAccount(OTHER_ACCOUNT))))
        dev_center_restartIfNeeded()
    end,
    dv_owner = function()
        note("owner after the restart: " .. tostring(StarBaseHelper:getPlayerId()))
    end,
}

local BUTTONS = {
    {"dv_center", "dv center"}, {"dv_url", "dv url"}, {"dv_textures", "dv textures"}, {"dv_notify", "dv notify"},
    {"dv_search", "dv search"}, {"dv_base", "dv base"}, {"dv_edit", "dv edit"},
    {"dv_groups", "dv groups"}, {"dv_editor", "dv editor"}, {"dv_build", "dv build"},
    {"dv_publish", "dv publish"}, {"dv_home", "dv home"}, {"dv_server", "dv server"}, {"dv_account", "dv account"},
    {"dv_owner", "dv owner"},
}

function DevScene.onButtonClicked(name)
    installHandlers()
    return DeckColumn.click(ACTIONS, name)
end

function DevScene.attach(root, screenSize, addButton, addText)
    installHandlers()
    DevScene.root = root
    DevScene.screenSize = screenSize
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
end

-- The pictures go with the HUD's tree; their materials are given back.
function DevScene.detach()
    for i in pairs(DevScene.samples or {}) do
        Material_release(i == 1 and SAMPLE_TEXTURE or SAMPLE_TEXTURE .. ".png")
    end
    DevScene.samples = nil
    DevScene.root = nil
end
