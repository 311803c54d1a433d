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
    uint32_t kind;        // always 0: the set handle tells file from entry
    FILE* file;           // a file stream, or null
    zip_file* entry;      // an archive entry stream, or null
    uint32_t entryIndex;  // the entry's index in `archive`
    int32_t position;     // bytes consumed
    int32_t size;         // total bytes, -1 when unknown
    Archive* archive;     // the entry's archive; null once it was closed
};

constexpr uint32_t kScratchSize = 128 * 1024;

// Guarded by gFileLock.
extern std::vector<MountedArchive> gArchives;
extern uint32_t gLastHit;  // the archive that served the latest lookup or open
extern SimpleArray<FileStream, kMaxStreams> gStreams;
extern uint32_t gNextStreamId;
extern uint8_t* gScratch;  // kScratchSize bytes for skipping inside entries
extern CriticalSection* gFileLock;

// The file-system calls of a whole-file write, in order: the temporary file
// beside the target is created, written (one call per piece of at most
// kWritePiece bytes), flushed to the disk, given its permissions, closed and
// renamed over the target, and the folder is flushed; a removal is one call.
// Tests make a call fail through the hook, or stop the process before or
// after one, to show that the file then reads back old or new, never neither.
enum class WriteStep
{
    Create,
    Write,
    Sync,
    Mark,
    Close,
    Rename,
    SyncFolder,
    Remove,
};
constexpr uint32_t kWritePiece = 64 * 1024;
// Called before each call (`after` false), where true makes the call fail,
// and after it (`after` true), where the answer is not used. Null (the
// default) lets every call run.
using WriteFaultHook = bool (*)(WriteStep step, bool after);
void setWriteFaultHook(WriteFaultHook hook);

// Opens an existing regular file for binary reading without blocking and
// takes its size (0 for the system's generated files, which are read to
// their end). A FIFO, device or socket is refused with a warning (an open of
// a FIFO would wait for a writer for ever), and so is a file over
// `maxSize`; a folder or a missing file gives null silently. `outStatus`
// (optional) tells why; without `warn` nothing is logged.
FILE* openForReading(const char* fullPath, uint32_t& outSize, ReadStatus* outStatus = nullptr,
                     uint32_t maxSize = kMaxFileSize, bool warn = true);
// Whether the path names something that is neither missing nor a regular
// file or folder (logged): zip archives are opened by path by libzip.
bool isSpecialFile(const char* fullPath);
// Finishes or removes what killed writes left in the writable storages.
void recoverLeftovers();

// Writable storages: 1 to 3.
bool isWritable(StorageType storage);
// The rewritten relative path (language and slash rules) and the full path.
bool buildPaths(StorageType storage, const char* path, Path& relative, Path& full);
int32_t findMounted(Archive* archive);
// Closes every stream reading an entry of `archive`, leaving them lost.
void loseStreamsOf(Archive* archive);
void closeAllStreams();
}  // namespace file
