#include "ios/ClientInfo.h"

#include "core/PlatformCallbacks.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace zyr_ios
{
namespace
{
DeviceFacts gFacts;

// "en_US.UTF-8" -> "en_US"; "C" and "POSIX" say nothing, so they give the default.
std::string localeFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LANG"})
    {
        const char* value = getenv(name);
        if (!value || !*value)
            continue;
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale != "C" && locale != "POSIX")
            return locale;
    }
    return "en_US";
}

std::string timeZoneName()
{
    if (const char* tz = getenv("TZ"); tz && *tz)
        return tz[0] == ':' ? tz + 1 : tz;
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty())
        return name;
    return "UTC";
}

int32_t gmtOffsetHours()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return int32_t(local.tm_gmtoff / 3600);
}

bool answer(int32_t kind, char* buffer, uint32_t size)
{
    const std::string* text = nullptr;
    switch (kind)
    {
    case 0: text = &gFacts.model; break;
    case 1: text = &gFacts.systemName; break;
    case 2: text = &gFacts.systemVersion; break;
    case 3: text = &gFacts.timeZone; break;
    case 4: snprintf(buffer, size, gFacts.gmtOffsetHours > 0 ? "+%d" : "%d", gFacts.gmtOffsetHours); return true;
    case 5: text = &gFacts.locale; break;
    case 6: text = &gFacts.bundleId; break;
    case 7: snprintf(buffer, size, "%s", "Apple"); return true;
    case 8: text = &gFacts.countryCode; break;
    case 10: text = &gFacts.deviceId; break;
    case 11: snprintf(buffer, size, "%s", ""); return true;
    default: return true;  // other kinds write nothing
    }
    snprintf(buffer, size, "%s", text->c_str());
    return true;
}
}  // namespace

DeviceFacts readDeviceFacts(const std::string& deviceId)
{
    DeviceFacts facts;
    utsname host{};
    if (uname(&host) == 0)
    {
        facts.model = std::string("Linux-") + host.machine;
        facts.systemName = host.sysname;
        facts.systemVersion = host.release;
    }
    facts.timeZone = timeZoneName();
    facts.gmtOffsetHours = gmtOffsetHours();
    facts.locale = localeFromEnvironment();
    const size_t underscore = facts.locale.find('_');
    facts.countryCode = underscore == std::string::npos ? "" : facts.locale.substr(underscore + 1);
    facts.bundleId = kDefaultBundleId;
    facts.deviceId = deviceId;
    return facts;
}

void installClientInfo(const DeviceFacts& facts)
{
    gFacts = facts;
    platform::setGetClientInfo(answer);
}
}  // namespace zyr_ios
