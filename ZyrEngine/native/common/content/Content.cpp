/*
 * Keeps a registry of downloadable zip archives, asks the server which of them changed, and
 * downloads the answers one at a time into the persistent storage. The content config fills the
 * registry; a request sends each archive's MD5, and the answer either removes archives or queues
 * downloads. startDownload begins a run, the stream's callbacks store the chunks, and each
 * finished transfer is patched or moved into place before the next one starts. Registry and queue
 * share one re-entrant lock, and events raised under it are sent after its release, so that
 * handlers can call back in.
 */
#include "common/content/Content.h"

#include "common/config/Config.h"
#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/file/FileZip.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"
#include "network/stream/network_stream.h"
#include "tools/texture_cache/TextureCache.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace content
{
namespace
{
constexpr const char* kDirectory = "downloadable_content";
// The key with a version in it is looked up first. The plain name is a fallback for a config that
// has no list for that version.
constexpr const char* kListKey = "content_5.0.15";
constexpr const char* kListFallback = "content";
constexpr const char* kPlatformListKey = "content_ios_5.0.15";
constexpr const char* kPlatformListFallback = "content_ios";
// The result that listeners of EVENT_CONTENT_REQUEST_COMPLETE get for a cancelled request, whether
// cancelRequestDiffs or onEvent reports it.
constexpr int32_t kCancelled = -2002;
constexpr const char* kSpaceTitleDefault = "Storage space is not enough";
constexpr const char* kSpaceTextDefault =
    "Storage space is not enough for download, need %.2f MB, while only %.2f MB is available!";

// A download goes from waiting to downloading and ends as done or failed. Cancelled marks a
// transfer that was running when the queue was reset; it stays listed until its next callback ends
// it as failed. retryDownload turns a failed one back into a waiting one.
enum DownloadState : uint32_t
{
    dsWaiting = 0,
    dsDownloading = 1,
    dsDone = 2,
    dsFailed = 3,
    dsCancelled = 4
};

// One queued or running transfer, owned by gDownloads. The content pointer is set to null when its
// registry entry is deleted first, and such a download can only end as failed.
struct Download
{
    ContentInfo* content = nullptr;
    // The complete address as constructURL built it. The stream's callbacks report nothing but an
    // address, so this is also the key by which they find their download.
    SimpleString<512> url;
    SimpleString<256> tempFileName;  // "<name>_<state>" at the top of the persistent storage
    // The full size the server announced, including any part already stored by an earlier attempt.
    int32_t expectedSize = 0;
    bool isUpdate = false;
    // Bytes the temporary file already held when the transfer was queued or retried. The stream
    // starts after them, so its received count does not include them.
    int32_t resumeOffset = 0;
    uint32_t state = dsWaiting;
    bool writeFailed = false;  // a chunk could not be stored; the transfer is stopped
};

// Exists from init to shutdown. It must be re-entrant: setup, for example, holds it while addEntry
// takes it again.
CriticalSection* gLock = nullptr;
// Owns the entries. Every change here needs the same change in gByName, or lookups by name would
// miss an entry or reach a deleted one.
std::vector<ContentInfo*> gContents;
// gContents by name: a registry of a thousand entries is looked up once an
// entry while it is built. A key views its entry's own name, which is set
// before the entry is registered and never changes, so neither a lookup nor
// a new entry copies a name.
std::unordered_map<std::string_view, ContentInfo*> gByName;
std::vector<Download*> gDownloads;
SimpleString<GSProtocol::kUrlSize> gRequestUrl;
// The request whose answer is awaited. onEvent ignores answers that carry another handle, so
// replacing or clearing this is enough to disown an old request.
GSProtocol::Handle gDiffsRequest = GSProtocol::GS_HANDLE_INVALID;
bool gPremium = false;
SimpleString<16> gStaticContentName;
ControlParamSource gControlParams = nullptr;
int64_t gStartTime = 0;
// Total announced size when the run started, kept for the average speed that is logged when the
// run ends.
int64_t gRunTotal = 0;
// Set when an archive that already existed was patched or replaced. The end of the run then clears
// the texture cache once, not once per archive.
bool gArchivesChanged = false;

// Events met under the lock go out once the thread's outermost hold of it
// ends: handlers run under the bus's lock, and the bus calls onEvent holding
// it, which takes ours.
struct PendingEvent
{
    unsigned char id;
    // How the payload is handed to the handler: no data, the number itself in place of the
    // pointer, the address of a 32-bit result, or a pointer to the name's characters.
    enum Kind
    {
        kNothing,
        kValue,
        kResult,
        kName
    } kind;
    int64_t value;
    std::string name;
};
// Both are kept per thread, so a thread queues and later sends only the events it raised itself,
// and its depth is not disturbed by others waiting for the lock.
thread_local int tLockDepth = 0;
thread_local std::vector<PendingEvent> tPending;

// The result and the name live in this call or in the event passed to it, so their pointers are
// good only while the handler runs. A handler that needs them later has to copy them.
void deliver(PendingEvent& e)
{
    int32_t result = int32_t(e.value);
    switch (e.kind)
    {
    case PendingEvent::kNothing:
        event::fireEvent(e.id, nullptr);
        break;
    case PendingEvent::kValue:
        event::fireEvent(e.id, reinterpret_cast<void*>(uintptr_t(e.value)));
        break;
    case PendingEvent::kResult:
        event::fireEvent(e.id, &result);
        break;
    case PendingEvent::kName:
        event::fireEvent(e.id, const_cast<char*>(e.name.c_str()));
        break;
    }
}

// Sends at once when this thread does not hold the lock, otherwise leaves the event for the
// ContentLock that ends the outermost hold. Events raised under one hold keep their order.
void announce(PendingEvent e)
{
    if (tLockDepth == 0)
    {
        deliver(e);
        return;
    }
    tPending.push_back(std::move(e));
}

// Scoped hold of gLock that also counts the nesting. An inner lock's end merely lowers the count;
// the outermost one sends what has gathered.
class ContentLock
{
public:
    ContentLock() : mSection(gLock)
    {
        task::lockCriticalSection(mSection);
        ++tLockDepth;
    }
    ~ContentLock()
    {
        // The lock is released before anything is sent. Otherwise this thread would wait for the
        // bus while holding our lock, and a thread inside the bus would wait for ours.
        task::unlockCriticalSection(mSection);
        if (--tLockDepth != 0 || tPending.empty())
            return;
        // The events move to a local vector first, because a handler may take the lock again and
        // add to tPending while this loop is still running.
        std::vector<PendingEvent> pending;
        pending.swap(tPending);
        for (PendingEvent& e : pending)
            deliver(e);
    }
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;

private:
    CriticalSection* mSection;
};

// Looks for a path part that is exactly "..", with either kind of slash as separator. "a/../b" is
// caught, since the part from index 2 to 4 has two dots; "a..b" and "..." pass, being longer
// parts.
bool hasDotDotSegment(const char* text)
{
    const char* segment = text;
    for (const char* p = text;; ++p)
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.')
                return true;
            if (*p == 0)
                return false;
            segment = p + 1;
        }
}

// Reads the bytes as unsigned, so that the bytes of UTF-8 letters, 0x80 and up, do not turn
// negative and count as control characters.
bool hasControlByte(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

// The caller must hold the lock. A null name finds nothing.
ContentInfo* find(const char* name)
{
    const auto found = name ? gByName.find(std::string_view(name)) : gByName.end();
    return found == gByName.end() ? nullptr : found->second;
}

Download* findDownload(const ContentInfo* info)
{
    for (Download* d : gDownloads)
        if (d->content == info)
            return d;
    return nullptr;
}

Download* findDownloadByUrl(const char* url)
{
    // Only a running (or cancelled, still running) transfer reports; a late
    // callback never reaches a finished download.
    for (Download* d : gDownloads)
        if (url && d->url == url && (d->state == dsDownloading || d->state == dsCancelled))
            return d;
    return nullptr;
}

void deleteEntry(ContentInfo* info)
{
    for (size_t i = 0; i < gContents.size(); ++i)
        if (gContents[i] == info)
        {
            gContents.erase(gContents.begin() + long(i));
            // The map's key views the characters of info->name, so it has to be erased before the
            // entry is deleted below.
            gByName.erase(std::string_view(info->name.c_str(), info->name.length()));
            break;
        }
    delete info;
}

// The number travels in the pointer argument itself, so handlers of these events must convert the
// pointer and not read through it.
void fireWithValue(unsigned char id, int64_t value)
{
    announce({id, PendingEvent::kValue, value, {}});
}

void fireResult(int32_t result)
{
    announce({EVENT_CONTENT_REQUEST_COMPLETE, PendingEvent::kResult, result, {}});
}

// The temporary file's size for a resume: a file at least as large as the
// announced size (or unreadable) is stale and goes.
int32_t resumeOffsetFor(const Download& d)
{
    // With an announced size of 1000, a file of 400 bytes resumes at 400, while one of 1000 or
    // 1200 is removed and the transfer starts at 0. No file at all also means 0.
    const int32_t size = file::getFileSize(file::stPersistentStorage, d.tempFileName.c_str());
    if (size < 0 && !file::isExists(file::stPersistentStorage, d.tempFileName.c_str()))
        return 0;
    if (size < 0 || size >= d.expectedSize)
    {
        file::remove(file::stPersistentStorage, d.tempFileName.c_str());
        return 0;
    }
    return size;
}

// The names in the folders of the persistent storage that the entries of one
// registry set-up name, each folder listed once: a list of a thousand
// entries in a few folders would otherwise try to open a thousand archives,
// most of them never downloaded. A name the listing lacks is no file; a
// listed one is still opened as before.
class FolderListings
{
public:
    // False only when `path` is surely not there.
    bool mayExist(const char* path)
    {
        // The storage rewrites these in a path; such an entry is asked about itself.
        if (strstr(path, "_lng") || strstr(path, "//"))
            return true;
        // Splits the path at its last slash: "downloadable_content/b/a.zip" gives the folder
        // "downloadable_content/b" and the name "a.zip".
        const char* slash = strrchr(path, '/');
        if (!slash)
            return true;
        const std::string_view folder(path, size_t(slash - path));
        // Points into mListings, and adding a listing can move the others. It is therefore used
        // only up to the return and not kept.
        Listing* listing = nullptr;
        for (Listing& known : mListings)
            if (known.folder == folder)
                listing = &known;
        if (!listing)
            listing = &list(std::string(folder));
        // An incomplete listing answers true, so a folder that could not be read makes the caller
        // ask the storage and never hides an archive.
        return !listing->complete || std::binary_search(listing->names.begin(), listing->names.end(), slash + 1);
    }

private:
    struct Listing
    {
        std::string folder;
        bool complete = false;  // false: the folder could not be read, nothing is ruled out
        std::vector<std::string> names;
    };

    Listing& list(std::string folder)
    {
        Listing& listing = mListings.emplace_back();
        listing.folder = std::move(folder);
        // A missing folder (or a file in its place) holds nothing.
        if (!file::isDirectory(file::stPersistentStorage, listing.folder.c_str()))
        {
            listing.complete = true;
            return listing;
        }
        file::DirHandle* dir = file::openDir(file::stPersistentStorage, listing.folder.c_str(), 0);
        if (!dir)
            return listing;
        bool isFolder = false;
        while (const char* name = file::readDir(dir, &isFolder, nullptr))
            listing.names.emplace_back(name);
        file::closeDir(dir);
        // mayExist uses a binary search, which needs the names in order. The listing is marked
        // complete after this, when it may rule names out.
        std::sort(listing.names.begin(), listing.names.end());
        listing.complete = true;
        return listing;
    }

    std::vector<Listing> mListings;
};

ContentInfo* addEntry(const char* name, plist::Elem description, FolderListings* listings);
void refreshArchiveInfo(ContentInfo* info, FolderListings* listings);

// Adds the entries of one list. A name that is already registered keeps its present entry, because
// addEntry returns it unchanged, so entries kept by setup and names found in both lists do not
// double.
void addList(plist::Elem root, const char* key, const char* fallback, FolderListings& listings)
{
    plist::Elem list = plist::getElem(root, key);
    if (!list)
        list = plist::getElem(root, fallback);
    const uint32_t count = plist::getNumElems(list);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The list is the server's: past the registry's room it is cut, with one warning.
        if (gContents.size() >= ENGINE_CONTENT_MAX_NUM)
        {
            ZYR_LOG_WARNING("Content list '%s' of the config has more than %u entries; the rest are skipped\n",
                            plist::getName(list) ? plist::getName(list) : key, ENGINE_CONTENT_MAX_NUM);
            break;
        }
        plist::Elem child = plist::getElemByIndex(list, i);
        addEntry(plist::getName(child), child, &listings);
    }
}

// The scheme of an absolute address must be the configured server's, so
// that a download meant for TLS is never sent in the clear.
bool isAllowedUrl(const char* url)
{
    // An address without a scheme is relative and passes, as constructURL completes it. For an
    // absolute one the scheme's length is compared first: against an "https" server, "http" has 4
    // characters and not 5, and is refused.
    const char* sep = strstr(url, "://");
    if (!sep)
        return true;
    const char* server = GSProtocol::getServerURL();
    const char* serverSep = server ? strstr(server, "://") : nullptr;
    const size_t length = size_t(sep - url);
    // With no server address, or one without a scheme, an absolute address is refused. The
    // comparison is case-sensitive.
    return serverSep && size_t(serverSep - server) == length && strncmp(url, server, length) == 0;
}

bool applyDownloadData(Download& d, int64_t received);
void onDownloadComplete();
bool startNextDownload();
void onDownloadingComplete(const char* url, int64_t received);
}  // namespace

// The name becomes part of the archive's path and of the temporary file's name, so nothing that
// could lead to another folder is accepted. Null and empty are dealt with before strlen reads the
// text.
bool isValidContentName(const char* name)
{
    if (!name || !*name)
    {
        ZYR_LOG_ERROR("Couldn't add content, name is invalid!\n");
        return false;
    }
    if (strlen(name) > kMaxNameLength)
    {
        ZYR_LOG_ERROR("Content name '%s' is too long (max len is %u)!\n", name, kMaxNameLength);
        return false;
    }
    if (strchr(name, '/') || strchr(name, '\\') || hasDotDotSegment(name) || hasControlByte(name))
    {
        ZYR_LOG_ERROR("Couldn't add content, name '%s' may not name a file!\n", name);
        return false;
    }
    return true;
}

// The state is joined to the content's name to form the temporary file's name, so just letters,
// digits, '_' and '-' pass. A null or empty state is valid.
bool isValidState(const char* state)
{
    for (const char* p = state ? state : ""; *p; ++p)
    {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
        {
            ZYR_LOG_ERROR("Content state '%s' is invalid!\n", state);
            return false;
        }
    }
    return true;
}

// Unlike a name, a folder may have several parts, so "a/b" passes. A leading slash, a backslash, a
// ".." part or a control byte is refused; null or empty means no folder of its own.
bool isValidDir(const char* dir)
{
    if (!dir || !*dir)
        return true;
    if (dir[0] == '/' || strchr(dir, '\\') || hasDotDotSegment(dir) || hasControlByte(dir))
    {
        ZYR_LOG_ERROR("Content dir '%s' is invalid!\n", dir);
        return false;
    }
    return true;
}

void init()
{
    // Created before anything else, since each ContentLock reads gLock, and onEvent does nothing
    // as long as it is null.
    if (!gLock)
        gLock = task::createCriticalSection();
    {
        ContentLock lock;
        gContents.clear();
        gByName.clear();
        gDownloads.clear();
        gRequestUrl = kDefaultRequestUrl;
        gDiffsRequest = GSProtocol::GS_HANDLE_INVALID;
        gPremium = false;
        gArchivesChanged = false;
        // The archives and the folder scan in checkForUpdates both need this folder, so it is made
        // at the start if it is missing.
        if (!file::isDirectory(file::stPersistentStorage, kDirectory))
            ZYR_CHECK_MSG(file::createDirectory(file::stPersistentStorage, kDirectory), "Fail to create directory!");
        gStaticContentName = "ios";
    }
    // Outside the lock: the bus calls onEvent holding its own lock, and onEvent takes ours.
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_CONFIGS_APPLIED, onEvent);
    event::regCallback(EVENT_ACCOUNT_CONTROL_PARAMS, onEvent);
}

void shutdown()
{
    if (!gLock)
        return;
    // The callbacks go first and without our lock held: the bus calls onEvent under its own lock,
    // and taking the two in the opposite order could block both threads.
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::unregCallback(EVENT_CONFIGS_APPLIED, onEvent);
    event::unregCallback(EVENT_ACCOUNT_CONTROL_PARAMS, onEvent);
    {
        ContentLock lock;
        for (ContentInfo* info : gContents)
        {
            if (info->openCount > 0 && info->archive)
                file::zipClose(info->archive, true);
            delete info;
        }
        gContents.clear();
        gByName.clear();
        for (Download* d : gDownloads)
            delete d;
        gDownloads.clear();
        gDiffsRequest = GSProtocol::GS_HANDLE_INVALID;
    }
    // Comes after the block above has ended, because the ContentLock in it still unlocks the
    // section in its destructor.
    task::destroyCriticalSection(gLock);
    gLock = nullptr;
}

file::StorageType getStorage()
{
    return file::stPersistentStorage;
}

const char* getDirectory()
{
    return kDirectory;
}

namespace
{
// Brings the entry's MD5 and size in line with the file on disk. During setup the listings answer
// for files that are not there; a null listings pointer asks the storage directly.
void refreshArchiveInfo(ContentInfo* info, FolderListings* listings)
{
    // The values of an archive that is not there. "0" is sent to the server as it stands, so the
    // MD5 is never left empty, which fillArgsForRequestDiffs checks.
    info->md5Value = "0";
    info->size = 0;
    if ((listings && !listings->mayExist(info->path.c_str())) ||
        !file::isExists(file::stPersistentStorage, info->path.c_str()))
        return;
    SimpleString<33> digest;
    // An archive that is in use is read through its open handle instead of being opened a second
    // time.
    if (info->openCount > 0 && info->archive)
        file::zipGetContentMD5(info->archive, digest);
    else if (file::Archive* archive = file::zipOpen(file::stPersistentStorage, info->path.c_str()))
    {
        file::zipGetContentMD5(archive, digest);
        file::zipClose(archive, false);
    }
    // If the archive does not open or gives no digest, the MD5 stays "0" while the size is still
    // that of the file.
    if (!digest.empty())
        info->md5Value = digest.c_str();
    info->size = file::getFileSize(file::stPersistentStorage, info->path.c_str());
}

ContentInfo* addEntry(const char* name, plist::Elem description, FolderListings* listings)
{
    ContentLock lock;
    if (!isValidContentName(name))
        return nullptr;
    // The existing entry is returned as it is; the new description's folder and "require" flag are
    // not applied to it.
    if (ContentInfo* existing = find(name))
        return existing;
    const char* dir = plist::getString(plist::getElem(description, "dir"), "");
    if (!isValidDir(dir))
        return nullptr;
    auto* info = new ContentInfo;
    // The path is built from fixed parts: name "a" with dir "b" gives
    // "downloadable_content/b/a.zip", and without a dir "downloadable_content/a.zip".
    info->name = name;
    info->path = kDirectory;
    info->path += "/";
    if (*dir)
    {
        info->path += dir;
        info->path += "/";
    }
    info->path += name;
    info->path += ".zip";
    info->require = plist::getBool(plist::getElem(description, "require"), false);
    gContents.push_back(info);
    // The key views the entry's own name, so the name has to be set by now and must not change
    // while the entry is registered.
    gByName.emplace(std::string_view(info->name.c_str(), info->name.length()), info);
    refreshArchiveInfo(info, listings);
    return info;
}
}  // namespace

void updateArchiveInfo(ContentInfo* info)
{
    refreshArchiveInfo(info, nullptr);
}

ContentInfo* addContentInfo(const char* name, plist::Elem description)
{
    return addEntry(name, description, nullptr);
}

ContentInfo* findContentInfo(const char* name)
{
    // The registry keeps ownership of what it returns. The pointer is good until the entry is
    // deleted, by remove, closeAll, setup, shutdown or a "delete" in the server's answer.
    ContentLock lock;
    return find(name);
}

ContentInfo* findOrAddContentInfo(const char* name)
{
    // Held over both steps, so no other thread can register the name in between. A new entry gets
    // an empty description: no folder of its own and not required.
    ContentLock lock;
    ContentInfo* info = find(name);
    return info ? info : addContentInfo(name, plist::Elem());
}

uint32_t getNumContentInfos()
{
    ContentLock lock;
    return uint32_t(gContents.size());
}

void setup(plist::Elem root)
{
    // Rebuilds the registry from the content config. Entries that are open or queued for download
    // survive, because the archive handle or the Download refers to them.
    ContentLock lock;
    // A running transfer blocks the rebuild altogether; the warning is the only sign, and the
    // registry stays as it was.
    if (isDownloading())
    {
        ZYR_LOG_WARNING("Fail to setup info, downloading not completed!\n");
        return;
    }
    // The open and downloading entries stay, in their order; the map is
    // rebuilt from them rather than losing the others one by one.
    size_t kept = 0;
    // Compacts the vector in place. With A open, B idle and C open, A stays at 0, B is deleted, C
    // moves to 1 and the size becomes 2; the write position never passes the read position.
    for (ContentInfo* info : gContents)
        if (info->openCount > 0 || findDownload(info))
            gContents[kept++] = info;
        else
            delete info;
    gContents.resize(kept);
    gByName.clear();
    for (ContentInfo* info : gContents)
        gByName.emplace(std::string_view(info->name.c_str(), info->name.length()), info);
    // Lives for this one set-up only. Downloads change the folders later, so a listing kept longer
    // would give wrong answers.
    FolderListings listings;
    addList(root, kListKey, kListFallback, listings);
    // Queued here but sent when the lock's outermost hold ends, by which time the platform list
    // below has been added too.
    announce({EVENT_CONTENT_REGISTRY_REBUILT, PendingEvent::kNothing, 0, {}});
    addList(root, kPlatformListKey, kPlatformListFallback, listings);
}

bool isDownloaded(const char* name)
{
    ContentLock lock;
    if (!name || !*name)
        return false;
    // Asking about an unknown but valid name registers it, with its path directly under the
    // content folder.
    ContentInfo* info = findOrAddContentInfo(name);
    return info && file::isExists(file::stPersistentStorage, info->path.c_str());
}

bool open(const char* name)
{
    // Opening is counted: the first call opens the zip, further ones only raise the count, and
    // each needs its own close. While the count is above zero, the archive is neither requested,
    // replaced nor removed by an answer.
    ContentLock lock;
    if (!name || !*name)
    {
        ZYR_LOG_ERROR("Content name is invalid!\n");
        return false;
    }
    ContentInfo* info = findOrAddContentInfo(name);
    if (!info)
        return false;
    if (info->openCount > 0)
    {
        ++info->openCount;
        return true;
    }
    info->archive = file::zipOpen(file::stPersistentStorage, info->path.c_str());
    if (!info->archive)
    {
        ZYR_LOG_ERROR("Couldn't open content with name '%s', zip opening failed!\n", name);
        return false;
    }
    info->openCount = 1;
    return true;
}

void close(const char* name)
{
    ContentLock lock;
    if (!name || !*name)
    {
        ZYR_LOG_ERROR("Content name is invalid!\n");
        return;
    }
    ContentInfo* info = findOrAddContentInfo(name);
    if (!info)
    {
        ZYR_LOG_ERROR("Couldn't close content with name '%s', because it's not exist!\n", name);
        return;
    }
    if (info->openCount <= 0)
        return;
    // The zip is closed with the last of its users. A close without a matching open has already
    // returned above, so the count does not fall below zero.
    if (--info->openCount == 0)
    {
        file::zipClose(info->archive, true);
        info->archive = nullptr;
    }
}

void closeAll()
{
    ContentLock lock;
    resetDownloads();
    for (ContentInfo* info : gContents)
    {
        while (info->openCount > 0)
        {
            file::zipClose(info->archive, true);
            --info->openCount;
        }
        delete info;
    }
    gContents.clear();
    gByName.clear();
    // What is left in the queue after resetDownloads are cancelled transfers that still have to
    // report. Their entries are gone, so the links are cut and the callbacks find null instead.
    for (Download* d : gDownloads)
        d->content = nullptr;
}

bool remove(const char* name)
{
    ContentLock lock;
    ContentInfo* info = find(name);
    if (!info)
        return false;
    while (info->openCount > 0)
    {
        file::zipClose(info->archive, true);
        --info->openCount;
    }
    if (file::isExists(file::stPersistentStorage, info->path.c_str()))
        file::remove(file::stPersistentStorage, info->path.c_str());
    // A download of this entry stays queued but loses its link. It then ends as failed:
    // onDownloadingComplete and startNextDownload both test the pointer before using it.
    if (Download* d = findDownload(info))
        d->content = nullptr;
    deleteEntry(info);
    return true;
}

void setPremium(bool premium)
{
    ContentLock lock;
    gPremium = premium;
}

void setControlParamSource(ControlParamSource source)
{
    gControlParams = source;
}

const char* getRequestUrl()
{
    return gRequestUrl.c_str();
}

// ---- Updates

void checkForUpdates(gs_protocol::KeyValues* args)
{
    // Gathers the names of all archives worth asking about. With args they are only written into
    // the caller's request; without args the queue is reset, a request is sent, and the result
    // comes by event.
    std::vector<SimpleString<128>> names;
    {
        ContentLock lock;
        if (!args)
            resetDownloads();
        // Adds each name once, since an archive can come from the registry and again from the
        // folder scan.
        auto addName = [&names](const char* name) {
            for (const auto& n : names)
                if (n == name)
                    return;
            if (names.size() >= ENGINE_CONTENT_MAX_NUM)
            {
                ZYR_LOG_ERROR("namesToCheck is full, '%s' is not checked!\n", name);
                return;
            }
            names.emplace_back(name);
        };
        // Required archives are asked about even when they are not on disk, which is how they are
        // fetched the first time. The others are asked about only if they are there.
        for (ContentInfo* info : gContents)
            if (info->require || file::isExists(file::stPersistentStorage, info->path.c_str()))
            {
                ZYR_LOG_INFO("namesToCheck add from gContents: '%s'\n", info->name.c_str());
                addName(info->name.c_str());
            }
        file::DirHandle* dir = file::openDir(file::stPersistentStorage, kDirectory, file::kNoDepthLimit);
        if (!dir)
            ZYR_LOG_ERROR("Fail to openDir: '%s'\n", kDirectory);
        bool isDir = false;
        // Picks up archives that no list names. findOrAddContentInfo can grow gContents, which is
        // why this loop runs after the one over gContents and not inside it.
        while (const char* entry = dir ? file::readDir(dir, &isDir, nullptr) : nullptr)
        {
            const size_t length = strlen(entry);
            if (isDir || length <= 4 || strcmp(entry + length - 4, ".zip") != 0)
                continue;
            // Drops the last four characters: "map.zip" has 7, so the first 3 are copied and the
            // name is "map". A file called just ".zip" was skipped by the length test.
            SimpleString<256> name;
            for (size_t i = 0; i + 4 < length; ++i)
                name += entry[i];
            if (findOrAddContentInfo(name.c_str()))
                addName(name.c_str());
        }
        if (dir)
            file::closeDir(dir);
        if (args)
        {
            // The pointers refer to the strings in names, which must not grow from here on.
            std::vector<const char*> pointers;
            for (const auto& n : names)
                pointers.push_back(n.c_str());
            fillArgsForRequestDiffs(pointers.data(), uint32_t(pointers.size()), *args);
            return;
        }
    }
    // The request is made outside the lock: cancelling the one before is
    // announced at once, under the bus's lock.
    std::vector<const char*> pointers;
    for (const auto& n : names)
        pointers.push_back(n.c_str());
    // A check that could not be sent still ends with a result, so that a listener waiting for the
    // event is not left without one.
    if (!requestDiffs(pointers.data(), uint32_t(pointers.size())))
        fireResult(-1);
}

bool requestContent(const char* const* names, uint32_t count)
{
    {
        // The lock has a scope of its own, because requestDiffs cancels the previous request and
        // that must happen without the lock held.
        ContentLock lock;
        resetDownloads();
    }
    if (requestDiffs(names, count))
        return true;
    fireResult(-1);
    return false;
}

bool requestSingleContent(const char* name)
{
    return requestContent(&name, 1);
}

void fillArgsForRequestDiffs(const char* const* names, uint32_t count, gs_protocol::KeyValues& args)
{
    // Adds a pair of name and current MD5 for each archive. Open ones are left out, since
    // applyDownloadData would refuse to touch them when the download was finished.
    ContentLock lock;
    for (uint32_t i = 0; i < count; ++i)
    {
        ContentInfo* cd = findOrAddContentInfo(names[i]);
        if (!cd)
            ZYR_LOG_WARNING("requestDiffs: Content archive with name '%s' does not exists!!!\n", names[i]);
        else if (cd->openCount > 0)
            ZYR_LOG_WARNING("requestDiffs: Couldn't request content archive with name '%s', because it's in use!!!\n",
                            names[i]);
        else
        {
            ZYR_CHECK(!cd->md5Value.empty());
            gs_protocol::addKeyValue(args, cd->name.c_str(), cd->md5Value.c_str());
        }
    }
    if (gPremium)
    {
        // Sent as a single byte with the value 1, not as the text "1".
        const uint8_t one = 1;
        gs_protocol::addKeyValueBytes(args, "is_premium", &one, 1);
        ZYR_LOG_INFO("Request content for premium user...\n");
    }
}

bool requestDiffs(const char* const* names, uint32_t count)
{
    const uint32_t numNames = count;
    if (!ZYR_CHECK(numNames <= ENGINE_CONTENT_MAX_NUM))
    {
        ZYR_LOG_ERROR("requestDiffs failed, numNames > ENGINE_CONTENT_MAX_NUM! %d > %d", int32_t(numNames),
                      int32_t(ENGINE_CONTENT_MAX_NUM));
        return false;
    }
    // Just one request is awaited at a time. The old one is cancelled before the lock is taken,
    // because the cancellation calls handlers at once.
    cancelRequestDiffs();
    ContentLock lock;
    gs_protocol::KeyValues args;
    fillArgsForRequestDiffs(names, count, args);
    // Tested before "static_content_name" is added, since with that pair the arguments could not
    // be empty any more and a request without names would go out.
    if (gs_protocol::isKeyValuesEmpty(args))
        return false;
    if (!gStaticContentName.empty())
        gs_protocol::addKeyValue(args, "static_content_name", gStaticContentName.c_str());
    // The handle is stored while the lock is held, so an answer arriving on another thread waits
    // in onEvent until there is a handle to compare it with.
    gDiffsRequest = GSProtocol::makeRequest(gRequestUrl.c_str(), args, GSProtocol::getDefaultQueue());
    return gDiffsRequest != GSProtocol::GS_HANDLE_INVALID;
}

void cancelRequestDiffs()
{
    GSProtocol::Handle request;
    {
        ContentLock lock;
        // Copied under the lock and used outside it, so that the handlers called by the
        // cancellation can take the lock from any thread.
        request = gDiffsRequest;
    }
    if (request == GSProtocol::GS_HANDLE_INVALID)
        return;
    // The request layer reports the cancellation at once as event 80, under
    // the bus's lock, which onEvent turns into a -2002 of its own; listeners
    // take the repeat. Ours is not held meanwhile: onEvent takes it.
    GSProtocol::cancelRequest(request);
    ContentLock lock;
    // Another request may have been started while the lock was free. Its handle is left alone, and
    // only the cancelled one is cleared.
    if (gDiffsRequest == request)
        gDiffsRequest = GSProtocol::GS_HANDLE_INVALID;
    fireResult(kCancelled);
}

bool isRequestingDiffs()
{
    ContentLock lock;
    return gDiffsRequest != GSProtocol::GS_HANDLE_INVALID;
}

namespace
{
bool addDownload(ContentInfo* info, const char* url, int32_t size, bool isUpdate, const char* md5)
{
    // Queues one download without starting it. An entry has at most one at a time, so that two
    // transfers never write for the same archive.
    if (findDownload(info))
    {
        ZYR_LOG_WARNING("Content with name '%s' is downloading now!\n", info->name.c_str());
        return false;
    }
    if (!isValidState(md5))
        return false;
    auto* d = new Download;
    // The record is not in the queue yet at this point, so a refused address just deletes it.
    if (!isAllowedUrl(url) || !GSProtocol::constructURL(d->url, url))
    {
        ZYR_LOG_ERROR("Couldn't download content '%s' from url '%s'!\n", info->name.c_str(), url);
        delete d;
        return false;
    }
    d->content = info;
    d->expectedSize = size;
    d->isUpdate = isUpdate;
    // The state is part of the file's name, so the partial file of one version is not continued
    // with bytes of another.
    d->tempFileName = SimpleString<256>::fromFormat("%s_%s", info->name.c_str(), md5);
    gDownloads.push_back(d);
    d->resumeOffset = resumeOffsetFor(*d);
    return true;
}

void removeArchive(ContentInfo* info, const char* type, const char* url, const char* state)
{
    ZYR_LOG_INFO("Content with name '%s' and size '%d' doesn't exist on server (contentType is '%s'), url:\n%s\nmd5 "
                 "is '%s'\n",
                 info->name.c_str(), int32_t(info->size), type, url, state);
    // An archive in use stays, both its file and its entry; the server's wish to delete it has no
    // effect this time.
    if (info->openCount > 0)
        return;
    if (file::isExists(file::stPersistentStorage, info->path.c_str()))
    {
        const bool result = file::remove(file::stPersistentStorage, info->path.c_str());
        ZYR_LOG_INFO("Removed file '%s' with result: %d\n", info->path.c_str(), int32_t(result));
        // The link is cut before the entry is deleted, or the download would keep a pointer to
        // freed memory.
        if (Download* d = findDownload(info))
            d->content = nullptr;
        deleteEntry(info);
        texture_cache::clear();
    }
    else
        deleteEntry(info);
}
}  // namespace

void applyUpdateResponseInfo(plist::Elem answer)
{
    // Walks the server's answer: each child names one archive and what to do with it. Downloads
    // are only queued here; nothing is transferred until startDownload is called.
    ContentLock lock;
    ZYR_LOG_INFO("Content update request was successfull:\n%s\n", plist::getString(plist::getElem(answer, "info"), ""));
    const uint32_t count = plist::getNumElems(answer);
    for (uint32_t i = 0; i < count; ++i)
    {
        plist::Elem child = plist::getElemByIndex(answer, i);
        const char* name = plist::getString(plist::getElem(child, "name"), "");
        // An archive the registry does not know is registered on the spot. A missing or refused
        // name skips this child, and the rest are still handled.
        ContentInfo* info = *name ? findOrAddContentInfo(name) : nullptr;
        if (!info)
        {
            ZYR_LOG_WARNING("Content with name '%s' not registered!\n", name);
            continue;
        }
        const char* type = plist::getString(plist::getElem(child, "type"), "");
        const char* url = plist::getString(plist::getElem(child, "url"), "");
        const int32_t size = plist::getInt(plist::getElem(child, "size"), 0);
        const char* state = plist::getString(plist::getElem(child, "state"), "");
        // From here the size is what the server announced. It becomes the size on disk again when
        // updateArchiveInfo runs after a successful download.
        info->size = size;
        if (strcmp(type, "delete") != 0)
        {
            ZYR_LOG_INFO("New content with name '%s', type '%s' and size '%d' ready to download from url:\n%s\nmd5 is "
                         "'%s'\n",
                         name, type, size, url, state);
            // "update" means the file is a patch for the present archive; any type other than that
            // and "delete" is taken as a whole archive that replaces it.
            addDownload(info, url, size, strcmp(type, "update") == 0, state);
        }
        else
            removeArchive(info, type, url, state);
    }
}

void onEvent(unsigned char id, void* data)
{
    if (!gLock)
        return;
    // The bus holds its own lock while calling this. Events raised below wait until this hold
    // ends, and fixing the order as bus first, ours second keeps two threads from blocking each
    // other.
    ContentLock lock;
    if (id == EVENT_CONFIGS_APPLIED)
    {
        // Bit 1 stands for the content config, index 1: a mask of 2 or 3 rebuilds the registry, a
        // mask of 4 does not. A null mask counts as everything having changed.
        const auto* mask = static_cast<const uint64_t*>(data);
        if (!mask || (*mask & (uint64_t(1) << 1)) != 0)
            setup(plist::Elem(config::getConfig(1)));
    }
    else if (id == EVENT_GS_REQUEST_FINISHED)
    {
        const auto* response = static_cast<const GSProtocol::Response*>(data);
        // The event reports all finished requests, also those of other modules, so just the one
        // with our handle is taken.
        if (!response || gDiffsRequest == GSProtocol::GS_HANDLE_INVALID || response->request != gDiffsRequest)
            return;
        gDiffsRequest = GSProtocol::GS_HANDLE_INVALID;
        if (response->info)
            applyUpdateResponseInfo(plist::Elem(response->info));
        else
            ZYR_LOG_ERROR("Content update request was failed with error code '%d' and msg is '%s'\n",
                          response->errorCode, response->errorMessage);
        // A cancelled request can carry error code 0, which listeners would read as success, so it
        // is turned into kCancelled.
        int32_t result = response->errorCode;
        if (result == 0 && response->status == GSProtocol::sCancelled)
            result = kCancelled;
        // Raised after the answer has been processed, so a listener that calls startDownload finds
        // the downloads queued.
        fireResult(result);
    }
    else if (id == EVENT_ACCOUNT_CONTROL_PARAMS)
    {
        const char* url = gControlParams ? gControlParams("url_static_content") : nullptr;
        gRequestUrl.clear();
        // Copies at most kUrlSize - 1 characters, the rest is cut. A missing source or an empty
        // parameter leaves the address empty, and the default is restored below.
        for (const char* p = url ? url : ""; *p && gRequestUrl.length() < GSProtocol::kUrlSize - 1; ++p)
            gRequestUrl += *p;
        if (!gRequestUrl.empty())
            ZYR_LOG_INFO("Static Content URL changed by define service to '%s'\n", gRequestUrl.c_str());
        else
            gRequestUrl = kDefaultRequestUrl;
    }
}

// ---- Downloads

bool isDownloading()
{
    ContentLock lock;
    for (Download* d : gDownloads)
        if (d->state == dsDownloading)
            return true;
    return false;
}

int64_t getDownloadSize()
{
    ContentLock lock;
    // Sums the announced sizes of all but cancelled downloads. Finished and failed ones count as
    // well, so the total does not shrink during a run and can serve as the base for the progress.
    int64_t total = 0;
    for (Download* d : gDownloads)
        if (d->state != dsCancelled)
            total += d->expectedSize;
    return total;
}

void resetDownloads()
{
    ContentLock lock;
    // Goes from the end to the start, so that erasing one element does not shift those still to be
    // visited.
    for (size_t i = gDownloads.size(); i-- > 0;)
    {
        Download* d = gDownloads[i];
        // A running transfer still calls back with its address, so its record cannot be deleted
        // yet. It is marked, and the next progress callback stops it.
        if (d->state == dsDownloading)
            d->state = dsCancelled;
        else if (d->state != dsCancelled)
        {
            delete d;
            gDownloads.erase(gDownloads.begin() + long(i));
        }
    }
}

namespace
{
void startDownloadAgain()
{
    // Runs from the message box and measures the free space anew, so the user can make room first
    // and then continue.
    startDownload();
}
}  // namespace

void onDownloadingData(const char* url, const uint8_t* bytes, uint32_t count, uint8_t* cancel)
{
    ContentLock lock;
    // An empty chunk carries nothing; writing it would fail and stop the transfer.
    if (count == 0)
        return;
    // A cancelled transfer is found here too, so its chunks are stored until the progress callback
    // stops it. An address that matches nothing sets the cancel flag.
    Download* d = findDownloadByUrl(url);
    if (d && file::writeData(file::stPersistentStorage, d->tempFileName.c_str(), bytes, count, true, true))
        return;
    // The stream does not read the flag; the next progress callback stops
    // a download whose write failed.
    if (d)
        d->writeFailed = true;
    if (cancel)
        *cancel = 1;
}

namespace
{
void onDownloadingProgress(const char* url, int32_t, int64_t received, uint8_t* cancel)
{
    ContentLock lock;
    Download* d = findDownloadByUrl(url);
    if (!d)
    {
        ZYR_LOG_WARNING("Downaloding in progress, but no info found! Cancelling download...\n");
        *cancel = 1;
        return;
    }
    // Stops the transfer and finishes it here. Afterwards its state is failed, so a later callback
    // with the same address no longer finds it.
    if (d->state == dsCancelled || d->writeFailed)
    {
        ZYR_LOG_INFO("Cancelling download content with name '%s'...\n", d->content ? d->content->name.c_str() : "");
        *cancel = 1;
        onDownloadingComplete(url, received);
        return;
    }
    // Counts what lies behind this transfer's own bytes: ended downloads at full size, failed ones
    // included, and the resumed part of the running one.
    int64_t done = 0;
    for (Download* other : gDownloads)
        if (other->state == dsDone || other->state == dsFailed)
            done += other->expectedSize;
        else if (other->state == dsDownloading)
            done += other->resumeOffset;
    const int64_t total = getDownloadSize();
    // The unit is a hundredth of a percent. With two downloads of 1000 bytes, the first done and
    // the second resumed at 400 with 100 received, it is (100 + 1400) * 10000 / 2000 = 7500.
    int64_t progress = total > 0 ? (received + done) * 10000 / total : 0;
    progress = progress < 0 ? 0 : progress > 10000 ? 10000 : progress;
    fireWithValue(EVENT_CONTENT_DOWNLOAD_PROGRESS, progress);
}

void onDownloadingFinished(bool, const char* url, int64_t received)
{
    // The stream's own success flag is not used. applyDownloadData judges by the number of bytes
    // and by checking the resulting archive.
    onDownloadingComplete(url, received);
}

void onDownloadingComplete(const char* url, int64_t received)
{
    {
        // This hold has a block of its own, so that the result event is sent at its end when no
        // outer hold exists, before the next transfer is chosen.
        ContentLock lock;
        Download* d = findDownloadByUrl(url);
        if (!d)
        {
            ZYR_LOG_WARNING("Downaloding complete, but no info found!\n");
            startNextDownload();
            return;
        }
        // The order matters: applyDownloadData dereferences the content pointer, so that is tested
        // first. A cancelled transfer and one with a failed write end as failed without touching
        // the archive.
        const bool ok = d->state != dsCancelled && !d->writeFailed && d->content && applyDownloadData(*d, received);
        d->state = ok ? dsDone : dsFailed;
        SimpleString<128> name(d->content ? d->content->name.c_str() : "");
        if (ok)
        {
            // Reads the MD5 and size of the new file, so that the next request reports this
            // version and not the replaced one.
            updateArchiveInfo(d->content);
            announce({EVENT_CONTENT_APPLIED, PendingEvent::kName, 0, name.c_str()});
        }
        else
            announce({EVENT_CONTENT_DOWNLOADING_ERROR, PendingEvent::kName, 0, name.c_str()});
    }
    // The download's event is out: a retry its handler asked for is started here.
    ContentLock lock;
    startNextDownload();
}

bool applyPatch(Download& d)
{
    ContentInfo& info = *d.content;
    // The installed archive is the target, and the temporary file holds the changes. Both must
    // open before anything is modified; if the patch does not, the target is closed again
    // unchanged.
    file::Archive* target = file::zipOpen(file::stPersistentStorage, info.path.c_str());
    if (!target)
    {
        ZYR_LOG_WARNING("Downaloding complete, but couldn't open archive ('%s') for patch!\n", info.path.c_str());
        return false;
    }
    file::Archive* patch = file::zipOpen(file::stPersistentStorage, d.tempFileName.c_str());
    if (!patch)
    {
        ZYR_LOG_WARNING("Downaloding complete, but couldn't open archive ('%s') for patch!\n", info.path.c_str());
        file::zipClose(target, false);
        return false;
    }
    file::zipApplyContentPatch(target, patch);
    file::zipClose(target, true);
    file::zipClose(patch, false);
    // Removed after both archives are closed; the patch has served its purpose and must not be
    // taken for a partial download later.
    file::remove(file::stPersistentStorage, d.tempFileName.c_str());
    gArchivesChanged = true;
    return true;
}

bool moveIntoPlace(Download& d)
{
    ContentInfo& info = *d.content;
    SimpleString<256> folder(info.path.c_str());
    // Cuts the path back to its last slash: "downloadable_content/b/a.zip" becomes
    // "downloadable_content/b/", which is then created if needed.
    while (!folder.empty() && folder.last() != '/')
        folder.trimLast(1);
    const bool createPathResult = file::createDirectotyAtPath(file::stPersistentStorage, folder.c_str());
    ZYR_CHECK(createPathResult);
    // Has to be asked before the rename, since afterwards the file exists in any case.
    const bool replacing = file::isExists(file::stPersistentStorage, info.path.c_str());
    if (!file::isExists(file::stPersistentStorage, d.tempFileName.c_str()))
        return true;
    // A failed rename would leave the old archive in place: that is no success.
    if (!file::rename(file::stPersistentStorage, d.tempFileName.c_str(), file::stPersistentStorage, info.path.c_str()))
    {
        ZYR_LOG_WARNING("Couldn't move downloaded archive '%s' to '%s'!\n", d.tempFileName.c_str(), info.path.c_str());
        return false;
    }
    // A first-time archive does not count as a change, because nothing from it can have been
    // cached; a replaced one makes the end of the run clear the texture cache.
    gArchivesChanged = gArchivesChanged || replacing;
    return true;
}

bool applyDownloadData(Download& d, int64_t received)
{
    // Turns the finished temporary file into the installed archive. The caller must have made sure
    // that d.content is not null.
    ContentInfo& info = *d.content;
    if (info.openCount > 0)
    {
        ZYR_LOG_WARNING("Couldn't patch target archive ('%s'), because it's open!\n", info.path.c_str());
        return false;
    }
    // The resumed part and the received bytes must add up to the announced size: 400 + 600 fits
    // 1000, while 400 + 500 is refused before the installed archive is touched.
    if (int64_t(d.expectedSize) != int64_t(d.resumeOffset) + received)
    {
        ZYR_LOG_WARNING("Couldn't process downloaded archive ('%s'), expected size (%d) does not match with actual "
                        "(%d)!\n",
                        info.path.c_str(), d.expectedSize, int32_t(int64_t(d.resumeOffset) + received));
        return false;
    }
    if (!(d.isUpdate ? applyPatch(d) : moveIntoPlace(d)))
        return false;
    // Checked after patching or moving, on the file that will really be used. A broken one is
    // removed, so isDownloaded does not report it and the next request sends "0" once the entry is
    // refreshed.
    if (file::validateZipAtPath(file::stPersistentStorage, info.path.c_str()))
        return true;
    ZYR_LOG_WARNING("Fail to validate file after download, trying to remove, file: '%s'\n", info.path.c_str());
    file::remove(file::stPersistentStorage, info.path.c_str());
    return false;
}

bool startNextDownload()
{
    // Transfers run one after another. If one is running, the waiting ones are reached when it
    // ends, and the call counts as a success.
    if (isDownloading())
        return true;
    for (size_t i = 0; i < gDownloads.size(); ++i)
    {
        Download* d = gDownloads[i];
        if (d->state != dsWaiting)
            continue;
        // A download whose entry was deleted, or whose stream does not start, is marked failed and
        // the loop tries the next one.
        if (d->content &&
            network_stream::startDownloadStream(d->url.c_str(), onDownloadingFinished, onDownloadingProgress,
                                                onDownloadingData, d->resumeOffset))
        {
            // The callers hold the lock, so a callback on another thread waits until this state is
            // set and then finds the download by its address.
            d->state = dsDownloading;
            return true;
        }
        ZYR_LOG_WARNING("Fail to start downaloding content from url '%s', platform error!\n", d->url.c_str());
        d->state = dsFailed;
    }
    // Nothing is left to start, so the run is over. This is also reached when the queue was empty
    // from the beginning.
    onDownloadComplete();
    return false;
}

void onDownloadComplete()
{
    // Worked out before resetDownloads, which deletes the failed records along with the finished
    // ones.
    bool allOk = true;
    for (Download* d : gDownloads)
        allOk = allOk && d->state != dsFailed;
    resetDownloads();
    if (gArchivesChanged)
    {
        texture_cache::clear();
        gArchivesChanged = false;
    }
    const int64_t elapsed = zyr_time::getSecondsSince1970() - gStartTime;
    // Uses the announced total, not the bytes really transferred: 52428800 bytes in 10 seconds
    // give 5.00. A run of less than a second gives 0 and avoids the division.
    const float speed = elapsed > 0 ? float(double(gRunTotal) / 1048576.0 / double(elapsed)) : 0.0f;
    ZYR_LOG_INFO("Download complete with avg speed '%.2f'mb/s\n", double(speed));
    fireWithValue(EVENT_CONTENT_DOWNLOADING_COMPLETE, allOk ? 1 : 0);
}
}  // namespace

void startDownload()
{
    // Starts a run over what has been queued, provided the storage has room; otherwise a message
    // box is shown, and startDownloadAgain is its callback.
    ContentLock lock;
    const int64_t freeSpace = platform::getAvailableStorageSpace(file::getStorageRoot(file::stPersistentStorage));
    const int64_t need = getDownloadSize();
    // A free space of zero or less does not stop the run. Otherwise the full announced sizes must
    // be strictly below it, even where part of a file is already stored.
    if (freeSpace <= 0 || need < freeSpace)
    {
        gStartTime = zyr_time::getSecondsSince1970();
        gRunTotal = need;
        if (isDownloading())
            ZYR_LOG_ERROR("Fail to start download, it's already in process!\n");
        else
            startNextDownload();
        return;
    }
    const char* title = localization::getString("IDS_NO_STORAGE_SPACE_TITLE", kSpaceTitleDefault);
    char text[512];
    // Both numbers are converted from bytes to megabytes for the text: 157286400 / 1048576 is
    // shown as 150.00.
    localization::formatString(text, sizeof(text), "IDS_NO_STORAGE_SPACE_TEXT", kSpaceTextDefault,
                               double(need) / 1048576.0, double(freeSpace) / 1048576.0);
    platform::showMessageBox(title, text, startDownloadAgain);
}

bool retryDownload(const char* name)
{
    // Puts a failed download back in the queue. That works while the run lasts, for example from a
    // handler of the error event; once onDownloadComplete has reset the queue, the record is gone
    // and the call returns false.
    ContentLock lock;
    if (!name || !*name)
    {
        ZYR_LOG_ERROR("Couldn't retry download! Content name is invalid!\n");
        return false;
    }
    ContentInfo* info = find(name);
    Download* d = info ? findDownload(info) : nullptr;
    if (!d)
    {
        ZYR_LOG_ERROR("Couldn't retry download with name '%s', it's not found!\n", name);
        return false;
    }
    if (d->state != dsFailed)
    {
        ZYR_LOG_ERROR("Couldn't retry download with name '%s' because it has invalid state! (%d)\n", name,
                      int32_t(d->state));
        return false;
    }
    d->state = dsWaiting;
    // Measured again, because the failed attempt may have left more bytes in the temporary file,
    // or the file may have been removed or moved since.
    d->resumeOffset = resumeOffsetFor(*d);
    // If another transfer is running, this returns true and the retried one waits for its turn.
    return startNextDownload();
}
}  // namespace content
