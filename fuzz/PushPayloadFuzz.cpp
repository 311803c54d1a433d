// A remote notification's payload as the system hands it over: any JSON
// document. The notifications centre takes its "push_id" (or its "tag") and
// must never fail on whatever else it holds.
#include "ios/app/ZyrViewController.h"
#include "ios/services/notifications/NotificationsCenter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zyr_ios::NotificationsCenter* centre = new zyr_ios::NotificationsCenter(zyr_ios::LaunchOptions());
    if (size > 1u << 16)
        return 0;
    const nlohmann::json payload = nlohmann::json::parse(data, data + size, nullptr, false);
    if (payload.is_discarded())
        return 0;
    centre->didReceiveRemoteNotification(payload);
    centre->didReceiveLocalNotification(payload);
    return 0;
}
