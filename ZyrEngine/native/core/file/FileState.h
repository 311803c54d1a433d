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

// The steps of a whole-file write: a temporary file beside the target is
// created, written, flushed to the disk and closed, then renamed over the
// target. Tests make a step fail through the hook to show that a failure at
// any step leaves the old file as it was and no temporary file behind.
enum class WriteStep
{
    Create,
    Write,
    Sync,
    Close,
    Rename,
};
// Answers true to make the step fail; null (the default) lets every step run.
using WriteFaultHook = bool (*)(WriteStep step);
void setWriteFaultHook(WriteFaultHook hook);

// Opens an existing regular file for binary reading without blocking and
// takes its size. A FIFO, device or socket is refused with a log line (an
// open of a FIFO would wait for a writer for ever); a folder, a missing file
// or one too large for the 32-bit sizes gives null silently.
FILE* openForReading(const char* fullPath, uint32_t& outSize);
// Whether the path names something that is neither missing nor a regular
// file or folder (logged): zip archives are opened by path by libzip.
bool isSpecialFile(const char* fullPath);

// Writable storages: 1 to 3.
bool isWritable(StorageType storage);
// The rewritten relative path (language and slash rules) and the full path.
bool buildPaths(StorageType storage, const char* path, Path& relative, Path& full);
int32_t findMounted(Archive* archive);
// Closes every stream reading an entry of `archive`, leaving them lost.
void loseStreamsOf(Archive* archive);
void closeAllStreams();
}  // namespace file
