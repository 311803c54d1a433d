#include "gameplay/game/Game.h"
#include "gameplay/game/GameInitedForTests.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "app/InputEvent.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/SpacePlatformsDistance.h"
#include "gameplay/map/SpaceSpawnZone.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/update_logic/heroes_logic/HeroSpawnUpdateLogic.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/game/ScriptProfiles.h"
#include "lua/LuaZyrEngineExportServices.h"
#include "common/config/Config.h"
#include "network/chat/SwearFilter.h"
#include "network/chat/chat.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"
#include "lua/LuaZyr.h"
#include "pages/BasePage.h"
#include "ui/pages/PageManager.h"
#include "tools/GameRandom/GameRandom.h"
#include "tools/lua_support/AdvisorsSupport.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace game
{
namespace
{
bool gInited = false;
int64_t gSceneLoadStart = 0;  // seconds since 1970 at the base's arrival
// An attack scene took longer to load than "game.max_loading_time": the next
// attack request tells the server, once.
bool gLoadingTimedOut = false;
constexpr int32_t kDefaultMaxLoadingSeconds = 60;
root::StepObserver gObserver = nullptr;
int32_t gStartMode = 0;  // the mode the running game start was given
// A restart from the own space base: the next game start enters the space
// part again. Consumed by that start.
bool gReenterSpaceBase = false;
// The scripts' wish for the space part on the next load; kept until a load
// that it switches.
bool gDesiredSpaceBase = false;
// The chat's swear-word filter settings.
constexpr uint32_t kSwearingConfig = 35;
// The script function told the result of a content size query; empty: none.
SimpleString<64> gDownloadSizeFunction;

// The engine events the host forwards once the game has started; the
// developer search adds its own with its handler.
constexpr unsigned char kInitEvents[] = {
    EVENT_APP_WILL_RESIGN_ACTIVE, EVENT_ENTERED_BACKGROUND, EVENT_ENTERING_FOREGROUND,
    EVENT_CHAT_MESSAGE,           EVENT_CHAT_ERROR,         EVENT_CHAT_STATE,
    EVENT_CHAT_CREDENTIALS,       EVENT_ATTACK_STATUS,      EVENT_PLAYER_ONLINE};
// Every event the host may hold, dropped by the shutdown.
constexpr unsigned char kAllEvents[] = {EVENT_STAR_BASE_LOADED,
                                        EVENT_APP_WILL_RESIGN_ACTIVE,
                                        EVENT_ENTERED_BACKGROUND,
                                        EVENT_ENTERING_FOREGROUND,
                                        EVENT_LOADING_PROGRESS,
                                        EVENT_LOADING_ENDED,
                                        EVENT_MAP_TOUCHED,
                                        EVENT_CHAT_MESSAGE,
                                        EVENT_CHAT_ERROR,
                                        EVENT_CHAT_STATE,
                                        EVENT_CHAT_CREDENTIALS,
                                        EVENT_GAME_CONTENT_CHECKED,
                                        EVENT_GAME_CONTENT_CHECK_RESULT,
                                        EVENT_GAME_CONTENT_DOWNLOADED,
                                        EVENT_GAME_CONTENT_PROGRESS,
                                        EVENT_ATTACK_STATUS,
                                        EVENT_PLAYER_ONLINE};
// The queues that run on game time.
constexpr uint32_t kGameTimeQueues[] = {game_queues::kGameAPI,     game_queues::kLuaObjects,
                                        game_queues::kGameEffects, 13,
                                        game_queues::kAttackLog,   game_queues::kGameTools};

void runList(const char* listName, const root::StepList& list)
{
    for (uint32_t i = 0; i < list.count; ++i)
    {
        if (gObserver)
            gObserver(listName, list.steps[i].name);
        list.steps[i].run();
    }
}

// A registration made twice is reported by the event bus: each is made anew.
void subscribe(unsigned char id)
{
    event::unregCallback(id, onEvent);
    event::regCallback(id, onEvent);
}

// ---- Game start ----

void subscribeContentQueries()
{
    subscribe(EVENT_GAME_CONTENT_CHECK_RESULT);
    subscribe(EVENT_GAME_CONTENT_CHECKED);
}

void subscribeInitEvents()
{
    for (unsigned char id : kInitEvents)
        subscribe(id);
    subscribeContentQueries();
}

// The game clock of the shuffled randoms runs from here to the shutdown.
void startRandomClock()
{
    GameRandom::readSeedSetting();
    GameRandom::startGameClock();
}

void runGameLogic()
{
    luaZyr::loadScript("scripts/GameLogic.lua", file::stData);
    callLuaProc(nullptr, "GameLogicInit");
}

// The own base's chat (not on the event base): a connection that is up or
// coming is told the player is available; otherwise the chat starts as the
// player and connects with the player's country.
void startChat()
{
    gameAPI::StarBase* base = getStarBase();
    if (gStartMode != gameAPI::StarBase::modeOwn || !base || base->isEventBase())
        return;
    if (chat::isConnected() || chat::isConnecting())
    {
        if (chat::isConnecting())
            ZYR_LOG_WARNING("Warn: chat is in connecting state on game::init\n");
        chat::setAvailable();
        return;
    }
    if (config::isInited() && config::getNum() > int32_t(kSwearingConfig))
        chat::loadSwearingList(config::getConfig(kSwearingConfig));
    const gameAPI::PlayerInfo& player = base->getPlayerInfo();
    chat::init(base->getPlayerId(), player.getName(), true);
    chat::connect(getPlayerCountryCode());
}

// Wanted archives are queried first; their answer leads to the download
// and its end to the check.
void checkDownloads()
{
    if (perf_manager::needDownload())
        perf_manager::queryContent();
    else
        downloadCheck();
}

void setInited()
{
    gInited = true;
}

void startMap()
{
    map::init();
    map::loadFromPlist("configs/map.plist", file::stData);
}

void startCamera()
{
    camera::init();
}

void startPathFinder()
{
    gameAPI::StarBase* base = getStarBase();
    PathFinder::create(map::kMapWidth, map::kMapHeight, base && base->isSpaceBase());
}

// The middle of the map, clamped as every target is.
void centreCamera()
{
    const Vec2 centre = map::getWorldSize() * 0.5f;
    camera::setTarget(camera::aForce, centre.x, centre.y);
}

// The base's border view of the base's kind.
void startBorderView()
{
    gameAPI::StarBase* base = getStarBase();
    starbase_border::init(base && base->isSpaceBase());
}

// The advisor offer's delays and percentages for this game.
void loadAdvisorOffer()
{
    lua_support::getOfferForAdvisor().loadSettings();
}

const root::Step kInitSteps[] = {
    {"events", subscribeInitEvents},
    {"game random clock", startRandomClock},
    {"game logic", runGameLogic},
    {"chat", startChat},
    {"map", startMap},
    {"camera", startCamera},
    {"path finder", startPathFinder},
    {"camera centre", centreCamera},
    {"border view", startBorderView},
    {"defender heroes", HeroSpawnUpdateLogic::init},
    {"download check", checkDownloads},
    {"advisor offer", loadAdvisorOffer},
    {"initialised", setInited},
    {"profile allocator", createProfileAllocator},
};

// ---- Scene ready ----

void logLoadingTime()
{
    const int64_t elapsed = zyr_time::getSecondsSince1970() - gSceneLoadStart;
    ZYR_LOG_INFO("Star base scene loaded in %lld s\n", static_cast<long long>(elapsed));
}

void resourcesLoaded()
{
    callLuaProc(nullptr, "onResourcesLoaded");
}

void createTiles()
{
    map::createSprites();
}

// The scripts' game events, before any map object exists; the base deletes
// the handler it had.
void createEventHandler()
{
    if (gameAPI::StarBase* base = getStarBase())
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
}

// Each building of the ground types in type order, each list in order; one
// that cannot stand is removed and the walk goes on at the same place.
// The own base's additional drones come on the scene first, each with the
// object it works for.
void announceAdditionalDrones(const gameAPI::StarBase& base)
{
    GameAPIEventHandler* handler = base.getEventHandler();
    if (!handler || base.getMode() != gameAPI::StarBase::modeOwn)
        return;
    const gameAPI::Drones& drones = base.getDronesOfKind(false);
    for (int32_t i = 0; i < drones.getAdditionalDronesCount(); ++i)
    {
        const gameAPI::Drones::Drone* drone = drones.getAdditionalDrone(i);
        handler->onSpawnAdditionalDron(drone->uid);
        if (drone->busy != -1)
            handler->onAdditionalDroneGainedTarget(drone->uid, uint32_t(drone->busy));
    }
}

// The buildings of the types from `first` to `last`, each list in order;
// one that cannot stand is removed and the walk goes on at the same place.
void createBuildingMapObjects(gameAPI::StarBase* base, int32_t first, int32_t last)
{
    for (int32_t type = first; type <= last; ++type)
    {
        size_t i = 0;
        while (const std::vector<gameAPI::Building*>* list = base->getBuildingsOfType(type))
        {
            if (i >= list->size())
                break;
            gameAPI::Building* building = (*list)[i];
            if (!createBuildingMapObject(building))
            {
                building->removeAndDelete();
                continue;
            }
            ++i;
            // A mine whose boost was running when the base was saved.
            const auto* mine = dynamic_cast<const gameAPI::BaseMine*>(building);
            if (mine && mine->isBoosting())
                if (GameAPIEventHandler* handler = base->getEventHandler())
                    handler->onMineBoostStarted(mine->getUID());
        }
    }
}

void createMapObjects()
{
    gameAPI::StarBase* base = getStarBase();
    if (!base)
        return;
    // The space form: its platforms first, then what stands on them.
    if (base->isSpaceBase())
    {
        createBuildingMapObjects(base, gameAPI::buildings::btSpacePlatform, gameAPI::buildings::numBuildingTypes - 1);
        return;
    }
    announceAdditionalDrones(*base);
    createBuildingMapObjects(base, 0, gameAPI::buildings::btSpaceShuttle);
    // Garbage and decorations that cannot stand leave the base, so that no
    // object stays without its scene object; the next takes the same index.
    for (int32_t i = 0; i < base->getGarbageCount();)
    {
        gameAPI::Garbage* garbage = base->getGarbageByIndex(i);
        if (createGarbageMapObject(garbage))
            ++i;
        else
            gameAPI::Garbage::destroy(garbage);
    }
    for (int32_t i = 0; i < base->getDecorationsCount();)
    {
        gameAPI::Decoration* decoration = base->getDecoration(i);
        if (createBaseObjectMapObject(decoration))
            ++i;
        else
            gameAPI::Decoration::destroy(decoration);
    }
    if (base->getMode() != gameAPI::StarBase::modeOwn)
        return;
    // Without a mercenary building no cooldown of the star ports is pending.
    if (!base->hasMercenariesBuildings())
        base->finishStarPortProcessesNow();
    if (base->isEventShipVisible())
        map::createGameObject("event_ship");
    if (base->isNewYear())
        map::createGameObject("christmas_tree");
}

void resetInput()
{
    input_manager::reset();
}

// The landing zones of an attack (or its replay) on a space base.
void buildSpawnZones()
{
    const gameAPI::StarBase* base = getStarBase();
    if (!base || !base->isSpaceBase())
        return;
    const gameAPI::StarBase::Mode mode = base->getMode();
    if (mode == gameAPI::StarBase::modeAttack || mode == gameAPI::StarBase::modeReplay)
        space_spawn_zone::build();
}

// The loading time is no inactivity for the restart checker.
void touchRestartChecker()
{
    GameRestartChecker::touch();
}

void startStarBase()
{
    if (gameAPI::StarBase* base = getStarBase())
        base->start();
}

void afterSceneLoaded()
{
    callLuaProc(nullptr, "onAfterSceneLoaded");
}

void reportScriptErrors()
{
    if (isScriptErrorReportSent())
        return;
    setScriptErrorReportSent();
    SimpleString<16> count;
    count.format("%u", root::getLuaErrorCount());
    platform::analyticsSetCustomParam(0, "num_lua_errors", count.c_str());
}

void announceScene()
{
    event::fireEvent(EVENT_SCENE_LOADED, getStarBase());
}

const root::Step kSceneLoadedSteps[] = {
    {"loading time", logLoadingTime},         {"tiles", createTiles},
    {"onResourcesLoaded", resourcesLoaded},   {"profiles to scripts", loadProfileIntoScripts},
    {"event handler", createEventHandler},    {"map objects", createMapObjects},
    {"restart checker", touchRestartChecker}, {"input", resetInput},
    {"space spawn zones", buildSpawnZones},   {"star base start", startStarBase},
    {"onAfterSceneLoaded", afterSceneLoaded}, {"script errors", reportScriptErrors},
    {"scene ready", announceScene},
};

// ---- Shutdown ----

// The scripts hear no more game events.
void dropEventHandler()
{
    if (gameAPI::StarBase* base = getStarBase())
        base->setEventHandler(nullptr);
}

void beforeShutdown()
{
    callLuaProc(nullptr, "onBeforeShutdownGame");
}

void clearGameQueues()
{
    vary::clearQueue(game_queues::kGameTools);
    vary::clearQueue(game_queues::kLuaObjects);
    vary::clearQueue(game_queues::kGameEffects);
}

void unsubscribeAll()
{
    for (unsigned char id : kAllEvents)
        event::unregCallback(id, onEvent);
}

void shutdownGame()
{
    callLuaProc(nullptr, "onShutdownGame");
}

void stopMap()
{
    camera::shutdown();
    space_spawn_zone::clear();
    map::destroySprites();
    map::shutdown();
    // The next base in view builds its own table.
    space_map::clear();
    chat::leaveRooms();
    PathFinder::destroy();
}

void clearInited()
{
    gInited = false;
    dropProfileAllocator();
}

void announceShutdown()
{
    event::fireEvent(EVENT_GAME_SHUT_DOWN, nullptr);
}

const root::Step kShutdownSteps[] = {
    {"event handler", dropEventHandler},
    {"defender heroes", HeroSpawnUpdateLogic::shutdown},
    {"border view", starbase_border::shutdown},
    {"onBeforeShutdownGame", beforeShutdown},
    {"save profiles", saveProfiles},
    {"submit profile", submitProfile},
    {"game random clock", GameRandom::stopGameClock},
    {"game queues", clearGameQueues},
    {"input", resetInput},
    {"events", unsubscribeAll},
    {"onShutdownGame", shutdownGame},
    {"map", stopMap},
    {"initialised", clearInited},
    {"shut down", announceShutdown},
};

void restartAfterContentError()
{
    root::restartGame();
}

void onContentChecked()
{
    const int32_t state = perf_manager::getContentState();
    if (state == perf_manager::csReadyToDownload)
    {
        subscribe(EVENT_GAME_CONTENT_PROGRESS);
        subscribe(EVENT_GAME_CONTENT_DOWNLOADED);
        callLuaProc("Loading", "startDownloading", int32_t(perf_manager::getDownloadSize()));
        perf_manager::startDownload();
    }
    else if (state == perf_manager::csQueryFailed)
        platform::showMessageBox("Error", "Error has occurred while requesting content info!",
                                 restartAfterContentError);
}

void onContentDownloaded(const bool* starterOpened)
{
    event::unregCallback(EVENT_GAME_CONTENT_PROGRESS, onEvent);
    event::unregCallback(EVENT_GAME_CONTENT_DOWNLOADED, onEvent);
    const int32_t state = perf_manager::getContentState();
    if (state == perf_manager::csDownloadFailed)
    {
        platform::showMessageBox("Error", "Error has occurred while downloading content info!",
                                 restartAfterContentError);
        return;
    }
    if (state != perf_manager::csDownloaded)
        return;

    // Once the application is active: a restart when the starter archive
    // was opened, else the download check again.
    class DeferredDownloadingFinishCaller : public Vary
    {
    public:
        explicit DeferredDownloadingFinishCaller(bool restart) : mRestart(restart) {}
        bool update(float) override
        {
            if (!app::isActive())
            {
                ZYR_LOG_INFO("wait\n");
                return true;
            }
            if (mRestart)
                root::restartGame();
            else if (getStarBase())
                downloadCheck();
            return false;
        }
        void onVaryRemoved() override { delete this; }

    private:
        bool mRestart;
    };
    auto* caller = new DeferredDownloadingFinishCaller(starterOpened && *starterOpened);
    if (!vary::add(caller, game_queues::kRoot))
        delete caller;
}

void onStarBaseLoaded()
{
    event::unregCallback(EVENT_STAR_BASE_LOADED, onEvent);
    if (!ZYR_CHECK_TEXT(getStarBase(), "gameAPI::profile::getStarBase()"))
        return;
    gSceneLoadStart = zyr_time::getSecondsSince1970();

    // Starts the game once the application is active, outside the event.
    class DeferredGameStartCaller : public Vary
    {
    public:
        bool update(float) override
        {
            if (!app::isActive())
            {
                ZYR_LOG_INFO("wait\n");
                return true;
            }
            if (gameAPI::StarBase* base = getStarBase())
                init(int32_t(base->getMode()));
            return false;
        }
        void onVaryRemoved() override { delete this; }
    };
    auto* caller = new DeferredGameStartCaller();
    if (!vary::add(caller, game_queues::kRoot))
        delete caller;
}
}  // namespace

gameAPI::StarBase* getStarBase()
{
    return gameAPI::profile::getStarBase();
}

gameAPI::StarBase& getStarBaseRef()
{
    return gameAPI::profile::getStarBaseRef();
}

bool isInited()
{
    return gInited;
}

void setInitedForTests(bool inited)
{
    gInited = inited;
}

bool requestOwnStarBase(int32_t kind)
{
    gLoadingTimedOut = false;
    subscribe(EVENT_STAR_BASE_LOADED);
    return gameAPI::profile::requestOwnStarBase(kind);
}

void listenForStarBase()
{
    subscribe(EVENT_STAR_BASE_LOADED);
}

bool requestStarBaseForAttack(const char* playerId, bool withReinforcement, bool isEvent)
{
    const bool timedOut = takeLoadingTimedOut();
    listenForStarBase();
    return gameAPI::profile::requestStarBaseForAttack(playerId, timedOut, withReinforcement, isEvent);
}

void init(int32_t mode)
{
    gStartMode = mode;
    // A ground base with a space part goes straight on to the space part
    // when a restart left it there or the scripts wish it.
    const bool reenter = gReenterSpaceBase;
    gReenterSpaceBase = false;
    const gameAPI::StarBase* base = getStarBase();
    if ((reenter || gDesiredSpaceBase) && base && base->hasSpaceStarBase() && !base->isSpaceBase())
    {
        gDesiredSpaceBase = false;
        reset();
        return;
    }
    runList("game start", initSteps());
}

bool reset()
{
    gameAPI::StarBase* base = getStarBase();
    if (!ZYR_CHECK_TEXT(base, "gameAPI::profile::getStarBase()"))
        return false;
    // The actions made so far belong to the form they were made on.
    gameAPI::protocol::sendActionsForced(false);
    subscribe(EVENT_STAR_BASE_REENTERED);
    HeroSpawnUpdateLogic::shutdown();
    starbase_border::shutdown();
    GameRandom::stopGameClock();
    vary::clearQueue(game_queues::kGameTools);
    vary::clearQueue(game_queues::kLuaObjects);
    input_manager::reset();
    vary::clearQueue(game_queues::kGameEffects);
    unsubscribeAll();
    stopMap();
    if (base->isStarted())
        base->stop();
    subscribe(EVENT_STAR_BASE_LOADED);
    base->setBaseKind(base->isSpaceBase() ? 0 : 1);
    event::fireEvent(EVENT_STAR_BASE_REENTERED, nullptr);
    gameAPI::profile::onBaseKindToggled();
    return true;
}

void setReenterSpaceBase()
{
    gReenterSpaceBase = true;
}

void setDesiredSpaceStarBaseOnNextLoad()
{
    gDesiredSpaceBase = true;
}

bool isDesiredSpaceStarBaseOnNextLoad()
{
    return gDesiredSpaceBase;
}

const char* getPlayerCountryCode()
{
    const gameAPI::StarBase* base = getStarBase();
    if (!base)
        return "";
    const gameAPI::PlayerInfo& player = base->getPlayerInfo();
    return strlen(player.getSelectedCountryCode()) == 2 ? player.getSelectedCountryCode()
                                                        : player.getDetectedCountryCode();
}

void joinChatRooms()
{
    if (!chat::isConnected())
        return;
    gameAPI::StarBase* base = getStarBase();
    const char* corporation = base ? base->getCorporationInfo().getId() : "";
    if (*corporation)
    {
        SimpleString<128> room;
        room.format("%s@%s", corporation, chat::getGroupChatDomain());
        chat::setChatRoom(room.c_str(), kChatRoomCorporation, true);
        room.format("donate_%s@%s", corporation, chat::getGroupChatDomain());
        chat::setChatRoom(room.c_str(), kChatRoomCorporationDonate, true);
    }
    else
    {
        chat::setChatRoom("", kChatRoomCorporation, false);
        chat::setChatRoom("", kChatRoomCorporationDonate, false);
    }
    if (base)
        if (GameAPIEventHandler* handler = base->getEventHandler())
            handler->onCorporationChanged();
}

void downloadCheck()
{
    subscribeContentQueries();
    gameAPI::StarBase* base = getStarBase();
    if (callLuaFunc<bool>(nullptr, "luaCheckNeedDownloadResources", base))
    {
        callLuaProc(nullptr, "luaShowDownloadResourcesConfirmationDialog");
        return;
    }
    callLuaProc("Loading", "finishDownloading");
    subscribe(EVENT_LOADING_ENDED);
    subscribe(EVENT_LOADING_PROGRESS);
    callLuaProc(nullptr, "luaUnloadUnneededAndLoad", base);
}

bool createBuildingMapObject(gameAPI::Building* building)
{
    if (!building)
        return false;
    const int32_t type = building->getBuildingType();
    const char* name = gameAPI::Building::getTypeName(type);
    GameLuaObject* object = map::createGameObject(name ? name : "");
    if (!object)
        return false;
    map::bindBuilding(object, building);
    const Vec2& cell = building->getPosition();
    const int32_t size = gameAPI::Building::getSizeOnMap(type);
    // A platform is placed by the platforms' own rule; once the base runs it
    // must join the others.
    const bool fits =
        type == gameAPI::buildings::btSpacePlatform
            ? map::canEstablishPlatform(cell, size, building->getStarBase() && building->getStarBase()->isStarted())
            : map::canEstablishSquare(cell, size);
    if (!fits)
    {
        ZYR_LOG_ERROR("%s cannot establish (%0.f:%0.f, %d)\n", name ? name : "", double(cell.x), double(cell.y), size);
        map::destroyGameObject(object);
        return false;
    }
    object->callScript("setupWithAPI");
    object->establishHere();
    return true;
}

namespace
{
// Whether a base object's footprint of `size` cells a side fits at the cell;
// logged when it does not.
bool canEstablishBaseObject(const char* name, const Vec2& cell, int32_t size)
{
    if (map::canEstablishSquare(cell, size))
        return true;
    ZYR_LOG_ERROR("%s cannot establish (%0.f:%0.f, %d)\n", name, double(cell.x), double(cell.y), size);
    return false;
}

// Binds a new scene object of `name` with `bind`, then establishes it at the
// cell when its footprint (as the binding left it) fits there.
template <class Bind>
bool placeBaseObject(const char* name, const Vec2& cell, Bind bind)
{
    GameLuaObject* object = map::createGameObject(name);
    if (!object)
        return false;
    bind(object);
    if (!canEstablishBaseObject(name, cell, std::max(object->getSize(), 1)))
    {
        map::destroyGameObject(object);
        return false;
    }
    object->callScript("setupWithAPI");
    object->establishHere();
    return true;
}
}  // namespace

bool createGarbageMapObject(gameAPI::Garbage* garbage)
{
    if (!garbage)
        return false;
    return placeBaseObject(gameAPI::Garbage::getTypeName(garbage->getGarbageType()), garbage->getPosition(),
                           [garbage](GameLuaObject* object) { object->setStarbaseObjectAPI(garbage); });
}

bool createBaseObjectMapObject(gameAPI::Decoration* decoration)
{
    if (!decoration)
        return false;
    return placeBaseObject(gameAPI::Decoration::getTypeName(decoration->getDecorationType()), decoration->getPosition(),
                           [decoration](GameLuaObject* object) { object->setStarbaseObjectAPI(decoration); });
}

bool canDecorationStand(int32_t type, const Vec2& cell)
{
    return canEstablishBaseObject(gameAPI::Decoration::getTypeName(type), cell,
                                  std::max(gameAPI::Decoration::getSize(type), 1));
}

void update(float dt)
{
    if (camera::isInited())
        camera::update(dt);
    input_manager::update(dt);
    updateProfileSaveDelay(dt);
}

bool editorIsPrebuilderMode()
{
    return input_manager::isPrebuilderMode();
}

bool editorIsPlacingBuilding()
{
    return input_manager::isBuilderMode();
}

void startListenInput()
{
    subscribe(EVENT_MAP_TOUCHED);
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
}

void onSceneLoaded()
{
    if (!gInited)
        return;
    // An attack that timed out while loading goes back to the main page as
    // it was last entered; its battle never starts from this scene.
    const gameAPI::StarBase* base = getStarBase();
    const int64_t elapsed = zyr_time::getSecondsSince1970() - gSceneLoadStart;
    if (base && base->getMode() == gameAPI::StarBase::modeAttack && base->getAttackInfo().getTimerEnabled() &&
        elapsed > config::getInt(0, "game.max_loading_time", kDefaultMaxLoadingSeconds))
    {
        ZYR_LOG_INFO("The attack scene loaded in %lld s: back to the main page\n", static_cast<long long>(elapsed));
        gLoadingTimedOut = true;
        BasePage::gotoGUIPage(page_manager::getCurrentPageParams(), BasePage::kDefaultFadeSeconds);
        return;
    }
    runList("scene ready", sceneLoadedSteps());
}

bool takeLoadingTimedOut()
{
    const bool timedOut = gLoadingTimedOut;
    gLoadingTimedOut = false;
    return timedOut;
}

void shutdown()
{
    if (!gInited)
    {
        for (unsigned char id : {EVENT_LOADING_PROGRESS, EVENT_LOADING_ENDED, EVENT_STAR_BASE_LOADED})
            event::unregCallback(id, onEvent);
        return;
    }
    runList("game shutdown", shutdownSteps());
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_APP_WILL_RESIGN_ACTIVE:
        if (gameAPI::StarBase* base = getStarBase(); base && base->isStarted())
        {
            saveProfiles();
            submitProfile();
        }
        break;
    case EVENT_ENTERED_BACKGROUND:
        callLuaProc(nullptr, "onAppDeactivate");
        break;
    case EVENT_ENTERING_FOREGROUND:
        callLuaProc(nullptr, "onAppActivate");
        break;
    case EVENT_LOADING_PROGRESS:
        callLuaProc(nullptr, "onLoadingProgressChanged", int32_t(reinterpret_cast<intptr_t>(data)));
        break;
    case EVENT_LOADING_ENDED:
        event::unregCallback(EVENT_LOADING_PROGRESS, onEvent);
        event::unregCallback(EVENT_LOADING_ENDED, onEvent);
        if (!data)
            onSceneLoaded();
        break;
    case EVENT_STAR_BASE_LOADED:
        onStarBaseLoaded();
        break;
    case EVENT_STAR_BASE_REENTERED:  // the base in its other form starts the game again
        event::unregCallback(EVENT_STAR_BASE_REENTERED, onEvent);
        if (gameAPI::StarBase* base = getStarBase())
            event::fireEvent(EVENT_STAR_BASE_LOADED, base);
        break;
    case EVENT_ATTACK_STATUS:
        callLuaProc(nullptr, "onAttackStatusChanged");
        break;
    case EVENT_PLAYER_ONLINE:  // the answer to a base search
        if (const auto* found = static_cast<const gameAPI::profile::StarBaseSearchResult*>(data))
            callLuaProc(nullptr, "onStarBaseFound", found->playerId ? found->playerId : "", found->online);
        break;
    case EVENT_CHAT_MESSAGE:
        callLuaProc(nullptr, "onChatMessageReceived", ScriptObject{data, "luaL_chat_AbstractMessageResponse"});
        break;
    case EVENT_CHAT_ERROR:  // the connection's state changed
        if (chat::isConnected())
        {
            chat::setChatRoom(chat::getGlobalChatJID(), kChatRoomGlobal, false);
            joinChatRooms();
            if (gInited)
                callLuaProc(nullptr, "onChatConnected");
        }
        else if (gInited)
        {
            callLuaProc(nullptr, "onChatNotConnected");
        }
        break;
    case EVENT_CHAT_STATE:  // released after a requested disconnect
        callLuaProc(nullptr, "onChatDisconnected");
        break;
    case EVENT_CHAT_CREDENTIALS:  // a room joined
        callLuaProc(nullptr, "onChatRoomConnected", int32_t(reinterpret_cast<intptr_t>(data)));
        break;
    case EVENT_MAP_TOUCHED:
        if (data)
            input_manager::onTouch(*static_cast<const InputEvent*>(data));
        break;
    case EVENT_GAME_CONTENT_CHECKED:
        onContentChecked();
        break;
    case EVENT_GAME_CONTENT_DOWNLOADED:
        onContentDownloaded(static_cast<const bool*>(data));
        break;
    case EVENT_GAME_CONTENT_PROGRESS:
        callLuaProc("Loading", "setDownloadProgress", perf_manager::getDownloadProgress());
        break;
    case EVENT_GAME_CONTENT_CHECK_RESULT:
        if (!gDownloadSizeFunction.empty())
            callLuaProc(nullptr, gDownloadSizeFunction.c_str(), int32_t(reinterpret_cast<intptr_t>(data)));
        break;
    default:
        break;
    }
}

void setCanReceiveDownloadSize(bool receive)
{
    if (receive)
        gDownloadSizeFunction = "luaOnGotDownloadContentSize";
    else
        gDownloadSizeFunction.clear();
}

void setGameSpeed(int32_t factor)
{
    for (uint32_t queue : kGameTimeQueues)
        vary::setQueueSpeed(queue, float(factor));
}

root::StepList initSteps()
{
    return {kInitSteps, uint32_t(std::size(kInitSteps))};
}

root::StepList sceneLoadedSteps()
{
    return {kSceneLoadedSteps, uint32_t(std::size(kSceneLoadedSteps))};
}

root::StepList shutdownSteps()
{
    return {kShutdownSteps, uint32_t(std::size(kShutdownSteps))};
}

void setStepObserver(root::StepObserver observer)
{
    gObserver = observer;
}
}  // namespace game
