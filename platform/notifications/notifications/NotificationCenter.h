#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The user-notification centre's settings question. The answer arrives on a
// thread of the centre's own, as the system's does.
namespace notifications
{
struct Settings
{
    int32_t authorizationStatus = 0;  // 0 not determined, 1 denied, 2 authorised
    int32_t alertSetting = 0;         // 0 not supported, 1 disabled, 2 enabled
};

// What the next answers say; a setting tests change.
void setSettings(const Settings& settings);
// Answers on a new thread; the call returns at once.
void getNotificationSettings(std::function<void(const Settings&)> completion);
// Waits until every answer given so far has been delivered; false when
// the time-out came first.
bool waitForAnswers(std::chrono::milliseconds timeout = std::chrono::seconds(10));
}  // namespace notifications
