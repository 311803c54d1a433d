#pragma once

#include <chrono>
#include <functional>

// Where the vendors' kits answer: on the application's main queue, or on a
// thread of their own, as the real packages do. Tests wait for the threads
// with a time-out instead of sleeping.
namespace services
{
// Runs `action` on the main queue of the running application; dropped
// when no application exists. Any thread may call it.
void postToMain(std::function<void()> action);
// Runs `action` on a new thread of the kit's own; the call returns at once.
void runOnOwnQueue(std::function<void()> action);
// Waits until every action handed to runOnOwnQueue has returned; false
// when the time-out came first.
bool waitForOwnQueues(std::chrono::milliseconds timeout = std::chrono::seconds(10));
}  // namespace services
