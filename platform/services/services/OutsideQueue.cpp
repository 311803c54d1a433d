#include "services/OutsideQueue.h"

#include "uikit/Application.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace services
{
namespace
{
std::mutex gLock;
std::condition_variable gDone;
int gRunning = 0;  // own-queue actions started and not yet returned
}  // namespace

void postToMain(std::function<void()> action)
{
    uikit::Application::postToSharedMainQueue(std::move(action));
}

void runOnOwnQueue(std::function<void()> action)
{
    {
        std::lock_guard<std::mutex> lock(gLock);
        ++gRunning;
    }
    // Detached: the process may end with an answer still on its way.
    std::thread([action = std::move(action)] {
        if (action)
            action();
        std::lock_guard<std::mutex> lock(gLock);
        --gRunning;
        gDone.notify_all();
    }).detach();
}

bool waitForOwnQueues(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(gLock);
    return gDone.wait_for(lock, timeout, [] { return gRunning == 0; });
}
}  // namespace services
