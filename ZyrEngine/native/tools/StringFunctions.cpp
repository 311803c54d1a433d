/*
 * Wraps the C library's string functions behind fixed-width types and adds bounded formatting,
 * ASCII case mapping, replacement and a windowed search. The thin wrappers pass their pointers
 * straight on, so they need valid, zero-terminated text; the case mapping and the windowed search
 * also accept null. format() goes through formatV(), and both case functions share mapLetters(),
 * each with its own per-thread result.
 */
#include "tools/StringFunctions.h"

#include "core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace simple_string
{
uint32_t length(const char* text)
{
    return uint32_t(strlen(text));
}

uint32_t wideLength(const wchar_t* text)
{
    return uint32_t(wcslen(text));
}

int32_t compare(const char* a, const char* b)
{
    return strcmp(a, b);
}

const char* find(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

const wchar_t* findWide(const wchar_t* text, const wchar_t* pattern)
{
    return wcsstr(text, pattern);
}

const char* findChar(const char* text, char c)
{
    return strchr(text, c);
}

const char* findLastChar(const char* text, char c)
{
    return strrchr(text, c);
}

const wchar_t* findWideChar(const wchar_t* text, wchar_t c)
{
    return wcschr(text, c);
}

int32_t toInt(const char* text)
{
    return atoi(text);
}

float toFloat(const char* text)
{
    return strtof(text, nullptr);
}

double toDouble(const char* text)
{
    return strtod(text, nullptr);
}

int64_t toInt64(const char* text)
{
    // Base 10 is fixed, so "0x10" reads as 0; a value out of range is clamped to the nearest
    // 64-bit limit.
    return strtoll(text, nullptr, 10);
}

int32_t formatV(char* buffer, uint32_t bufLen, const char* format, va_list args)
{
    // vsnprintf answers the length the whole text would need, without the zero. Ten characters for
    // a buffer of 8 give 10, which fails the check below, and 7 is returned.
    const int numChars = vsnprintf(buffer, bufLen, format, args);
    if (numChars < 0)
    {
        // An encoding error: nothing usable was stored.
        if (bufLen)
            buffer[0] = 0;
        return 0;
    }
    if (!ZYR_CHECK(numChars < (int)bufLen))
        return bufLen ? int32_t(bufLen - 1) : 0;
    return numChars;
}

int32_t format(char* buffer, uint32_t bufLen, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t n = formatV(buffer, bufLen, format, args);
    va_end(args);
    return n;
}
}  // namespace simple_string

namespace
{
thread_local std::string tLowerResult;
thread_local std::string tUpperResult;

const char* mapLetters(std::string& result, const char* text, char from, char to)
{
    // Null is treated as an empty text, so the answer is a valid string in either case.
    result = text ? text : "";
    for (char& c : result)
        if (c >= from && c <= to)
            c = char(c ^ 0x20);  // flips the case of an ASCII letter
    return result.c_str();
}
}  // namespace

namespace tools
{
const char* stringToLower(const char* text)
{
    return mapLetters(tLowerResult, text, 'A', 'Z');
}

const char* stringToUpper(const char* text)
{
    return mapLetters(tUpperResult, text, 'a', 'z');
}

bool replaceAll(std::string& str, const char* pattern, const char* replacement)
{
    // An empty pattern would match again at each resume point and the loop would not end.
    if (!ZYR_CHECK(pattern && *pattern))
        return false;
    if (!ZYR_CHECK(replacement))
        return false;
    const size_t patternLen = strlen(pattern);
    const size_t replacementLen = strlen(replacement);
    size_t pos = str.find(pattern);
    while (pos != std::string::npos)
    {
        str.replace(pos, patternLen, replacement);
        // Skipping the inserted text keeps a replacement that contains the pattern from being
        // replaced again: "." to ".." in "a.b" matches at 1, resumes at 3 and stops.
        pos = str.find(pattern, pos + replacementLen);
    }
    return true;
}

const char* findInWindow(const char* text, const char* pattern, uint32_t window)
{
    if (!text || !pattern)
        return nullptr;
    const size_t len = strlen(pattern);
    // Written as a sum because window - len - 1 would wrap for a small window. A pattern of 3 in a
    // window of 6 is tried at 0, 1 and 2. memcmp does not stop at a zero byte.
    for (size_t pos = 0; pos + len + 1 <= window; ++pos)
        if (memcmp(text + pos, pattern, len) == 0)
            return text + pos;
    return nullptr;
}
}  // namespace tools
