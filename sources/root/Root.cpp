#include "root/Root.h"

#include "affectors/affector_buffer.h"
#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "common/content/Content.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundGroup.h"
#include "game/GameSound/GameSoundTemplate.h"
#include "gameAPI/protocol/big_request_loader/big_request_loader.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "gameAPI/profile/profile.h"
#include "graphics/2d/GameSprite.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/game/ScriptProfiles.h"
#include "gameplay/idle/Idle.h"
#include "graphics/text/TextRenderer.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/GSAsync.h"
#include "network/chat/chat.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "pages/BasePage.h"
#include "pages/GUIPage.h"
#include "pages/PopupQueue.h"
#include "tools/game_analytics/GameAnalytics.h"
#include "tools/musicManager/musicManager.h"
#include "tools/texture_cache/TextureCache.h"
#include "ui/pages/PageManager.h"

#include <cctype>
#include <iterator>

namespace root
{
namespace
{
constexpr int32_t kNumConfigs = 62;
constexpr const char* kMarkerFile = "5.0.15_r533.installed";
constexpr const char* kContentArchive = "update_5.0.15";
constexpr uint32_t kSoundsConfig = 2;

SimpleString<512> gServerUrlOverride;
// Settings of the build; none is built in, so an unset host gives no address.
SimpleString<256> gMainHost;
SimpleString<256> gProxyHost;
SimpleString<512> gServerUrl;

bool gGameStarted = false;
bool gReconnectChatOnActivate = false;
bool gChatReconnectRequested = false;
bool gAlertShown = false;
bool gLuaErrorAlertShown = false;
uint32_t gLuaErrorCount = 0;
int32_t gInactivityLimit = 5;
StepObserver gObserver = nullptr;

// Every event the root listens to, so that the stop unsubscribes them all.
constexpr unsigned char kInitEvents[] = {EVENT_INITIAL_LOADING_COMPLETE, EVENT_MEMORY_WARNING, EVENT_ALLOCATION_FAILED,
                                         EVENT_CHAT_STATE};
constexpr unsigned char kDeferredEvents[] = {EVENT_CONFIGS_APPLIED};

void runList(const char* listName, const StepList& list)
{
    for (uint32_t i = 0; i < list.count; ++i)
    {
        if (gObserver)
            gObserver(listName, list.steps[i].name);
        list.steps[i].run();
    }
}

void onAssertion(const char* file, int32_t line, const char* expression, const char* luaStack)
{
    SimpleString<4096> text;
    text.format("file %s at line %d with expresion '%s'...\n Lua: '%s'.\n", file ? file : "", line,
                expression ? expression : "", luaStack ? luaStack : "");
    platform::showMessageBox("Assertion fault", text.c_str(), nullptr);
}

void installPlatformHooks()
{
    platform::setOnAssertion(onAssertion);
}

void loadFonts()
{
    static const char* const kFonts[][2] = {
        {"japan", "fonts/japan.ttf"},         {"chinese", "fonts/chinese.ttf"},
        {"korean", "fonts/korean.otf"},       {"default_add", "fonts/default.ttf"},
        {"Bender", "fonts/Bender.otf"},       {"Arial-BoldMT", "fonts/Arial-Bold.ttf"},
        {"farsi", "fonts/farsi-bold.ttf"},
    };
    // A font that fails is logged by the loader; the start goes on.
    for (const auto& font : kFonts)
        zyr_freetype::loadFont(font[0], font[1]);
}

void checkFirstRunMarker()
{
    if (file::isExists(file::stDocuments, kMarkerFile))
        return;
    texture_cache::clear();
    const bool res = file::writeData(file::stDocuments, kMarkerFile, "yay!", 4);
    ZYR_CHECK(res);
}

void clearFlags()
{
    gGameStarted = false;
    gReconnectChatOnActivate = false;
    gChatReconnectRequested = false;
}

void checkConfigCount()
{
    if (config::getNum() != kNumConfigs)
        ZYR_FATAL_ERROR("config::getNum() == numConfigs");
}

void readInactivityLimit()
{
    gInactivityLimit = config::getInt(0, "network.starbase_lifetime_in_bg", 5);
}

void createQueues()
{
    struct QueueSpec
    {
        uint32_t id;
        const char* name;
        uint32_t capacity;
    };
    static const QueueSpec kQueues[] = {
        {9, "VARY_ROOT_QUEUE", 16},
        {12, "VARY_GAME_EFFECTS_QUEUE", 6144},
        {15, "VARY_PARTICLES_QUEUE", 256},
        {14, "GAME_ATTACK_LOG_QUEUE", 1},
        {16, "VARY_GAME_TOOLS_QUEUE", 8},
    };
    for (const QueueSpec& spec : kQueues)
    {
        vary::QueueParams params;
        params.capacity = spec.capacity;
        params.minStep = 0.01f;
        params.maxStep = 0.25f;
        params.name = spec.name;
        vary::createQueue(spec.id, params);
    }
}

void subscribeInitEvents()
{
    for (unsigned char id : kInitEvents)
        event::regCallback(id, onEvent);
}

void unsubscribeAll()
{
    for (unsigned char id : kInitEvents)
        event::unregCallback(id, onEvent);
    for (unsigned char id : kDeferredEvents)
        event::unregCallback(id, onEvent);
}

// Stops every game sound and builds the groups and templates again from
// the sounds config.
void reloadSoundGroups()
{
    GameSound::removeAll();
    GameSoundGroup::removeAll();
    GameSoundTemplate::removeAll();
    plist::Elem sounds = config::getConfig(kSoundsConfig);
    if (!sounds)
        return;
    GameSound::loadAll(plist::getElem(sounds, "sounds"), plist::getElem(sounds, "groups"));
}

void setGameStarted()
{
    gGameStarted = true;
}

void subscribeDeferredEvents()
{
    for (unsigned char id : kDeferredEvents)
        event::regCallback(id, onEvent);
}

void openContentArchive()
{
    if (content::isDownloaded(kContentArchive))
        content::open(kContentArchive);
}

void preloadClickSound()
{
    GameSoundTemplate::preloadByName("click", false);
}

void recreateLuaState()
{
    // The game's bindings and pages register at load time: keep them linked.
    gameLuaExport::linkBindings();
    pages::linkCreators();
    luaZyr::create(onLuaError);
}

void clearAlertShown()
{
    gAlertShown = false;
}

void restartPageManager()
{
    page_manager::shutdown();
    page_manager::init();
}

void restartProfileRoot()
{
    gameAPI::profile::shutdown();
    gameAPI::profile::init();
}

// The main page with the HUD; the HUD script requests the star base.
void openMainPage()
{
    BasePage::InitPageParams params;
    params.mScriptPath = "scripts/ui/HUD.lua";
    params.mLayer = 10000;
    page_manager::gotoPage("GUIPage", BasePage::makeParams(params));
}

void closeContentArchive()
{
    if (content::isDownloaded(kContentArchive))
        content::close(kContentArchive);
}

void stopPagesAndProfileRoot()
{
    page_manager::shutdown();
    gameAPI::profile::shutdown();
}

// The game sprites go before the templates, and both before the pools
// their affectors came from. The idle scenery goes too when the game did not
// stop the map: its clouds' sprites must not outlive the renderer.
void clearSpriteQueues()
{
    vary::clearQueue(12);
    vary::clearQueue(15);
    GameSprite::shutdown();
    idle::shutdown();
}

// A failed start is reported by the module; the game goes on without it.
void startAsyncRequests()
{
    GSAsync::init();
}

void startGameSprites()
{
    GameSprite::init(12);
}

void clearGameStarted()
{
    gGameStarted = false;
}

// Services not yet part of the game are absent; each joins at its place.
const Step kStartSteps[] = {
    {"platform hooks", installPlatformHooks},
    {"fonts", loadFonts},
    {"first-run marker", checkFirstRunMarker},
    {"flags", clearFlags},
    {"config count", checkConfigCount},
    {"inactivity limit", readInactivityLimit},
    {"update queues", createQueues},
    {"events", subscribeInitEvents},
    {"asynchronous requests", startAsyncRequests},
    {"music manager", musicManager::init},
    {"game sprites", startGameSprites},
    {"game analytics", game_analytics::init},
    {"affector pools", affector_buffer::initBuffers},
};

const Step kDeferredSteps[] = {
    {"game started", setGameStarted},
    {"sound groups", reloadSoundGroups},
    {"events", subscribeDeferredEvents},
    {"content archive", openContentArchive},
    {"script profiles", game::loadProfiles},
    {"click sound", preloadClickSound},
    {"Lua state", recreateLuaState},
    {"big request cache", big_request_loader::init},
    {"image loader", image_loader::init},
    {"restart", restartGame},
};

const Step kRestartSteps[] = {
    {"alert shown", clearAlertShown},
    {"page manager", restartPageManager},
    {"profile root", restartProfileRoot},
    {"main page", openMainPage},
};

const Step kStopSteps[] = {
    {"game analytics", game_analytics::shutdown},
    {"big request cache", big_request_loader::shutdown},
    {"content archive", closeContentArchive},
    {"page manager and profile root", stopPagesAndProfileRoot},
    {"Lua state", luaZyr::destroy},
    {"script profiles and popup queue", game::releaseProfiles},
    {"image loader", image_loader::shutdown},
    {"events", unsubscribeAll},
    {"music manager", musicManager::shutdown},
    {"sprite queues", clearSpriteQueues},
    {"asynchronous requests", GSAsync::shutdown},
    {"affector pools", affector_buffer::releaseBuffers},
    {"chat", chat::shutdown},
    {"game started", clearGameStarted},
};

void onAllocationFailed(void* data)
{
    ZYR_LOG(elError, "!!!MEMORY ALLOC FAILED!!!\n");
    const int32_t size = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    if (size < 0)
        ZYR_FATAL_ERROR("Fail to alloc a memory in API!");
    else if (size <= 1023)
        ZYR_FATAL_ERROR("Fail to alloc a small memory!");
    else if (size < 1024 * 1024)
        ZYR_FATAL_ERROR("Fail to alloc a medium memory!");
    else
        ZYR_FATAL_ERROR("Fail to alloc a big memory!");
}

void onLuaErrorAlertClosed()
{
    gLuaErrorAlertShown = false;
}
}  // namespace

const char* getServerUrl()
{
    if (!gServerUrlOverride.empty())
        return gServerUrlOverride.c_str();
    platform::TextAnswer country;
    platform::getClientInfo(8, country);
    const char* code = country.c_str();
    const bool russia = code[0] && tolower(static_cast<unsigned char>(code[0])) == 'r' && code[1] &&
                        tolower(static_cast<unsigned char>(code[1])) == 'u' && !code[2];
    const SimpleString<256>& host = russia ? gProxyHost : gMainHost;
    if (host.empty())
        return "";
    gServerUrl.format("https://%s", host.c_str());
    return gServerUrl.c_str();
}

void setServerUrlOverride(const char* url)
{
    gServerUrlOverride = url ? url : "";
}

void setServerHosts(const char* mainHost, const char* proxyHost)
{
    if (mainHost)
        gMainHost = mainHost;
    if (proxyHost)
        gProxyHost = proxyHost;
}

bool init()
{
    runList("start", startSteps());
    return true;
}

void shutdown()
{
    runList("stop", stopSteps());
}

void onDeferredStart()
{
    runList("deferred start", deferredStartSteps());
}

void restartGame()
{
    runList("restart", restartSteps());
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
        case EVENT_INITIAL_LOADING_COMPLETE:
            event::unregCallback(EVENT_INITIAL_LOADING_COMPLETE, onEvent);
            onDeferredStart();
            break;
        case EVENT_MEMORY_WARNING:
            ZYR_LOG(elWarning, "!!!MEMORY WARNING DETECTED!!!\n");
            break;
        case EVENT_ALLOCATION_FAILED:
            onAllocationFailed(data);
            break;
        case EVENT_CHAT_STATE:  // the chat was released after a requested disconnect
            if (gChatReconnectRequested)
            {
                gChatReconnectRequested = false;
                if (gameAPI::StarBase* base = gameAPI::profile::getStarBase())
                {
                    if (GameAPIEventHandler* handler = base->getEventHandler())
                        handler->onChangeAccountInfo();
                    chat::connect(game::getPlayerCountryCode());
                }
            }
            break;
        case EVENT_CONFIGS_APPLIED:
        {
            // No data counts as every config replaced.
            const uint64_t mask = data ? *static_cast<const uint64_t*>(data) : ~uint64_t(0);
            if (mask & (uint64_t(1) << kSoundsConfig))
                reloadSoundGroups();
            break;
        }
        default:
            break;
    }
}

void reconnectChat()
{
    if (!gameAPI::profile::getStarBase())
        return;
    gChatReconnectRequested = true;
    chat::disconnect();
}

bool isChatReconnectRequested()
{
    return gChatReconnectRequested;
}

void onLuaError(const char* message)
{
    game_analytics::trackException("Lua Error", message, true);
    ++gLuaErrorCount;
    if (gLuaErrorAlertShown)
        return;
    gLuaErrorAlertShown = true;
    platform::showMessageBox("Lua error", message ? message : "", onLuaErrorAlertClosed);
}

uint32_t getLuaErrorCount()
{
    return gLuaErrorCount;
}

bool isGameStarted()
{
    return gGameStarted;
}

int32_t getInactivityLimit()
{
    return gInactivityLimit;
}

StepList startSteps()
{
    return {kStartSteps, uint32_t(std::size(kStartSteps))};
}

StepList stopSteps()
{
    return {kStopSteps, uint32_t(std::size(kStopSteps))};
}

StepList deferredStartSteps()
{
    return {kDeferredSteps, uint32_t(std::size(kDeferredSteps))};
}

StepList restartSteps()
{
    return {kRestartSteps, uint32_t(std::size(kRestartSteps))};
}

void setStepObserver(StepObserver observer)
{
    gObserver = observer;
}
}  // namespace root
