#pragma once

#include <cstdint>
#include <functional>

// The process-wide event bus: an event is a number from 0 to 255 and one
// pointer-sized value (core/EventIds.h says what each carries). Firing calls
// every handler of the number synchronously on the firing thread, while the
// bus's recursive lock is held: a handler may register, unregister and fire
// on the same thread; other threads wait until the delivery ends.
namespace event
{
constexpr uint32_t kNumEvents = 256;

// Base of every object that receives events.
class Listener
{
public:
    Listener() = default;
    // A listener the bus still holds is a fatal programming error.
    virtual ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    virtual void onEvent(unsigned char id, void* data) = 0;
    // Called when registered for `id`; false refuses the registration.
    // The base counts the registration and accepts.
    virtual bool onRegister(unsigned char id);
    // Called when a registration is removed; the base uncounts it.
    virtual void onUnregister(unsigned char id);

    // Live registrations. Registrations dropped by disableAndClear keep their count.
    int32_t _numRegs = 0;
};

using Callback = void (*)(unsigned char id, void* data);
// A general handler of the data; with a listener, it is called in place of onEvent.
using Callable = std::function<void(void* data)>;

// Registration at the head of the id's list (the newest runs first), or at
// its tail with `append`. A second registration of the same listener or
// callback for an id is reported and ignored.
void regListener(unsigned char id, Listener* listener, bool append = false);
void regCallback(unsigned char id, Callback callback, bool append = false);
void regEvent(unsigned char id, Listener* listener, Callback callback, Callable callable, bool append);

// Remove the first registration of the id with that listener or callback;
// false when there is none.
bool unregListener(unsigned char id, Listener* listener);
bool unregCallback(unsigned char id, Callback callback);

// Delivers to every registration of the id. Does nothing while disabled.
void fireEvent(unsigned char id, void* data);

// Holds the bus's lock for its scope, as a delivery does: no delivery runs
// on another thread meanwhile, and events fired inside are delivered on this
// thread at once. For a module that holds its own lock across callbacks of
// its own that fire events, while handlers of the bus reach that module
// (the update queues): taking this first puts the bus's lock before the
// module's on every path, so the two never wait on each other.
class DeliveryLock
{
public:
    DeliveryLock();
    ~DeliveryLock();
    DeliveryLock(const DeliveryLock&) = delete;
    DeliveryLock& operator=(const DeliveryLock&) = delete;
};

// True while the calling thread holds the bus's lock: inside a delivery, a
// registration or a DeliveryLock.
bool holdsLock();

// Makes the 256 lists exist and enables delivery.
void enable();
// Disables delivery and drops every registration without telling the listeners.
void disableAndClear();
bool isEnabled();
}  // namespace event
