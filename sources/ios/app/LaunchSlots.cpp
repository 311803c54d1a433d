#include "LaunchSlots.h"

#include "core/Log.h"
#include "core/PlatformCallbacks.h"

#include <algorithm>
#include <cstring>

namespace qor
{
namespace
{
// A refused text as a log line may show it: its start, control bytes masked.
std::string shown(const std::string& text)
{
    std::string out = text.substr(0, 80);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

int32_t launchParamString(const char* name, platform::TextAnswer& out)
{
    const std::string* value = name ? launch::LaunchParameters::process().find(name) : nullptr;
    if (!value)
        return 0;
    out = value->c_str();
    return 1;
}
}  // namespace

bool launchParamInto(const char* name, char* buffer, uint32_t bufferSize)
{
    const std::string* value = name ? launch::LaunchParameters::process().find(name) : nullptr;
    if (!value || !buffer || bufferSize == 0)
        return false;
    // Values are bounded below the table's answer size; a smaller buffer cuts.
    const size_t length = std::min<size_t>(value->size(), bufferSize - 1);
    memcpy(buffer, value->data(), length);
    buffer[length] = '\0';
    return true;
}

void installLaunchParameters(const std::vector<launch::Parameter>& fromSession,
                             const std::vector<std::string>& fromCommandLine)
{
    launch::LaunchParameters& parameters = launch::LaunchParameters::process();
    parameters.clear();
    std::string reason;
    for (const launch::Parameter& parameter : fromSession)
        if (!parameters.set(parameter, reason))
            ZYR_LOG_WARNING("qor: the session's launch parameter '%s' skipped: %s\n", parameter.name.c_str(),
                            reason.c_str());
    for (const std::string& text : fromCommandLine)
        if (!parameters.add(text, reason))
            ZYR_LOG_WARNING("qor: the command line's --launch '%s' skipped: %s\n", shown(text).c_str(), reason.c_str());
    platform::setGetLaunchParam(launchParamInto);
    platform::setGetLaunchParamString(launchParamString);
}
}  // namespace qor
