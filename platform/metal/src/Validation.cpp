/*
 * Passes validation messages to one process-wide handler, swappable under a lock, or to stderr
 * while none is set.
 */
#include "metal/Validation.h"

#include <cstdio>
#include <mutex>

namespace mtl
{
namespace
{

std::mutex gHandlerLock;
ValidationHandler gHandler;

}  // namespace

ValidationHandler setValidationHandler(ValidationHandler handler)
{
    std::lock_guard<std::mutex> lock(gHandlerLock);
    ValidationHandler old = std::move(gHandler);
    gHandler = std::move(handler);
    return old;
}

void reportValidation(const std::string& message)
{
    ValidationHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerLock);
        // Copied so that the call runs unlocked: a handler may itself report or swap handlers
        // without deadlock.
        handler = gHandler;
    }
    if (handler)
        handler(message);
    else
        std::fprintf(stderr, "[metal validation] %s\n", message.c_str());
}

}  // namespace mtl
