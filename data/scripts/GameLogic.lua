-- The game's logic script: loaded when a requested base has arrived and the
-- application is active; the host calls the functions below by name.

GameLogic = {
    active = true,
    loadingProgress = 0,
    sceneReady = false,
    shutDown = false,
}

require("map/MapObject")

-- The atlas the HUD draws with.
local HUD_ATLAS = {resource_loader.rtAtlas, "hud", "textures", 0}

-- The ground's six tiles of plain ground, two greens in a checker.
local TILE_COLORS = {0xff2f5a2a, 0xff386b31}
local function makeTileMaterials()
    for i = 0, 5 do
        local name = "map_tile_" .. i
        if not Material:get(name) then
            Material_createWithSizeAndColor(name, Vec2(2048, 2048), TILE_COLORS[(i % 2) + 1])
        end
    end
end

-- The tips the HUD may show; a shuffled random picks one per start, the
-- same in every run when the game config's seed setting is on.
local TIPS = {"upgrade the headquarters first", "keep the storages full", "walls buy the towers time"}

local function chooseTip()
    local random = createGameRandom()
    random:init(1, #TIPS, 0)
    for i = 1, #TIPS do
        if random:getRandomValue() then
            return TIPS[i]
        end
    end
    return TIPS[1]
end

function GameLogicInit()
    makeTileMaterials()
    MusicManager:playTemp("theme.wav", true)
    GameLogic.tip = chooseTip()
    GameLogic.sceneReady = false
    GameLogic.shutDown = false
    GameLogic.loadingProgress = 0
end

-- Everything the sample base needs ships with the application.
function luaCheckNeedDownloadResources(starBase)
    return false
end

function luaShowDownloadResourcesConfirmationDialog()
end

-- Asks for the base's resources; the loader's end (event 76) makes the scene.
function luaUnloadUnneededAndLoad(starBase)
    resource_loader_wantLoaded(HUD_ATLAS[1], HUD_ATLAS[2], HUD_ATLAS[3], HUD_ATLAS[4])
    resource_loader_processResourcesAsync()
end

function onLoadingProgressChanged(progress)
    GameLogic.loadingProgress = progress
end

function onResourcesLoaded()
    GameLogic.loadingProgress = 100
end

function onAfterSceneLoaded()
    GameLogic.sceneReady = true
    if HUD and HUD.refresh then
        HUD.refresh()
    end
end

function onAppActivate()
    GameLogic.active = true
end

function onAppDeactivate()
    GameLogic.active = false
end

function onBeforeShutdownGame()
    GameLogic.sceneReady = false
end

function onShutdownGame()
    GameLogic.shutDown = true
end

function onPageDestroy(root)
end

Loading = {}

function Loading.finishDownloading()
    Loading.downloading = false
end

function Loading.startDownloading(size)
    Loading.downloading = true
    Loading.size = size
end

function Loading.setDownloadProgress(percent)
    Loading.percent = percent
end

GUICallbackCenter = {}

function GUICallbackCenter.onChangedAccountServiceStatus(connected)
    GUICallbackCenter.serviceConnected = connected
end

function GUICallbackCenter.onStarBasePlayerIsCheater()
    GUICallbackCenter.cheater = true
end
