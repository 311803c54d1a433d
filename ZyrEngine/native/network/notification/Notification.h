#pragma once

#include <cstdint>

// The portable side of local and push notifications: the texts of push
// messages kept until the game has read them, the device's push
// registration with the game server, the cancelling of local notifications,
// and the platform's news turned into events 8, 9 and 95. The platform's
// notifications centre is reached through the platform callback table.
// Main thread only.
namespace notification
{
// The pending texts, each with its zero, packed at starts aligned to 4.
constexpr uint32_t kBufferSize = 2048;
constexpr uint32_t kMaxPending = 4;

constexpr const char* kRegisterPath = "proto_gs_api/push_notifications/register";
constexpr const char* kRegisterFailedPath = "proto_gs_api/push_notifications/register_failed";

void init();
void shutdown();

bool registerForPushNotifications();
// The oldest pending text, or null.
const char* getPushNotification();
// Drops the oldest; whether texts remain. Dropping the last asks for a
// check of every config.
bool popPushNotification();
uint32_t pendingCount();
// Where the pending text at `index` starts in the buffer; -1 past the list.
int32_t pendingStart(uint32_t index);

bool cancelLocalNotification(int32_t tag);
bool cancelAllLocalNotifications();

// The platform's news.
void _onPushRegisterResult(int32_t success, const char* tokenOrError);
void _onPushNotification(const char* text);
void _onLocalNotification(int32_t tag);
void _onAvailabilityChanged(bool allowed);
bool isAvailable();

// The two-letter code of a language index (the engine's 0 to 17), "" for
// none.
const char* languageCode(int32_t language);
}  // namespace notification
