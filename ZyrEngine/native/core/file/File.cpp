#include "core/file/File.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "common/localization/Localization.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/FileState.h"

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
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
// A full path and the temporary suffix.
constexpr size_t kTemporaryPathSize = 600;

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
    case stData: return params.dataPath;
    case stDocuments: return params.documentsPath;
    case stPersistentStorage: return params.persistentPath;
    case stCache: return params.cachePath;
    case stLocal: return params.resourcePath;
    case stPublicDocuments: return params.sparePath;
    default: return "";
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

    uint32_t size = 0;
    FILE* f = openForReading(full.c_str(), size);
    if (!f)
        return nullptr;
    uint8_t* dataStart = nullptr;
    uint8_t* block = allocateData(size, outAligned, alignment, dataStart);
    if (!block)
    {
        fclose(f);
        return nullptr;
    }
    memset(dataStart, 0, size);
    const size_t got = size ? fread(dataStart, 1, size, f) : 0;
    fclose(f);
    if (got != size)
    {
        zyr_free(block);
        if (outAligned)
            *outAligned = nullptr;
        return nullptr;
    }
    dataStart[size] = 0;
    if (outSize)
        *outSize = size;
    return block;
}

namespace
{
WriteFaultHook gWriteFault = nullptr;
std::atomic<uint32_t> gTemporaryCounter{0};

bool stepFails(WriteStep step)
{
    return gWriteFault && gWriteFault(step);
}

bool writeAll(int fd, const uint8_t* bytes, uint32_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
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

// The whole file through a temporary file in the same folder, renamed over
// the target only when every byte reached the disk: a failure at any step,
// or the program stopping in the middle, leaves the old file as it was.
// `permissions` are those of the new file, less the process's umask.
bool replaceData(const char* fullPath, const char* mode, const void* data, uint32_t size, mode_t permissions = 0666)
{
    char temporary[kTemporaryPathSize];
    snprintf(temporary, sizeof temporary, "%s.tmp-%d-%u", fullPath, int(getpid()), gTemporaryCounter++);
    const int fd = stepFails(WriteStep::Create)
                       ? -1
                       : ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0)
    {
        ZYR_LOG_ERROR("Couldn't open file for write (%s): %s\n", mode, fullPath);
        return false;
    }
    bool ok = data && size > 0 && !stepFails(WriteStep::Write) &&
              writeAll(fd, static_cast<const uint8_t*>(data), size);
    ok = ok && !stepFails(WriteStep::Sync) && ::fdatasync(fd) == 0;
    const bool closed = ::close(fd) == 0 && !stepFails(WriteStep::Close);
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
    return true;
}
}  // namespace

void setWriteFaultHook(WriteFaultHook hook)
{
    gWriteFault = hook;
}

FILE* openForReading(const char* fullPath, uint32_t& outSize)
{
    const int fd = ::open(fullPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (!S_ISDIR(info.st_mode))
            ZYR_LOG_WARNING("Couldn't read '%s': not a regular file\n", fullPath);
        ::close(fd);
        return nullptr;
    }
    // Regular files never block; the flag only mattered for the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (info.st_size >= INT32_MAX)
    {
        ::close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f)
    {
        ::close(fd);
        return nullptr;
    }
    outSize = uint32_t(info.st_size);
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
    return append ? appendData(full.c_str(), mode, data, size) : replaceData(full.c_str(), mode, data, size);
}

bool writeDataWhole(StorageType storage, const char* path, const void* data, uint32_t size, bool binary,
                    bool ownerOnly)
{
    if (!path || !*path)
        return false;
    const std::string temporary = std::string(path) + ".tmp";
    Path full;
    // An owner-only file is created so: it is never readable by others, not even for a moment.
    if (isWritable(storage) && getFullPath(storage, temporary.c_str(), full) &&
        replaceData(full.c_str(), binary ? "wb" : "w", data, size, ownerOnly ? 0600 : 0666) &&
        rename(storage, temporary.c_str(), storage, path))
        return true;
    remove(storage, temporary.c_str());
    return false;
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
    if (isExists(toStorage, toPath))
        remove(toStorage, toPath);
    const int result = ::rename(from.c_str(), to.c_str());
    if (result != 0)
    {
        ZYR_LOG_ERROR("Error (%d) was occurred while renaming file from\n%s\nto\n%s\nerrno: %d, '%s'\n", result,
                      from.c_str(), to.c_str(), errno, strerror(errno));
        return false;
    }
    return true;
}

bool remove(StorageType storage, const char* path)
{
    Path full;
    if (!isWritable(storage) || !path || !*path || !getFullPath(storage, path, full))
        return false;
    return removeFullPath(full.c_str());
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
