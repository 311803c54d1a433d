#include "core/file/File.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "common/localization/Localization.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/FileState.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#define ARR_SZ(a) int(sizeof(a) / sizeof((a)[0]))

namespace file
{
std::vector<MountedArchive> gArchives;
uint32_t gLastHit = 0;
SimpleArray<FileStream, kMaxStreams> gStreams;
uint32_t gNextStreamId = 1;
uint8_t* gScratch = nullptr;
CriticalSection* gFileLock = nullptr;

namespace
{
constexpr uint32_t kReservedArchives = 32;

// The process's file-creation mask, read at init: a whole-file write gives
// its file the permissions an ordinary creation would.
std::atomic<mode_t> gUmask{022};

const char* const StorageTypeToString[] = {
    "Data", "Documents", "PersistentStorage", "Cache", "None", "Local", "PublicDocuments", "Unknown",
};

// Whether a relative path stays below its root: not absolute, no ".." segment.
bool staysInStorage(const Path& relative)
{
    const char* text = relative.c_str();
    if (text[0] == '/')
        return false;
    for (const char* segment = text; segment;)
    {
        const char* slash = strchr(segment, '/');
        const size_t length = slash ? size_t(slash - segment) : strlen(segment);
        if (length == 2 && segment[0] == '.' && segment[1] == '.')
            return false;
        segment = slash ? slash + 1 : nullptr;
    }
    return true;
}

// size + 1 bytes (plus the alignment), the data start aligned when asked.
uint8_t* allocateData(uint32_t size, uint8_t** outAligned, uint32_t alignment, uint8_t*& dataStart)
{
    const bool align = outAligned && alignment != 0;
    if (align && !ZYR_CHECK((alignment & (alignment - 1)) == 0))
        return nullptr;
    const uint64_t total = uint64_t(size) + 1 + (align ? alignment : 0);
    if (total > UINT32_MAX)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(zyr_malloc(uint32_t(total)));
    if (!block)
        return nullptr;
    dataStart = block;
    if (align)
    {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~uintptr_t(alignment - 1);
        dataStart = reinterpret_cast<uint8_t*>(at);
        *outAligned = dataStart;
    }
    return block;
}

// The rest of an open file from its position, read to its end in growing
// pieces: the system's generated files report a size of 0. At most
// `maxSize` bytes; false for more, or a read error.
bool readToEnd(FILE* f, std::vector<uint8_t>& out, uint32_t maxSize, bool& tooLarge)
{
    tooLarge = false;
    uint8_t piece[4096];
    for (;;)
    {
        const size_t got = fread(piece, 1, sizeof piece, f);
        if (got > 0 && out.size() + got > maxSize)
        {
            tooLarge = true;
            return false;
        }
        out.insert(out.end(), piece, piece + got);
        if (got < sizeof piece)
            return !ferror(f);
    }
}

// The whole file at a full path (see readData), or null with the reason.
uint8_t* readFullPath(const char* fullPath, uint32_t* outSize, uint8_t** outAligned, uint32_t alignment,
                      ReadStatus* outStatus, uint32_t maxSize, bool warn)
{
    ReadStatus ignored = ReadStatus::Read;
    ReadStatus& status = outStatus ? *outStatus : ignored;
    uint32_t size = 0;
    FILE* f = openForReading(fullPath, size, &status, maxSize, warn);
    if (!f)
        return nullptr;
    std::vector<uint8_t> generated;
    if (size == 0)
    {
        bool tooLarge = false;
        const bool read = readToEnd(f, generated, maxSize, tooLarge);
        if (tooLarge && warn)
            ZYR_LOG_WARNING("Couldn't read '%s': it holds more than the limit of %u bytes\n", fullPath, maxSize);
        if (!read)
        {
            fclose(f);
            status = tooLarge ? ReadStatus::TooLarge : ReadStatus::Unreadable;
            return nullptr;
        }
        size = uint32_t(generated.size());
    }
    uint8_t* dataStart = nullptr;
    uint8_t* block = allocateData(size, outAligned, alignment, dataStart);
    if (!block)
    {
        fclose(f);
        status = ReadStatus::Unreadable;
        return nullptr;
    }
    memset(dataStart, 0, size);
    size_t got = size;
    if (!generated.empty())
        memcpy(dataStart, generated.data(), size);
    else if (size > 0)
        got = fread(dataStart, 1, size, f);
    fclose(f);
    if (got != size)
    {
        zyr_free(block);
        if (outAligned)
            *outAligned = nullptr;
        status = ReadStatus::Unreadable;
        return nullptr;
    }
    dataStart[size] = 0;
    if (outSize)
        *outSize = size;
    status = ReadStatus::Read;
    return block;
}

bool removeFullPath(const char* fullPath)
{
    const int result = ::remove(fullPath);
    if (result != 0)
    {
        ZYR_LOG_ERROR("Error (%d) was occurred while removing file at path\n%s\nerrno: %d, '%s'\n", result, fullPath,
                      errno, strerror(errno));
        return false;
    }
    return true;
}
}  // namespace

bool isWritable(StorageType storage)
{
    return storage >= stDocuments && storage <= stCache;
}

void init()
{
    CriticalSection* lock = task::createCriticalSection();
    CriticalSectionLock hold(lock);
    gArchives.clear();
    gArchives.reserve(kReservedArchives);
    gLastHit = 0;
    gStreams.clear();
    gNextStreamId = 1;
    gScratch = static_cast<uint8_t*>(zyr_malloc(kScratchSize));
    ZYR_FATAL_CHECK(gScratch);
    gFileLock = lock;
    // Only a set-and-restore reads the mask; at start no other thread makes files.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    gUmask = mask;
    recoverLeftovers();
}

void shutdown()
{
    CriticalSection* lock = gFileLock;
    {
        CriticalSectionLock hold(lock);
        ZYR_CHECK(gStreams.empty());
        closeAllStreams();
        for (MountedArchive& record : gArchives)
            if (zip_close(record.archive) != 0)
            {
                ZYR_LOG_ERROR("Error has occurred while closing zip arhive!\n");
                zip_discard(record.archive);
            }
        gArchives.clear();
        gLastHit = 0;
        zyr_free(gScratch);
        gScratch = nullptr;
        gFileLock = nullptr;
    }
    task::destroyCriticalSection(lock);
}

bool isInited()
{
    return gFileLock != nullptr;
}

const char* getStorageName(StorageType storage)
{
    int storageInt = int(storage);
    if (!ZYR_CHECK(storageInt >= 0 && storageInt < ARR_SZ(StorageTypeToString)))
        storageInt = storageInt < 0 ? 0 : ARR_SZ(StorageTypeToString) - 1;
    return StorageTypeToString[storageInt];
}

const char* getStorageRoot(StorageType storage)
{
    const app::InitParams& params = app::getInitParams();
    switch (storage)
    {
    case stData:
        return params.dataPath;
    case stDocuments:
        return params.documentsPath;
    case stPersistentStorage:
        return params.persistentPath;
    case stCache:
        return params.cachePath;
    case stLocal:
        return params.resourcePath;
    case stPublicDocuments:
        return params.sparePath;
    default:
        return "";
    }
}

bool buildPaths(StorageType storage, const char* path, Path& relative, Path& full)
{
    if (storage < stData || storage >= stUnknown || !path)
        return false;
    relative = path;
    if (storage == stNone)
    {
        full = relative;
        return true;
    }
    // The suffix is read without a lock, so no lock is held here and none
    // is waited on: callers take the file lock only after this.
    if (localization::getLanguage() < localization::kNumLanguages)
        relative.replace("_lng", localization::getLanguageSuffix());
    relative.replace("//", "/");
    if (!staysInStorage(relative))
    {
        ZYR_LOG_WARNING("Couldn't use path '%s' in storage '%s', it leaves the storage!\n", relative.c_str(),
                        getStorageName(storage));
        return false;
    }
    // A storage whose folder was never set has no files: its paths must not
    // fall through to the top of the file system.
    const char* root = getStorageRoot(storage);
    if (!root[0])
    {
        ZYR_LOG_WARNING("Couldn't use path '%s' in storage '%s', the storage has no folder!\n", relative.c_str(),
                        getStorageName(storage));
        return false;
    }
    full.format("%s/%s", root, relative.c_str());
    return true;
}

bool getFullPath(StorageType storage, const char* path, Path& out)
{
    Path relative;
    return buildPaths(storage, path, relative, out);
}

uint8_t* readData(StorageType storage, const char* path, uint32_t* outSize, Archive* archive, uint8_t** outAligned,
                  uint32_t alignment)
{
    Path relative, full;
    if (!buildPaths(storage, path, relative, full))
        return nullptr;

    if (storage == stData)
    {
        CriticalSectionLock hold(gFileLock);
        uint32_t index = 0;
        if (Archive* found = findInOpenArchives(full.c_str(), relative.c_str(), archive, &index))
            if (uint8_t* data = readZipEntry(found, index, outSize, outAligned, alignment))
                return data;
    }
    if (archive)
        return nullptr;

    return readFullPath(full.c_str(), outSize, outAligned, alignment, nullptr, kMaxFileSize, true);
}

uint8_t* readWhole(StorageType storage, const char* path, uint32_t* outSize, ReadStatus* outStatus, uint32_t maxSize)
{
    ReadStatus ignored = ReadStatus::Read;
    ReadStatus& status = outStatus ? *outStatus : ignored;
    status = ReadStatus::Missing;
    Path relative, full;
    if (!buildPaths(storage, path, relative, full))
        return nullptr;
    if (storage == stData)
    {
        CriticalSectionLock hold(gFileLock);
        uint32_t index = 0;
        if (Archive* found = findInOpenArchives(full.c_str(), relative.c_str(), nullptr, &index))
        {
            uint32_t size = 0;
            if (uint8_t* data = readZipEntry(found, index, &size, nullptr, 0))
            {
                if (size <= maxSize)
                {
                    status = ReadStatus::Read;
                    if (outSize)
                        *outSize = size;
                    return data;
                }
                zyr_free(data);
                status = ReadStatus::TooLarge;
                return nullptr;
            }
        }
    }
    // The caller names a refusal, with its own words and the reason.
    return readFullPath(full.c_str(), outSize, nullptr, 0, &status, maxSize > kMaxFileSize ? kMaxFileSize : maxSize,
                        false);
}

const char* describeReadStatus(ReadStatus status)
{
    switch (status)
    {
    case ReadStatus::Read:
        return "was read";
    case ReadStatus::Missing:
        return "is missing";
    case ReadStatus::Folder:
        return "is a folder";
    case ReadStatus::NotRegular:
        return "is not a regular file";
    case ReadStatus::TooLarge:
        return "is over its size limit";
    case ReadStatus::Unreadable:
        return "could not be read";
    }
    return "could not be read";
}

namespace
{
WriteFaultHook gWriteFault = nullptr;
std::atomic<uint32_t> gTemporaryCounter{0};
// "<name>.tmp-<pid>-<n>" is the temporary of a write; a bare "<name>.tmp"
// is what writes of earlier versions left.
constexpr const char* kTemporaryMark = ".tmp";
// The temporaries of this process's writes under way: a recovery leaves them alone.
std::mutex gInFlightLock;
std::set<std::string> gInFlight;

struct InFlight
{
    explicit InFlight(std::string path) : path(std::move(path))
    {
        std::lock_guard<std::mutex> hold(gInFlightLock);
        gInFlight.insert(this->path);
    }
    ~InFlight()
    {
        std::lock_guard<std::mutex> hold(gInFlightLock);
        gInFlight.erase(path);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    std::string path;
};

// A name of its own for each write, so that writes of one file may run at
// once, in threads or processes: each leaves a whole file, the last one stays.
std::string newTemporary(const char* fullPath)
{
    return std::string(fullPath) + kTemporaryMark + "-" + std::to_string(int(getpid())) + "-" +
           std::to_string(gTemporaryCounter++);
}
// The deepest folder level the start-up sweep enters.
constexpr uint32_t kMaxSweepDepth = 32;

// Before a call: true makes it fail.
bool stepFails(WriteStep step)
{
    return gWriteFault && gWriteFault(step, false);
}

void stepDone(WriteStep step)
{
    if (gWriteFault)
        gWriteFault(step, true);
}

bool writeAll(int fd, const uint8_t* bytes, uint32_t size)
{
    while (size > 0)
    {
        if (stepFails(WriteStep::Write))
            return false;
        const ssize_t written = ::write(fd, bytes, size < kWritePiece ? size : kWritePiece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        stepDone(WriteStep::Write);
        bytes += written;
        size -= uint32_t(written);
    }
    return true;
}

bool appendData(const char* fullPath, const char* mode, const void* data, uint32_t size)
{
    FILE* f = fopen(fullPath, mode);
    if (!f)
    {
        ZYR_LOG_ERROR("Couldn't open file for write (%s): %s\n", mode, fullPath);
        return false;
    }
    const bool written = data && size > 0 && fwrite(data, size, 1, f) == 1;
    const bool closed = fclose(f) == 0;
    if (!written || !closed)
    {
        ZYR_LOG_ERROR("Error has occurred while writing data with size %u to file: %s\n", size, fullPath);
        return false;
    }
    return true;
}

// The folder part of a full path ("." for a bare name).
std::string folderOf(const char* fullPath)
{
    const char* slash = strrchr(fullPath, '/');
    if (!slash)
        return ".";
    return slash == fullPath ? std::string("/") : std::string(fullPath, size_t(slash - fullPath));
}

// Flushes a folder's entries (a rename in it) to the disk.
bool syncFolder(const char* fullPath)
{
    if (stepFails(WriteStep::SyncFolder))
        return false;
    const int fd = ::open(folderOf(fullPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (synced)
        stepDone(WriteStep::SyncFolder);
    return synced;
}

// The whole file through `temporary`, beside the target in the same folder.
// The temporary is created without permissions and given `permissions` only
// once every byte is on the disk, so that a temporary left by a killed
// process tells whether it is whole; then it is renamed over the target in
// one step. A failure at any call, or the process stopping between two,
// leaves the old file as it was.
bool replaceFile(const char* fullPath, const char* temporary, const char* mode, const void* data, uint32_t size,
                 mode_t permissions)
{
    const InFlight underWay(temporary);
    const int fd = stepFails(WriteStep::Create) ? -1 : ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (fd < 0)
    {
        ZYR_LOG_ERROR("Couldn't open file for write (%s): %s\n", mode, fullPath);
        return false;
    }
    stepDone(WriteStep::Create);
    bool ok = data && size > 0 && writeAll(fd, static_cast<const uint8_t*>(data), size);
    ok = ok && !stepFails(WriteStep::Sync) && ::fsync(fd) == 0;
    if (ok)
        stepDone(WriteStep::Sync);
    ok = ok && !stepFails(WriteStep::Mark) && ::fchmod(fd, permissions) == 0;
    if (ok)
        stepDone(WriteStep::Mark);
    const bool closeFails = stepFails(WriteStep::Close);
    const bool closed = ::close(fd) == 0 && !closeFails;
    if (closed)
        stepDone(WriteStep::Close);
    if (!ok || !closed)
    {
        ZYR_LOG_ERROR("Error has occurred while writing data with size %u to file: %s\n", size, fullPath);
        ::unlink(temporary);
        return false;
    }
    const int result = stepFails(WriteStep::Rename) ? -1 : ::rename(temporary, fullPath);
    if (result != 0)
    {
        ZYR_LOG_ERROR("Error (%d) was occurred while renaming file from\n%s\nto\n%s\nerrno: %d, '%s'\n", result,
                      temporary, fullPath, errno, strerror(errno));
        ::unlink(temporary);
        return false;
    }
    stepDone(WriteStep::Rename);
    // The file is in place; a folder that cannot be flushed only loses the
    // guarantee against a power cut, which is worth a word but not a failure.
    if (!syncFolder(fullPath))
        ZYR_LOG_WARNING("Couldn't flush the folder of '%s' to the disk\n", fullPath);
    return true;
}

mode_t ordinaryPermissions(bool ownerOnly)
{
    return ownerOnly ? mode_t(0600) : mode_t(0666 & ~gUmask.load());
}

bool endsWith(const char* text, const char* end)
{
    const size_t length = strlen(text);
    const size_t endLength = strlen(end);
    return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

// The length of the target's name in a temporary's name and the process
// that wrote it (0 for a bare "<name>.tmp"); false for any other name.
bool parseTemporaryName(const char* name, size_t& targetLength, long& pid)
{
    const size_t markLength = strlen(kTemporaryMark);
    if (endsWith(name, kTemporaryMark) && strlen(name) > markLength)
    {
        targetLength = strlen(name) - markLength;
        pid = 0;
        return true;
    }
    // The last mark: a target's own name may hold one too.
    const char* at = nullptr;
    for (const char* mark = strstr(name, ".tmp-"); mark; mark = strstr(mark + 1, ".tmp-"))
        at = mark;
    if (!at || at == name)
        return false;
    const char* p = at + 5;
    bool dash = false;
    bool digits = false;
    for (; *p; ++p)
    {
        if (*p == '-' && digits && !dash)
        {
            dash = true;
            digits = false;
        }
        else if (*p >= '0' && *p <= '9')
            digits = true;
        else
            return false;
    }
    if (!dash || !digits)
        return false;
    targetLength = size_t(at - name);
    pid = strtol(at + 5, nullptr, 10);
    return true;
}

// Whether a temporary may still be written to: by this process now, or by
// another process that is alive.
bool mayBeUnderWay(const std::string& temporary, long pid)
{
    {
        std::lock_guard<std::mutex> hold(gInFlightLock);
        if (gInFlight.count(temporary) != 0)
            return true;
    }
    if (pid <= 0 || pid == long(getpid()) || pid > long(INT32_MAX))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Renames `from` to `to` unless something stands at `to`; `came` is set when
// something does. Filesystems without the no-replace rename take a link.
bool renameWithoutReplacing(const std::string& from, const std::string& to, bool& came)
{
    came = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL && ::link(from.c_str(), to.c_str()) == 0)
    {
        ::unlink(from.c_str());
        return true;
    }
    came = errno == EEXIST;
    return false;
}

// What killed writes left beside `target`: with no file there the newest
// whole temporary becomes it (permissions are given only to a whole one);
// every other temporary is removed. Each is named in one warning. True when
// one was taken.
bool recoverTarget(const std::string& target, const std::vector<std::pair<std::string, long>>& temporaries)
{
    struct Leftover
    {
        std::string path;
        struct stat info;
    };
    std::vector<Leftover> left;
    for (const auto& [path, pid] : temporaries)
    {
        struct stat info = {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || mayBeUnderWay(path, pid))
            continue;
        left.push_back({path, info});
    }
    if (left.empty())
        return false;
    struct stat existing = {};
    const bool targetThere = ::lstat(target.c_str(), &existing) == 0;
    const auto newer = [](const struct stat& a, const struct stat& b) {
        return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                    : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
    };
    const Leftover* taken = nullptr;
    if (!targetThere)
        for (const Leftover& leftover : left)
            if ((leftover.info.st_mode & 07777) != 0 && (!taken || newer(leftover.info, taken->info)))
                taken = &leftover;
    // A writer in another process may have put the target in place since the
    // look above: the leftover is taken only where nothing stands.
    bool targetCame = false;
    if (taken && !renameWithoutReplacing(taken->path, target, targetCame))
        taken = nullptr;
    if (taken)
    {
        ZYR_LOG_WARNING("Took '%s', left whole by an interrupted write, as '%s'\n", taken->path.c_str(),
                        target.c_str());
        syncFolder(target.c_str());
    }
    for (const Leftover& leftover : left)
    {
        if (&leftover == taken)
            continue;
        if (targetThere || targetCame || taken)
            ZYR_LOG_WARNING("Removed '%s', left by an unfinished write; '%s' keeps its %s contents\n",
                            leftover.path.c_str(), target.c_str(), taken ? "taken" : "earlier");
        else
            ZYR_LOG_WARNING("Removed '%s', left unfinished by an interrupted write; '%s' stays absent\n",
                            leftover.path.c_str(), target.c_str());
        ::unlink(leftover.path.c_str());
    }
    return taken != nullptr;
}

// The temporaries in `folder` (a full path), by the full path of their target.
using Leftovers = std::map<std::string, std::vector<std::pair<std::string, long>>>;

void sweepFolder(const std::string& folder, uint32_t depth)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> folders;
    Leftovers leftovers;
    while (const dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        const std::string full = folder + "/" + name;
        struct stat info = {};
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        size_t targetLength = 0;
        long pid = 0;
        if (S_ISDIR(info.st_mode))
            folders.push_back(full);
        else if (S_ISREG(info.st_mode) && parseTemporaryName(name, targetLength, pid))
            leftovers[folder + "/" + std::string(name, targetLength)].emplace_back(full, pid);
    }
    closedir(dir);
    for (const auto& [target, temporaries] : leftovers)
        recoverTarget(target, temporaries);
    if (depth < kMaxSweepDepth)
        for (const std::string& sub : folders)
            sweepFolder(sub, depth + 1);
}
}  // namespace

void setWriteFaultHook(WriteFaultHook hook)
{
    gWriteFault = hook;
}

void recoverLeftovers()
{
    std::vector<std::string> roots;
    for (StorageType storage : {stDocuments, stPersistentStorage, stCache})
    {
        const char* root = getStorageRoot(storage);
        if (root && root[0] && std::find(roots.begin(), roots.end(), std::string(root)) == roots.end())
            roots.emplace_back(root);
    }
    // A root inside another is swept with it.
    for (const std::string& root : roots)
    {
        const bool inside = std::any_of(roots.begin(), roots.end(), [&](const std::string& other) {
            return other != root && root.compare(0, other.size() + 1, other + "/") == 0;
        });
        if (!inside)
            sweepFolder(root, 0);
    }
}

FILE* openForReading(const char* fullPath, uint32_t& outSize, ReadStatus* outStatus, uint32_t maxSize, bool warn)
{
    ReadStatus ignored = ReadStatus::Read;
    ReadStatus& status = outStatus ? *outStatus : ignored;
    status = ReadStatus::Missing;
    const int fd = ::open(fullPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        struct stat info = {};
        if (errno == EACCES || errno == EPERM || errno == ELOOP || errno == EIO)
            status = ReadStatus::Unreadable;
        else if (::stat(fullPath, &info) == 0 && S_ISDIR(info.st_mode))
            status = ReadStatus::Folder;
        return nullptr;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        status = S_ISDIR(info.st_mode) ? ReadStatus::Folder : ReadStatus::NotRegular;
        if (status == ReadStatus::NotRegular && warn)
            ZYR_LOG_WARNING("Couldn't read '%s': not a regular file\n", fullPath);
        ::close(fd);
        return nullptr;
    }
    // Regular files never block; the flag only mattered for the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const uint32_t limit = maxSize > kMaxFileSize ? kMaxFileSize : maxSize;
    if (info.st_size < 0 || uint64_t(info.st_size) > limit)
    {
        if (warn)
            ZYR_LOG_WARNING("Couldn't read '%s': its %lld bytes are over the limit of %u\n", fullPath,
                            static_cast<long long>(info.st_size), limit);
        status = ReadStatus::TooLarge;
        ::close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f)
    {
        status = ReadStatus::Unreadable;
        ::close(fd);
        return nullptr;
    }
    outSize = uint32_t(info.st_size);
    status = ReadStatus::Read;
    return f;
}

bool isSpecialFile(const char* fullPath)
{
    struct stat info = {};
    if (::stat(fullPath, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        return false;
    ZYR_LOG_WARNING("Couldn't read '%s': not a regular file\n", fullPath);
    return true;
}

bool writeData(StorageType storage, const char* path, const void* data, uint32_t size, bool binary, bool append)
{
    Path full;
    if (!isWritable(storage) || !path || !*path || !getFullPath(storage, path, full))
        return false;
    const char* mode = append ? (binary ? "ab" : "a") : (binary ? "wb" : "w");
    if (append)
        return appendData(full.c_str(), mode, data, size);
    return replaceFile(full.c_str(), newTemporary(full.c_str()).c_str(), mode, data, size, ordinaryPermissions(false));
}

bool writeDataWhole(StorageType storage, const char* path, const void* data, uint32_t size, bool binary, bool ownerOnly)
{
    Path full;
    if (!isWritable(storage) || !path || !*path || !getFullPath(storage, path, full))
        return false;
    return replaceFile(full.c_str(), newTemporary(full.c_str()).c_str(), binary ? "wb" : "w", data, size,
                       ordinaryPermissions(ownerOnly));
}

bool writeWholeAtPath(const char* fullPath, const void* data, uint32_t size, bool ownerOnly)
{
    if (!fullPath || !*fullPath)
        return false;
    return replaceFile(fullPath, newTemporary(fullPath).c_str(), "wb", data, size, ordinaryPermissions(ownerOnly));
}

bool recoverWholeAtPath(const char* fullPath)
{
    if (!fullPath || !*fullPath)
        return false;
    const std::string folder = folderOf(fullPath);
    const char* slash = strrchr(fullPath, '/');
    const std::string target = slash ? slash + 1 : fullPath;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    std::vector<std::pair<std::string, long>> temporaries;
    while (const dirent* entry = readdir(dir))
    {
        size_t targetLength = 0;
        long pid = 0;
        if (parseTemporaryName(entry->d_name, targetLength, pid) && std::string(entry->d_name, targetLength) == target)
            temporaries.emplace_back(std::string(fullPath, size_t(slash ? slash + 1 - fullPath : 0)) + entry->d_name,
                                     pid);
    }
    closedir(dir);
    return recoverTarget(fullPath, temporaries);
}

FILE* openFile(StorageType storage, const char* path, const char* mode)
{
    errno = EINVAL;
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return nullptr;
    for (const char* c = mode + 1; *c; ++c)
        if (*c != '+' && *c != 'b')
            return nullptr;
    const bool writes = mode[0] != 'r' || strchr(mode, '+');
    const bool readable = (storage >= stData && storage <= stCache) || storage == stLocal;
    Path full;
    if (!path || !*path || !(writes ? isWritable(storage) : readable) || !getFullPath(storage, path, full))
    {
        errno = EACCES;
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (mode[0] == 'r')
        flags |= strchr(mode, '+') ? O_RDWR : O_RDONLY;
    else
        flags |= (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | (mode[0] == 'w' ? 0 : O_APPEND);
    // A FIFO opened for writing without a reader fails instead of waiting.
    const int fd = ::open(full.c_str(), flags, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (!S_ISDIR(info.st_mode))
            ZYR_LOG_WARNING("Couldn't open '%s': not a regular file\n", full.c_str());
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // Truncated only now that it is known to be a regular file.
    if (mode[0] == 'w' && ftruncate(fd, 0) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f)
        ::close(fd);
    return f;
}

bool rename(StorageType fromStorage, const char* fromPath, StorageType toStorage, const char* toPath)
{
    if (!isWritable(fromStorage) || !isWritable(toStorage) || !fromPath || !*fromPath || !toPath || !*toPath)
        return false;
    Path from, to;
    if (!getFullPath(fromStorage, fromPath, from) || !getFullPath(toStorage, toPath, to))
        return false;
    if (from == to)
        return true;
    // rename(2) replaces an existing destination in one step. Removing it
    // first would leave neither file after a kill between the two calls, and
    // no destination at all when the rename then fails.
    const int result = stepFails(WriteStep::Rename) ? -1 : ::rename(from.c_str(), to.c_str());
    if (result != 0)
    {
        ZYR_LOG_ERROR("Error (%d) was occurred while renaming file from\n%s\nto\n%s\nerrno: %d, '%s'\n", result,
                      from.c_str(), to.c_str(), errno, strerror(errno));
        return false;
    }
    stepDone(WriteStep::Rename);
    syncFolder(to.c_str());
    return true;
}

bool remove(StorageType storage, const char* path)
{
    Path full;
    if (!isWritable(storage) || !path || !*path || !getFullPath(storage, path, full))
        return false;
    if (stepFails(WriteStep::Remove))
        return false;
    const bool removed = removeFullPath(full.c_str());
    if (removed)
        stepDone(WriteStep::Remove);
    return removed;
}

bool isExists(StorageType storage, const char* path, Archive* archive)
{
    Path relative, full;
    if (!buildPaths(storage, path, relative, full))
        return false;
    if (storage == stData)
    {
        CriticalSectionLock hold(gFileLock);
        uint32_t index = 0;
        if (findInOpenArchives(full.c_str(), relative.c_str(), archive, &index))
            return true;
    }
    // Without blocking: a FIFO opened for reading waits for a writer.
    const int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int32_t getFileSize(StorageType storage, const char* path, Archive* archive)
{
    Path relative, full;
    if (!buildPaths(storage, path, relative, full))
        return -1;
    if (storage == stData)
    {
        CriticalSectionLock hold(gFileLock);
        uint32_t index = 0;
        zip_stat_t info;
        zip_stat_init(&info);
        if (Archive* found = findInOpenArchives(full.c_str(), relative.c_str(), archive, &index))
            if (zip_stat_index(found, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE))
                return info.size < INT32_MAX ? int32_t(info.size) : -1;
    }
    uint32_t size = 0;
    FILE* f = openForReading(full.c_str(), size);
    if (!f)
        return -1;
    fclose(f);
    return int32_t(size);
}

bool isDirectory(StorageType storage, const char* path)
{
    Path full;
    struct stat info = {};
    return getFullPath(storage, path, full) && stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createDirectory(StorageType storage, const char* path)
{
    Path full;
    if (!isWritable(storage) || !path || !*path || !getFullPath(storage, path, full))
        return false;
    const int result = mkdir(full.c_str(), 0755);
    if (result != 0)
    {
        ZYR_LOG_ERROR("Error (%d) was occurred while creating directory at path\n%s\n", result, full.c_str());
        return false;
    }
    return true;
}

bool createDirectotyAtPath(StorageType storage, const char* path)
{
    if (!path || !*path)
        return true;
    if (!isWritable(storage))
        return false;
    Path whole(path);
    if (whole.last() == '/')
        whole.trimLast(1);
    for (uint32_t i = 0; i <= whole.length(); ++i)
    {
        if (i < whole.length() && whole[i] != '/')
            continue;
        if (i == 0)
            continue;
        Path prefix;
        prefix.set(whole.c_str(), i);
        if (!isDirectory(storage, prefix.c_str()) && !createDirectory(storage, prefix.c_str()))
        {
            ZYR_LOG_ERROR("Couldn't create '%s' dir for path '%s'\n", prefix.c_str(), path);
            return false;
        }
    }
    return true;
}
}  // namespace file
