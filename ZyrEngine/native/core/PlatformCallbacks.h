#pragma once

#include <cstdint>

// The portable engine's road to the platform's services: slots that the
// platform layer fills with plain functions, and forwarders through which the
// engine calls them. A forwarder answers a fixed default while its slot is empty.
namespace platform
{
// Slot 41: shows an assertion report (the game installs a message box).
using OnAssertionFn = void (*)(const char* file, int32_t line, const char* expression,
                               const char* additionalInfo);
// Slot 82: passes a text to the crash reporter's log.
using CrashLogMessageFn = int32_t (*)(const char* text);

void setOnAssertion(OnAssertionFn fn);
void setCrashLogMessage(CrashLogMessageFn fn);

// Installed flag: true when a function was installed and called.
bool onAssertion(const char* file, int32_t line, const char* expression, const char* additionalInfo);
// Passed result: the function's answer, 0 when empty.
int32_t crashLogMessage(const char* text);
}  // namespace platform
