#include "ios/ClientInfo.h"

#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace zyr_ios
{
namespace
{
std::string gHardwareId;

const std::map<std::string, std::string>& modelTable()
{
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        auto add = [&t](std::initializer_list<const char*> ids, const char* name) {
            for (const char* id : ids)
                t[id] = name;
        };
        add({"i386"}, "Simulator");
        add({"iPhone1,1"}, "iPhone1G");
        add({"iPhone1,2"}, "iPhone3G");
        add({"iPhone2,1"}, "iPhone3GS");
        add({"iPhone3,1"}, "iPhone4 AT&T");
        add({"iPhone3,2"}, "iPhone4 Other");
        add({"iPhone3,3"}, "iPhone4");
        add({"iPhone4,1"}, "iPhone4S");
        add({"iPhone5,1", "iPhone5,2"}, "iPhone5");
        add({"iPhone5,3", "iPhone5,4"}, "iPhone5C");
        add({"iPhone6,1", "iPhone6,2"}, "iPhone5S");
        add({"iPhone7,1"}, "iPhone6 Plus");
        add({"iPhone7,2"}, "iPhone6");
        add({"iPhone8,1"}, "iPhone6S");
        add({"iPhone8,2"}, "iPhone6S Plus");
        add({"iPhone8,4"}, "iPhone SE");
        add({"iPhone9,1", "iPhone9,3"}, "iPhone7");
        add({"iPhone9,2", "iPhone9,4"}, "iPhone7 Plus");
        add({"iPhone10,1", "iPhone10,4"}, "iPhone8");
        add({"iPhone10,2", "iPhone10,5"}, "iPhone8 Plus");
        add({"iPhone10,3", "iPhone10,6"}, "iPhone X");
        add({"iPhone11,2"}, "iPhone XS");
        add({"iPhone11,4", "iPhone11,6"}, "iPhone XS Max");
        add({"iPhone11,8"}, "iPhone XR");
        add({"iPhone12,1"}, "iPhone 11");
        add({"iPhone12,3"}, "iPhone 11 Pro");
        add({"iPhone12,5"}, "iPhone 11 Pro Max");
        add({"iPod1,1"}, "iPod1stGen");
        add({"iPod2,1"}, "iPod2ndGen");
        add({"iPod3,1"}, "iPod3rdGen");
        add({"iPod4,1"}, "iPod4thGen");
        add({"iPod5,1"}, "iPod5thGen");
        add({"iPod7,1"}, "iPod6thGen");
        add({"iPod9,1"}, "iPod7thGen");
        add({"iPad1,1"}, "iPadWiFi");
        add({"iPad1,2"}, "iPad3G");
        add({"iPad2,1", "iPad2,2", "iPad2,3"}, "iPad2");
        add({"iPad2,5"}, "iPadMini");
        add({"iPad3,1"}, "iPad3");
        add({"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad4");
        add({"iPad4,1", "iPad4,2", "iPad4,3"}, "iPad Air");
        add({"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad Mini 2");
        add({"iPad4,7", "iPad4,8", "iPad4,9"}, "iPad Mini 3");
        add({"iPad5,1", "iPad5,2"}, "iPad Mini 4");
        add({"iPad5,3", "iPad5,4"}, "iPad Air 2");
        add({"iPad6,7", "iPad6,8", "iPad7,1", "iPad7,2", "iPad7,3", "iPad7,4", "iPad8,1", "iPad8,2", "iPad8,3",
             "iPad8,4", "iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"},
            "iPad Pro");
        return t;
    }();
    return table;
}

// The number right after `family` in `head`; -1 when there is none.
int familyNumber(const std::string& head, const char* family)
{
    const size_t at = head.find(family);
    if (at == std::string::npos)
        return -1;
    const std::string rest = head.substr(at + strlen(family));
    if (rest.empty() || rest[0] < '0' || rest[0] > '9')
        return -1;
    return atoi(rest.c_str());
}

std::string textOf(int32_t kind, bool& known)
{
    const foundation::DeviceInfo& device = foundation::device();
    known = true;
    switch (kind)
    {
    case 0:
        return platform::deviceModelName(device.machine);
    case 1:
        return device.systemName;
    case 2:
        return device.systemVersion;
    case 3:
        return device.timeZoneName;
    case 4:
        return platform::timeZoneOffsetText(device.timeZoneOffsetSeconds);
    case 5:
        return device.localeIdentifier;
    case 6:
        return foundation::mainBundle().identifier;
    case 7:
        return "Apple";
    case 8:
        return device.countryCode;
    case 10:
        return gHardwareId;
    case 11:
        return "";
    default:
        known = false;
        return "";
    }
}
}  // namespace

void installClientInfo(const std::string& hardwareId)
{
    gHardwareId = hardwareId;
    ::platform::setGetClientInfo(platform::getClientInfo);
}

namespace platform
{
std::string deviceModelName(const std::string& machine)
{
    const auto& table = modelTable();
    if (auto it = table.find(machine); it != table.end())
        return it->second;
    const std::string head = machine.substr(0, machine.find(','));
    if (head.find("iPhone") != std::string::npos)
    {
        const int n = familyNumber(head, "iPhone");
        if (n == 3)
            return "iPhone4";
        if (n > 3)
            return "iPhone4s";
    }
    else if (head.find("iPod") != std::string::npos)
    {
        if (familyNumber(head, "iPod") > 3)
            return "iPod4thGen";
    }
    else if (head.find("iPad") != std::string::npos)
    {
        const int n = familyNumber(head, "iPad");
        if (n == 1)
            return "iPad3G";
        if (n > 1)
            return "iPad2";
    }
    return machine;
}

std::string timeZoneOffsetText(int32_t offsetSeconds)
{
    char text[16];
    snprintf(text, sizeof text, offsetSeconds >= 0 ? "+%d" : "%d", offsetSeconds / 3600);
    return text;
}

bool getClientInfo(int32_t kind, char* out, uint32_t size)
{
    if (!out || size < 1)
        return true;
    out[0] = 0;
    bool known = false;
    const std::string text = textOf(kind, known);
    if (!known || text.size() >= size)
        return true;
    for (unsigned char c : text)
        if (c > 0x7F)
            return true;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}
}  // namespace platform
}  // namespace zyr_ios
