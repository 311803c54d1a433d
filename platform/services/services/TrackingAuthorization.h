#pragma once

#include <cstdint>
#include <functional>

// The system's app-tracking authorisation: the request (its dialog is the
// system's own) and the current status. The answer arrives on a thread of
// the system's, as the real one does.
namespace services::tracking
{
constexpr int32_t kNotDetermined = 0;
constexpr int32_t kRestricted = 1;
constexpr int32_t kDenied = 2;
constexpr int32_t kAuthorized = 3;

int32_t status();
// What the user answers the next request; kDenied unless a test says otherwise.
void setAnswer(int32_t status);
// Asks; the status becomes the answer, which `completion` gets on its own thread.
void requestAuthorization(std::function<void(int32_t status)> completion);
int32_t requestCount();
// While held, answers wait on their threads until released (or reset).
void holdAnswers();
void releaseAnswers();
// Not determined, the answer denied, no requests, answers released.
void reset();
}  // namespace services::tracking
