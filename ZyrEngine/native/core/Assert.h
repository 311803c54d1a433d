#pragma once

#include <cstdint>

// Reports a failed check: the banner, the additional text (the formatted
// message and the running script's call stack) to the log and the crash
// reporter, then the platform's assertion slot. `format` may be null or empty.
// A report raised while another is being made is dropped.
void _zyr_log_assert(const char* file, int32_t line, const char* expression, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Stops the program after a fatal check (the platform's assertion failure).
[[noreturn]] void zyr_stop_program();

// Soft check: reports when `cond` fails and evaluates to whether it held, so
// the caller takes its own refusal branch: `if (!ZYR_CHECK(p)) return false;`
#define ZYR_CHECK(cond) (static_cast<bool>(cond) ? true : (_zyr_log_assert(__FILE__, __LINE__, #cond, nullptr), false))
#define ZYR_CHECK_MSG(cond, ...)                                                                                       \
    (static_cast<bool>(cond) ? true : (_zyr_log_assert(__FILE__, __LINE__, #cond, __VA_ARGS__), false))

// Soft check reported with a text of its own rather than the expression,
// where the report names the rule in the terms the reader knows.
#define ZYR_CHECK_TEXT(cond, text)                                                                                     \
    (static_cast<bool>(cond) ? true : (_zyr_log_assert(__FILE__, __LINE__, (text), nullptr), false))

// Fatal check: for states that must never happen. Reports, and stops the
// program when the condition still fails afterwards.
#define ZYR_FATAL_CHECK(cond)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
        {                                                                                                              \
            _zyr_log_assert(__FILE__, __LINE__, #cond, nullptr);                                                       \
            if (!(cond))                                                                                               \
                zyr_stop_program();                                                                                    \
        }                                                                                                              \
    } while (0)
#define ZYR_FATAL_CHECK_MSG(cond, ...)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
        {                                                                                                              \
            _zyr_log_assert(__FILE__, __LINE__, #cond, __VA_ARGS__);                                                   \
            if (!(cond))                                                                                               \
                zyr_stop_program();                                                                                    \
        }                                                                                                              \
    } while (0)

// Reports a failure that is described by a text rather than a condition.
#define ZYR_REPORT(text) _zyr_log_assert(__FILE__, __LINE__, (text), nullptr)
// Reports such a failure and stops the program.
#define ZYR_FATAL_ERROR(text)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        _zyr_log_assert(__FILE__, __LINE__, (text), nullptr);                                                          \
        zyr_stop_program();                                                                                            \
    } while (0)
