#pragma once

#include "foundation/Reachability.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <iosfwd>
#include <string>
#include <vector>

// What the system tells about the device, its user and its place: read from
// the Linux host once, and settable so that tests and the main job can play
// any device. Main thread only.
namespace foundation
{
struct DeviceInfo
{
    std::vector<std::string> preferredLanguages;  // BCP 47 tags, first preferred ("en-US")
    std::string localeIdentifier;                 // "en_US"
    std::string countryCode;                      // "US"; empty when the locale names none
    std::string timeZoneName;                     // "Europe/Prague"
    int32_t timeZoneOffsetSeconds = 0;            // east of GMT, now
    std::string systemName = "iOS";
    std::string systemVersion;
    std::string machine;  // the uname machine identifier ("iPad8,1")
    uint64_t physicalMemoryBytes = 0;
};

// The current facts; the first call reads the host.
DeviceInfo& device();
// Reads the host again, dropping what was set.
void resetDevice();
// What the host says: LANG/LC_ALL, TZ or /etc/timezone, uname, /proc/meminfo.
DeviceInfo readHostDevice();
// The readers of the two system files: the first line of a time-zone file
// ("UTC" for an empty, long or odd one), and the "MemTotal:" of a meminfo
// file in bytes (0 when absent or beyond 64 bits).
constexpr size_t kMaxTimeZoneName = 64;
std::string timeZoneFromFile(std::istream& file);
uint64_t memoryFromMeminfo(std::istream& file);

// A random UUID in its 36-character upper-case text form.
std::string makeUUIDString();
// From now on the UUIDs come from a generator seeded with `seed`, so that a
// scripted run makes the same ones every time.
void seedUUIDs(uint64_t seed);

// The application's folders: the bundle (its resource folder and
// identifier) and the home folder that holds Documents and Library/Caches.
struct Bundle
{
    std::string resourcePath;
    std::string identifier = "com.zyr.qor";
    // The info property list's string settings, by key.
    std::map<std::string, std::string> info;
    // The bundle's localized strings of the current language.
    std::map<std::string, std::string> localizedStrings;

    // The info setting of that key, or `fallback`.
    std::string infoString(const std::string& key, const std::string& fallback) const;
    // The text for the key; the key itself when the bundle has none.
    std::string localizedString(const std::string& key) const;
    // Whether an image of that name ("Default-1024h", no extension) is in
    // the bundle's resource folder as a PNG file.
    bool hasImage(const std::string& name) const;
};
Bundle& mainBundle();
void setHomeFolder(const std::string& home);
const std::string& homeFolder();
std::string documentsFolder();
std::string cachesFolder();
std::string preferencesFolder();
// Creates Documents, Library/Caches and Library/Preferences under the home;
// false when one cannot be made.
bool prepareHomeFolders();
}  // namespace foundation
