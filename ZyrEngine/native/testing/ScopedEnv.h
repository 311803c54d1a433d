#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zyr_test
{
// Sets an environment variable for a scope and puts back what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        if (const char* old = getenv(name))
            mOld = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { mOld ? setenv(mName.c_str(), mOld->c_str(), 1) : unsetenv(mName.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// Puts the process in a time zone (a TZ value) for a scope.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone) : mEnv("TZ", zone) { tzset(); }

private:
    struct Reread
    {
        ~Reread() { tzset(); }
    };
    Reread mReread;  // declared first, so it runs last: after TZ is put back
    ScopedEnv mEnv;
};
}  // namespace zyr_test
