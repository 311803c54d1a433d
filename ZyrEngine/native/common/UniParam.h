#pragma once

#include "core/Assert.h"
#include "core/Log.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>

namespace uniparam_detail
{
// One process-wide counter; the first type asked for gets 1, so 0 never names a type.
inline std::atomic<uint32_t> gNextTypeId{1};
}  // namespace uniparam_detail

// Type tags of texts held in the box itself, so that a held text never shares
// its type id with a pointer to text stored as a plain value.
struct UniParamText;
struct UniParamWideText;

// The run-time id of a value type, given once on first use and stable for the
// life of the process (not between processes).
template <typename T>
uint32_t getUniTypeId()
{
    static const uint32_t id = uniparam_detail::gNextTypeId.fetch_add(1);
    return id;
}

// A typed box of up to N bytes: action arguments (N = 64) and page parameters
// (N = 1024). Plain values are stored as bytes; a value that owns something is
// stored with a release and a copy function so the box can reset and copy it.
template <uint32_t N>
class UniParam
{
public:
    UniParam() = default;
    UniParam(const UniParam& other) { *this = other; }
    ~UniParam() { reset(); }

    // Plain values (int, unsigned, bool, float, pointers) and records. The
    // string overloads below win over this one for C strings.
    template <typename T>
    UniParam(const T& value)
    {
        setValue(value);
    }
    UniParam(const char* str) { setString(str); }
    UniParam(char* str) { setString(str); }
    UniParam(const wchar_t* str) { setWString(str); }

    UniParam& operator=(const UniParam& other)
    {
        if (this == &other)
            return *this;
        reset();
        if (other.mCopy)
        {
            other.mCopy(other, *this);
        }
        else
        {
            mTypeId = other.mTypeId;
            mSize = other.mSize;
            memcpy(mValue, other.mValue, other.mSize);
        }
        return *this;
    }

    template <typename T>
    void setValue(const T& value)
    {
        static_assert(sizeof(T) <= N, "value too large for this UniParam");
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned value");
        reset();
        mTypeId = getUniTypeId<T>();
        mSize = uint32_t(sizeof(T));
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            memcpy(mValue, &value, sizeof(T));
        }
        else
        {
            new (mValue) T(value);
            mRelease = [](UniParam& box) { reinterpret_cast<T*>(box.mValue)->~T(); };
            mCopy = [](const UniParam& from, UniParam& to) { to.setValue(*reinterpret_cast<const T*>(from.mValue)); };
        }
    }

    // Stores the characters and the terminating zero. A string of N
    // characters or more is logged, reported, and leaves the box empty.
    void setString(const char* str)
    {
        reset();
        const size_t len = str ? strlen(str) : 0;
        if (len >= N)
        {
            ZYR_LOG_ERROR("String for UniParam is too long (%d), max len is %d", int(len), int(N - 1));
            ZYR_REPORT("String is too long");
            return;
        }
        mTypeId = getUniTypeId<UniParamText>();
        mSize = uint32_t(len + 1);
        memcpy(mValue, str ? str : "", len + 1);
    }

    void setWString(const wchar_t* str)
    {
        reset();
        const size_t len = str ? wcslen(str) : 0;
        if ((len + 1) * sizeof(wchar_t) > N)
        {
            ZYR_LOG_ERROR("String for UniParam is too long (%d), max len is %d", int(len),
                          int(N / sizeof(wchar_t) - 1));
            ZYR_REPORT("String is too long");
            return;
        }
        mTypeId = getUniTypeId<UniParamWideText>();
        mSize = uint32_t((len + 1) * sizeof(wchar_t));
        memcpy(mValue, str ? str : L"", mSize);
    }

    template <typename T>
    const T& getValue() const
    {
        ZYR_FATAL_CHECK_MSG(mTypeId == getUniTypeId<T>(), "Invalid value type!");
        return *reinterpret_cast<const T*>(mValue);
    }

    template <typename T>
    bool isType() const
    {
        return mTypeId == getUniTypeId<T>();
    }

    // True when the box holds a text of its own (not a pointer to one).
    bool isString() const { return mTypeId == getUniTypeId<UniParamText>(); }
    bool isWString() const { return mTypeId == getUniTypeId<UniParamWideText>(); }

    // The stored string; a box of another type is reported and answers "".
    const char* getString() const
    {
        if (!isString())
        {
            ZYR_REPORT("Wrong value type, not string!");
            return "";
        }
        return reinterpret_cast<const char*>(mValue);
    }

    const wchar_t* getWString() const
    {
        if (!isWString())
        {
            ZYR_REPORT("Wrong value type, not wide string!");
            return L"";
        }
        return reinterpret_cast<const wchar_t*>(mValue);
    }

    // Releases an owned value and empties the box.
    void reset()
    {
        if (mRelease)
            mRelease(*this);
        mRelease = nullptr;
        mCopy = nullptr;
        mTypeId = 0;
        memset(mValue, 0, sizeof(mValue));
        mSize = 0;
    }

    bool empty() const { return mTypeId == 0; }
    uint32_t getTypeId() const { return mTypeId; }
    uint32_t getSize() const { return mSize; }
    const void* getData() const { return mValue; }

private:
    using ReleaseFn = void (*)(UniParam& box);
    using CopyFn = void (*)(const UniParam& from, UniParam& to);

    uint32_t mTypeId = 0;                              // 0 when empty
    alignas(std::max_align_t) uint8_t mValue[N] = {};  // the value; strings with their zero
    uint32_t mSize = 0;                                // bytes used
    ReleaseFn mRelease = nullptr;                      // set for values that own something
    CopyFn mCopy = nullptr;                            // set for values that own something
};
