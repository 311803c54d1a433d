#include "core/PlatformCallbacks.h"

namespace platform
{
namespace
{
// The table is written on the main thread before the slots are used; the
// forwarders read it without a lock.
struct Callbacks
{
    OnAssertionFn onAssertion = nullptr;          // slot 41
    CrashLogMessageFn crashLogMessage = nullptr;  // slot 82
};

Callbacks gCallbacks;
}  // namespace

void setOnAssertion(OnAssertionFn fn)
{
    gCallbacks.onAssertion = fn;
}

void setCrashLogMessage(CrashLogMessageFn fn)
{
    gCallbacks.crashLogMessage = fn;
}

bool onAssertion(const char* file, int32_t line, const char* expression, const char* additionalInfo)
{
    if (!gCallbacks.onAssertion)
        return false;
    gCallbacks.onAssertion(file, line, expression, additionalInfo);
    return true;
}

int32_t crashLogMessage(const char* text)
{
    return gCallbacks.crashLogMessage ? gCallbacks.crashLogMessage(text) : 0;
}
}  // namespace platform
