#pragma once

#include "common/SimpleString.h"

#include <cstdint>

struct zip;

// Files named by a storage and a path relative to the storage's root. Reads
// of the application data storage look into every open zip archive first
// (FileZip.h), so downloaded content replaces shipped files. Every operation
// answers a plain value and logs its failures.
namespace file
{
enum StorageType : int32_t
{
    stData = 0,               // read-only application data
    stDocuments = 1,          // writable
    stPersistentStorage = 2,  // writable
    stCache = 3,              // writable
    stNone = 4,               // the path is used unchanged
    stLocal = 5,              // the bundle's resource folder, read-only
    stPublicDocuments = 6,    // no folder on this platform
    stUnknown = 7             // refused
};

using Path = SimpleString<512>;
using Archive = ::zip;

// Started and stopped by the application object. Shutdown closes any stream
// still open and every open archive (writing its pending changes).
void init();
void shutdown();
bool isInited();

const char* getStorageName(StorageType storage);
// The root folder of a storage; "" for stNone, stUnknown and other values.
const char* getStorageRoot(StorageType storage);

// "<root>/<path>" after the language and slash rules; stNone gives the path
// unchanged. False for stUnknown and beyond, a null path, and (with a level-2
// log) a path that would leave its storage: an absolute path or a ".."
// segment in any storage but stNone.
bool getFullPath(StorageType storage, const char* path, Path& out);

// The whole file in a new buffer (freed with zyr_free), with one zero byte
// after the data; an empty file gives a one-byte buffer and size 0. `archive`
// limits the data-storage lookup to one open archive and disables the file
// system. With `outAligned` and a power-of-two `alignment` the data starts
// at the next multiple of it, written to outAligned; the answer stays the
// start of the allocation.
uint8_t* readData(StorageType storage, const char* path, uint32_t* outSize = nullptr, Archive* archive = nullptr,
                  uint8_t** outAligned = nullptr, uint32_t alignment = 0);
// Writable storages (1 to 3) only. A write of 0 bytes fails, leaving an empty file.
bool writeData(StorageType storage, const char* path, const void* data, uint32_t size, bool binary = true,
               bool append = false);
// Whole or not at all: the data goes to "<path>.tmp", which then replaces
// `path`. A failed write leaves the old file in place and no temporary.
// `ownerOnly` makes the file readable and writable by its owner alone
// before it takes the name.
bool writeDataWhole(StorageType storage, const char* path, const void* data, uint32_t size, bool binary = true,
                    bool ownerOnly = false);
bool rename(StorageType fromStorage, const char* fromPath, StorageType toStorage, const char* toPath);
bool remove(StorageType storage, const char* path);
bool isExists(StorageType storage, const char* path, Archive* archive = nullptr);
// The size in bytes, -1 when the file is not found.
int32_t getFileSize(StorageType storage, const char* path, Archive* archive = nullptr);
bool isDirectory(StorageType storage, const char* path);
// One folder, mode 0755.
bool createDirectory(StorageType storage, const char* path);
// Every missing folder along the path.
bool createDirectotyAtPath(StorageType storage, const char* path);
// A folder and everything below it; writable storages only.
void removeDirTree(StorageType storage, const char* path);

// A folder listing, or an archive's when the path ends in ".zip". The depth
// is how many folder levels below the first are entered; kNoDepthLimit none.
struct DirHandle;
constexpr uint32_t kNoDepthLimit = 0xFFFFFFFFu;
DirHandle* openDir(StorageType storage, const char* path, uint32_t depth);
// The next entry's name (valid until the next call), or null at the end.
// Folders come before their content (depth first).
const char* readDir(DirHandle* handle, bool* isDirectory, Path* relativePath);
void closeDir(DirHandle*& handle);

// Searches the tree below `folder` for a file named `name` (compared with
// its extension only when `name` has one) and writes the folder holding it,
// relative to `folder`, or "<folder>/<that>" with `withFolder`.
bool findFileDir(StorageType storage, const char* folder, const char* name, Path& out, bool withFolder);
}  // namespace file
