#pragma once

#include <cstdint>

// A word of flags of type T (uint8_t or uint32_t), set, cleared and tested
// with bit-mask values of type U (as a rule an enumeration of masks).
template <typename T, typename U>
class FlagSet
{
public:
    FlagSet() = default;
    explicit FlagSet(T flags) : mFlags(flags) {}

    void set(U flag) { mFlags = T(mFlags | T(flag)); }
    void clear(U flag) { mFlags = T(mFlags & T(~T(flag))); }
    void set(U flag, bool on) { on ? set(flag) : clear(flag); }
    // True when every bit of `flag` is set.
    bool test(U flag) const { return (mFlags & T(flag)) == T(flag); }
    // True when any bit of `flag` is set.
    bool testAny(U flag) const { return (mFlags & T(flag)) != 0; }

    T getFlags() const { return mFlags; }
    void setFlags(T flags) { mFlags = flags; }

private:
    T mFlags = 0;
};
