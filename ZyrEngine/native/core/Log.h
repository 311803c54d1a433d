#pragma once

#include <cstddef>
#include <cstdint>

// Log levels of debugprint_sys. Each record starts with the level's tag.
enum LogLevel : int32_t
{
    elCriticalError = 0,  // "[!!!CRIT!!!!]": printing it stops the program
    elError = 1,          // "[!!!ERROR!!!]"
    elWarning = 2,        // "[?]"
    elInfo = 3,           // ">"
    elLua = 4,            // script output: the file argument is the script source
    elAssert = 5,         // assertion banner, no tag
    numLogLevels = 6      // levels from here on print nothing
};

// Writes one log record: the level's prefix, then the caller's formatted text.
// The caller supplies the line end. Takes no lock: records written from two
// threads at once may interleave.
void debugprint_sys(int32_t level, const char* file, const char* function, int32_t line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

namespace zyr_log
{
// Receives each whole record (prefix and message) as one piece of text.
using Sink = void (*)(const char* text, size_t length);

// Replaces the sink that records go to; null restores the standard output.
// Returns the previous sink (null when it was the standard output).
Sink setSink(Sink sink);
}  // namespace zyr_log

#define ZYR_LOG(level, ...) debugprint_sys((level), __FILE__, __func__, __LINE__, __VA_ARGS__)
#define ZYR_LOG_ERROR(...) ZYR_LOG(elError, __VA_ARGS__)
#define ZYR_LOG_WARNING(...) ZYR_LOG(elWarning, __VA_ARGS__)
#define ZYR_LOG_INFO(...) ZYR_LOG(elInfo, __VA_ARGS__)
