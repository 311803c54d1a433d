#include "core/Log.h"

#include "core/Assert.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const gLevelTags[numLogLevels] = {
    "[!!!CRIT!!!!]", "[!!!ERROR!!!]", "[?]", ">", "", "",
};

std::atomic<zyr_log::Sink> gSink{nullptr};

void writeToStdout(const char* text, size_t length)
{
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

const char* baseName(const char* path)
{
    if (!path)
        return "";
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Appends printf-style text to a record; grows to the heap for long records.
struct RecordBuilder
{
    char stackBuffer[1024];
    char* text = stackBuffer;
    size_t capacity = sizeof(stackBuffer);
    size_t length = 0;

    ~RecordBuilder()
    {
        if (text != stackBuffer)
            free(text);
    }

    void appendV(const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        int needed = vsnprintf(text + length, capacity - length, format, copy);
        va_end(copy);
        if (needed < 0)
            return;
        if (length + size_t(needed) >= capacity && grow(length + size_t(needed) + 1))
            needed = vsnprintf(text + length, capacity - length, format, args);
        length += std::min(size_t(needed), capacity - length - 1);
    }

    void append(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        appendV(format, args);
        va_end(args);
    }

    bool grow(size_t wanted)
    {
        char* bigger = static_cast<char*>(malloc(wanted));
        if (!bigger)
            return false;
        memcpy(bigger, text, length);
        if (text != stackBuffer)
            free(text);
        text = bigger;
        capacity = wanted;
        return true;
    }
};
}  // namespace

void debugprint_sys(int32_t level, const char* file, const char* function, int32_t line, const char* format, ...)
{
    if (level < 0 || level >= numLogLevels)
        return;

    RecordBuilder record;
    if (level == elLua)
        record.append("## [=LUA=] >  %s:  ", file ? file : "");
    else
        record.append("%s## %s > %s() [%d]:  ", gLevelTags[level], baseName(file), function ? function : "", line);

    va_list args;
    va_start(args, format);
    record.appendV(format, args);
    va_end(args);

    zyr_log::Sink sink = gSink.load();
    (sink ? sink : writeToStdout)(record.text, record.length);

    if (level == elCriticalError)
    {
        const int32_t lvl = level;
        ZYR_FATAL_CHECK(lvl != elCriticalError);
    }
}

namespace zyr_log
{
Sink setSink(Sink sink)
{
    return gSink.exchange(sink);
}
}  // namespace zyr_log
