#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"

#include <cstdint>

struct CriticalSection;
class VaryManager;

// An object driven by an update queue. It is in no queue (queue index -1) or
// in exactly one; it leaves when its update answers false, when it is removed,
// destroyed, or when its queue is cleared or destroyed.
class Vary
{
public:
    Vary() = default;
    // Still in a queue: removes itself from its manager first.
    virtual ~Vary();
    Vary(const Vary&) = delete;
    Vary& operator=(const Vary&) = delete;

    // Advances by `dt` seconds; false takes the object out of its queue.
    virtual bool update(float dt) = 0;
    // Called after the queue has dropped the object (a false update, or its
    // queue was cleared or destroyed). The object is out of the array and its
    // queue index is -1; it may delete itself here.
    virtual void onVaryRemoved() {}

    // The queue number, or -1 when in no queue.
    int32_t _getQueue() const { return mQueue; }
    // The manager that last held the object; kept after a removal.
    VaryManager* getVaryManager() const { return mVaryManager; }

private:
    friend class VaryManager;
    int32_t mQueue = -1;
    VaryManager* mVaryManager = nullptr;
};

namespace vary
{
constexpr uint32_t kMaxQueues = 32;
constexpr uint32_t kMaxUpdateCallbacks = 32;

// The engine's own queue, created by the application object.
constexpr uint32_t kAppQueue = 0;

using UpdateFunction = void (*)(float dt);

struct QueueParams
{
    uint32_t capacity = 0;  // most objects the queue holds
    float minStep = 0.0f;   // seconds: the queue waits until this much time has gathered
    float maxStep = 0.0f;   // seconds: longest step passed to the objects; the rest is dropped
    SimpleString<32> name;  // for diagnostics only
};

// Parameters of queue 0: "ENGINE_VARY_APP_QUEUE", 24 objects, steps of 0.01 to 0.05 s.
QueueParams appQueueParams();
}  // namespace vary

// Up to 32 numbered queues of Vary objects, advanced once per frame with the
// frame's elapsed time. Every operation, the whole update included, holds the
// manager's recursive lock, so objects may add, remove or destroy queue
// members from inside their update on the updating thread. The operations
// that call the objects (update, clear, destroy) take the event bus's lock
// before their own (event::DeliveryLock): the objects fire events, and the
// bus's handlers add and remove objects.
class VaryManager
{
public:
    // Wraps a plain update function as a queue member.
    class VaryHandler;

    VaryManager();
    // Destroys every queue in order 0 to 31 (removal notices run).
    ~VaryManager();
    VaryManager(const VaryManager&) = delete;
    VaryManager& operator=(const VaryManager&) = delete;

    bool hasQueue(uint32_t queue) const;
    // False for an existing queue (reported) or a number of 32 or more.
    bool createQueue(uint32_t queue, const vary::QueueParams& params);
    // Clears the queue (removal notices run) and frees it. A queue in its own
    // update is reported and emptied at once; its memory goes when that pass ends.
    void destroyQueue(uint32_t queue);
    // Drops every object in order, each getting its removal notice.
    void clearQueue(uint32_t queue);

    // Appends the object. True also when it already is in a queue (any queue;
    // nothing changes); false for a missing or full queue.
    bool add(Vary* object, uint32_t queue);
    // Takes the object out keeping the order of the others; no removal notice.
    void remove(Vary* object);

    // Runs `function(dt)` with each pass of the queue. A function already in
    // the list is reported and answers true without being added twice.
    bool addUpdateCallback(vary::UpdateFunction function, uint32_t queue);
    void removeUpdateCallback(vary::UpdateFunction function);

    void setQueueSpeed(uint32_t queue, float speed);
    // 0 when there is no such queue.
    float getQueueSpeed(uint32_t queue) const;
    // The queue's object array and count; null (count untouched) when there is no queue.
    Vary** getQueueObjects(uint32_t queue, int32_t& count) const;
    // Milliseconds the queue's last update took; 0 when there is no queue.
    float getQueueTimeSpentMs(uint32_t queue) const;

    // Advances every queue by `dt` seconds of elapsed time.
    void update(float dt);

    // The default manager; calling it without one is fatal.
    static VaryManager* getDefaultManager();
    static bool hasDefaultManager();

private:
    struct Queue;

    void removeAt(Queue& q, int32_t index);
    void dropObject(Vary* object);
    bool runPass(Queue& q);
    void removeVaryHandler(VaryHandler* handler);

    Queue* mQueues[vary::kMaxQueues] = {};
    CriticalSection* mLock = nullptr;
    SimpleArray<VaryHandler*, vary::kMaxUpdateCallbacks> mHandlers;
};

// The default manager, reached by the whole system.
namespace vary
{
// Creates the default manager (a second call is reported and replaces it).
void init();
// Destroys it: every queue, every update callback, its lock.
void shutdown();

bool hasQueue(uint32_t queue);
bool createQueue(uint32_t queue, const QueueParams& params);
void destroyQueue(uint32_t queue);
void clearQueue(uint32_t queue);
bool add(Vary* object, uint32_t queue);
void remove(Vary* object);
bool addUpdateCallback(UpdateFunction function, uint32_t queue);
void removeUpdateCallback(UpdateFunction function);
void setQueueSpeed(uint32_t queue, float speed);
float getQueueSpeed(uint32_t queue);
Vary** getQueueObjects(uint32_t queue, int32_t& count);
void update(float dt);
}  // namespace vary
