/*
 * Mounts zip archives once per full path, counts their users, and looks up, reads, changes,
 * patches and checks their entries through libzip. gArchives is the shared record, guarded by
 * gFileLock, and findMounted decides whether a pointer still names an open archive. Additions and
 * removals are only pending inside libzip until the last zipClose writes them out. Entries are
 * read whole into blocks that the caller frees, after their claimed size was compared with what
 * the archive holds. Some functions open an archive privately by path and leave gArchives alone.
 */
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/FileState.h"
#include "tools/Tools.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>

namespace file
{
namespace
{
// Also bounds the sorting in zipGetContentMD5, which walks the sorted list from its start for each
// new entry.
constexpr uint32_t kMaxFingerprintEntries = 2048;

struct EntryCrc
{
    const char* name;  // owned by the archive
    uint32_t crc;
};

// The uncompressed size of an entry, or -1.
int64_t entrySize(Archive* archive, zip_uint64_t index)
{
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE))
        return -1;
    // Sizes of INT32_MAX or more are given as -1, so callers can narrow the result to 32 bits and
    // still add a few bytes.
    return info.size < INT32_MAX ? int64_t(info.size) : -1;
}

// Deflate cannot expand data by more than this ratio (its longest match,
// 258 bytes, costs at least two bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

// Whether an entry's claimed size can be true of the bytes the archive holds
// for it: checked before anything of that size is allocated, so that a
// damaged or hostile archive cannot make a read allocate gigabytes.
bool isPossibleEntrySize(Archive* archive, zip_uint64_t index, int64_t size)
{
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, index, 0, &info) != 0)
        return false;
    const uint64_t packed = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : UINT64_MAX;
    const int32_t mounted = findMounted(archive);
    // An entry cannot take more packed bytes than the whole archive file has. An archive opened
    // privately by path is not in gArchives and skips this comparison.
    struct stat file = {};
    if (mounted >= 0 && ::stat(gArchives[size_t(mounted)].fullPath.c_str(), &file) == 0 &&
        packed > uint64_t(file.st_size))
        return false;
    if (!(info.valid & ZIP_STAT_COMP_METHOD) || packed == UINT64_MAX)
        return true;
    // Stored entries are not compressed, so the claimed size may not exceed the packed one.
    if (info.comp_method == ZIP_CM_STORE)
        return uint64_t(size) <= packed;
    // 100 packed bytes allow a claim of up to 100 * 1032 + 1024 = 104224 bytes.
    if (info.comp_method == ZIP_CM_DEFLATE)
        return uint64_t(size) <= packed * kMaxDeflateRatio + 1024;
    return true;
}

bool readWhole(zip_file_t* entry, uint8_t* into, uint32_t size)
{
    // A short read counts as a failure. For size 0 the entry is not touched, so `into` may then be
    // a block with no room for data.
    return size == 0 || zip_fread(entry, into, size) == zip_int64_t(size);
}

bool isFileEntryName(const char* name)
{
    const size_t length = name ? strlen(name) : 0;
    // Zip folders are entries whose name ends in a slash.
    return length > 0 && name[length - 1] != '/';
}
}  // namespace

// The index is good only while the lock is held, as closing another archive shifts the ones behind
// it. A null archive gives -1.
int32_t findMounted(Archive* archive)
{
    for (size_t i = 0; i < gArchives.size(); ++i)
        if (archive && gArchives[i].archive == archive)
            return int32_t(i);
    return -1;
}

Archive* zipOpen(StorageType storage, const char* path, int fullPathNames)
{
    Path full;
    if (!getFullPath(storage, path, full))
        return nullptr;
    CriticalSectionLock hold(gFileLock);
    for (size_t i = 0; i < gArchives.size(); ++i)
        if (gArchives[i].fullPath == full)
        {
            // A second open of the same path shares the archive and its pending changes. The
            // `fullPathNames` of the first open stays in force, and each open needs its own
            // zipClose.
            ++gArchives[i].useCount;
            gLastHit = uint32_t(i);
            return gArchives[i].archive;
        }
    int error = 0;
    // Without ZIP_CREATE a missing file is an error and no new archive is made.
    Archive* archive = isSpecialFile(full.c_str()) ? nullptr : zip_open(full.c_str(), 0, &error);
    if (!archive)
    {
        ZYR_LOG_ERROR("Couldn't open zip at path '%s'\n", full.c_str());
        return nullptr;
    }
    gArchives.push_back({archive, fullPathNames, 1, full});
    gLastHit = uint32_t(gArchives.size() - 1);
    return archive;
}

bool zipClose(Archive* archive, bool keepChanges)
{
    CriticalSectionLock hold(gFileLock);
    const int32_t at = findMounted(archive);
    if (at < 0)
    {
        ZYR_LOG_ERROR("Couldn't close zip archive, because it does not exist!\n");
        return false;
    }
    // The changes belong to the archive and not to one user: this drops all that are pending, also
    // when others still have it open.
    if (!keepChanges && zip_unchange_all(archive) != 0)
        ZYR_LOG_ERROR("Error has occurred while revert changes in zip arhive!\n");
    MountedArchive& record = gArchives[size_t(at)];
    if (--record.useCount > 0)
        return true;

    // Entries read through the archive, so the streams have to let go of theirs before zip_close
    // frees it.
    loseStreamsOf(archive);
    // The record goes before the closing is tried, so the pointer is no longer accepted whatever
    // zip_close returns.
    gArchives.erase(gArchives.begin() + at);
    if (zip_close(archive) != 0)
    {
        ZYR_LOG_ERROR("Error has occurred while closing zip arhive!\n");
        // After a failed zip_close the archive is still allocated; discarding frees it and gives
        // up the unwritten changes.
        zip_discard(archive);
        return false;
    }
    return true;
}

bool isZipOpenAtPath(StorageType storage, const char* path)
{
    Path full;
    if (!getFullPath(storage, path, full))
        return false;
    CriticalSectionLock hold(gFileLock);
    // Compares the same full path that zipOpen uses to recognise an archive.
    for (const MountedArchive& record : gArchives)
        if (record.fullPath == full)
            return true;
    return false;
}

bool isZipOpen(Archive* archive)
{
    CriticalSectionLock hold(gFileLock);
    return findMounted(archive) >= 0;
}

int32_t getZipUseCount(Archive* archive)
{
    CriticalSectionLock hold(gFileLock);
    const int32_t at = findMounted(archive);
    // An archive that is not mounted has 0 users, which a mounted one never reports.
    return at < 0 ? 0 : gArchives[size_t(at)].useCount;
}

// The caller holds the file lock, as streamOpen does. `archive` limits the search to that one;
// null searches all of them.
Archive* findInOpenArchives(const char* fullPath, const char* relativePath, Archive* archive, uint32_t* outIndex)
{
    const uint32_t count = uint32_t(gArchives.size());
    if (count == 0)
        return nullptr;
    // The search starts at the archive that served last, since neighbouring lookups often hit the
    // same one. The remainder is needed because closing archives can leave gLastHit past the end:
    // with 3 archives and a last hit of 2 the order is 2, 0, 1; with 2 left it starts at 0. A name
    // present in several archives therefore comes from the first one in this order.
    const uint32_t start = gLastHit % count;
    for (uint32_t step = 0; step < count; ++step)
    {
        const uint32_t i = (start + step) % count;
        const MountedArchive& record = gArchives[i];
        if (archive && record.archive != archive)
            continue;
        // Each archive is asked in its own naming, so one search can cover both kinds.
        const char* name = record.fullPathNames ? fullPath : relativePath;
        const zip_int64_t index = zip_name_locate(record.archive, name, ZIP_FL_NOCASE);
        if (index < 0)
            continue;
        gLastHit = i;
        if (outIndex)
            *outIndex = uint32_t(index);
        return record.archive;
    }
    return nullptr;
}

// The returned block is the one to free. With alignment the data may start later inside it, at
// `*outAligned`, so that pointer must not be freed. An empty entry, or one of unknown size, gives
// null and leaves the outputs alone.
uint8_t* readZipEntry(Archive* archive, uint32_t index, uint32_t* outSize, uint8_t** outAligned, uint32_t alignment)
{
    if (!archive)
        return nullptr;
    const int64_t size = entrySize(archive, index);
    if (size > 0 && !isPossibleEntrySize(archive, index, size))
    {
        const char* name = zip_get_name(archive, index, 0);
        ZYR_LOG_WARNING("Zip entry '%s' claims %lld bytes, more than its archive holds for it; not read\n",
                        name ? name : "", static_cast<long long>(size));
        return nullptr;
    }
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry)
        return nullptr;
    uint8_t* block = nullptr;
    if (size > 0)
    {
        const bool align = outAligned && alignment != 0 && ZYR_CHECK((alignment & (alignment - 1)) == 0);
        const uint32_t extra = align ? alignment : 0;
        // One byte more holds a closing zero, so text can be used as a string; the reported size
        // does not count it. `extra` leaves room for moving the start up by at most alignment - 1
        // bytes.
        block = static_cast<uint8_t*>(zyr_malloc(uint32_t(size) + 1 + extra));
        uint8_t* start = block;
        // Rounds up to the next multiple, which works only for powers of two: a block at 0x1008
        // with alignment 16 gives (0x1008 + 15) & ~15 = 0x1010.
        if (block && align)
            start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + alignment - 1) &
                                               ~uintptr_t(alignment - 1));
        if (block && readWhole(entry, start, uint32_t(size)))
        {
            start[size] = 0;
            if (outSize)
                *outSize = uint32_t(size);
            if (align)
                *outAligned = start;
        }
        else
        {
            zyr_free(block);
            block = nullptr;
        }
    }
    zip_fclose(entry);
    return block;
}

// With `takeOwnership` the block is gone after the call, on failure too, so the caller must not
// free it. Without it the data has to stay valid until the archive is closed, because libzip reads
// it only then.
bool zipAddFile(Archive* archive, const char* name, void* data, uint32_t size, bool takeOwnership)
{
    if (!archive || !name || !*name || !data || size == 0)
    {
        ZYR_LOG_ERROR("Couldn't move data to zip archive, param is invalid!\n");
        if (takeOwnership)
            zyr_free(data);
        return false;
    }
    CriticalSectionLock hold(gFileLock);
    if (findMounted(archive) < 0)
    {
        ZYR_LOG_ERROR("Couldn't move data with name '%s' to zip archive, because zip archive does not open!\n", name);
        if (takeOwnership)
            zyr_free(data);
        return false;
    }
    // With takeOwnership the library frees the block with free(), which
    // matches zyr_malloc's allocator.
    zip_source_t* source = zip_source_buffer(archive, data, size, takeOwnership ? 1 : 0);
    // Up to here the block is still ours to free; once a source exists, the source owns it.
    if (!source)
    {
        if (takeOwnership)
            zyr_free(data);
        ZYR_LOG_ERROR("Couldn't create data with name '%s' for move to zip archive!\n", name);
        return false;
    }
    // Case is ignored, so adding "A.TXT" over "a.txt" replaces the content and keeps the old
    // spelling of the name.
    const zip_int64_t existing = zip_name_locate(archive, name, ZIP_FL_NOCASE);
    const bool replace = existing >= 0;
    const bool done = replace ? zip_file_replace(archive, zip_uint64_t(existing), source, 0) == 0
                              : zip_file_add(archive, name, source, 0) >= 0;
    if (!done)
    {
        ZYR_LOG_ERROR("Error has occurred while moving data with name '%s' to zip archive! (action: '%s')\n", name,
                      replace ? "replace" : "add");
        // A source that was accepted belongs to the archive, a refused one does not. Freeing it
        // also frees the block if it was handed over.
        zip_source_free(source);
        return false;
    }
    return true;
}

bool zipRemoveFile(Archive* archive, const char* name)
{
    if (!archive || !name || !*name)
    {
        ZYR_LOG_ERROR("Couldn't remove file from zip arhive, param is invalid!\n");
        return false;
    }
    CriticalSectionLock hold(gFileLock);
    if (findMounted(archive) < 0)
    {
        ZYR_LOG_ERROR("Couldn't remove file with name '%s' from zip archive, because zip archive does not open!\n",
                      name);
        return false;
    }
    const zip_int64_t index = zip_name_locate(archive, name, ZIP_FL_NOCASE);
    if (index < 0)
    {
        ZYR_LOG_ERROR("Couldn't remove file with name '%s' from zip archive, because file does not exist!\n", name);
        return false;
    }
    // Only marks the entry; the file on disk changes when the archive is closed with its changes
    // kept.
    const int result = zip_delete(archive, zip_uint64_t(index));
    if (result != 0)
    {
        ZYR_LOG_ERROR("Error '%d' was occurred while remove file with name '%s' from zip archive!\n", result, name);
        return false;
    }
    return true;
}

// The digest is taken over a sorted list of names and checksums such as "a.txt_5 b.txt_7", not
// over the contents, so the order of entries in the archive and their compression do not matter.
bool zipGetContentMD5(Archive* archive, SimpleString<33>& out)
{
    CriticalSectionLock hold(gFileLock);
    if (findMounted(archive) < 0)
    {
        ZYR_LOG_ERROR("Couldn't get md5 of zip's content, because zip does not exist!\n");
        return false;
    }
    std::vector<EntryCrc> entries;
    uint64_t room = 1;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &info) != 0 || !info.name)
            continue;  // a deleted entry
        // Tested before adding, so exactly 2048 entries still pass and the next one fails.
        if (entries.size() >= kMaxFingerprintEntries)
        {
            ZYR_LOG_ERROR("Couldn't get md5 of zip's content, too many files in zip archive (more than %u)!\n",
                          kMaxFingerprintEntries);
            return false;
        }
        // The name is not copied: it stays valid because the lock keeps the archive open and
        // unchanged until the text is built.
        EntryCrc pair{info.name, (info.valid & ZIP_STAT_CRC) ? info.crc : 0};
        auto where = entries.begin();
        // Stepping past equal names keeps entries of the same name in archive order.
        while (where != entries.end() && strcmp(where->name, pair.name) <= 0)
            ++where;
        entries.insert(where, pair);
        // Each entry takes its name, an underscore, at most 10 digits and a blank, hence 12; the 1
        // that `room` starts with is for the closing zero.
        room += strlen(info.name) + 12;
    }
    if (entries.empty())
    {
        ZYR_LOG_ERROR("Couldn't get md5 of zip's content, have no files in zip archive!\n");
        return false;
    }
    // A total that does not fit 32 bits becomes 0 and is refused below like a failed allocation.
    const uint32_t strSize = room < UINT32_MAX ? uint32_t(room) : 0;
    char* text = strSize ? static_cast<char*>(zyr_malloc(strSize)) : nullptr;
    if (!text)
    {
        ZYR_LOG_ERROR("Couldn't get md5 of zip's content, fail to allocate stack memory (%d)!\n", int32_t(room));
        return false;
    }
    int strLen = 0;
    for (const EntryCrc& pair : entries)
    {
        strLen += snprintf(text + strLen, strSize - uint32_t(strLen), "%s_%u ", pair.name, pair.crc);
        // snprintf returns the length it wanted, so a text cut short shows here, before the next
        // round would write past the end.
        if (!ZYR_CHECK(strLen < (int)strSize))
        {
            zyr_free(text);
            return false;
        }
    }
    if (!ZYR_CHECK(strLen > 0))
    {
        zyr_free(text);
        return false;
    }
    text[--strLen] = 0;  // the final blank
    tools::md5Hex(text, uint32_t(strLen), out);
    zyr_free(text);
    return true;
}

namespace
{
// Removes every name of the patch's "delete.txt" from the target.
bool applyRemovals(Archive* target, Archive* patch)
{
    // The list is optional: a patch without one, or with an empty one, removes nothing and still
    // succeeds.
    const zip_int64_t index = zip_name_locate(patch, "delete.txt", ZIP_FL_NOCASE);
    if (index < 0)
        return true;
    const int64_t size = entrySize(patch, zip_uint64_t(index));
    if (size <= 0)
        return true;
    if (!isPossibleEntrySize(patch, zip_uint64_t(index), size))
    {
        ZYR_LOG_ERROR("Couldn't apply zip patch, delete.txt claims %lld bytes that its archive does not hold!\n",
                      static_cast<long long>(size));
        return false;
    }
    char* text = static_cast<char*>(zyr_malloc(uint32_t(size) + 1));
    if (!text)
    {
        ZYR_LOG_ERROR("Couldn't apply zip patch, fail to allocate buffer fo delete.txt file (%d)!\n", int32_t(size));
        return false;
    }
    zip_file_t* entry = zip_fopen_index(patch, zip_uint64_t(index), 0);
    const bool read = entry && readWhole(entry, reinterpret_cast<uint8_t*>(text), uint32_t(size));
    if (entry)
        zip_fclose(entry);
    if (read)
    {
        text[size] = 0;
        // Cuts the text in place at each newline: "a.txt\nb.txt" gives two removals, and the last
        // name needs no newline because a zero was put behind the text.
        for (char* piece = text; piece;)
        {
            char* lineEnd = strchr(piece, '\n');
            if (lineEnd)
                *lineEnd = 0;
            // The result is not used: a name the target lacks is logged and the patch goes on.
            zipRemoveFile(target, piece);
            piece = lineEnd ? lineEnd + 1 : nullptr;
        }
    }
    zyr_free(text);
    return true;
}
}  // namespace

bool zipApplyContentPatch(Archive* target, Archive* patch)
{
    // zipRemoveFile and zipAddFile take this lock again further down, so it has to allow the same
    // thread to enter twice. Holding it here keeps both archives open for the whole patch.
    CriticalSectionLock hold(gFileLock);
    if (findMounted(target) < 0)
    {
        ZYR_LOG_ERROR("Couldn't apply zip patch, because zip does not exist!\n");
        return false;
    }
    if (findMounted(patch) < 0)
    {
        ZYR_LOG_ERROR("Couldn't apply zip patch, because zip patch does not exist!\n");
        return false;
    }
    if (target == patch)
    {
        ZYR_LOG_ERROR("Couldn't apply zip patch, because zip and zip patch are the same archive!\n");
        return false;
    }
    // Removals come first, so a patch can remove a name and bring it back with new content. On any
    // later failure the changes made so far stay pending in the target; closing it without keeping
    // changes drops them.
    if (!applyRemovals(target, patch))
        return false;

    const zip_int64_t count = zip_get_num_entries(patch, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t info;
        zip_stat_init(&info);
        const int result = zip_stat_index(patch, zip_uint64_t(i), 0, &info);
        if (result != 0 || !info.name || !(info.valid & ZIP_STAT_SIZE))
        {
            ZYR_LOG_ERROR("Couldn't apply zip patch, couldn't get zip info at index %d, error is %d!\n", int32_t(i),
                          result);
            return false;
        }
        // The list is an instruction to the patching and does not become content of the target.
        if (strcmp(info.name, "delete.txt") == 0)
            continue;
        zip_file_t* entry = zip_fopen_index(patch, zip_uint64_t(i), 0);
        if (!entry)
        {
            int error = 0;
            zip_error_get(patch, &error, nullptr);
            ZYR_LOG_ERROR("Couldn't apply zip patch, couldn't open zip file at index %d, error is %d!\n", int32_t(i),
                          error);
            return false;
        }
        const uint32_t size = info.size < INT32_MAX ? uint32_t(info.size) : 0;
        // The extra byte keeps the request above zero for an empty entry, so a null result means a
        // failed allocation or a size of INT32_MAX or more.
        uint8_t* data = (info.size < INT32_MAX) ? static_cast<uint8_t*>(zyr_malloc(size + 1)) : nullptr;
        if (!data)
        {
            zip_fclose(entry);
            ZYR_LOG_ERROR("Couldn't apply zip patch, fail to allocate buffer (%d) for file '%s'!\n", int32_t(info.size),
                          info.name);
            return false;
        }
        const bool read = readWhole(entry, data, size);
        zip_fclose(entry);
        if (!read)
        {
            zyr_free(data);
            ZYR_LOG_ERROR("Couldn't apply zip patch, read Error has occurred in file '%s'!\n", info.name);
            return false;
        }
        // The block passes to the target, so it is not freed here. The target needs its own copy
        // because it is written out later, when the patch may already be closed.
        zipAddFile(target, info.name, data, size, true);
    }
    return true;
}

// Reads each file entry in full and compares its checksum with the recorded one. It goes on after
// a bad entry, so the log names all of them.
bool validateZip(Archive* archive)
{
    if (!archive)
        return false;
    bool good = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &info) != 0 || !isFileEntryName(info.name))
            continue;
        uint32_t size = 0;
        uint8_t* data = readZipEntry(archive, uint32_t(i), &size);
        // Null also stands for an entry of size 0, so an empty file makes the archive count as
        // bad.
        if (!data)
        {
            ZYR_LOG_WARNING("validateZip: file has no data! file: '%s'\n", info.name);
            good = false;
            continue;
        }
        const uint32_t actual = tools::crc32(data, size);
        zyr_free(data);
        const uint32_t expected = (info.valid & ZIP_STAT_CRC) ? info.crc : 0;
        if (actual != expected)
        {
            ZYR_LOG_WARNING("validateZip: incorrect crc for file: '%s', expected: %u, actual: %u\n", info.name,
                            expected, actual);
            good = false;
        }
    }
    return good;
}

bool validateZipAtPath(StorageType storage, const char* path)
{
    Path full;
    if (!getFullPath(storage, path, full))
        return false;
    int error = 0;
    // Opened apart from gArchives, so an archive mounted from the same path keeps its use count
    // and its pending changes do not take part in the check.
    Archive* archive = isSpecialFile(full.c_str()) ? nullptr : zip_open(full.c_str(), 0, &error);
    if (!archive)
        return false;
    const bool good = validateZip(archive);
    // Nothing was changed, so the archive is discarded without going through the writing that
    // zip_close may do.
    zip_discard(archive);
    return good;
}

uint8_t* readFirstFileInZip(StorageType storage, const char* path, uint32_t* outSize)
{
    Path full;
    if (!getFullPath(storage, path, full))
        return nullptr;
    int error = 0;
    Archive* archive = isSpecialFile(full.c_str()) ? nullptr : zip_open(full.c_str(), 0, &error);
    if (!archive)
        return nullptr;
    uint8_t* data = nullptr;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Folder entries are passed over. The first file entry decides: if it cannot be read or is
    // empty the answer is null, and later files are not tried.
    for (zip_int64_t i = 0; i < count && !data; ++i)
    {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (isFileEntryName(name))
        {
            data = readZipEntry(archive, uint32_t(i), outSize);
            break;
        }
    }
    // The data is a block of its own, so it outlives the archive; the caller frees it.
    zip_discard(archive);
    return data;
}
}  // namespace file
