#pragma once

#include <cstdint>
#include <string>

// The device description the engine asks of the platform (slot 28), read
// from the Linux host once at launch.
namespace zyr_ios
{
struct DeviceFacts
{
    std::string model;          // kind 0
    std::string systemName;     // kind 1
    std::string systemVersion;  // kind 2
    std::string timeZone;       // kind 3: a zone name such as "Europe/Prague"
    int32_t gmtOffsetHours = 0; // kind 4: whole hours east of GMT
    std::string locale;         // kind 5: "en_US"
    std::string bundleId;       // kind 6
    std::string countryCode;    // kind 8: "US"
    std::string deviceId;       // kind 10
};

// The bundle identifier the server knows the client by; a setting with this default.
inline constexpr const char* kDefaultBundleId = "com.zyr.qor";

// Reads the host: uname, the TZ variable or /etc/timezone, LANG.
DeviceFacts readDeviceFacts(const std::string& deviceId);

// Answers slot 28 from `facts` from now on.
void installClientInfo(const DeviceFacts& facts);
}  // namespace zyr_ios
