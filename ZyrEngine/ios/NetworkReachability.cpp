#include "ios/NetworkReachability.h"

#include "app/GameHooks.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "foundation/Reachability.h"
#include "launch/LaunchParameters.h"
#include "uikit/Application.h"

namespace zyr_ios
{
namespace
{
bool gWatched = false;
uint64_t gObserver = 0;
uint64_t gTimer = 0;
// The serial of the application whose run loop holds the timer (see
// uikit::Application::serial), 0 for none.
uint64_t gTimerApplication = 0;

const char* statusName(int32_t status)
{
    switch (status)
    {
    case foundation::Reachability::kNotReachable:
        return "not reachable";
    case foundation::Reachability::kReachableViaWiFi:
        return "reachable through Wi-Fi";
    case foundation::Reachability::kReachableViaWWAN:
        return "reachable through the cellular network";
    default:
        return "reachable";
    }
}

void logChange(int32_t status)
{
    if (status == foundation::Reachability::kNotReachable)
        ZYR_LOG_WARNING("Network %s\n", statusName(status));
    else
        ZYR_LOG_INFO("Network %s\n", statusName(status));
}
}  // namespace

bool parseNetworkStatus(const std::string& text, int32_t& status)
{
    static const std::pair<const char*, int32_t> kNames[] = {
        {"none", foundation::Reachability::kNotReachable},
        {"wifi", foundation::Reachability::kReachableViaWiFi},
        {"cellular", foundation::Reachability::kReachableViaWWAN},
    };
    for (const auto& [name, value] : kNames)
        if (text == name)
        {
            status = value;
            return true;
        }
    return false;
}

void configureReachability()
{
    foundation::Reachability& monitor = foundation::Reachability::internet();
    monitor.setHostQuery([] { return foundation::hostOfUrl(app::game_server_url()); });
    const std::string* launched = launch::LaunchParameters::process().find(kNetworkStatusLaunchParameter);
    const std::string info = foundation::mainBundle().infoString(kNetworkStatusInfoKey, "");
    const std::string& text = launched ? *launched : info;
    if (text.empty())
        return;
    int32_t status = 0;
    if (!parseNetworkStatus(text, status))
    {
        ZYR_LOG_WARNING("Network status '%s' of the %s is none of 'none', 'wifi' and 'cellular'; the machine decides\n",
                        text.substr(0, 64).c_str(),
                        launched ? "launch parameter 'network_status'" : "info property list's 'NetworkStatus'");
        return;
    }
    ZYR_LOG_INFO("Network status forced to '%s' by the %s\n", text.c_str(),
                 launched ? "launch parameter" : "info property list");
    monitor.forceStatus(status);
}

void startReachabilityWatch()
{
    if (gWatched)
        return;
    gWatched = true;
    foundation::Reachability& monitor = foundation::Reachability::internet();
    foundation::Reachability::noteCreated();
    gObserver = monitor.addObserver(logChange);
    monitor.startNotifier();
    if (uikit::Application* application = uikit::Application::shared())
    {
        gTimerApplication = application->serial();
        gTimer = application->scheduleTimer(kReachabilityPollSeconds, true,
                                            [] { foundation::Reachability::internet().poll(); });
    }
}

void stopReachabilityWatch()
{
    if (!gWatched)
        return;
    gWatched = false;
    foundation::Reachability& monitor = foundation::Reachability::internet();
    monitor.stopNotifier();
    monitor.removeObserver(gObserver);
    uikit::Application* application = uikit::Application::shared();
    if (application && application->serial() == gTimerApplication)
        application->invalidateTimer(gTimer);
    gTimerApplication = 0;
    gTimer = 0;
}

bool isReachabilityWatched()
{
    return gWatched;
}
}  // namespace zyr_ios
