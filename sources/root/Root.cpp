#include "root/Root.h"
#include "root/RootProgramStart.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "network/purchase/Purchase.h"
#include "ads/video_ads.h"
#include "gameAPI/protocol/news/news.h"
#include "root/BuildInfo.h"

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
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "common/localization/Localization.h"
#include "network/GSProtocol/GSProtocol.h"
#include "tools/dev_center/dev_center.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"
#include "tools/debug_hotkeys/debug_hotkeys.h"
#include "tools/profiler/Profiler.h"
#include "tools/server_error_checker/server_error_checker.h"
#include "graphics/2d/GameSprite.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/game/ScriptProfiles.h"
#include "gameplay/idle/Idle.h"
#include "graphics/TextureLoaders/TextureLoader.h"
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
#include "tools/game_account/game_account.h"
#include "tools/offline_mode/offline_mode.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameAPI/services/gdpr/gdpr.h"
#include "gameAPI/profile/SourceAccount.h"
#include "network/game_center/GameCenter.h"
#include "common/account/Account.h"
#include "tools/musicManager/musicManager.h"
#include "tools/texture_cache/TextureCache.h"
#include "ui/pages/PageManager.h"

#include <cctype>
#include <cstring>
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
bool gFirstLaunch = false;
bool gPurchasesCollected = false;
bool gReconnectChatOnActivate = false;
bool gChatReconnectRequested = false;
bool gAlertShown = false;
void (*gAlertAction)() = nullptr;
SimpleString<256> gUpdateAddress;
bool gLuaErrorAlertShown = false;
uint32_t gLuaErrorCount = 0;
LuaErrorObserver gLuaErrorObserver = nullptr;
int32_t gInactivityLimit = 5;
StepObserver gObserver = nullptr;

// Every event the root listens to, so that the stop unsubscribes them all.
constexpr unsigned char kInitEvents[] = {
    EVENT_INITIAL_LOADING_COMPLETE, EVENT_MEMORY_WARNING,     EVENT_ALLOCATION_FAILED, EVENT_CHAT_STATE,
    EVENT_ENTERED_BACKGROUND,       EVENT_GAME_NETWORK_ERROR, EVENT_MAIN_PAGE_READY,   EVENT_SCREEN_RESIZED,
    EVENT_ACCOUNT_SERVICE_STATE,    EVENT_APP_ACTIVE};
constexpr unsigned char kDeferredEvents[] = {EVENT_CONFIGS_APPLIED, EVENT_ACCOUNT_IDENTITY};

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
    platform::setGetBackgroundRunTime(getBackgroundRunSeconds);
}

void loadFonts()
{
    static const char* const kFonts[][2] = {
        {"japan", "fonts/japan.ttf"},      {"chinese", "fonts/chinese.ttf"},
        {"korean", "fonts/korean.otf"},    {"default_add", "fonts/default.ttf"},
        {"Bender", "fonts/Bender.otf"},    {"Arial-BoldMT", "fonts/Arial-Bold.ttf"},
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
    // The engine view closes its dialogs when its engine stops: none that an
    // earlier start showed is on screen now.
    gAlertShown = false;
    gLuaErrorAlertShown = false;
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
        {9, "VARY_ROOT_QUEUE", 16},       {12, "VARY_GAME_EFFECTS_QUEUE", 6144}, {15, "VARY_PARTICLES_QUEUE", 256},
        {14, "GAME_ATTACK_LOG_QUEUE", 1}, {16, "VARY_GAME_TOOLS_QUEUE", 8},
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
    linkScriptFunctions();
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

// A switch that account migration left: the server hears the account the
// player came from when the id changes.
void applyPendingAccount()
{
    SimpleString<64> pending;
    if (!gameAPI::accMigration::takePendingAccountId(pending))
        return;
    const char* current = account::getId();
    if (!current || strcmp(current, pending.c_str()) != 0)
        gameAPI::profile::setSourceAccountId(current ? current : "");
    account::setAccountId(pending.c_str());
}

void startAccountAndConsent()
{
    game_account::init();
    gdpr::init();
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
    // A base kept for a re-entry that never came goes with the game.
    gameAPI::profile::releaseKeptStarBase();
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

// The overlay's timings table, at the top left beside the frame rate.
void showProfilerTable()
{
    profiler::setOverlayVisible(true);
    profiler::setOverlayPosition(50, 3);
}

void startGameSprites()
{
    GameSprite::init(12);
    offline_mode::reset();
}

// Content and star-base requests are not premium until a base says so.
void clearPremiumMark()
{
    content::setPremium(false);
}

void startRestartChecker()
{
    GameRestartChecker::init(9, gInactivityLimit);
}

// The levels for the analytics parameters; the deferred start starts the
// manager for good.
int32_t gRatedMemLevel = perf_manager::plNotRated;
int32_t gRatedPerfLevel = perf_manager::plNotRated;

void ratePerformance()
{
    perf_manager::init();
    gRatedMemLevel = perf_manager::getMemLevel();
    gRatedPerfLevel = perf_manager::getPerfLevel();
    perf_manager::shutdown();
}

void setAnalyticsParams()
{
    SimpleString<32> number;
    number.format("%d", gRatedPerfLevel);
    platform::analyticsSetCustomParam(0, "performance", number.c_str());
    number.format("%d", gRatedMemLevel);
    platform::analyticsSetCustomParam(0, "memory", number.c_str());
    number.format("%d", int32_t(platform::getPhysicalMemoryKb() / 1024));
    platform::analyticsSetCustomParam(0, "memory_count", number.c_str());
    const int32_t network = platform::isNetworkReachable();
    number.format("%d", network < 0 ? 0 : network > 3 ? 3 : network);
    platform::analyticsSetCustomParam(0, "network_type", number.c_str());
    // The platform gives no largest texture side.
    platform::analyticsSetCustomParam(0, "max_texture_size", "4096");
    platform::analyticsSetCustomParam(0, "texture_format", TextureLoader::getCompressedExtension());
}

void startServerErrorChecker()
{
    server_error_checker::init();
    debug_hotkeys::init();
}

void stopServerErrorChecker()
{
    server_error_checker::shutdown();
    debug_hotkeys::shutdown();
}

void clearGameStarted()
{
    gGameStarted = false;
}

// Unfinished store transactions are asked for once in the process, from
// the own base.
void onMainPageReady()
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!gPurchasesCollected && base && base->getMode() == gameAPI::StarBase::modeOwn && purchase::collectForgotten())
        gPurchasesCollected = true;
    // A marked account shows on the label, which was built before the base came.
    if (gameAPI::profile::getAccountFlag())
        updateHomeBuildInfo();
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
    {"video ads", video_ads::init},
    {"profiler overlay", showProfilerTable},
    {"asynchronous requests", startAsyncRequests},
    {"music manager", musicManager::init},
    {"game sprites", startGameSprites},
    {"restart checker", startRestartChecker},
    {"game account and consent agreements", startAccountAndConsent},
    {"developer centre", dev_center::init},
    {"performance levels", ratePerformance},
    {"analytics parameters", setAnalyticsParams},
    {"game analytics", game_analytics::init},
    {"affector pools", affector_buffer::initBuffers},
    {"server-error checker and hot keys", startServerErrorChecker},
    {"premium mark", clearPremiumMark},
};

const Step kDeferredSteps[] = {
    {"game started", setGameStarted},
    {"sound groups", reloadSoundGroups},
    {"events", subscribeDeferredEvents},
    {"content archive", openContentArchive},
    {"script profiles", game::loadProfiles},
    {"performance manager", perf_manager::init},
    {"click sound", preloadClickSound},
    {"Lua state", recreateLuaState},
    {"big request cache", big_request_loader::init},
    {"news", news::init},
    {"image loader", image_loader::init},
    {"restart", restartGame},
    {"build-info label", updateHomeBuildInfo},
};

// A restart from the own space base comes back to the space base: the
// server answers the ground base, which the next game start switches.
void markSpaceReentry()
{
    if (const gameAPI::StarBase* base = game::getStarBase();
        base && base->getMode() == gameAPI::StarBase::modeOwn && base->isSpaceBase())
        game::setReenterSpaceBase();
}

const Step kRestartSteps[] = {
    {"space re-entry", markSpaceReentry}, {"alert shown", clearAlertShown},        {"page manager", restartPageManager},
    {"profile root", restartProfileRoot}, {"account switch", applyPendingAccount}, {"main page", openMainPage},
};

const Step kStopSteps[] = {
    {"build-info label", stopHomeBuildInfo},
    {"restart checker", GameRestartChecker::shutdown},
    {"offline mode", offline_mode::stop},
    {"game analytics", game_analytics::shutdown},
    {"game account", game_account::shutdown},
    {"news", news::shutdown},
    {"big request cache", big_request_loader::shutdown},
    {"content archive", closeContentArchive},
    {"page manager and profile root", stopPagesAndProfileRoot},
    {"consent agreements", gdpr::shutdown},
    {"Lua state", luaZyr::destroy},
    {"performance manager", perf_manager::shutdown},
    {"script profiles and popup queue", game::releaseProfiles},
    {"image loader", image_loader::shutdown},
    {"video ads", video_ads::shutdown},
    {"developer centre", dev_center::shutdown},
    {"events", unsubscribeAll},
    {"music manager", musicManager::shutdown},
    {"sprite queues", clearSpriteQueues},
    {"asynchronous requests", GSAsync::shutdown},
    {"affector pools", affector_buffer::releaseBuffers},
    {"chat", chat::shutdown},
    {"game started", clearGameStarted},
    {"server-error checker and hot keys", stopServerErrorChecker},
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

// ---- Going to the background and network errors

void onEnteredBackground()
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (base && base->getMode() != gameAPI::StarBase::modeDeveloper)
        gameAPI::protocol::sendActionsForced(false);
    // A rewarded video on screen sent the game away: the chat connects
    // again on return, nothing else changes.
    if (video_ads::isShowingVideo())
    {
        gReconnectChatOnActivate = true;
        return;
    }
    // A store purchase or a Game Center sign-in under way must find the game
    // as it left it.
    if (purchase::isBusy() || game_center::isLoginInProgress())
        return;
    // A battle that is starting or running is not restarted on return; a
    // preview is.
    const bool inBattle = base && base->getMode() == gameAPI::StarBase::modeAttack &&
                          base->getAttackInfo().getStatus() >= gameAPI::AttackInfo::sGoingToBattle;
    if (!inBattle)
        GameRestartChecker::arm(true);
}

// The game and social services' connection reaches the scripts.
void onAccountServiceState(int32_t service)
{
    if (!gameAPI::profile::getStarBase() || !luaZyr::getState() ||
        (service != account::sGameCenter && service != account::sFacebook))
        return;
    const int32_t state = account::getServiceState(service);
    if (state == account::ssConnected || state == account::ssDisconnected)
        game::callLuaProc("GUICallbackCenter", "onChangedAccountServiceStatus", state == account::ssConnected);
}

void onFatalAlertClosed()
{
    gAlertShown = false;
    if (void (*action)() = gAlertAction)
        action();
}

// One fatal alert at a time; later ones are dropped until it is dismissed.
void showFatalAlert(const char* title, const char* text)
{
    if (gAlertShown)
        return;
    gAlertShown = true;
    gAlertAction = restartGame;
    platform::showMessageBox(title, text, onFatalAlertClosed);
}

void report(const char* name, const GSProtocol::Response& response)
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (base && base->getEventHandler())
        base->getEventHandler()->onNetworkError(name, response.errorName ? response.errorName : "",
                                                response.errorMessage ? response.errorMessage : "", response.errorCode);
}

const char* text(const char* id)
{
    return localization::getString(id, "");
}

bool isWebAddress(const char* address)
{
    return strncmp(address, "http://", 7) == 0 || strncmp(address, "https://", 8) == 0;
}

// The update address comes from the server: only a web address is opened;
// anything else restarts as an empty one does.
void openUpdateAddress()
{
    gAlertShown = false;
    if (gUpdateAddress.empty() || !isWebAddress(gUpdateAddress.c_str()))
    {
        if (!gUpdateAddress.empty())
            ZYR_LOG_WARNING("The update address '%s' from the server is no web address; the session restarts\n",
                            gUpdateAddress.c_str());
        restartGame();
        return;
    }
    platform::openURL(gUpdateAddress.c_str());
}

void onUpdateRequired(const GSProtocol::Response& response)
{
    // At most 255 characters of the server's text.
    gUpdateAddress.clear();
    for (const char* p = response.errorMessage ? response.errorMessage : ""; *p && gUpdateAddress.length() < 255; ++p)
        gUpdateAddress += *p;
    if (gAlertShown)
        return;
    gAlertShown = true;
    gAlertAction = openUpdateAddress;
    if (gameAPI::profile::getStarBase())
        restartPageManager();
    gameAPI::profile::shutdown();
    platform::showMessageBox(text("IDS_UPDATE_AVAILABLE_TITLE"), text("IDS_UPDATE_AVAILABLE_TEXT"), onFatalAlertClosed);
}

// " (code: %d)" with the transport result when it is above 0.
void appendCode(SimpleString<2048>& out, const char* format, int32_t transport) __attribute__((format(printf, 2, 0)));
void appendCode(SimpleString<2048>& out, const char* format, int32_t transport)
{
    if (transport > 0)
        out += SimpleString<64>::fromFormat(format, transport);
}

void onNetworkError(const GSProtocol::Response* response)
{
    const bool reachable = platform::isNetworkReachable() != 0;
    if (!response)
    {
        if (reachable)
            showFatalAlert(text("IDS_NETWORK_ERROR_TITLE"), text("IDS_TRY_AGAIN_LATER"));
        else
            showFatalAlert(text("IDS_NO_INTERNET_TITLE"), text("IDS_NO_INTERNET_TEXT"));
        return;
    }
    const GSProtocol::Response& r = *response;
    SimpleString<2048> body;
    switch (r.errorCode)
    {
    case 404:
        report("STAR_BASE_REQUEST_ATTACK_ERROR_OPPONENT_NOT_FOUND", r);
        showFatalAlert(text("IDS_ERROR_OPPONENT_NOT_FOUND_TITLE"), text("IDS_ERROR_OPPONENT_NOT_FOUND_TEXT"));
        return;
    case server_error_checker::kMaintenance:
    case server_error_checker::kUnderAttack:
    case server_error_checker::kMaintenanceLong:
        return;
    case 505:
        onUpdateRequired(r);
        return;
    case 666:
        if (luaZyr::getState())
            game::callLuaProc("GUICallbackCenter", "onStarBasePlayerIsCheater");
        return;
    case 667:
    {
        report("STAR_BASE_REQUEST_LOCK_ERROR_SESSION_EXPIRED", r);
        SimpleString<256> title;
        SimpleString<256> message;
        title.format("%s!", text("IDS_SESSION_EXPIRED_TITLE"));
        message.format("%s!", text("IDS_SESSION_EXPIRED_TEXT"));
        showFatalAlert(title.c_str(), message.c_str());
        return;
    }
    case 4200:
        report("STAR_BASE_REQUEST_ATTACK_ERROR_OPPONENT_NOT_FOUND", r);
        showFatalAlert(text("IDS_ERROR_ANOTHER_DEVICE_ONLINE_TITLE"), text("IDS_ERROR_ANOTHER_DEVICE_ONLINE_TEXT"));
        return;
    case 4300:
        report("STAR_BASE_REQUEST_LOCK_ERROR_SESSION_EXPIRED", r);
        showFatalAlert(text("IDS_SESSION_EXPIRED_TITLE"), text("IDS_SESSION_EXPIRED_TEXT"));
        return;
    default:
        break;
    }
    if (!reachable)
    {
        body = text("IDS_NO_INTERNET_TEXT");
        appendCode(body, " (code: %d)", r.transportCode);
        showFatalAlert(text("IDS_NO_INTERNET_TITLE"), body.c_str());
        return;
    }
    if (r.errorCode == GSProtocol::kErrorNetwork)
    {
        body = text("IDS_NETWORK_ERROR_TITLE");
        appendCode(body, " (code: %d)", r.transportCode);
        showFatalAlert(text("IDS_NETWORK_ERROR_TITLE"), body.c_str());
        return;
    }
    report("NON_SPECIALISED_NETWORK_ERROR", r);
    body.format("Request to url '%s' returned error with code: %s (error: %d) - %s", r.url ? r.url : "",
                r.errorName ? r.errorName : "", r.errorCode, r.errorMessage ? r.errorMessage : "");
    appendCode(body, " (opcode: %d)", r.transportCode);
    body += "\n";
    body += text("IDS_TRY_AGAIN_LATER");
    showFatalAlert(text("IDS_NETWORK_ERROR_TITLE"), body.c_str());
}
}  // namespace

const char* getServerUrl()
{
    if (!gServerUrlOverride.empty())
        return gServerUrlOverride.c_str();
    return getHostServerUrl();
}

const char* getHostServerUrl()
{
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

void resetToProgramStart()
{
    gServerUrlOverride.clear();
    gMainHost.clear();
    gProxyHost.clear();
    gServerUrl.clear();
    clearFlags();
    gFirstLaunch = false;
    gPurchasesCollected = false;
    gAlertAction = nullptr;
    gUpdateAddress.clear();
    gLuaErrorCount = 0;
    gLuaErrorObserver = nullptr;
    gInactivityLimit = 5;
    gObserver = nullptr;
    gRatedMemLevel = perf_manager::plNotRated;
    gRatedPerfLevel = perf_manager::plNotRated;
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
    case EVENT_ENTERED_BACKGROUND:
        onEnteredBackground();
        break;
    case EVENT_APP_ACTIVE:
        if (gReconnectChatOnActivate)
        {
            gReconnectChatOnActivate = false;
            reconnectChat();
        }
        break;
    case EVENT_GAME_NETWORK_ERROR:
        onNetworkError(static_cast<const GSProtocol::Response*>(data));
        break;
    case EVENT_TOUCHES:
        if (data)
            onHomeBuildInfoInput(*static_cast<const InputEvent*>(data), app::inputKeys());
        break;
    case EVENT_SCREEN_RESIZED:
        updateHomeBuildInfo();
        break;
    case EVENT_ACCOUNT_SERVICE_STATE:
        onAccountServiceState(int32_t(reinterpret_cast<intptr_t>(data)));
        break;
    case EVENT_ACCOUNT_IDENTITY:
        gFirstLaunch = false;
        if (gGameStarted)
            updateHomeBuildInfo();
        break;
    case EVENT_MAIN_PAGE_READY:
        onMainPageReady();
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
    if (gLuaErrorObserver)
        gLuaErrorObserver(message ? message : "");
    if (gLuaErrorAlertShown)
        return;
    gLuaErrorAlertShown = true;
    platform::showMessageBox("Lua error", message ? message : "", onLuaErrorAlertClosed);
}

uint32_t getLuaErrorCount()
{
    return gLuaErrorCount;
}

void setLuaErrorObserver(LuaErrorObserver observer)
{
    gLuaErrorObserver = observer;
}

bool isGameStarted()
{
    return gGameStarted;
}

bool isFirstGameLaunch()
{
    return gFirstLaunch;
}

int32_t getBackgroundRunSeconds()
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? base->getBackgroundRunSeconds() : 0;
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
