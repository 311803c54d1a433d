#include "common/resource_loader/ResourceLoader.h"

#include "app/App.h"
#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/FrameGate.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "graphics/2d/Material.h"
#include "graphics/3d/Anim.h"
#include "graphics/3d/Model.h"
#include "graphics/render/Render.h"
#include "media/sound/SoundLoader.h"
#include "media/sound/SoundManager.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace resource_loader
{
namespace
{
// Storages 0 to 6 name files; 7 (unknown) is refused.
constexpr int32_t kNumStorages = file::stUnknown;

// Progress weight of each type: an atlas is a texture and its frames.
constexpr int32_t kWeights[numResourceTypes] = {2, 1, 1, 1, 1, 1};

// Reports a failed registration check under the text that names it.
#define RL_CHECK_TEXT(cond, text)                                                                                      \
    (static_cast<bool>(cond) ? true : (_zyr_log_assert(__FILE__, __LINE__, (text), nullptr), false))

struct Resource
{
    int32_t type = 0;
    int32_t storage = 0;
    SimpleString<256> name;
    SimpleString<256> directory;
    void* object = nullptr;           // the loaded material, model or animation (types 1, 3, 5)
    CriticalSection* lock = nullptr;  // one of the shared resource locks; serialises its loads and unloads
    int32_t wantedState = rsUnloaded;
    int32_t state = rsUnloaded;
    bool failed = false;  // the last attempt failed; not pending until asked for again
    int32_t weight = 1;

    bool isPending() const { return !failed && wantedState != state; }
};

struct Module
{
    bool initialized = false;
    CriticalSection* lock = nullptr;  // guards every field below and the records' states
    CriticalSection* resourceLocks[kNumResourceLocks] = {};
    std::vector<Resource*> resources;  // registration order; records never move
    task::Task* task = nullptr;        // the background run's task, null when none
    std::atomic<bool> cancel{false};
    int32_t loadedWeight = 0;
    int32_t totalWeight = 0;
    bool progressChanged = false;
    // Set by the loader thread when the platform refused it a graphics
    // context: the end of the run then processes on the main thread.
    std::atomic<bool> contextRefused{false};
    // True while the task's body runs; shutdown waits for it to clear.
    std::atomic<bool> bodyRunning{false};
    // Set by shutdown: a body still waiting for the end of a frame gives up.
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> backgroundPauses{0};
    // Atlas problems the loader thread met, for the main thread to announce.
    std::vector<AtlasProblem> atlasProblems;
};

Module gModule;

bool sameIdentity(const Resource& r, int32_t type, const char* name, const char* directory, int32_t storage)
{
    return r.type == type && r.storage == storage && r.name == name && r.directory == directory;
}

// Under the module lock.
Resource* find(int32_t type, const char* name, const char* directory, int32_t storage)
{
    if (!name || !directory)
        return nullptr;
    for (Resource* r : gModule.resources)
        if (sameIdentity(*r, type, name, directory, storage))
            return r;
    return nullptr;
}

// Under the module lock: the first pending unload, else the first pending
// load, else -1. Unloads go first, freeing memory before new loads.
int32_t nextPending()
{
    int32_t firstLoad = -1;
    for (size_t i = 0; i < gModule.resources.size(); ++i)
    {
        const Resource* r = gModule.resources[i];
        if (!r->isPending())
            continue;
        if (r->wantedState == rsUnloaded)
            return int32_t(i);
        if (firstLoad < 0)
            firstLoad = int32_t(i);
    }
    return firstLoad;
}

// Under the module lock: the weight of every resource still waiting for a load.
int32_t pendingLoadWeight()
{
    int32_t weight = 0;
    for (const Resource* r : gModule.resources)
        if (r->isPending() && r->wantedState == rsLoaded)
            weight += r->weight;
    return weight;
}

bool anyFailed()
{
    for (const Resource* r : gModule.resources)
        if (r->failed)
            return true;
    return false;
}

int32_t progressPercent()
{
    return gModule.totalWeight == 0 ? 100 : gModule.loadedWeight * 100 / gModule.totalWeight;
}

void* eventValue(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Under the module lock: the record of the identity, registered when unknown.
Resource* findOrAdd(int32_t type, const char* name, const char* directory, int32_t storage)
{
    if (Resource* r = find(type, name, directory, storage))
        return r;
    if (!add(type, name, directory, storage))
        return nullptr;
    return gModule.resources.back();
}

// The load or unload itself, under the resource's lock only. The record's
// object is only touched by the holder of that lock.
bool loadResource(Resource& r)
{
    const file::StorageType storage = file::StorageType(r.storage);
    switch (r.type)
    {
    case rtAtlas:
        return Material::loadAtlas(r.name.c_str(), r.directory.c_str(), storage);
    case rtMaterial:
    {
        Material* material = Material::createFromFile(r.name.c_str(), r.directory.c_str(), storage);
        r.object = material;
        return material != nullptr;
    }
    case rtSound:
    {
        if (!SoundManager::isReady())
            return false;
        SoundLoader* loader = SoundLoader::openSound(r.name.c_str(), r.directory.c_str(), storage, false);
        if (!loader)
            return false;
        const bool res =
            loader->getError() == SoundLoader::eNoError && SoundManager::get()->preloadBuffer(r.name.c_str(), loader);
        loader->release();
        return res;
    }
    case rtModel:
    {
        // Models come from the data storage whatever the record says.
        Model* model = Model::load(r.name.c_str(), r.directory.c_str(), false);
        r.object = model;
        return model != nullptr;
    }
    case rtAnimation:
    {
        Anim* anim = Model::loadAnimation(r.name.c_str(), r.directory.c_str());
        r.object = anim;
        return anim != nullptr;
    }
    default:
        // Type 4 never was a resource: a processing error.
        return false;
    }
}

// The reference a record still holds when it goes away: models and
// animations cannot be unloaded, so the loader's stop lets go of them.
void releaseHeld(Resource& r)
{
    if (r.type == rtModel && r.object)
        static_cast<Model*>(r.object)->release();
    else if (r.type == rtAnimation && r.object)
        static_cast<Anim*>(r.object)->release();
    r.object = nullptr;
}

bool unloadResource(Resource& r)
{
    switch (r.type)
    {
    case rtAtlas:
        return Material::unloadAtlas(r.name.c_str());
    case rtMaterial:
        if (r.object)
            static_cast<Material*>(r.object)->release();
        r.object = nullptr;
        return true;
    case rtSound:
        if (!SoundManager::isReady())
            return false;
        SoundManager::get()->removeBuffer(r.name.c_str());
        return true;
    default:
        return false;
    }
}

// True on the loader thread only.
thread_local bool tOnLoaderThread = false;

void announceAtlasProblems(std::vector<AtlasProblem>& problems)
{
    for (AtlasProblem& problem : problems)
        event::fireEvent(EVENT_ATLAS_LOAD_FAILED, &problem);
    problems.clear();
}

// Main thread: announces what the loader thread's atlas loads reported.
void announceQueuedAtlasProblems()
{
    std::vector<AtlasProblem> problems;
    {
        CriticalSectionLock lock(gModule.lock);
        problems.swap(gModule.atlasProblems);
    }
    announceAtlasProblems(problems);
}

// The load or unload under the resource's lock. Atlas problems are kept
// back rather than fired under that lock (a handler that asks the loader
// for anything would wait on it from inside the event bus's lock).
bool processLocked(Resource* r, uint32_t initCount, std::vector<AtlasProblem>& problems)
{
    CriticalSectionLock resourceLock(r->lock);
    int32_t wanted;
    {
        // The other thread may have done the work while we waited for the lock.
        CriticalSectionLock lock(gModule.lock);
        if (r->wantedState == r->state)
            return true;
        wanted = r->wantedState;
    }

    Material::collectAtlasProblems(&problems);
    const bool ok = wanted == rsLoaded ? loadResource(*r) : unloadResource(*r);
    Material::collectAtlasProblems(nullptr);

    if (app::getInitCount() != initCount)
    {
        problems.clear();
        return false;
    }

    CriticalSectionLock lock(gModule.lock);
    if (gModule.resources.empty())
        return false;
    if (ok)
    {
        r->state = wanted;
        if (wanted == rsLoaded)
        {
            gModule.loadedWeight += r->weight;
            gModule.progressChanged = true;
        }
    }
    else
    {
        ZYR_LOG_ERROR("resource '%s' on dir '%s' has processing error!\n", r->name.c_str(), r->directory.c_str());
        r->failed = true;
    }
    return ok;
}

// Brings one resource to its wanted state on the calling thread. The module
// lock is held only to look at the record and to commit the result, never
// across the work, so the main thread and the loader thread never wait for
// each other's loads except on the same resource's lock. Event 121 always
// reaches its handlers on the main thread, after the resource's lock is
// given back: the loader thread queues it for the next frame.
bool processResource(Resource* r)
{
    const uint32_t initCount = app::getInitCount();
    {
        CriticalSectionLock lock(gModule.lock);
        if (r->wantedState == r->state)
            return true;
    }

    std::vector<AtlasProblem> problems;
    const bool ok = processLocked(r, initCount, problems);
    if (problems.empty())
        return ok;
    if (tOnLoaderThread)
    {
        CriticalSectionLock lock(gModule.lock);
        gModule.atlasProblems.insert(gModule.atlasProblems.end(), problems.begin(), problems.end());
    }
    else
    {
        announceAtlasProblems(problems);
    }
    return ok;
}

// The next pending resource, or null.
Resource* takeNextPending()
{
    CriticalSectionLock lock(gModule.lock);
    const int32_t index = nextPending();
    return index < 0 ? nullptr : gModule.resources[size_t(index)];
}

void onFrame(float)
{
    announceQueuedAtlasProblems();
    int32_t percent = -1;
    {
        CriticalSectionLock lock(gModule.lock);
        if (gModule.progressChanged)
        {
            gModule.progressChanged = false;
            percent = progressPercent();
        }
    }
    if (percent >= 0)
        event::fireEvent(EVENT_LOADING_PROGRESS, eventValue(uintptr_t(percent)));
}

intptr_t taskBody(void*)
{
    tOnLoaderThread = true;
    const uint32_t initCount = app::getInitCount();
    intptr_t result = 1;
    // A scripted run loads between its frames only (frame_gate.h): the run
    // takes every resource its frame asked for, and ends on the same frame,
    // in every run. The loader's stop need not wait for a frame.
    frame_gate::Scope betweenFrames(&gModule.stopping);
    if (!betweenFrames.inside())
    {
        gModule.bodyRunning = false;
        gModule.bodyRunning.notify_all();
        return 0;
    }
    const bool graphics = Render::get() != nullptr;
    if (graphics && platform::createGraphicsContextForLoading() == 0)
    {
        ZYR_LOG_ERROR("Couldn't prepare the resource loader thread for graphics: resources load on the main thread\n");
        gModule.contextRefused = true;
        result = 0;
    }
    else
    {
        while (Resource* r = takeNextPending())
        {
            if (gModule.cancel)
                break;
            if (app::isInBackground())
            {
                ++gModule.backgroundPauses;
                task::sleep(kBackgroundSleepMs);
                continue;
            }
            processResource(r);
            if (app::getInitCount() != initCount)
            {
                result = 0;
                break;
            }
        }
        if (graphics)
            platform::releaseGraphicsContextForLoading();
    }
    gModule.bodyRunning = false;
    gModule.bodyRunning.notify_all();
    return result;
}

void onTaskFinished(unsigned char, void* data);

// The run's callbacks come and go on the main thread outside the module
// lock: the frame loop and the event bus call them holding their own locks,
// and they take the module lock.
void addRunCallbacks()
{
    event::regCallback(EVENT_TASK_FINISHED, onTaskFinished);
    vary::addUpdateCallback(onFrame, vary::kAppQueue);
}

void removeRunCallbacks()
{
    vary::removeUpdateCallback(onFrame);
    event::unregCallback(EVENT_TASK_FINISHED, onTaskFinished);
}

// Main thread, at the end of the loader's task.
void onTaskFinished(unsigned char, void* data)
{
    const auto* finished = static_cast<const task::TaskFinished*>(data);
    bool retry;
    bool cancelled;
    {
        CriticalSectionLock lock(gModule.lock);
        if (!finished || !gModule.task || finished->task != gModule.task)
            return;
    }
    // What the thread met since the last frame comes before the retry's and the end's news.
    announceQueuedAtlasProblems();
    {
        CriticalSectionLock lock(gModule.lock);
        if (finished->task != gModule.task)
            return;  // a handler of those problems stopped the loader
        gModule.task = nullptr;
        cancelled = gModule.cancel;
        // A thread without graphics loaded nothing: its work is done here,
        // unless the run was cancelled.
        retry = gModule.contextRefused.exchange(false) && !cancelled;
        if (anyFailed())
        {
            for (Resource* r : gModule.resources)
                r->failed = false;
            retry = true;
        }
    }
    removeRunCallbacks();
    // One more attempt for every failed resource, with the main thread's
    // graphics; anything else still pending is processed too.
    if (retry)
        processResourcesBlocking();

    bool restart;
    {
        CriticalSectionLock lock(gModule.lock);
        restart = !cancelled && nextPending() >= 0;
        if (!restart)
            gModule.cancel = false;
    }
    if (restart)
    {
        processResourcesAsync();
        return;
    }
    event::fireEvent(EVENT_LOADING_ENDED, eventValue(cancelled ? 1 : 0));
}
}  // namespace

void init()
{
    ZYR_FATAL_CHECK(gModule.resources.empty());
    gModule.lock = task::createCriticalSection();
    for (CriticalSection*& section : gModule.resourceLocks)
        section = task::createCriticalSection();
    gModule.task = nullptr;
    gModule.cancel = false;
    gModule.contextRefused = false;
    gModule.bodyRunning = false;
    gModule.loadedWeight = 0;
    gModule.totalWeight = 0;
    gModule.progressChanged = false;
    gModule.backgroundPauses = 0;
    gModule.stopping = false;
    gModule.initialized = true;
}

void shutdown()
{
    if (!gModule.initialized)
        return;
    // The loader thread may still hold a record: it is stopped and waited
    // for before anything is freed.
    {
        CriticalSectionLock lock(gModule.lock);
        if (gModule.task)
            gModule.cancel = true;
    }
    gModule.stopping = true;
    gModule.bodyRunning.wait(true);
    announceQueuedAtlasProblems();

    wantAllUnloaded();
    processResourcesBlocking();

    bool running;
    {
        CriticalSectionLock lock(gModule.lock);
        running = gModule.task != nullptr;
        gModule.task = nullptr;
    }
    if (running)
        removeRunCallbacks();
    {
        CriticalSectionLock lock(gModule.lock);
        for (Resource* r : gModule.resources)
        {
            releaseHeld(*r);
            delete r;
        }
        gModule.resources.clear();
        gModule.atlasProblems.clear();
        gModule.cancel = false;
        gModule.loadedWeight = 0;
        gModule.totalWeight = 0;
        gModule.progressChanged = false;
        gModule.initialized = false;
    }
    for (CriticalSection*& section : gModule.resourceLocks)
    {
        task::destroyCriticalSection(section);
        section = nullptr;
    }
    task::destroyCriticalSection(gModule.lock);
    gModule.lock = nullptr;
}

bool isInitialized()
{
    return gModule.initialized;
}

bool add(int32_t resType, const char* name, const char* directory, int32_t storage)
{
    if (!ZYR_CHECK_MSG(gModule.initialized, "the resource loader is not running"))
        return false;
    if (!ZYR_CHECK(resType >= 0 && resType < numResourceTypes))
        return false;
    if (!ZYR_CHECK(name != NULL))
        return false;
    if (!ZYR_CHECK(directory != NULL))
        return false;
    if (!RL_CHECK_TEXT(storage >= 0 && storage < kNumStorages, "storage >= 0 && storage < file::numStorageTypes"))
        return false;
    // A cut name or directory would name another file.
    if (strlen(name) >= SimpleString<256>::capacity() || strlen(directory) >= SimpleString<256>::capacity())
    {
        ZYR_LOG_WARNING("resource '%.64s...' is not registered: its name or directory is longer than %u characters\n",
                        name, SimpleString<256>::capacity() - 1);
        return false;
    }

    CriticalSectionLock lock(gModule.lock);
    if (find(resType, name, directory, storage))
    {
        ZYR_CHECK(false);
        return false;
    }
    auto* r = new Resource;
    r->type = resType;
    r->storage = storage;
    r->name = name;
    r->directory = directory;
    r->weight = kWeights[resType];
    r->lock = gModule.resourceLocks[gModule.resources.size() % kNumResourceLocks];
    gModule.resources.push_back(r);
    return true;
}

void wantLoaded(int32_t type, const char* name, const char* directory, int32_t storage)
{
    CriticalSectionLock lock(gModule.lock);
    Resource* r = findOrAdd(type, name, directory, storage);
    if (!r)
        return;
    r->failed = false;
    r->wantedState = rsLoaded;
    if (r->state != rsLoaded)
        gModule.totalWeight += r->weight;
}

void wantUnloaded(int32_t type, const char* name, const char* directory, int32_t storage)
{
    CriticalSectionLock lock(gModule.lock);
    Resource* r = findOrAdd(type, name, directory, storage);
    if (!r)
        return;
    r->failed = false;
    r->wantedState = rsUnloaded;
    if (r->state != rsUnloaded)
    {
        const int32_t total = gModule.loadedWeight + pendingLoadWeight();
        if (total != gModule.totalWeight)
            gModule.totalWeight = total;
    }
}

void wantAllUnloaded()
{
    CriticalSectionLock lock(gModule.lock);
    for (Resource* r : gModule.resources)
        r->wantedState = rsUnloaded;
}

namespace
{
bool processInstantly(int32_t type, const char* name, const char* directory, int32_t storage)
{
    Resource* r;
    {
        CriticalSectionLock lock(gModule.lock);
        r = find(type, name, directory, storage);
    }
    return r && processResource(r);
}
}  // namespace

bool loadInstantly(int32_t type, const char* name, const char* directory, int32_t storage)
{
    wantLoaded(type, name, directory, storage);
    return processInstantly(type, name, directory, storage);
}

bool unloadInstantly(int32_t type, const char* name, const char* directory, int32_t storage)
{
    wantUnloaded(type, name, directory, storage);
    return processInstantly(type, name, directory, storage);
}

void processResourcesBlocking()
{
    while (Resource* r = takeNextPending())
    {
        if (processResource(r))
            continue;
        // A failure marks the resource, so it is not taken again; results
        // dropped because the engine restarted leave it pending: stop.
        CriticalSectionLock lock(gModule.lock);
        if (r->isPending())
            break;
    }
}

void processResourcesAsync()
{
    bool started;
    {
        CriticalSectionLock lock(gModule.lock);
        if (!ZYR_CHECK_MSG(gModule.initialized, "the resource loader is not running"))
            return;
        gModule.cancel = false;
        gModule.loadedWeight = 0;
        gModule.totalWeight = pendingLoadWeight();
        gModule.progressChanged = true;
        if (gModule.task)
        {
            ZYR_LOG_INFO("already processing resources asynchronously\n");
            return;
        }
        gModule.contextRefused = false;
        gModule.bodyRunning = true;
    }
    // Runs start and end on this thread only, so no other start comes between.
    // The task is made outside the module lock: its end is announced under the
    // task module's lock, and onTaskFinished takes ours.
    task::Task* created = task::create(taskBody, nullptr, "zyr_resource_loader");
    {
        CriticalSectionLock lock(gModule.lock);
        gModule.task = created;
        started = created != nullptr;
        if (!started)
            gModule.bodyRunning = false;
    }
    if (started)
    {
        // The task's end is announced on this thread, by a later frame: the
        // callbacks are in place before it.
        addRunCallbacks();
        return;
    }
    // Without a thread the run happens here, and still ends with its event.
    ZYR_LOG_ERROR("Couldn't start the resource loader thread: resources load on the main thread\n");
    processResourcesBlocking();
    event::fireEvent(EVENT_LOADING_ENDED, eventValue(0));
}

bool cancelAsyncProcess()
{
    CriticalSectionLock lock(gModule.lock);
    if (!gModule.task)
        return false;
    gModule.cancel = true;
    return true;
}

bool isProcessingAsync()
{
    CriticalSectionLock lock(gModule.lock);
    return gModule.task != nullptr;
}

int32_t getResourceState(int32_t type, const char* name, const char* directory, int32_t storage)
{
    CriticalSectionLock lock(gModule.lock);
    const Resource* r = find(type, name, directory, storage);
    return r ? r->state : rsNumStates;
}

uint32_t getNumResources()
{
    CriticalSectionLock lock(gModule.lock);
    return uint32_t(gModule.resources.size());
}

int32_t getLoadedWeight()
{
    CriticalSectionLock lock(gModule.lock);
    return gModule.loadedWeight;
}

int32_t getTotalWeight()
{
    CriticalSectionLock lock(gModule.lock);
    return gModule.totalWeight;
}

uint32_t getNumBackgroundPauses()
{
    return gModule.backgroundPauses;
}
}  // namespace resource_loader
