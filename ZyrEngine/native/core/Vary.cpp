#include "core/Vary.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Time.h"

#include <cstring>

namespace
{
VaryManager* gDefaultManager = nullptr;

// Below this, a queue's remaining passes for the frame count as none.
constexpr float kPassEpsilon = 0.001f;

// The manager's lock for an operation that calls into the objects (their
// updates and removal notices), which fire events: the bus's lock is taken
// first. Handlers add and remove objects from inside deliveries, so the bus's
// lock comes before the manager's there; taking it first here keeps that one
// order, and a delivery on another thread never waits on an update that
// waits on it.
class CallingLock
{
public:
    explicit CallingLock(CriticalSection* own) : mOwn(own) {}

private:
    event::DeliveryLock mBus;
    CriticalSectionLock mOwn;
};
}  // namespace

struct VaryManager::Queue
{
    vary::QueueParams params;
    Vary** objects = nullptr;  // params.capacity slots, zyr_calloc'd
    int32_t numObjects = 0;
    float accumulated = 0.0f;  // seconds gathered since the last pass
    bool paused = false;       // honoured by the update; nothing sets it yet
    float speed = 1.0f;        // passes per frame; a fraction gives a partial last pass
    float timeScale = 1.0f;    // multiplies every step; nothing changes it yet
    float timeSpentMs = 0.0f;  // time the last update of this queue took
    float remainingPasses = 0.0f;
    int32_t currentIndex = -1;  // object being updated, -1 outside a pass
    bool inUpdate = false;
    // Destroyed from inside its own pass: already out of the table, freed
    // when that pass ends.
    bool destroyed = false;
};

class VaryManager::VaryHandler : public Vary
{
public:
    VaryHandler(vary::UpdateFunction function, VaryManager* owner) : mFunction(function), mOwner(owner) {}

    bool update(float dt) override
    {
        mFunction(dt);
        return true;
    }

    void onVaryRemoved() override
    {
        mOwner->removeVaryHandler(this);
        delete this;
    }

    vary::UpdateFunction function() const { return mFunction; }

private:
    vary::UpdateFunction mFunction;
    VaryManager* mOwner;
};

Vary::~Vary()
{
    if (mQueue < 0)
        return;
    ZYR_FATAL_CHECK(mVaryManager);
    mVaryManager->remove(this);
}

vary::QueueParams vary::appQueueParams()
{
    QueueParams params;
    params.capacity = 24;
    params.minStep = 0.01f;
    params.maxStep = 0.05f;
    params.name = "ENGINE_VARY_APP_QUEUE";
    return params;
}

VaryManager::VaryManager() : mLock(task::createCriticalSection()) {}

VaryManager::~VaryManager()
{
    {
        CallingLock lock(mLock);
        for (uint32_t i = 0; i < vary::kMaxQueues; ++i)
            destroyQueue(i);
        // Every handler sits in a queue, so the list is empty by now; a
        // leftover would be a handler whose queue vanished under it.
        while (!mHandlers.empty())
        {
            VaryHandler* handler = mHandlers[mHandlers.size() - 1];
            mHandlers.popBack();
            delete handler;
        }
    }
    task::destroyCriticalSection(mLock);
}

bool VaryManager::hasQueue(uint32_t queue) const
{
    CriticalSectionLock lock(mLock);
    return queue < vary::kMaxQueues && mQueues[queue] != nullptr;
}

bool VaryManager::createQueue(uint32_t queue, const vary::QueueParams& params)
{
    CriticalSectionLock lock(mLock);
    if (!ZYR_CHECK(!hasQueue(queue)))
        return false;
    if (queue >= vary::kMaxQueues)
        return false;

    auto** objects = static_cast<Vary**>(zyr_calloc(uint32_t(sizeof(Vary*)) * (params.capacity ? params.capacity : 1)));
    if (!objects)
        return false;
    Queue* q = new Queue;
    q->params = params;
    q->objects = objects;
    mQueues[queue] = q;
    return true;
}

void VaryManager::destroyQueue(uint32_t queue)
{
    CallingLock lock(mLock);
    if (!hasQueue(queue))
        return;
    Queue* q = mQueues[queue];
    if (q->inUpdate)
        ZYR_REPORT("!gQueues[queue]->inUpdate");
    clearQueue(queue);
    mQueues[queue] = nullptr;
    if (q->inUpdate)
    {
        q->destroyed = true;  // the running pass frees it
        return;
    }
    zyr_free(q->objects);
    delete q;
}

void VaryManager::clearQueue(uint32_t queue)
{
    CallingLock lock(mLock);
    if (!hasQueue(queue))
        return;
    Queue* q = mQueues[queue];
    // Notices may touch the queue (add, remove): take each object off the
    // front, so the array is consistent whenever a notice runs.
    while (q->numObjects > 0)
    {
        Vary* object = q->objects[0];
        removeAt(*q, 0);
        dropObject(object);
    }
    memset(q->objects, 0, sizeof(Vary*) * q->params.capacity);
    // A running pass restarts at the front, with whatever was added meanwhile.
    if (q->inUpdate)
        q->currentIndex = -1;
}

bool VaryManager::add(Vary* object, uint32_t queue)
{
    CriticalSectionLock lock(mLock);
    if (!object || !hasQueue(queue))
        return false;
    if (object->mQueue >= 0)
        return true;
    Queue* q = mQueues[queue];
    if (uint32_t(q->numObjects) >= q->params.capacity)
        return false;
    q->objects[q->numObjects++] = object;
    object->mQueue = int32_t(queue);
    object->mVaryManager = this;
    return true;
}

void VaryManager::remove(Vary* object)
{
    CriticalSectionLock lock(mLock);
    if (!object || object->mQueue < 0)
        return;
    const int32_t queue = object->mQueue;
    if (!(uint32_t(queue) < vary::kMaxQueues && mQueues[queue] != nullptr && mQueues[queue]->numObjects > 0))
        ZYR_FATAL_ERROR("v->_getQueue() < ARR_SZ(gQueues) && gQueues[v->_getQueue()] != NULL && "
                        "gQueues[v->_getQueue()]->numObjects > 0");
    Queue& q = *mQueues[queue];
    int32_t index = 0;
    while (index < q.numObjects && q.objects[index] != object)
        ++index;
    if (index == q.numObjects)
        ZYR_FATAL_ERROR("it != q.objects+q.numObjects");
    removeAt(q, index);
    object->mQueue = -1;
}

void VaryManager::removeAt(Queue& q, int32_t index)
{
    memmove(q.objects + index, q.objects + index + 1, sizeof(Vary*) * size_t(q.numObjects - index - 1));
    --q.numObjects;
    q.objects[q.numObjects] = nullptr;
    // Keeps a running pass from skipping or repeating an object.
    if (q.currentIndex >= index)
        --q.currentIndex;
}

// The object is already out of the array.
void VaryManager::dropObject(Vary* object)
{
    object->mQueue = -1;
    object->mVaryManager = this;
    object->onVaryRemoved();
}

bool VaryManager::addUpdateCallback(vary::UpdateFunction function, uint32_t queue)
{
    CriticalSectionLock lock(mLock);
    if (!function)
    {
        ZYR_REPORT("Invalid handler!");
        return false;
    }
    for (uint32_t i = 0; i < mHandlers.size(); ++i)
    {
        if (mHandlers[i]->function() == function)
        {
            ZYR_REPORT("Attempt to add duplicate handler to vary queue!");
            return true;
        }
    }
    if (!mHandlers.canAdd())
        return false;
    auto* handler = new VaryHandler(function, this);
    mHandlers.pushBack(handler);
    if (!add(handler, queue))
    {
        mHandlers.popBack();
        delete handler;
        return false;
    }
    return true;
}

void VaryManager::removeUpdateCallback(vary::UpdateFunction function)
{
    CriticalSectionLock lock(mLock);
    for (uint32_t i = 0; i < mHandlers.size(); ++i)
    {
        VaryHandler* handler = mHandlers[i];
        if (handler->function() == function)
        {
            remove(handler);
            removeVaryHandler(handler);
            delete handler;
            return;
        }
    }
}

void VaryManager::removeVaryHandler(VaryHandler* handler)
{
    const int32_t index = mHandlers.find(handler);
    if (!ZYR_CHECK(index >= 0))
    {
        ZYR_LOG_ERROR("Fail to remove VaryHandler!\n");
        return;
    }
    mHandlers.removeAt(uint32_t(index), false);
}

void VaryManager::setQueueSpeed(uint32_t queue, float speed)
{
    CriticalSectionLock lock(mLock);
    if (hasQueue(queue))
        mQueues[queue]->speed = speed;
}

float VaryManager::getQueueSpeed(uint32_t queue) const
{
    CriticalSectionLock lock(mLock);
    return hasQueue(queue) ? mQueues[queue]->speed : 0.0f;
}

Vary** VaryManager::getQueueObjects(uint32_t queue, int32_t& count) const
{
    CriticalSectionLock lock(mLock);
    if (!hasQueue(queue))
        return nullptr;
    count = mQueues[queue]->numObjects;
    return mQueues[queue]->objects;
}

float VaryManager::getQueueTimeSpentMs(uint32_t queue) const
{
    CriticalSectionLock lock(mLock);
    return hasQueue(queue) ? mQueues[queue]->timeSpentMs : 0.0f;
}

// One pass of one queue within a sweep. Answers whether the queue wants another sweep.
bool VaryManager::runPass(Queue& q)
{
    if (!(q.accumulated > 0.0f && q.accumulated >= q.params.minStep))
        return false;

    const uint64_t start = zyr_time::getTicks();
    if (q.remainingPasses > kPassEpsilon)
    {
        const float fraction = q.remainingPasses < 1.0f ? q.remainingPasses : 1.0f;
        const float clamped = q.accumulated < q.params.maxStep ? q.accumulated : q.params.maxStep;
        const float step = fraction * q.timeScale * clamped;
        for (q.currentIndex = 0; q.currentIndex < q.numObjects; ++q.currentIndex)
        {
            Vary* object = q.objects[q.currentIndex];
            if (object->update(step))
                continue;
            // The object may have taken itself out already; drop it only
            // where it still is.
            if (q.currentIndex >= 0 && q.currentIndex < q.numObjects && q.objects[q.currentIndex] == object)
            {
                removeAt(q, q.currentIndex);
                dropObject(object);
            }
        }
        q.currentIndex = -1;
        q.remainingPasses -= 1.0f;
    }
    const bool again = q.remainingPasses > kPassEpsilon;
    if (!again)
        q.accumulated = 0.0f;
    q.timeSpentMs += float(zyr_time::getElapsedMs(start));
    return again;
}

void VaryManager::update(float dt)
{
    CallingLock lock(mLock);
    bool any = false;
    for (Queue* q : mQueues)
    {
        if (!q)
            continue;
        q->timeSpentMs = 0.0f;
        if (q->paused)
            continue;
        q->remainingPasses = q->speed;
        q->accumulated += dt;
        any = true;
    }
    if (!any)
        return;

    bool again = true;
    while (again)
    {
        again = false;
        for (uint32_t i = 0; i < vary::kMaxQueues; ++i)
        {
            Queue* q = mQueues[i];
            if (!q || q->paused)
                continue;
            q->inUpdate = true;
            again = runPass(*q) || again;
            q->inUpdate = false;
            if (q->destroyed)
            {
                zyr_free(q->objects);
                delete q;
            }
        }
    }
}

VaryManager* VaryManager::getDefaultManager()
{
    ZYR_FATAL_CHECK(gDefaultManager);
    return gDefaultManager;
}

bool VaryManager::hasDefaultManager()
{
    return gDefaultManager != nullptr;
}

namespace vary
{
void init()
{
    if (!ZYR_CHECK(!gDefaultManager))
        delete gDefaultManager;
    gDefaultManager = new VaryManager;
}

void shutdown()
{
    delete gDefaultManager;
    gDefaultManager = nullptr;
}

bool hasQueue(uint32_t queue)
{
    return VaryManager::getDefaultManager()->hasQueue(queue);
}

bool createQueue(uint32_t queue, const QueueParams& params)
{
    return VaryManager::getDefaultManager()->createQueue(queue, params);
}

void destroyQueue(uint32_t queue)
{
    VaryManager::getDefaultManager()->destroyQueue(queue);
}

void clearQueue(uint32_t queue)
{
    VaryManager::getDefaultManager()->clearQueue(queue);
}

bool add(Vary* object, uint32_t queue)
{
    return VaryManager::getDefaultManager()->add(object, queue);
}

void remove(Vary* object)
{
    VaryManager::getDefaultManager()->remove(object);
}

bool addUpdateCallback(UpdateFunction function, uint32_t queue)
{
    return VaryManager::getDefaultManager()->addUpdateCallback(function, queue);
}

void removeUpdateCallback(UpdateFunction function)
{
    VaryManager::getDefaultManager()->removeUpdateCallback(function);
}

void setQueueSpeed(uint32_t queue, float speed)
{
    VaryManager::getDefaultManager()->setQueueSpeed(queue, speed);
}

float getQueueSpeed(uint32_t queue)
{
    return VaryManager::getDefaultManager()->getQueueSpeed(queue);
}

Vary** getQueueObjects(uint32_t queue, int32_t& count)
{
    return VaryManager::getDefaultManager()->getQueueObjects(queue, count);
}

void update(float dt)
{
    VaryManager::getDefaultManager()->update(dt);
}
}  // namespace vary
