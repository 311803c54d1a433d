#include "notifications/NotificationCenter.h"

#include <mutex>
#include <thread>
#include <vector>

namespace notifications
{
namespace
{
std::mutex gLock;
Settings gSettings;
std::vector<std::thread> gAnswers;
}  // namespace

void setSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(gLock);
    gSettings = settings;
}

void getNotificationSettings(std::function<void(const Settings&)> completion)
{
    std::lock_guard<std::mutex> lock(gLock);
    const Settings answer = gSettings;
    gAnswers.emplace_back([answer, completion = std::move(completion)] {
        if (completion)
            completion(answer);
    });
}

void waitForAnswers()
{
    std::vector<std::thread> answers;
    {
        std::lock_guard<std::mutex> lock(gLock);
        answers.swap(gAnswers);
    }
    for (std::thread& t : answers)
        t.join();
}
}  // namespace notifications
