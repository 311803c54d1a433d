#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/file/FileState.h"
#include "tools/Tools.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file
{
struct DirLevel
{
    Path name;  // relative to the level above; empty for the first
    DIR* dir;
};

struct DirHandle
{
    StorageType storage = stUnknown;
    Path fullPath;                 // the opened folder or archive
    uint32_t depth = 0;            // kNoDepthLimit: none
    std::vector<DirLevel> levels;  // a folder listing: the open levels, deepest last

    Archive* archive = nullptr;  // an archive listing
    zip_int64_t nextEntry = 0;
    Path entryName;
    std::vector<Path> folders;  // folder paths met so far
    uint32_t nextFolder = 0;    // the first folder not yet reported

    Path name;  // the entry returned last
};

namespace
{
bool endsWith(const Path& text, const char* tail)
{
    const uint32_t length = uint32_t(strlen(tail));
    return text.length() >= length && strcmp(text.c_str() + text.length() - length, tail) == 0;
}

bool isFolderEntry(const Path& levelPath, const dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_DIR;
    Path full = Path::fromFormat("%s/%s", levelPath.c_str(), entry->d_name);
    struct stat info = {};
    return stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder path of the open levels below the first, joined with "/".
Path levelsPath(const DirHandle& handle)
{
    Path path;
    for (size_t i = 1; i < handle.levels.size(); ++i)
    {
        if (!path.empty())
            path += "/";
        path += handle.levels[i].name;
    }
    return path;
}

const char* readFolder(DirHandle& handle, bool* isDirectory, Path* relativePath)
{
    while (!handle.levels.empty())
    {
        DirLevel& level = handle.levels.back();
        const dirent* entry = readdir(level.dir);
        if (!entry)
        {
            closedir(level.dir);
            handle.levels.pop_back();
            continue;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;

        const Path below = levelsPath(handle);
        const Path levelFull =
            below.empty() ? handle.fullPath : Path::fromFormat("%s/%s", handle.fullPath.c_str(), below.c_str());
        const bool folder = isFolderEntry(levelFull, entry);
        handle.name = entry->d_name;
        if (isDirectory)
            *isDirectory = folder;
        if (relativePath)
            *relativePath = below.empty() ? handle.name : Path::fromFormat("%s/%s", below.c_str(), entry->d_name);
        if (folder && uint32_t(handle.levels.size()) <= handle.depth)
        {
            const Path sub = Path::fromFormat("%s/%s", levelFull.c_str(), entry->d_name);
            if (DIR* dir = opendir(sub.c_str()))
                handle.levels.push_back({handle.name, dir});
        }
        return handle.name.c_str();
    }
    return nullptr;
}

const char* reportFolder(DirHandle& handle, bool* isDirectory, Path* relativePath)
{
    const Path& folder = handle.folders[handle.nextFolder++];
    const int32_t slash = [&] {
        int32_t at = -1;
        for (uint32_t i = 0; i < folder.length(); ++i)
            if (folder[i] == '/')
                at = int32_t(i);
        return at;
    }();
    handle.name = folder.c_str() + slash + 1;
    if (isDirectory)
        *isDirectory = true;
    if (relativePath)
        *relativePath = folder;
    return handle.name.c_str();
}

// Adds the folders along `name`; answers whether the entry lies deeper than
// the depth limit.
bool scanFolders(DirHandle& handle, const Path& name, bool& added)
{
    uint32_t slashes = 0;
    for (uint32_t i = 0; i < name.length(); ++i)
    {
        if (name[i] != '/')
            continue;
        Path folder;
        folder.set(name.c_str(), i);
        bool known = false;
        for (const Path& seen : handle.folders)
            known = known || seen == folder;
        if (!known)
        {
            handle.folders.push_back(folder);
            added = true;
        }
        if (++slashes > handle.depth)
            return true;
    }
    return false;
}

const char* readArchive(DirHandle& handle, bool* isDirectory, Path* relativePath)
{
    CriticalSectionLock hold(gFileLock);
    for (;;)
    {
        if (handle.nextFolder < handle.folders.size())
            return reportFolder(handle, isDirectory, relativePath);
        if (handle.nextEntry >= zip_get_num_entries(handle.archive, ZIP_FL_UNCHANGED))
            return nullptr;
        const zip_int64_t index = handle.nextEntry++;
        const char* fileName = zip_get_name(handle.archive, zip_uint64_t(index), ZIP_FL_UNCHANGED);
        if (!ZYR_CHECK(fileName))
            return nullptr;
        handle.entryName = fileName;
        bool added = false;
        const bool tooDeep = scanFolders(handle, handle.entryName, added);
        if (added)
        {
            handle.nextEntry = index;
            continue;
        }
        if (tooDeep || endsWith(handle.entryName, "/"))
            continue;
        const char* slash = strrchr(handle.entryName.c_str(), '/');
        handle.name = slash ? slash + 1 : handle.entryName.c_str();
        if (isDirectory)
            *isDirectory = false;
        if (relativePath)
            *relativePath = handle.entryName;
        return handle.name.c_str();
    }
}
}  // namespace

DirHandle* openDir(StorageType storage, const char* path, uint32_t depth)
{
    Path full;
    if (!getFullPath(storage, path, full))
        return nullptr;
    DirHandle* handle = new DirHandle;
    handle->storage = storage;
    handle->fullPath = full;
    handle->depth = depth;
    if (full.length() > 3 && endsWith(full, ".zip"))
        handle->archive = zipOpen(storage, path, 0);
    else if (DIR* dir = opendir(full.c_str()))
        handle->levels.push_back({Path(), dir});
    if (!handle->archive && handle->levels.empty())
    {
        ZYR_LOG_ERROR("Fail to open dir '%s' to scan!", full.c_str());
        delete handle;
        return nullptr;
    }
    return handle;
}

const char* readDir(DirHandle* handle, bool* isDirectory, Path* relativePath)
{
    if (!handle)
        return nullptr;
    return handle->archive ? readArchive(*handle, isDirectory, relativePath)
                           : readFolder(*handle, isDirectory, relativePath);
}

void closeDir(DirHandle*& handle)
{
    if (!handle)
        return;
    for (DirLevel& level : handle->levels)
        closedir(level.dir);
    // A listing changes nothing, so its release keeps changes: reverting
    // here would throw away what the archive's other users added.
    if (handle->archive)
        zipClose(handle->archive, true);
    delete handle;
    handle = nullptr;
}

void removeDirTree(StorageType storage, const char* path)
{
    if (!isWritable(storage) || !path || !*path)
        return;
    std::vector<Path> folders;
    if (DirHandle* listing = openDir(storage, path, 0))
    {
        bool folder = false;
        while (const char* name = readDir(listing, &folder, nullptr))
        {
            const Path entry = Path::fromFormat("%s/%s", path, name);
            if (folder)
                folders.push_back(entry);
            else
                remove(storage, entry.c_str());
        }
        closeDir(listing);
    }
    for (const Path& folder : folders)
        removeDirTree(storage, folder.c_str());
    Path full;
    if (!getFullPath(storage, path, full))
        return;
    const int result = rmdir(full.c_str());
    if (result != 0)
        ZYR_LOG_ERROR("Error (%d) was occurred while removing directory at path\n%s\nerrno: %d, '%s'\n", result,
                      full.c_str(), errno, strerror(errno));
}

bool findFileDir(StorageType storage, const char* folder, const char* name, Path& out, bool withFolder)
{
    out.clear();
    if (!name || !folder || !*name)
        return false;
    const char* dot = strrchr(name, '.');
    const bool withExtension = dot && dot != name;
    DirHandle* listing = openDir(storage, folder, kNoDepthLimit);
    if (!listing)
        return false;
    bool isFolder = false;
    Path relative;
    while (readDir(listing, &isFolder, &relative))
    {
        if (isFolder)
            continue;
        SimpleString<256> entryFolder;
        SimpleString<128> entryName;
        tools::splitPath(relative, &entryFolder, &entryName, nullptr, withExtension);
        if (!(entryName == name))
            continue;
        if (withFolder)
        {
            out = folder;
            out += "/";
        }
        out += entryFolder;
        break;
    }
    closeDir(listing);
    return !out.empty();
}
}  // namespace file
