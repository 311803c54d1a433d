#pragma once

#include <cstdint>

namespace plist
{
class Element;
}

// Turns the server's maintenance and base-under-attack answers into script
// notices once the scene is ready: "GUICallbackCenter"."onServerMaintenace"
// with the maintenance info, "GUICallbackCenter"."onStarBaseUnderAttack".
// The game root shows no alert for these codes. Main thread only.
namespace server_error_checker
{
// The codes this checker handles.
constexpr int32_t kMaintenance = 503;
constexpr int32_t kMaintenanceLong = 4110;
constexpr int32_t kUnderAttack = 4100;

// Clears the flags and listens to events 129, 76 and 148.
void init();
// Clears the flags, releases the held info and stops listening.
void shutdown();
void onEvent(unsigned char id, void* data);

// The property list carried by a maintenance answer's body: base64 text of
// a property list, read within its `size` bytes. Null (and nothing kept)
// when the body does not decode to a property list. The caller owns the
// tree (plist::destroyElement).
plist::Element* decodeMaintenanceInfo(const uint8_t* body, int32_t size);

// Whether maintenance info is held for the next scene-ready moment.
bool hasMaintenanceInfo();
bool isUnderAttack();
bool isSceneReady();
}  // namespace server_error_checker
