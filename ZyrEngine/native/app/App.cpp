#include "app/App.h"

#include "app/AppModules.h"
#include "app/GameHooks.h"
#include "app/InputEvent.h"
#include "common/SimpleString.h"
#include "common/account/Account.h"
#include "common/config/Config.h"
#include "common/content/Content.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "graphics/render/Render.h"
#include "tools/debug_draw/DebugDraw.h"
#include "tools/profiler/Profiler.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/purchase/Purchase.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#ifndef ZYR_APP_VERSION
#error "ZYR_APP_VERSION is a build setting"
#endif

namespace app
{
namespace
{
std::atomic<bool> gIsInited{false};
std::atomic<uint32_t> gRunCounter{0};  // every init counts
std::atomic<uint32_t> gRunNumber{0};   // this run's count; 0 while stopped
std::atomic<bool> gInitialLoadingComplete{false};
std::atomic<bool> gIsActive{true};
std::atomic<bool> gIsInBackground{false};

InitParams gParams = {};
SimpleString<512> gServerUrl;  // the request builder joins paths to it within 512 characters

// Every id onEvent may still hold at shutdown.
constexpr unsigned char kChainEvents[] = {
    EVENT_RESERVED_106,
    EVENT_ACCOUNT_IDENTITY,
    EVENT_CONFIG_CHECK_FINISHED,
    EVENT_CONTENT_REQUEST_COMPLETE,
    EVENT_CONTENT_DOWNLOADING_COMPLETE,
    EVENT_CONTENT_DOWNLOAD_PROGRESS,
};

void markInitialLoadingComplete()
{
    gInitialLoadingComplete = true;
    purchase::requestProductInfoIfNeeded();
    onInitialLoadingComplete();
}

// Announces the end of the initial loading from the next update of queue 0,
// so the announcement never runs inside the handler that finished the loading.
class OnInitialLoadingCompleteCaller : public Vary
{
public:
    bool update(float) override
    {
        markInitialLoadingComplete();
        return false;
    }
    void onVaryRemoved() override { delete this; }
};

void scheduleInitialLoadingComplete()
{
    auto* caller = new OnInitialLoadingCompleteCaller;
    if (vary::add(caller, vary::kAppQueue))
        return;
    // A full queue would leave the loading unannounced for good.
    delete caller;
    ZYR_LOG_ERROR("Update queue %u is full: initial loading complete announced at once\n", vary::kAppQueue);
    markInitialLoadingComplete();
}

void scale(Vec2* positions, int32_t& count, float factor)
{
    // The platform's count is not trusted past the arrays.
    count = std::clamp(count, 0, InputEvent::kMaxTouches);
    for (int32_t i = 0; i < count; ++i)
        positions[i] = positions[i] * factor;
}

void* eventValue(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Allocation failures met under a module's lock, announced by the next
// update (see onAllocationFailure). Past the first few, zyr_malloc's log
// lines are all that is left of them.
constexpr uint32_t kMaxLateFailures = 8;
std::mutex gLateFailuresGuard;  // taken under any lock: takes none itself
uint32_t gLateFailures[kMaxLateFailures] = {};
uint32_t gNumLateFailures = 0;

void announceLateFailures()
{
    uint32_t sizes[kMaxLateFailures];
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(gLateFailuresGuard);
        count = gNumLateFailures;
        std::copy(gLateFailures, gLateFailures + count, sizes);
        gNumLateFailures = 0;
    }
    for (uint32_t i = 0; i < count; ++i)
        event::fireEvent(EVENT_ALLOCATION_FAILED, eventValue(sizes[i]));
}
}  // namespace

void initDefaultParams(InitParams& params)
{
    params = {};
    params.renderApi = -1;
    params.uiScale = 1.0f;
    params.spareScale = 1.0f;
    params.touchScale = 1.0f;
}

bool setParamText(char* field, size_t capacity, const char* text)
{
    if (!ZYR_CHECK(field && capacity > 0))
        return false;
    field[0] = 0;
    if (!text)
        return true;
    const size_t length = strnlen(text, capacity);
    if (!ZYR_CHECK_MSG(length < capacity, "'%.64s...' does not fit %zu characters", text, capacity - 1))
        return false;
    memcpy(field, text, length + 1);
    return true;
}

void fetchServerUrl()
{
    gServerUrl = game_server_url();
    if (gServerUrl.empty())
        ZYR_LOG_WARNING("No game-server address set: requests to the game server cannot be made\n");
}

void createAppQueue()
{
    vary::createQueue(vary::kAppQueue, vary::appQueueParams());
}

void startRenderer()
{
    const bool renderInit = Render::init(gParams.renderApi);
    ZYR_FATAL_CHECK(renderInit);
    Render::get()->setScale(1.0f / gParams.uiScale);
}

void init(const InitParams& params)
{
    ZYR_FATAL_CHECK(gIsInited == false);

    gRunNumber = ++gRunCounter;
    ZYR_LOG_INFO("Hello world!\n");

    gParams = params;
    gIsInited = false;
    gInitialLoadingComplete = false;
    gIsInBackground = false;
    gIsActive = true;
    {
        // Failures of an earlier run belong to it.
        std::lock_guard<std::mutex> guard(gLateFailuresGuard);
        gNumLateFailures = 0;
    }
    zyr_memory::setAllocationFailureNotice(onAllocationFailure);

    platform::analyticsSetCustomParam(0, "zyr_env", "ios");
    platform::analyticsSetCustomParam(0, "zyr_app_version", getAppVersion());
    platform::analyticsLogEvent(0, "game_start_native", "");

    runSteps(startSteps(), true);

    // The loading chain starts from the account's event 116: at once when the
    // id is known and no control parameters are awaited, else from their answer.
    event::regCallback(EVENT_ACCOUNT_IDENTITY, onEvent);
    account::authenticate();

    gIsInited = true;
}

void shutdown()
{
    ZYR_FATAL_CHECK(gIsInited == true);

    gIsInited = false;
    gInitialLoadingComplete = false;
    platform::analyticsLogEvent(0, "game_exit", "");
    ZYR_LOG_INFO("Shutdowning...\n");

    event::fireEvent(EVENT_ENGINE_SHUTDOWN, nullptr);
    profiler::shutdown();

    for (unsigned char id : kChainEvents)
        event::unregCallback(id, onEvent);

    runSteps(stopSteps(), false);

    zyr_memory::setAllocationFailureNotice(nullptr);
    ZYR_LOG_INFO("Good bye...\n");
    gRunNumber = 0;
}

void update(float dt)
{
    announceLateFailures();
    // Outside a run there are no queues to advance.
    if (VaryManager::hasDefaultManager())
        vary::update(dt);
}

void draw()
{
    Render* render = Render::get();
    if (!render)
        return;
    render->beginFrame();
    render->draw();
    debugDraw::draw();
    render->endFrame();
}

namespace
{
const InputKeys kNoKeys;
// The keys of the event 3 being fired; a listener may deliver another input
// event from inside, so each delivery restores the outer one's keys.
const InputKeys* gDeliveredKeys = &kNoKeys;
}  // namespace

const InputKeys& inputKeys()
{
    return *gDeliveredKeys;
}

void onTouches(const InputEvent& touches)
{
    onTouches(touches, kNoKeys);
}

void onTouches(const InputEvent& touches, const InputKeys& keys)
{
    InputEvent scaled = touches;
    const float factor = gParams.touchScale;
    int32_t count = scaled.count;
    scale(scaled.positions, count, factor);
    scale(scaled.previousPositions, count, factor);
    scaled.count = count;
    int32_t allCount = scaled.allCount;
    scale(scaled.allPositions, allCount, factor);
    scale(scaled.allPreviousPositions, allCount, factor);
    scaled.allCount = allCount;
    const InputKeys held = keys;
    const InputKeys* outer = gDeliveredKeys;
    gDeliveredKeys = &held;
    event::fireEvent(EVENT_TOUCHES, &scaled);
    gDeliveredKeys = outer;
}

void onBecomeActive()
{
    gIsActive = true;
    event::fireEvent(EVENT_APP_ACTIVE, nullptr);
}

void onResignActive()
{
    gIsActive = false;
    event::fireEvent(EVENT_APP_WILL_RESIGN_ACTIVE, nullptr);
}

void onEnterBackground()
{
    gIsInBackground = true;
    event::fireEvent(EVENT_ENTERED_BACKGROUND, nullptr);
}

void onEnterForeground()
{
    gIsInBackground = false;
    event::fireEvent(EVENT_ENTERING_FOREGROUND, nullptr);
}

void onMemoryWarning()
{
    event::fireEvent(EVENT_MEMORY_WARNING, nullptr);
}

void onAllocationFailure(uint32_t size)
{
    // zyr_malloc fails under whatever lock its caller holds, on any thread.
    // Delivered there, the event would take the bus's lock after that
    // module's, while the bus's handlers take the module's lock inside
    // deliveries: two threads doing both would wait on each other for good.
    // A thread that holds no lock, or holds the bus's already, announces it
    // at once; otherwise the next update does, on the main thread.
    if (task::getNumCriticalSectionsHeld() == 0 || event::holdsLock())
    {
        event::fireEvent(EVENT_ALLOCATION_FAILED, eventValue(size));
        return;
    }
    std::lock_guard<std::mutex> guard(gLateFailuresGuard);
    if (gNumLateFailures < kMaxLateFailures)
        gLateFailures[gNumLateFailures++] = size;
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_ACCOUNT_IDENTITY:
        event::unregCallback(EVENT_ACCOUNT_IDENTITY, onEvent);
        event::regCallback(EVENT_CONFIG_CHECK_FINISHED, onEvent);
        // This handler runs before the protocol's own one for the identity:
        // the request must already carry the account it announces.
        GSProtocol::updateClientAccount();
        config::checkForUpdates(config::kAllConfigs, nullptr);
        break;
    case EVENT_CONFIG_CHECK_FINISHED:
        event::unregCallback(EVENT_CONFIG_CHECK_FINISHED, onEvent);
        config::processDownloaded(config::kAllConfigs);
        event::regCallback(EVENT_CONTENT_REQUEST_COMPLETE, onEvent);
        content::checkForUpdates(nullptr);
        break;
    case EVENT_CONTENT_REQUEST_COMPLETE:
        event::unregCallback(EVENT_CONTENT_REQUEST_COMPLETE, onEvent);
        event::regCallback(EVENT_CONTENT_DOWNLOADING_COMPLETE, onEvent);
        event::regCallback(EVENT_CONTENT_DOWNLOAD_PROGRESS, onEvent);
        content::startDownload();
        break;
    case EVENT_CONTENT_DOWNLOAD_PROGRESS:
        platform::onInitialLoadingProgress(data);
        break;
    case EVENT_CONTENT_DOWNLOADING_COMPLETE:
        event::unregCallback(EVENT_CONTENT_DOWNLOADING_COMPLETE, onEvent);
        event::unregCallback(EVENT_CONTENT_DOWNLOAD_PROGRESS, onEvent);
        scheduleInitialLoadingComplete();
        break;
    default:
        break;
    }
}

void onInitialLoadingComplete()
{
    const auto rank = SimpleString<32>::fromFormat("time_rank|%d", int32_t(zyr_time::getMsSinceStart() / 100));
    platform::analyticsLogEvent(0, "initial_loading_complete", rank.c_str());
    event::fireEvent(EVENT_INITIAL_LOADING_COMPLETE, nullptr);
    platform::onInitialLoadingComplete();
    platform::hideSplashScreen();
}

uint32_t getInitCount()
{
    return gRunNumber.load();
}

bool isInitialLoadingComplete()
{
    return gInitialLoadingComplete.load();
}

bool isActive()
{
    return gIsActive.load();
}

bool isInBackground()
{
    return gIsInBackground.load();
}

const InitParams& getInitParams()
{
    return gParams;
}

const char* getServerUrl()
{
    return gServerUrl.c_str();
}

const char* getAppVersion()
{
    return ZYR_APP_VERSION;
}
}  // namespace app
