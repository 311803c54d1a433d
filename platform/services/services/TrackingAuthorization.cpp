#include "services/TrackingAuthorization.h"

#include "services/OutsideQueue.h"

#include <atomic>

namespace services::tracking
{
namespace
{
std::atomic<int32_t> gStatus{kNotDetermined};
std::atomic<int32_t> gAnswer{kDenied};
std::atomic<int32_t> gRequests{0};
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
        gStatus = answer;
        if (completion)
            completion(answer);
    });
}

int32_t requestCount()
{
    return gRequests;
}

void reset()
{
    gStatus = kNotDetermined;
    gAnswer = kDenied;
    gRequests = 0;
}
}  // namespace services::tracking
