-- The game's logic script: loaded when a requested base has arrived and the
-- application is active; the host calls the functions below by name.

GameLogic = {
    active = true,
    loadingProgress = 0,
    sceneReady = false,
    shutDown = false,
}

require("map/MapObject")
require("effects/Effects")
require("Profiles")
require("Chat")
require("TestToolsHUD")

-- The atlas the HUD draws with, and the map's pictures of buildings, units
-- and shots (map/MapObject).
local HUD_ATLAS = {resource_loader.rtAtlas, "hud", "textures", 0}
local MAP_ATLAS = {resource_loader.rtAtlas, "map_sprites", "textures", 0}

-- The ground's six tiles of plain ground, two greens in a checker; the
-- space base's one tile, deep blue, which the map fits to the screen.
local TILE_COLORS = {0xff2f5a2a, 0xff386b31}
local SPACE_TILE_COLOR = 0xff3a1a10
local function makeTileMaterials()
    for i = 0, 5 do
        ScriptMaterials.make("map_tile_" .. i, Vec2(2048, 2048), TILE_COLORS[(i % 2) + 1])
    end
    ScriptMaterials.make("space_map_tile_0", Vec2(2048, 2048), SPACE_TILE_COLOR)
end

-- The game events the host tells the scripts (the methods of the handler
-- object, names as the host spells them). Each writes one journal line:
-- the event's name and its arguments.
local GAME_EVENTS = {
    "onBuildingCreated", "onBuildingExpired", "onUpgradeComplete", "onUpgradeCancel",
    "onBuildingApiUpdatedFromOffer", "onGarbageRemoved", "onDecorationSold", "onProductionTroopsStart",
    "onProductionTroopCompete", "onProductionTroopsFinish", "onProductionTechsStart",
    "onProductionTechsCompete", "onProductionTechsFinish", "onUnitAddedToProduction",
    "onTechAddedToProduction", "onUnitUpgradeStarted", "onTechUpgradeStarted", "onUnlockResearchStarted",
    "onStarshipUpgradeStart", "onStarshipUpgradeComplete", "onMercenariesCooldownExpired",
    "onMineBoostStarted", "onMineBoostFinished", "onMineAntimatterStart", "onMineAntimatterStop",
    "onSpawnAdditionalDron", "onAdditionalDroneGainedTarget", "onRemoveAdditionalDrone",
    "onDronesStateChanged", "onExpChanged", "onRankChanged", "onCrystalsChange", "onChangeResourcesCount",
    "onUpdatePower", "onVipLevelUp", "onChangeAccountInfo", "onCorporationChanged", "onCorporationExpChanged",
    "onCorporationLevelChanged", "onCorporationCrystalsChanged", "onChangePlayerLeague",
    "onLoadingAttackStart", "onLoadingAttackFinish", "onBattleTimerSecondsChanged",
    "onDefenseModeWaveStarted", "onUnitsRecreationFinish", "onHeroLevelUpStarted", "onHeroLevelUpComplete",
    "onHeroLevelUpCancel", "onHeroRepairCallback", "onModuleInventoryUpdated", "onModuleUpgradeFinished",
    "onArtifactListUpdated", "onArtifactUpgradeFinished", "onHireAdvisor", "onFinishAdvisor",
    "onBuyMiniboost", "onMiniBoostFinished", "onSpecialOfferUpdate", "onChangeOffer", "onCloseOfferPopup",
    "onSpecialOfferStartApply", "onSpecialOfferPurchaseFailed", "onOffersCrystalPriceLoaded",
    "onOfferRewardAction", "onVideoPackReady", "onShopOfferPurchaseFinished", "onBuyCardPack",
    "onPurchaseStart", "onPurchaseSuccess", "onPurchaseFailed", "onCouponApplyResult",
    "onVideoForLuckyWheelCallback", "onForceDebriefingVideoCallback", "onVideoForFreeModulesCallback",
    "onVideoForPowerUpArmyInBattleCallback", "onVideoForRestoreHeroesInBattleCallback",
    "onVideoForMultiplicationOfResourcesCallback", "onVideoForMultiplicationOfMedalsAndPointsCallback",
    "onVideoForFastConstructionCallback", "onVideoAdAvailabilityChange", "onMissionsLoaded",
    "onMissionComplete", "onMissionStateChanged", "onEventMissionComplete", "onEventMissionNew",
    "onEventPointsChanged", "onEventRewardCollected", "onQuestCompleted", "onQuestRewardClaimed",
    "onQuestContentDownloadingComplete", "onDailyRewardsLoaded", "onDailyRewardsTimeIsUp",
    "onDailyRewardsDayReached", "onDailyRewardsBuildBuilding", "onRewardsLoaded", "onDuelHistoryLoaded",
    "onCurrentDuelStateLoaded", "onPlayerProfileResponse", "onGlobalRatingResponse",
    "onCountryRatingResponse", "onCorporationsRatingResponse", "onCorporationsLeagueRatingResponse",
    "onStrongestTopListResponse", "onStrongestTopDuelResponse", "onPlayerRequestResponse",
    "onRecruitingBoardStateResponse", "onCorpWarsLoaded", "onCorpMassacreLoaded", "onPlayerMassacreLoaded",
    "onWarRatingLoaded", "onMassacreRatingLoaded", "onNetworkError", "onSecretKeyObtained",
    "onSecretKeyValidated", "onSecretKeyInvalidated", "onAccountServiceHasConnectedBase", "showDevCenter",
}

GameEvents = {journal = {}}

ECONOMY_EVENTS = {onCrystalsChange = true, onChangeResourcesCount = true, onRankChanged = true, onExpChanged = true}

local function journalLine(name, ...)
    local parts = {name}
    for i = 1, select("#", ...) do
        local value = select(i, ...)
        parts[#parts + 1] = type(value) == "userdata" and "<elem>" or tostring(value)
    end
    return table.concat(parts, " ")
end

function GameEvents.write(line)
    GameEvents.journal[#GameEvents.journal + 1] = line
    game_journal(line)
end

local handler = {}
for _, name in ipairs(GAME_EVENTS) do
    handler[name] = function(self, ...)
        GameEvents.write(journalLine(name, ...))
        -- The HUD shows the player's figures: the economy's events change them.
        if ECONOMY_EVENTS[name] and HUD and HUD.refresh then
            HUD.refresh()
        end
    end
end
GameEvents.handler = handler

-- The construction's own notes follow the journal lines of its events.
for _, name in ipairs({"onUpgradeComplete", "onUpgradeCancel", "onBuildingCreated", "onDronesStateChanged",
                       "onSpawnAdditionalDron", "onAdditionalDroneGainedTarget", "onRemoveAdditionalDrone"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if Construction and Construction.onGameEvent then
            Construction.onGameEvent(name, ...)
        end
    end
end

-- An ad's load result: journalled when the number of kinds with a ready
-- video changes (a network without a service answers each of its entries'
-- loads, every time the videos are prepared).
local readyKinds = nil
handler.onVideoAdAvailabilityChange = function(self, network)
    local ready = 0
    for _, kind in ipairs(AdsScene and AdsScene.KINDS or {}) do
        ready = ready + (video_ads_hasVideoAd(kind) and 1 or 0)
    end
    if ready ~= readyKinds then
        readyKinds = ready
        GameEvents.write(journalLine("onVideoAdAvailabilityChange", network) .. ", kinds ready " .. ready)
    end
end

-- The video scene answers the rewarded videos' callbacks.
for _, name in ipairs({"onVideoForLuckyWheelCallback", "onForceDebriefingVideoCallback",
                       "onVideoForPowerUpArmyInBattleCallback", "onVideoForMultiplicationOfResourcesCallback"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if AdsScene and AdsScene.onVideoEvent then
            AdsScene.onVideoEvent(name, ...)
        end
    end
end

-- The advisors scene answers the end of a mini boost.
local boostFinished = handler.onMiniBoostFinished
handler.onMiniBoostFinished = function(self, kind, target)
    boostFinished(self, kind, target)
    if AdvisorsScene and AdvisorsScene.onMiniBoostFinished then
        AdvisorsScene.onMiniBoostFinished(kind, target)
    end
end

-- The rewards scene shows the lists after every list answer.
local rewardsLoaded = handler.onRewardsLoaded
handler.onRewardsLoaded = function(self, success)
    rewardsLoaded(self, success)
    if RewardsScene and RewardsScene.onRewardsLoaded then
        RewardsScene.onRewardsLoaded()
    end
end

-- The quests scene shows a quest's picture once its archive is in.
local questContent = handler.onQuestContentDownloadingComplete
handler.onQuestContentDownloadingComplete = function(self)
    questContent(self)
    if QuestsScene and QuestsScene.onContentDownloaded then
        QuestsScene.onContentDownloaded()
    end
end

-- The missions scene's panel follows the daily missions.
for _, name in ipairs({"onMissionsLoaded", "onMissionStateChanged"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if MissionsScene and MissionsScene.onMissionsChanged then
            MissionsScene.onMissionsChanged(name)
        end
    end
end

-- The daily scene follows the calendar and places a building day's building;
-- the cards shop lists what a safe brought.
for _, name in ipairs({"onDailyRewardsLoaded", "onDailyRewardsTimeIsUp", "onDailyRewardsDayReached"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if DailyScene and DailyScene.onCalendarChanged then
            DailyScene.onCalendarChanged()
        end
    end
end
local buildBuilding = handler.onDailyRewardsBuildBuilding
handler.onDailyRewardsBuildBuilding = function(self, buildingType)
    buildBuilding(self, buildingType)
    if DailyScene and DailyScene.onBuildBuilding then
        DailyScene.onBuildBuilding(buildingType)
    end
end
local buyCardPack = handler.onBuyCardPack
handler.onBuyCardPack = function(self)
    buyCardPack(self)
    if DailyScene and DailyScene.onBuyCardPack then
        DailyScene.onBuyCardPack()
    end
end

-- The ratings scene reads each rating, top and recruiting answer.
for _, name in ipairs({"onPlayerProfileResponse", "onGlobalRatingResponse", "onCountryRatingResponse",
                       "onCorporationsRatingResponse", "onCorporationsLeagueRatingResponse",
                       "onStrongestTopListResponse", "onStrongestTopDuelResponse", "onPlayerRequestResponse",
                       "onRecruitingBoardStateResponse"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if RatingsScene and RatingsScene.onResponse then
            RatingsScene.onResponse(name)
        end
    end
end

-- The duels scene reads the duel's and its history's answers.
for _, name in ipairs({"onCurrentDuelStateLoaded", "onDuelHistoryLoaded"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if DuelScene and DuelScene.onResponse then
            DuelScene.onResponse(name)
        end
    end
end

-- The corporation scene reads the war's and the massacres' answers.
for _, name in ipairs({"onCorpWarsLoaded", "onWarRatingLoaded", "onPlayerMassacreLoaded", "onCorpMassacreLoaded",
                       "onMassacreRatingLoaded"}) do
    local journalOnly = handler[name]
    handler[name] = function(self, ...)
        journalOnly(self, ...)
        if CorpsScene and CorpsScene.onResponse then
            CorpsScene.onResponse(name, ...)
        end
    end
end

-- The attack (battle/Attack.lua) loads its battle and plays its orders on
-- the session's notices.
local loadingAttackStart = handler.onLoadingAttackStart
handler.onLoadingAttackStart = function(self)
    loadingAttackStart(self)
    if Attack then
        Attack.onLoadingAttackStart()
    end
end
local timerSeconds = handler.onBattleTimerSecondsChanged
handler.onBattleTimerSecondsChanged = function(self, seconds)
    timerSeconds(self, seconds)
    if Attack then
        Attack.onTimerSeconds()
    end
end

-- The defense mode's waves reach its battle script.
local waveStarted = handler.onDefenseModeWaveStarted
handler.onDefenseModeWaveStarted = function(self, wave, transition)
    waveStarted(self, wave, transition)
    if Defense and Defense.onWaveStarted then
        Defense.onWaveStarted(wave, transition)
    end
end

-- Called once the scene is ready, before its map objects exist.
function luaCreateGameAPIEventHandler()
    GameEvents.journal = {}
    GameEvents.write("handler ready")
    return handler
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

-- The answers to the scripts' own requests.
function onAsyncAnswer(handle, response)
    local info = response:getInfo()
    local greeting = info and info:getElem("greeting")
    GameEvents.write(string.format("async answer %d %s", response:getStatus(),
                                   greeting and greeting:getString() or ""))
end

function GameLogicInit()
    GSAsync_setLuaHandlerName("onAsyncAnswer")
    makeTileMaterials()
    Effects.makeMaterials()
    MusicManager:playTemp("theme.wav", true)
    GameLogic.tip = chooseTip()
    GameLogic.sceneReady = false
    GameLogic.shutDown = false
    GameLogic.loadingProgress = 0
    -- The premium shop as the process's first game start finds it: in the
    -- frame its profile answer came, before any picture the base asked for
    -- is in (a restart of the session makes a new script state, hence the
    -- process's own flag).
    if root_isNewGameSession() and PremiumShopScene and PremiumShopScene.onFirstGameStart then
        PremiumShopScene.onFirstGameStart()
    end
end

-- Everything the sample base needs ships with the application.
-- A download asked for during the game (the HUD's "download") ends here:
-- the scene is up already, so nothing is loaded again.
function luaCheckNeedDownloadResources(starBase)
    if GameLogic.sceneReady and Loading.wanted then
        local name = Loading.wanted
        Loading.wanted = nil
        GameEvents.write("download finished " .. name .. " downloaded " .. tostring(perf_manager_hasZip(name)) ..
                         " readme " .. tostring(file_isExists(file.stData, "sample/readme.txt")))
        return true
    end
    return false
end

function luaShowDownloadResourcesConfirmationDialog()
end

-- The other surfaces' ground tiles are pictures in textures/surfaces, named
-- by the map's prefix of the surface type; the sample data has those of the
-- surfaces its base uses.
local SURFACE_TILES_FOLDER = "textures/surfaces"
local SURFACE_TILE_PREFIXES = {[Surfaces.surfaceCrystals] = "crystals_", [Surfaces.surfaceWinter] = "winter_"}

-- Loads the tiles of the surface the base shows, at once so that the map
-- finds them whatever the loader's thread does, and lets go of the other
-- surfaces' tiles that an earlier base had loaded. The sample bases are
-- ground bases (a space base shows space, which has no pictures here).
local function loadSurfaceTiles()
    local surfaces = StarBaseHelper:getSurfacesPtr()
    local shown = surfaces and surfaces:getCurrentSurfaceTypeForLoad(false)
    for kind, prefix in pairs(SURFACE_TILE_PREFIXES) do
        for i = 0, 5 do
            local name = prefix .. "map_tile_" .. i
            if kind == shown then
                resource_loader_loadInstantly(resource_loader.rtMaterial, name, SURFACE_TILES_FOLDER, 0)
            elseif resource_loader_getResourceState(resource_loader.rtMaterial, name, SURFACE_TILES_FOLDER, 0) ==
                   resource_loader.rsLoaded then
                resource_loader_unloadInstantly(resource_loader.rtMaterial, name, SURFACE_TILES_FOLDER, 0)
            end
        end
    end
end

-- Asks for the base's resources; the loader's end (event 76) makes the scene.
function luaUnloadUnneededAndLoad(starBase)
    resource_loader_wantLoaded(HUD_ATLAS[1], HUD_ATLAS[2], HUD_ATLAS[3], HUD_ATLAS[4])
    resource_loader_wantLoaded(MAP_ATLAS[1], MAP_ATLAS[2], MAP_ATLAS[3], MAP_ATLAS[4])
    loadSurfaceTiles()
    resource_loader_processResourcesAsync()
end

function onLoadingProgressChanged(progress)
    GameLogic.loadingProgress = progress
end

function onResourcesLoaded()
    GameLogic.loadingProgress = 100
end

-- The camera looks at the middle of the base's buildings at its start scale.
local function centreCameraOnBase()
    if StarBaseHelper:getMode() == StarBase.numModes then
        return
    end
    local sx, sy, n = 0, 0, 0
    for t = 0, Building.numBuildingTypes - 1 do
        for i = 0, StarBaseHelper:getBuildingNum(t) - 1 do
            local b = StarBaseHelper:getBuildingAtIndex(t, i)
            local size = b:getInfo_sizeOnMap(t)
            local p = b:getPosition()
            local centre = cellToPos(Vec2(p.x + (size - 1) / 2, p.y + (size - 1) / 2))
            sx, sy, n = sx + centre.x, sy + centre.y, n + 1
        end
    end
    if n > 0 then
        local scale = camera_getScale()
        camera_setPos(sx / n * scale, sy / n * scale, cameraqor.aForce)
    end
end

function onAfterSceneLoaded()
    centreCameraOnBase()
    gameStartListenInput()
    -- Listening to input prepares the rewarded videos; the first time is journalled.
    if not GameLogic.listeningJournalled then
        GameLogic.listeningJournalled = true
        GameEvents.write("gameStartListenInput: the rewarded videos are prepared")
    end
    GameLogic.sceneReady = true
    Effects.start()
    if HUD and HUD.refresh then
        HUD.refresh()
    end
    -- A replay's listener and battle start with its scene.
    if Replay and Replay.onSceneReady then
        Replay.onSceneReady()
    end
    if DefenseScene and DefenseScene.onSceneReady then
        DefenseScene.onSceneReady()
    end
    if UnitsScene and UnitsScene.onSceneReady then
        UnitsScene.onSceneReady()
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
    Effects.stop()
    RobomineTrajectory.destroy()
end

function onShutdownGame()
    GameLogic.shutDown = true
end

-- The scene ends with the main page that shows it: its map objects and tiles
-- go while the scripts that draw them still run. Popups end as pages too, and
-- leave the scene alone.
function onPageDestroy(root)
    if root and root:getCharName() == "HUD" then
        gameShutdown()
        -- The script state ends with the page: its materials go too (what
        -- still draws with one holds its own reference).
        ScriptMaterials.releaseAll()
    end
end

Loading = {}

function Loading.finishDownloading()
    Loading.downloading = false
end

function Loading.startDownloading(size)
    Loading.downloading = true
    Loading.size = size
    GameEvents.write("download started " .. tostring(size) .. " bytes")
end

function Loading.setDownloadProgress(percent)
    Loading.percent = percent
    if percent == 100 then
        GameEvents.write("download progress 100")
    end
end

-- The sample archive the loopback server offers, wanted for this device.
function Loading.wantSample()
    local name = perf_manager_getZipNameForCommonConfiguration("sample")
    Loading.wanted = name
    if perf_manager_wantZip(name) and perf_manager_needDownload() then
        perf_manager_queryContent()
    end
end

GUICallbackCenter = {}

function GUICallbackCenter.onChangedAccountServiceStatus(connected)
    GUICallbackCenter.serviceConnected = connected
end

-- The answer to a name change: 0 done, 1, 2 and 4 the server's refusals, 3
-- any other failure.
function GUICallbackCenter.onPlayerNameSetup(status)
    GameEvents.write("onPlayerNameSetup " .. tostring(status))
    if HUD then
        HUD.nameStatus = status
        HUD.refresh()
    end
end

function GUICallbackCenter.onStarBasePlayerIsCheater()
    GUICallbackCenter.cheater = true
end

-- The server's maintenance notice, with its property list.
function GUICallbackCenter.onServerMaintenace(info)
    local message = info and info:getElem("message")
    GameEvents.write("onServerMaintenace " .. (message and message:getString() or ""))
end

-- A watched video took seconds off an upgrade, or off a building's unit or
-- technology production.
function GUICallbackCenter.onSpeedUpUpgradeForVideoAd(seconds)
    GameEvents.write("onSpeedUpUpgradeForVideoAd " .. tostring(seconds))
    if AdsScene and AdsScene.onSpeedUpUpgrade then
        AdsScene.onSpeedUpUpgrade()
    end
end

function GUICallbackCenter.onSpeedUpUnitProductionForVideoAd(seconds, uid)
    GameEvents.write("onSpeedUpUnitProductionForVideoAd " .. tostring(seconds) .. " " .. tostring(uid))
end

function GUICallbackCenter.onSpeedUpTechProductionForVideoAd(seconds, uid)
    GameEvents.write("onSpeedUpTechProductionForVideoAd " .. tostring(seconds) .. " " .. tostring(uid))
end

-- The advisor offer: a kind is offered while the offer is on and its
-- cool-down is over; offering it schedules the next showing.
function GUICallbackCenter.offerAdvisor(kind)
    local offer = game_getOfferForAdvisor()
    if not offer:isEnabled() or not offer:isActive(kind) then
        return false
    end
    offer:setNeedShow(kind)
    offer:setCountdown(kind)
    return true
end

function GUICallbackCenter.onStarBaseUnderAttack()
    GameEvents.write("onStarBaseUnderAttack")
end

-- Garbage and decorations on the map and their HUD lines and buttons.
require("map/BaseObjects")
require("battle/Attack")
require("battle/Units")
require("battle/Towers")
