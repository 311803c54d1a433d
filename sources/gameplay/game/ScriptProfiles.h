#pragma once

#include <cstdint>

namespace plist
{
class Element;
}

// The scripts' two dictionaries of their own state, held for them by the
// game: the local profile, stored on the device as the XML property list
// "profile.plist" (documents storage; it also names the interface language
// under "settings.language"), and the server profile, stored on the game
// server under the key "profileServer" with its MD5 under
// "profileServerMD5". The server profile is posted only when its digest
// changed. Elements the scripts add come from one shared 16 KiB bump
// allocator that the game holds from its start to its shutdown. Main thread
// only.
namespace game
{
// Clears the script-error report mark, then reads "profile.plist" (an empty
// dictionary when it is missing or unreadable), sets the language from it
// and starts an empty server profile.
void loadProfiles();
// The language "settings.language" names, else the platform's.
void applyProfileLanguage();
// On an own or attacked base: the language again, then "onLoadProfile" and
// "onLoadProfileServer".
void loadProfileIntoScripts();
// On an own or attacked base: "onSaveProfile" and "onSaveProfileServer"
// fill the dictionaries, and the submit waits one second.
void saveProfiles();
// On an own or attacked base: writes the local file, and posts the server
// profile when its digest is not the last one posted or received.
void submitProfile();
// A stored copy of the server profile that came with the own base. Data
// with the last digest changes nothing; a given digest that differs from the
// data's ignores it.
void setProfile(const void* data, uint32_t size, const char* expectedDigest);
// Clears the popup queue and lets both dictionaries go.
void releaseProfiles();

// The game start makes a new allocator (dropping the game's reference to
// an earlier one) and clears the delay; the shutdown drops the reference.
// Elements made with it keep it alive.
void createProfileAllocator();
void dropProfileAllocator();
// Counts the save delay down; the submit runs when it runs out.
void updateProfileSaveDelay(float seconds);

// What the module holds, for its tests and the scene's checks.
plist::Element* getLocalProfile();
plist::Element* getServerProfile();
const char* getLastServerDigest();
float getProfileSaveDelay();
// The file the local profile is stored in.
inline constexpr const char* kProfileFile = "profile.plist";
// The room of the allocator, in bytes.
inline constexpr uint32_t kProfileAllocatorSize = 16384;
// Whether the script-error count was reported since the profiles loaded.
bool isScriptErrorReportSent();
void setScriptErrorReportSent();
}  // namespace game
