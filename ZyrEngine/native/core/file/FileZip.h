#pragma once

#include "core/file/File.h"

// The process-wide list of open zip archives (libzip). While an archive is
// open, data-storage reads look into it first. Every operation except the
// three validation and first-file reads takes the file lock; entry names are
// looked up without regard to case.
namespace file
{
// Opens an archive by storage path, or takes one more use of it when it is
// already open from the same full path.
Archive* zipOpen(StorageType storage, const char* path, int fullPathNames = 0);
// Gives up one use. Without keepChanges every pending change is reverted for
// all users. The last use closes the archive, writing kept changes, and first
// closes the streams reading its entries (they then answer as lost).
bool zipClose(Archive* archive, bool keepChanges);
bool isZipOpenAtPath(StorageType storage, const char* path);
bool isZipOpen(Archive* archive);
int32_t getZipUseCount(Archive* archive);

// The archive holding the entry (only `archive` when given) and its index.
// The caller holds the file lock.
Archive* findInOpenArchives(const char* fullPath, const char* relativePath, Archive* archive, uint32_t* outIndex);
// One entry whole, with the readData buffer rules; null for an empty entry.
uint8_t* readZipEntry(Archive* archive, uint32_t index, uint32_t* outSize, uint8_t** outAligned = nullptr,
                      uint32_t alignment = 0);

// Adds or replaces (name found without regard to case, the stored name kept)
// an entry; pending until zipClose keeps it. With takeOwnership the data
// (from zyr_malloc) belongs to the archive, also on failure; without it the
// caller keeps it alive until the close.
bool zipAddFile(Archive* archive, const char* name, void* data, uint32_t size, bool takeOwnership);
bool zipRemoveFile(Archive* archive, const char* name);

// MD5 (32 lower-case hex digits) over the "<name>_<crc>" pairs of every
// entry, sorted by name and joined with blanks.
bool zipGetContentMD5(Archive* archive, SimpleString<33>& out);
// Removes the names listed in the patch's "delete.txt" from the target, then
// adds or replaces every other patch entry. Changes stay pending.
bool zipApplyContentPatch(Archive* target, Archive* patch);

// Whether every file entry has data matching its stored CRC-32.
bool validateZip(Archive* archive);
bool validateZipAtPath(StorageType storage, const char* path);
// The first file entry of an archive file, in a new buffer.
uint8_t* readFirstFileInZip(StorageType storage, const char* path, uint32_t* outSize);
}  // namespace file
