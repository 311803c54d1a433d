#pragma once

#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gameAPI
{
class StarBase;
}

// The first steps of the game played without the server: game requests are
// answered locally, and the offline base (its buildings, resources and
// completed tutorial themes) is kept in the scrambled property list "om".
// Once the offline part is completed, the saved buildings are rebuilt on
// the player's real base, the resources and themes applied, and the mode
// removes itself and its file. Main thread only.
namespace offline_mode
{
// The file's scrambling key: the launch setting "offline_mode_key", else
// this value. The scrambler hides the file, it does not protect it.
constexpr uint32_t kDefaultKey = 0x5A17C0DEu;
uint32_t getKey();

// Reads and unscrambles "om" (a missing file starts an empty state),
// installs the request hook, subscribes 130, 131, 132 and 134 and the frame
// callback. False when already active or when "om" does not read back.
// While the mode runs, the player's action batches are answered locally in
// order; the first other request is the final one: it is answered failed
// after the mode removed itself, and later requests reach the server.
bool start();
// The game's start: `start` when the launch setting "offline_mode" is 1 and
// config 0's developer setting ("game.developer_settings") is on. Another
// value, or the setting without the developer setting, is reported with a
// warning and starts nothing. True when the mode started.
bool startFromLaunchSetting();
bool isActive();
bool isCompleted();
void reset();
void stop();
bool saveState();
void complete();
void remove();
void markSkipTutorial();
bool isSkipTutorialMarked();

void onEvent(unsigned char id, void* data);
void onFrame(float dt);

// The saved state read from a file's bytes; null (with a warning naming the
// source) for bytes that do not unscramble or hold no dictionary.
plist::Element* readState(const void* data, uint32_t size, const char* source);
// The saved state, for tests; empty when none.
plist::Elem getState();
// The local answers waiting.
uint32_t getNumPendingResponses();
}  // namespace offline_mode
