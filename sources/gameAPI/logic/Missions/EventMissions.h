#pragma once

#include <cstdint>

namespace gameAPI
{
// The event missions: the kinds of notification; the protocol's is the kind + 1.
class EventMissions
{
public:
    enum NotificationType : int32_t
    {
        NOTIFICATION_NEW,
        NOTIFICATION_DONE,
        numNotificationTypes,
    };
};
}  // namespace gameAPI
