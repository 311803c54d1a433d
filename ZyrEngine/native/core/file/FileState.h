#pragma once

// The file module's state, shared by its source files only.

#include "common/SimpleArray.h"
#include "core/file/FileStream.h"
#include "core/file/FileZip.h"

#include <cstdio>
#include <vector>

struct CriticalSection;
struct zip_file;

namespace file
{
struct MountedArchive
{
    Archive* archive;
    int fullPathNames;  // entries are named by full paths
    int useCount;
    Path fullPath;  // what the archive was opened from; identifies it
};

struct FileStream
{
    uint32_t id;
    uint32_t kind;          // always 0: the set handle tells file from entry
    FILE* file;             // a file stream, or null
    zip_file* entry;        // an archive entry stream, or null
    uint32_t entryIndex;    // the entry's index in `archive`
    int32_t position;       // bytes consumed
    int32_t size;           // total bytes, -1 when unknown
    Archive* archive;       // the entry's archive; null once it was closed
};

constexpr uint32_t kScratchSize = 128 * 1024;

// Guarded by gFileLock.
extern std::vector<MountedArchive> gArchives;
extern uint32_t gLastHit;  // the archive that served the latest lookup or open
extern SimpleArray<FileStream, kMaxStreams> gStreams;
extern uint32_t gNextStreamId;
extern uint8_t* gScratch;  // kScratchSize bytes for skipping inside entries
extern CriticalSection* gFileLock;

// Writable storages: 1 to 3.
bool isWritable(StorageType storage);
// The rewritten relative path (language and slash rules) and the full path.
bool buildPaths(StorageType storage, const char* path, Path& relative, Path& full);
int32_t findMounted(Archive* archive);
// Closes every stream reading an entry of `archive`, leaving them lost.
void loseStreamsOf(Archive* archive);
void closeAllStreams();
}  // namespace file
