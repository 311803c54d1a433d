#pragma once

#include "common/SimpleString.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gs_protocol
{
class KeyValues;
}

// The numbered table of configuration property lists. Each config is loaded
// at start from the cache storage (the last copy the server sent) or from its
// default copy in the application data; a newer version waits in
// "downloaded" until processDownloaded makes it current, writes it to the
// cache and announces the change with event 31. The index is a config's
// identity and never changes. Every function takes the module lock.
namespace config
{
constexpr uint32_t gNumConfigs = 62;
constexpr uint64_t kAllConfigs = ~uint64_t(0);
// Config 0, "config": general engine and game settings.
constexpr uint32_t kConfigMain = 0;
constexpr uint32_t kConfigContent = 1;
constexpr uint32_t kConfigSounds = 2;
constexpr uint32_t kConfigPurchases = 3;

using MD5Text = SimpleString<36>;

// One fixed descriptor per config, part of the program.
struct ConfigInfo
{
    char name[256];          // file name without extension; the key in update answers
    char directory[256];     // folder of the default copy in the application data
    uint8_t checkForUpdate;  // 1: reported by the engine's own update request
    uint8_t saveToCache;     // 1: a newly received version is written to the cache
};

// The runtime slot of one config.
struct ConfigData
{
    const ConfigInfo* info = nullptr;
    plist::Element* root = nullptr;        // current version, owned; null until one was applied
    plist::Element* downloaded = nullptr;  // parsed version waiting to be applied, owned
    bool needSaveToCache = false;          // write the waiting version to the cache when applied
    MD5Text md5Value;                      // MD5 of the bytes last taken in; empty at start
};

// Started and stopped by the application object.
void init();
void shutdown();
bool isInited();

// gNumConfigs while inited, else 0.
int32_t getNum();
// The current root, or null. An index out of range (or a call before init)
// is reported. The tree stays valid until the config is replaced or the
// module stops: read it, do not keep it.
plist::Element* getConfig(uint32_t index);
const ConfigInfo* getConfigInfo(uint32_t index);
bool isCheckForUpdate(uint32_t index);
// Null for an index out of range or before init, without a report.
const char* getName(uint32_t index);
const char* getMD5(uint32_t index);
// 0..61, or -1 for a null or unknown name or before init.
int32_t getIndexByName(const char* name);
// The tree of the config by its name, as getConfig gives it; null without a
// report for a null or unknown name or before init.
plist::Element* getConfigByName(const char* name);

// Values of the current version by a dotted path ("languages.english"),
// or the default when the config, the element or its type is missing.
// A text stays valid as long as the tree it comes from (see getConfig).
bool getBool(uint32_t index, const char* path, bool def);
int32_t getInt(uint32_t index, const char* path, int32_t def);
float getFloat(uint32_t index, const char* path, float def);
const char* getString(uint32_t index, const char* path, const char* def);

// The cache file name of a config: "<directory>/<name>.plist", or
// "<name>.plist" while the cache directory is empty.
SimpleString<512> getCachePath(const char* name);
// Selects the cache directory (at most 63 characters; "" is the top of the
// cache storage) and reloads every config from it. The current name again
// reloads nothing; null is reported and changes nothing.
void setDirectory(const char* dirName);
const char* getDirectory();

// Bit i of a mask stands for config i; bits 62 and 63 are ignored.
// Reads the cached or default copies of the configs in the mask into
// "downloaded" when their bytes changed; nothing becomes current.
void loadFromCache(uint64_t mask);
// Makes the waiting versions of the mask current, caches those that need it
// and fires event 31 with the mask of the replaced configs (possibly 0).
void processDownloaded(uint64_t mask);
// Replaces a config by `root` (ownership passes to the table when this
// answers true) with MD5 text `md5`; an empty md5 takes the MD5 of the root's
// binary form. Written to the cache at once when the descriptor says so.
// Fires no event.
bool setConfig(uint32_t index, plist::Element* root, const MD5Text& md5);

// Asks the server for newer versions of the mask's configs that the engine
// checks itself. With `args`, the name and MD5 pairs are written into it
// (replacing its content) and nothing is sent. Event 30 reports the end.
void checkForUpdates(uint64_t mask, gs_protocol::KeyValues* args);
// Takes the configs of an update answer (names to data elements holding
// whole files) into "downloaded".
void applyUpdateResponseInfo(plist::Elem answer);
// Events 1 (became active) and 80 (a request finished).
void onEvent(unsigned char id, void* data);
}  // namespace config
