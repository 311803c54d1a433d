#pragma once

#include "core/file/File.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

// Decoded textures kept on the persistent storage, one file per entry under
// "texcache/<version>", so that slow formats are decoded once. A history
// ("_history.plist") remembers when each entry was last used; entries unused
// for longer than the configured hours are deleted. Nothing is written while
// the persistent storage's volume has less than the configured free space.
// The module takes no lock: its event callback runs on the main thread and
// its entry operations inside the texture loaders' calls.
namespace texture_cache
{
// The cache folder within the persistent storage; its last component is the
// application's version, so that a new version starts empty.
constexpr const char* kRootFolder = "texcache";
constexpr const char* kFolder = "texcache/5.0.15";

// Where the settings come from. By default the "texture_cache" dictionary of
// the main config (an empty handle while there is none: every setting at its
// default), looked up at each reload; tests install their own, null restores
// the default.
using SettingsSource = plist::Elem (*)();
void setSettingsSource(SettingsSource source);

// Started and stopped by the application object.
void init();
void shutdown();

bool isEnabled();
// The entry file of a file exists (whatever the settings).
bool exists(file::StorageType storage, const char* path);
// The entry's bytes (zyr_free), or null when the cache is disabled or the
// entry is missing or empty.
uint8_t* read(file::StorageType storage, const char* path, uint32_t* outSize);
// Enabled, and the free space is unknown or at least the minimum.
bool canWrite();
bool write(file::StorageType storage, const char* path, const void* bytes, uint32_t length);
void remove(file::StorageType storage, const char* path);
// Deletes the whole cache folder and starts a new history.
void clear();
void setAutoRemoveEnabled(bool enabled);

// The entry path of a file: "<kFolder>/<storage name>.<path>" with every "/"
// of the last part made ".". False when it does not fit.
bool getEntryPath(file::StorageType storage, const char* path, file::Path& out);
}  // namespace texture_cache
