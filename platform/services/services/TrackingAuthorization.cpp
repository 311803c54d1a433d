#include "services/TrackingAuthorization.h"

#include "services/OutsideQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace services::tracking
{
namespace
{
std::atomic<int32_t> gStatus{kNotDetermined};
std::atomic<int32_t> gAnswer{kDenied};
std::atomic<int32_t> gRequests{0};
std::mutex gHoldLock;
std::condition_variable gReleased;
bool gHeld = false;

void waitWhileHeld()
{
    std::unique_lock<std::mutex> lock(gHoldLock);
    gReleased.wait(lock, [] { return !gHeld; });
}
}  // namespace

int32_t status()
{
    return gStatus;
}

void setAnswer(int32_t answer)
{
    gAnswer = answer;
}

void requestAuthorization(std::function<void(int32_t)> completion)
{
    ++gRequests;
    const int32_t answer = gAnswer;
    runOnOwnQueue([answer, completion = std::move(completion)] {
        waitWhileHeld();
        gStatus = answer;
        if (completion)
            completion(answer);
    });
}

int32_t requestCount()
{
    return gRequests;
}

void holdAnswers()
{
    std::lock_guard<std::mutex> lock(gHoldLock);
    gHeld = true;
}

void releaseAnswers()
{
    {
        std::lock_guard<std::mutex> lock(gHoldLock);
        gHeld = false;
    }
    gReleased.notify_all();
}

void reset()
{
    releaseAnswers();
    gStatus = kNotDetermined;
    gAnswer = kDenied;
    gRequests = 0;
}
}  // namespace services::tracking
