/*
 * Keeps copies of files in one folder of the persistent storage and, when automatic removal is on,
 * a history of when each was last read or written. init reads the settings and registers for
 * events; from then on applied configs refresh the settings, the end of the initial loading and
 * later activations prune old entries, and resigning active saves the history. Reads and writes
 * stamp an entry's time, while removals and failed reads drop it. The settings, the history tree
 * and its dirty flag are shared by all of these, and a null tree means that no history is kept.
 */
#include "tools/texture_cache/TextureCache.h"

#include "app/App.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/plist/PlistTools.h"

#include <cstring>

namespace texture_cache
{
namespace
{
constexpr uint32_t kHistoryAllocatorSize = 32 * 1024;
constexpr int32_t kDefaultMinFreeMb = 250;
constexpr int32_t kSecondsPerHour = 3600;

struct Settings
{
    bool enabled = false;
    // The default of 250 becomes 262144000 bytes.
    int64_t minFreeBytes = int64_t(kDefaultMinFreeMb) << 20;  // 64 bits: MiB x 2^20 overflows 32
    bool autoRemoveEnabled = false;
    int32_t autoRemoveHours = 24;
    bool validateOnActivate = false;
};

// Null selects the main config. Unlike the settings, it survives shutdown, and it has to be set
// before init to affect the first read.
SettingsSource gSettingsSource = nullptr;

plist::Elem mainConfigSettings()
{
    return plist::getElem(plist::Elem(config::getConfig(config::kConfigMain)), "texture_cache");
}

Settings gSettings;
plist::Element* gHistory = nullptr;  // a dictionary, only while automatic removal is on
// Set by each change to the tree and cleared by a save or a load, so resigning active writes the
// file only when something changed.
bool gHistoryDirty = false;

file::Path historyPath()
{
    return file::Path::fromFormat("%s/_history.plist", kFolder);
}

void ensureFolder()
{
    if (!file::isDirectory(file::stPersistentStorage, kFolder))
        file::createDirectotyAtPath(file::stPersistentStorage, kFolder);
}

void dropHistory()
{
    if (gHistory)
        plist::destroyElement(gHistory);
    gHistory = nullptr;
}

// `force` writes a tree that is not marked dirty, which a newly created history needs to reach the
// disk.
void saveHistory(bool force)
{
    if (!gHistory || (!gHistoryDirty && !force))
        return;
    const bool res = tools::savePlistToFile(historyPath().c_str(), file::stPersistentStorage, gHistory, true);
    ZYR_CHECK(res);
    gHistoryDirty = false;
}

// Replaces the tree in memory by the one on disk, or by a new empty one. With automatic removal
// off it stops after the drop, which leaves the tree null. A file that is not there starts a new
// history without a warning.
void loadHistory()
{
    dropHistory();
    if (!gSettings.autoRemoveEnabled)
        return;
    ensureFolder();
    plist::Allocator* allocator = new plist::Allocator(kHistoryAllocatorSize);
    uint32_t size = 0;
    const file::Path path = historyPath();
    uint8_t* data = file::readData(file::stPersistentStorage, path.c_str(), &size);
    plist::LoadError error = plist::LoadError::None;
    if (data && size > 0)
        gHistory = plist::load(data, size, allocator, &error);
    zyr_free(data);
    if (gHistory && gHistory->getType() != plist::tDict)
    {
        // Our own reference keeps the allocator alive while the rejected tree is destroyed, so the
        // new dictionary below can use it.
        dropHistory();
        error = plist::LoadError::BadTag;
    }
    // A history that does not read back (an interrupted write, damage) is
    // treated as absent: a new one replaces it.
    if (!gHistory && data)
        ZYR_LOG_WARNING("Texture cache history '%s' in storage 'PersistentStorage' does not load (%s); a new one is "
                        "started\n",
                        path.c_str(), size > 0 ? plist::describeLoadError(error) : "empty");
    bool created = false;
    if (!gHistory)
    {
        gHistory = plist::createElement(plist::tDict, nullptr, allocator);
        created = true;
    }
    allocator->release();  // the tree holds its own reference
    if (created)
        saveHistory(true);
    gHistoryDirty = false;
}

// Only entry files of this version's folder may be deleted: the history is
// a file on the device and its keys name what gets removed.
bool isOwnEntryPath(const char* path)
{
    // The slash check keeps out a sibling folder whose name merely starts with the same text, and
    // ".." is refused anywhere in the path because it could lead out of the folder.
    const size_t folderLength = strlen(kFolder);
    return strncmp(path, kFolder, folderLength) == 0 && path[folderLength] == '/' && !strstr(path, "..");
}

// Deletes the files whose last use is too long ago, together with their history entries. A limit
// of zero or less turns this off.
void removeStaleEntries()
{
    if (!gHistory || gSettings.autoRemoveHours <= 0)
        return;
    const int64_t now = zyr_time::getSecondsSince1970();
    plist::Elem history(gHistory);
    uint32_t i = 0;
    while (i < plist::getNumElems(history))
    {
        plist::Elem entry = plist::getElemByIndex(history, i);
        // An entry without a time reads as 1970 and therefore counts as stale.
        const int64_t time = plist::getInt(plist::getElem(entry, "time"), 0);
        // The division drops started hours: with a limit of 24, an age of 24 h 59 min still gives
        // 24 and stays, and the entry goes at 25 full hours.
        if ((now - time) / kSecondsPerHour <= gSettings.autoRemoveHours)
        {
            ++i;
            continue;
        }
        // The history is a file on the device: a nameless entry is bad data.
        const char* cachePath = plist::getName(entry);
        if (!cachePath || !*cachePath)
            ZYR_LOG(elWarning, "Texture cache history holds an entry without a name; it is dropped\n");
        else if (isOwnEntryPath(cachePath))
            file::remove(file::stPersistentStorage, cachePath);
        else
            ZYR_LOG(elWarning, "Couldn't remove cached texture '%s': outside the cache folder\n", cachePath);
        // The next entry moves into index i, so i stays as it is. The entry is dropped even when
        // its path was refused, or it would come up again at each pass.
        plist::removeElemAt(history, i);
        gHistoryDirty = true;
    }
}

// The key is the entry's path inside the persistent storage, the same string that
// removeStaleEntries later deletes as a file.
void touchEntry(const char* path)
{
    if (!gHistory)
        return;
    if (!ZYR_CHECK(path && *path))
        return;
    plist::Elem entry = plist::getElem(gHistory, path);
    if (!entry)
        entry = plist::addDict(gHistory, path);
    plist::addInt(entry, "time", int32_t(zyr_time::getSecondsSince1970()));
    gHistoryDirty = true;
}

void forgetEntry(const char* path)
{
    if (!gHistory)
        return;
    plist::removeElem(gHistory, path);
    gHistoryDirty = true;
}

void readSettings()
{
    const plist::Elem source = gSettingsSource ? gSettingsSource() : mainConfigSettings();
    gSettings.enabled = plist::getBool(plist::getElem(source, "enabled"), false);
    // A missing value returns to the default here, while the values below keep their current
    // setting when the source does not name them.
    gSettings.minFreeBytes = int64_t(plist::getInt(plist::getElem(source, "min_storage_space_mb"), kDefaultMinFreeMb))
                             << 20;
    gSettings.autoRemoveHours = plist::getInt(plist::getElem(source, "auto_remove_hours"), gSettings.autoRemoveHours);
    gSettings.validateOnActivate =
        plist::getBool(plist::getElem(source, "auto_remove_validate_on_activate"), gSettings.validateOnActivate);
    // Must come last: switching on can load the history and prune it at once, which uses the hours
    // read above. The field is not assigned directly because the setter compares against its old
    // value.
    setAutoRemoveEnabled(plist::getBool(plist::getElem(source, "auto_remove_enabled"), gSettings.autoRemoveEnabled));
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_CONFIGS_APPLIED:
    {
        // Null data, or a mask with its lowest bit set, leads to a new read; other config changes
        // are ignored.
        const uint64_t* mask = static_cast<const uint64_t*>(data);
        if (!mask || (*mask & 1u))
            readSettings();
        break;
    }
    case EVENT_INITIAL_LOADING_COMPLETE:
        if (!gSettings.enabled)
            clear();
        removeStaleEntries();
        // Registered only now, so an activation during the initial loading does not prune.
        event::regCallback(EVENT_APP_ACTIVE, onEvent);
        break;
    case EVENT_APP_ACTIVE:
        if (gSettings.validateOnActivate)
            removeStaleEntries();
        break;
    case EVENT_APP_WILL_RESIGN_ACTIVE:
        saveHistory(false);
        break;
    default:
        break;
    }
}
}  // namespace

void setSettingsSource(SettingsSource source)
{
    gSettingsSource = source;
}

void init()
{
    readSettings();
    event::regCallback(EVENT_CONFIGS_APPLIED, onEvent);
    event::regCallback(EVENT_INITIAL_LOADING_COMPLETE, onEvent);
    event::regCallback(EVENT_APP_WILL_RESIGN_ACTIVE, onEvent);
    gHistoryDirty = false;
}

void shutdown()
{
    event::unregCallback(EVENT_CONFIGS_APPLIED, onEvent);
    event::unregCallback(EVENT_INITIAL_LOADING_COMPLETE, onEvent);
    event::unregCallback(EVENT_APP_ACTIVE, onEvent);
    event::unregCallback(EVENT_APP_WILL_RESIGN_ACTIVE, onEvent);
    // The reset below bypasses setAutoRemoveEnabled, so the tree has to be dropped here. Otherwise
    // a next run with automatic removal off would find no change and keep the old tree.
    dropHistory();
    // The next run starts from the built-in values, as a new process would.
    gSettings = Settings();
}

bool isEnabled()
{
    return gSettings.enabled;
}

// Builds a flat file name from the storage and the path: with a storage named S, "ui/a.png"
// becomes "S.ui.a.png" in the cache folder, so no subfolders are needed. Returns false for a null
// path or when the result does not fit.
bool getEntryPath(file::StorageType storage, const char* path, file::Path& out)
{
    if (!path)
        return false;
    file::Path name;
    // A result shorter than its parts means it was cut; for the example above the full length is 1
    // + 1 + 8 = 10. A cut name could belong to another file.
    if (name.format("%s.%s", file::getStorageName(storage), path) <
        strlen(file::getStorageName(storage)) + 1 + strlen(path))
        return false;
    name.replace("/", ".");
    out.format("%s/%s", kFolder, name.c_str());
    return out.length() == strlen(kFolder) + 1 + name.length();
}

bool exists(file::StorageType storage, const char* path)
{
    file::Path entry;
    return getEntryPath(storage, path, entry) && file::isExists(file::stPersistentStorage, entry.c_str());
}

// The caller owns the returned buffer. A missing or empty file also loses its history entry; with
// the cache disabled the result is null and the history stays untouched.
uint8_t* read(file::StorageType storage, const char* path, uint32_t* outSize)
{
    if (outSize)
        *outSize = 0;
    file::Path entry;
    if (!gSettings.enabled || !getEntryPath(storage, path, entry))
        return nullptr;
    uint32_t size = 0;
    uint8_t* data = file::readData(file::stPersistentStorage, entry.c_str(), &size);
    if (data && size > 0)
        touchEntry(entry.c_str());
    else
        forgetEntry(entry.c_str());
    if (outSize)
        *outSize = size;
    return data;
}

bool canWrite()
{
    if (!gSettings.enabled)
        return false;
    const int64_t free = platform::getAvailableStorageSpace(file::getStorageRoot(file::stPersistentStorage));
    // A negative amount counts as enough space, so only a known shortage blocks writing.
    return free < 0 || free >= gSettings.minFreeBytes;
}

bool write(file::StorageType storage, const char* path, const void* bytes, uint32_t length)
{
    file::Path entry;
    if (!canWrite() || !getEntryPath(storage, path, entry))
        return false;
    ensureFolder();
    const bool written = file::writeData(file::stPersistentStorage, entry.c_str(), bytes, length, true, false);
    if (!written)
    {
        // Takes away what a failed write may have left, so that a later read does not find a
        // partial file.
        file::remove(file::stPersistentStorage, entry.c_str());
        return false;
    }
    touchEntry(entry.c_str());
    file::Path full;
    // The outcome of this step does not change the result; the entry is already written.
    if (file::getFullPath(file::stPersistentStorage, entry.c_str(), full))
        platform::excludeFromBackup(full.c_str());
    return true;
}

void remove(file::StorageType storage, const char* path)
{
    file::Path entry;
    if (!getEntryPath(storage, path, entry))
        return;
    if (file::isExists(file::stPersistentStorage, entry.c_str()))
        file::remove(file::stPersistentStorage, entry.c_str());
    forgetEntry(entry.c_str());
}

void clear()
{
    if (file::isDirectory(file::stPersistentStorage, kRootFolder))
        file::removeDirTree(file::stPersistentStorage, kRootFolder);
    // The tree in memory would still name the deleted files, so it is loaded afresh.
    loadHistory();
}

void setAutoRemoveEnabled(bool enabled)
{
    // An unchanged value must not reload, because that would discard times not yet saved each time
    // the configs are applied.
    if (enabled == gSettings.autoRemoveEnabled)
        return;
    gSettings.autoRemoveEnabled = enabled;
    if (!enabled)
    {
        dropHistory();
        return;
    }
    loadHistory();
    // Before that point nothing is pruned here; the event for the end of the initial loading does
    // it.
    if (app::isInitialLoadingComplete())
        removeStaleEntries();
}
}  // namespace texture_cache
