#include "core/Event.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"

#include <atomic>

namespace event
{
namespace
{
// One registration. Counted, and each link to the successor is a counted
// reference too: an entry unregistered while a delivery stands on it stays
// valid, and so does the chain the delivery walks on from it.
struct EventInfo
{
    Listener* listener = nullptr;
    Callback callback = nullptr;
    Callable callable;
    EventInfo* next = nullptr;  // counted
    int32_t refs = 1;
    bool live = true;  // false once unregistered; deliveries skip it
};

void acquire(EventInfo* info)
{
    if (info)
        ++info->refs;
}

// Iterative, so dropping a long list does not recurse.
void release(EventInfo* info)
{
    while (info && --info->refs == 0)
    {
        EventInfo* next = info->next;
        delete info;
        info = next;
    }
}

struct EventManager
{
    CriticalSection* lock = task::createCriticalSection();
    EventInfo* heads[kNumEvents] = {};  // counted
    bool hasLists = false;              // false until enabled, and after disableAndClear
    std::atomic<bool> enabled{false};

    bool holds(const Listener* listener) const
    {
        for (const EventInfo* head : heads)
            for (const EventInfo* e = head; e; e = e->next)
                if (e->listener == listener)
                    return true;
        return false;
    }
};

// Created on first use and kept for the whole process, so listeners with
// static storage may still ask it at exit.
EventManager& manager()
{
    static EventManager* instance = new EventManager;
    return *instance;
}

// This thread's holds of the bus's lock (see holdsLock): every taking of
// it is a DeliveryLock.
thread_local uint32_t tBusHeld = 0;

// Unlinks the first live registration matching the listener or the callback.
bool unregister(unsigned char id, Listener* l, Callback h)
{
    EventManager& m = manager();
    DeliveryLock lock;
    if (!m.hasLists)
        return false;
    EventInfo** link = &m.heads[id];
    while (*link)
    {
        EventInfo* e = *link;
        if ((l && e->listener == l) || (h && e->callback == h))
        {
            acquire(e->next);
            *link = e->next;
            Listener* listener = e->listener;
            e->live = false;
            e->listener = nullptr;
            e->callback = nullptr;
            if (listener)
                listener->onUnregister(id);
            release(e);
            return true;
        }
        link = &e->next;
    }
    return false;
}
}  // namespace

Listener::~Listener()
{
    // Registrations dropped by disableAndClear keep their count but are gone;
    // only one the bus still holds would leave it a dangling pointer.
    if (_numRegs == 0)
        return;
    EventManager& m = manager();
    DeliveryLock lock;
    if (m.hasLists && m.holds(this))
        ZYR_FATAL_ERROR("_numRegs == 0");
}

bool Listener::onRegister(unsigned char)
{
    ++_numRegs;
    return true;
}

void Listener::onUnregister(unsigned char)
{
    --_numRegs;
}

void regListener(unsigned char id, Listener* listener, bool append)
{
    regEvent(id, listener, nullptr, Callable(), append);
}

void regCallback(unsigned char id, Callback callback, bool append)
{
    regEvent(id, nullptr, callback, Callable(), append);
}

void regEvent(unsigned char id, Listener* l, Callback h, Callable cb, bool append)
{
    EventManager& m = manager();
    DeliveryLock lock;
    ZYR_FATAL_CHECK(l || h || cb);
    // Outside enable .. disableAndClear there are no lists to join.
    if (!m.hasLists)
        return;

    EventInfo** link = &m.heads[id];
    for (; *link; link = &(*link)->next)
    {
        const EventInfo* e = *link;
        if ((l && e->listener == l) || (h && e->callback == h))
        {
            ZYR_REPORT("this event already registered!");
            return;
        }
    }
    if (l && !l->onRegister(id))
        return;

    auto* info = new EventInfo;
    info->listener = l;
    info->callback = h;
    info->callable = std::move(cb);
    if (append)
    {
        *link = info;  // the tail's link, or the head of an empty list
    }
    else
    {
        info->next = m.heads[id];  // the head's reference moves to the new entry
        m.heads[id] = info;
    }
}

bool unregListener(unsigned char id, Listener* listener)
{
    return listener && unregister(id, listener, nullptr);
}

bool unregCallback(unsigned char id, Callback callback)
{
    return callback && unregister(id, nullptr, callback);
}

void fireEvent(unsigned char id, void* data)
{
    EventManager& m = manager();
    if (!m.enabled.load())
        return;
    // Held for the whole delivery: handlers run inside it.
    DeliveryLock lock;
    if (!m.hasLists)
        return;

    EventInfo* e = m.heads[id];
    acquire(e);
    while (e)
    {
        if (e->live)
        {
            if (e->listener)
            {
                if (e->callable)
                    e->callable(data);
                else
                    e->listener->onEvent(id, data);
            }
            else if (e->callback)
            {
                e->callback(id, data);
            }
            else if (e->callable)
            {
                e->callable(data);
            }
        }
        EventInfo* next = e->next;
        acquire(next);
        release(e);
        e = next;
    }
}

DeliveryLock::DeliveryLock()
{
    task::lockCriticalSection(manager().lock);
    ++tBusHeld;
}

DeliveryLock::~DeliveryLock()
{
    --tBusHeld;
    task::unlockCriticalSection(manager().lock);
}

bool holdsLock()
{
    return tBusHeld > 0;
}

void enable()
{
    EventManager& m = manager();
    DeliveryLock lock;
    m.hasLists = true;
    m.enabled = true;
}

void disableAndClear()
{
    EventManager& m = manager();
    DeliveryLock lock;
    m.enabled = false;
    for (EventInfo*& head : m.heads)
    {
        release(head);
        head = nullptr;
    }
    m.hasLists = false;
}

bool isEnabled()
{
    return manager().enabled.load();
}
}  // namespace event
