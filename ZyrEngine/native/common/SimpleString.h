#pragma once

#include "core/Assert.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A string of fixed capacity stored inline: at most SIZE-1 characters and the
// terminating zero, then the length. Copies stop at the capacity; text that
// does not fit is cut and reported once by a soft check.
template <uint32_t SIZE>
class SimpleString
{
    static_assert(SIZE >= 2, "a SimpleString needs room for one character and the zero");

public:
    SimpleString() { mString[0] = 0; }
    SimpleString(const char* v) { assign(v); }
    SimpleString(const SimpleString& other) = default;
    SimpleString& operator=(const SimpleString& other) = default;

    template <uint32_t OTHER>
    SimpleString(const SimpleString<OTHER>& other)
    {
        assign(other.c_str());
    }

    // Formatted construction: SimpleString<64>::fromFormat("%s_%d", name, n).
    static SimpleString fromFormat(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        SimpleString result;
        va_list args;
        va_start(args, format);
        result.formatV(format, args);
        va_end(args);
        return result;
    }

    SimpleString& operator=(const char* v)
    {
        assign(v);
        return *this;
    }

    SimpleString& operator+=(const char* v)
    {
        ZYR_FATAL_CHECK(v);
        append(v);
        return *this;
    }

    template <uint32_t OTHER>
    SimpleString& operator+=(const SimpleString<OTHER>& other)
    {
        append(other.c_str());
        return *this;
    }

    // Appends one character; a full string is reported and stays unchanged.
    SimpleString& operator+=(char c)
    {
        // clang-format off
        if (ZYR_CHECK(mLength+1 < SIZE))
        // clang-format on
        {
            mString[mLength++] = c;
            mString[mLength] = 0;
        }
        return *this;
    }

    // Sets the text from a pointer and a length; a length that does not fit is
    // reported and cut at the capacity.
    void set(const char* str, uint32_t len)
    {
        clear();
        if (!ZYR_CHECK(str))
            return;
        ZYR_CHECK(len < SIZE);
        if (len >= SIZE)
            len = SIZE - 1;
        memcpy(mString, str, len);
        mString[len] = 0;
        mLength = len;
    }

    // Replaces the text by the formatted text. Returns the new length.
    uint32_t format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        formatV(format, args);
        va_end(args);
        return mLength;
    }

    uint32_t formatV(const char* format, va_list args)
    {
        ZYR_FATAL_CHECK(format);
        const uint32_t bufLen = SIZE;
        int numChars = vsnprintf(mString, bufLen, format, args);
        if (numChars < 0)
        {
            clear();
            return 0;
        }
        mLength = uint32_t(numChars) < SIZE - 1 ? uint32_t(numChars) : SIZE - 1;
        ZYR_CHECK(numChars < (int)bufLen);
        return mLength;
    }

    void clear()
    {
        mString[0] = 0;
        mLength = 0;
    }

    const char* c_str() const { return mString; }
    char* data() { return mString; }
    uint32_t length() const { return mLength; }
    bool empty() const { return mLength == 0; }
    static constexpr uint32_t capacity() { return SIZE; }

    char& operator[](uint32_t index)
    {
        ZYR_FATAL_CHECK(index < SIZE);
        return mString[index];
    }
    char operator[](uint32_t index) const
    {
        ZYR_FATAL_CHECK(index < SIZE);
        return mString[index];
    }

    // The last character; an empty string is a fatal check.
    char last() const
    {
        ZYR_FATAL_CHECK(!empty());
        return mString[mLength - 1];
    }

    // Position of the first occurrence of `substr` at or after `from`, or -1.
    int32_t find(const char* substr, uint32_t from = 0) const
    {
        if (!ZYR_CHECK(substr) || from > mLength)
            return -1;
        const char* found = strstr(mString + from, substr);
        return found ? int32_t(found - mString) : -1;
    }

    // Replaces every occurrence of `what` from left to right, continuing after
    // each inserted text. Stops at the first occurrence whose replacement does
    // not fit. An empty `what` is refused (it would match everywhere forever).
    void replace(const char* what, const char* withStr)
    {
        ZYR_FATAL_CHECK(withStr);
        if (!ZYR_CHECK(what && *what))
            return;
        const uint32_t whatLen = uint32_t(strlen(what));
        const uint32_t withLen = uint32_t(strlen(withStr));
        int32_t pos = find(what);
        while (pos >= 0)
        {
            if (mLength - whatLen + withLen >= SIZE)
                return;
            char* at = mString + pos;
            memmove(at + withLen, at + whatLen, mLength - uint32_t(pos) - whatLen + 1);
            memcpy(at, withStr, withLen);
            mLength = mLength - whatLen + withLen;
            pos = find(what, uint32_t(pos) + withLen);
        }
    }

    // Removes the characters fromPos..toPos, both included.
    void trim(uint32_t fromPos, uint32_t toPos)
    {
        if (!ZYR_CHECK(toPos >= fromPos))
            return;
        ZYR_FATAL_CHECK(toPos < mLength);
        memmove(mString + fromPos, mString + toPos + 1, mLength - toPos);
        mLength -= toPos - fromPos + 1;
    }

    // Removes the last `num` characters.
    void trimLast(uint32_t num)
    {
        ZYR_FATAL_CHECK(mLength >= num);
        mLength -= num;
        mString[mLength] = 0;
    }

    // `count` characters from `fromPos`.
    SimpleString substring(uint32_t fromPos, uint32_t count) const
    {
        ZYR_FATAL_CHECK(fromPos + count <= mLength);
        SimpleString result;
        result.set(mString + fromPos, count);
        return result;
    }

    bool operator==(const char* other) const { return other && strcmp(mString, other) == 0; }
    template <uint32_t OTHER>
    bool operator==(const SimpleString<OTHER>& other) const
    {
        return strcmp(mString, other.c_str()) == 0;
    }
    template <uint32_t OTHER>
    bool operator<(const SimpleString<OTHER>& other) const
    {
        return strcmp(mString, other.c_str()) < 0;
    }

private:
    void assign(const char* v)
    {
        ZYR_FATAL_CHECK(v);
        mLength = 0;
        mString[0] = 0;
        append(v);
    }

    void append(const char* v)
    {
        const char* p = v;
        while (*p && mLength < SIZE - 1)
            mString[mLength++] = *p++;
        mString[mLength] = 0;
        ZYR_CHECK(!*p);
    }

    char mString[SIZE];    // SIZE-1 characters at most, then the terminating zero
    uint32_t mLength = 0;  // characters stored
};
