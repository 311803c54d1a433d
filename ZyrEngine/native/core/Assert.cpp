/*
 * Builds and delivers one assertion report: the failure is logged, the formatted message and the
 * Lua call stack are joined into one text, and the result goes to the crash log and the platform's
 * assertion callback. Reporting does not itself end the process; zyr_stop_program does that.
 */
#include "core/Assert.h"

#include "common/SimpleString.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "lua/LuaZyr.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Set while a report is being made. Process-wide: a report raised meanwhile,
// on this thread (a truncation while building the text) or another, is dropped.
std::atomic<bool> gReportInProgress{false};

const char* reducedFileName(const char* path)
{
    const char* name = path ? path : "";
    if (const char* slash = strrchr(name, '/'))
        name = slash + 1;
    // Searches what is left after the last slash, so mixed separators work: `a/b\c.cpp` gives
    // `c.cpp`.
    if (const char* backslash = strrchr(name, '\\'))
        name = backslash + 1;
    return name;
}
}  // namespace

void _zyr_log_assert(const char* file, int32_t line, const char* expression, const char* format, ...)
{
    // Tests and claims the flag in one step, so of two threads arriving together only one reports.
    if (gReportInProgress.exchange(true))
        return;

    ZYR_LOG(elAssert, "!!!!!assertion fault in file %s at line %d with expresion '%s'\n", file ? file : "", line,
            expression ? expression : "");

    const char* fileName = reducedFileName(file);

    SimpleString<2048> info;
    if (format && *format)
    {
        va_list args;
        va_start(args, format);
        info.formatV(format, args);
        va_end(args);
    }

    SimpleString<2048> traceback;
    luaZyr::getTraceback(traceback);
    if (!traceback.empty())
    {
        if (!info.empty())
            info += ", ";
        info += "lua callstack";
        info += traceback.c_str();
    }

    if (!info.empty())
    {
        platform::crashLogMessage(info.c_str());
        ZYR_LOG(elInfo, "Additional info:\n%s\n", info.c_str());
    }

    platform::onAssertion(fileName, line, expression ? expression : "", info.c_str());

    gReportInProgress.store(false);
}

void zyr_stop_program()
{
    // abort() need not flush stdio buffers, so pending output is written first.
    fflush(stdout);
    abort();
}
