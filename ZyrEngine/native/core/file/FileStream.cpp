/*
 * Serves piecewise reads from a plain file or from an entry of a mounted zip archive through one
 * table of streams, gStreams. Opening picks the source once and hands out an id; reading, moving
 * and closing look that id up again under gFileLock. The position is counted here rather than
 * asked from the source, so it must change only when the source has really moved. When an archive
 * closes, its streams stay in the table without a handle, and their ids remain valid until they
 * are closed.
 */
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/file/FileState.h"

#include <zip.h>

#include <sys/stat.h>

namespace file
{
namespace
{
FileStream* findStream(uint32_t id)
{
    for (FileStream& stream : gStreams)
        if (stream.id == id)
            return &stream;
    return nullptr;
}

void closeHandles(FileStream& stream)
{
    if (stream.file)
        fclose(stream.file);
    if (stream.entry)
        zip_fclose(stream.entry);
    // Cleared because a lost stream stays in the table: streamClose or closeAllStreams comes by
    // again later and must not close the same handle twice.
    stream.file = nullptr;
    stream.entry = nullptr;
}

const char* sourceWord(const FileStream& stream)
{
    return stream.file ? "file" : stream.entry ? "zip" : "lost";
}

// Skips forward inside an entry to `target`, reopening it first when the
// target lies behind the current read point.
bool moveInEntry(FileStream& stream, int32_t target)
{
    int32_t at = stream.position;
    if (target < at)
    {
        zip_fclose(stream.entry);
        // Entries are only read forward here, so moving back starts over: from 291000 to 10 the
        // entry is reopened and 10 bytes are skipped. With a null `archive` there is nothing to
        // reopen from and the move fails.
        stream.entry = stream.archive ? zip_fopen_index(stream.archive, stream.entryIndex, 0) : nullptr;
        if (!stream.entry)
            return false;
        at = 0;
    }
    while (at < target)
    {
        // The skipped bytes are read into gScratch and dropped. Going from 0 to 290000 asks for
        // 131072, 131072 and then 27856 bytes, if each read is filled. All streams share the
        // buffer, so the caller must hold the file lock.
        const uint32_t piece = uint32_t(target - at) < kScratchSize ? uint32_t(target - at) : kScratchSize;
        const zip_int64_t got = zip_fread(stream.entry, gScratch, piece);
        if (got <= 0)
        {
            // The read point is now unknown: reads would return other bytes.
            zip_fclose(stream.entry);
            stream.entry = nullptr;
            return false;
        }
        at += int32_t(got);
    }
    return true;
}
}  // namespace

void loseStreamsOf(Archive* archive)
{
    for (FileStream& stream : gStreams)
        if (stream.archive == archive)
        {
            ZYR_LOG_WARNING("Stream '%u' loses its entry, its zip archive is closed!\n", stream.id);
            closeHandles(stream);
            // Keeps a later move from reopening the entry through an archive that is gone.
            stream.archive = nullptr;
        }
}

void closeAllStreams()
{
    for (FileStream& stream : gStreams)
        closeHandles(stream);
    gStreams.clear();
}

uint32_t streamOpen(StorageType storage, const char* path, int32_t* outSize, bool inBackgroundThread, Archive* archive)
{
    Path relative, full;
    if (archive || !buildPaths(storage, path, relative, full))
        return 0;
    CriticalSectionLock hold(gFileLock);
    // Tested before anything is opened, so a full table leaves no handle to close.
    if (!gStreams.canAdd())
    {
        ZYR_LOG_ERROR("Couldn't open stream at path '%s', limit reached (%d)\n", full.c_str(), int32_t(kMaxStreams));
        return 0;
    }
    ZYR_CHECK(!inBackgroundThread && "Not implemented yet!");

    FileStream stream = {};
    // Only the data storage looks into archives, and they win over the folder: the plain file is
    // tried when no entry was found or the found one did not open.
    if (storage == stData)
    {
        uint32_t index = 0;
        if (Archive* found = findInOpenArchives(full.c_str(), relative.c_str(), nullptr, &index))
        {
            zip_stat_t info;
            zip_stat_init(&info);
            if ((stream.entry = zip_fopen_index(found, index, 0)) != nullptr)
            {
                stream.archive = found;
                stream.entryIndex = index;
                const bool sized = zip_stat_index(found, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE);
                // Positions are 32-bit, so a size of INT32_MAX or more counts as unknown, like a
                // missing one.
                stream.size = sized && info.size < INT32_MAX ? int32_t(info.size) : -1;
            }
        }
    }
    if (!stream.entry)
    {
        uint32_t size = 0;
        stream.file = openForReading(full.c_str(), size);
        if (!stream.file)
        {
            ZYR_LOG_ERROR("Couldn't open stream at path '%s', file not found!\n", full.c_str());
            return 0;
        }
        stream.size = int32_t(size);
    }
    // The number is taken only once a source is open, so a failed open uses up no id.
    stream.id = gNextStreamId++;
    gStreams.pushBack(stream);
    if (outSize)
        *outSize = stream.size;
    return stream.id;
}

int32_t streamRead(uint32_t id, void* buffer, uint32_t length)
{
    CriticalSectionLock hold(gFileLock);
    FileStream* stream = findStream(id);
    if (!stream)
    {
        ZYR_LOG_WARNING("Couldn't read stream next data, stream does not exists!\n");
        return -1;
    }
    if (!buffer || length == 0)
    {
        ZYR_LOG_WARNING("Couldn't read stream next data, output buffer is not valid!\n");
        return 0;
    }
    // A known end is answered before the source is touched, which keeps it out of the log. An
    // unknown size of -1 matches no position.
    if (stream->position == stream->size)
        return 0;
    int64_t got = 0;
    if (stream->file)
        got = int64_t(fread(buffer, 1, length, stream->file));
    else if (stream->entry)
        got = zip_fread(stream->entry, buffer, length);
    if (got <= 0)
    {
        ZYR_LOG_WARNING("Couldn't read stream data from %s, read error occured! Last stream pos is '%d'.\n",
                        sourceWord(*stream), stream->position);
        return 0;
    }
    stream->position += int32_t(got);
    return int32_t(got);
}

int32_t streamGetPosition(uint32_t id, int32_t* outSize)
{
    CriticalSectionLock hold(gFileLock);
    const FileStream* stream = findStream(id);
    if (!stream)
    {
        ZYR_LOG_WARNING("Couldn't get stream position, stream does not exists!\n");
        return -1;
    }
    if (outSize)
        *outSize = stream->size;
    return stream->position;
}

bool streamSetPosition(uint32_t id, int32_t position)
{
    CriticalSectionLock hold(gFileLock);
    FileStream* stream = findStream(id);
    if (!stream)
    {
        ZYR_LOG_WARNING("Couldn't rewind stream, stream does not exists!\n");
        return false;
    }
    int32_t target = position;
    // In a stream of 130 bytes, -5 becomes 0 and 5000 becomes 130.
    if (stream->size >= 1)
        target = target < 0 ? 0 : target > stream->size ? stream->size : target;
    if (target == stream->position)
        return true;
    if (stream->file)
    {
        const int result = fseek(stream->file, target, SEEK_SET);
        if (result != 0)
        {
            ZYR_LOG_WARNING("Couldn't set stream position, std file seek error! (code is '%d')\n", result);
            return false;
        }
    }
    else if (!stream->entry || !moveInEntry(*stream, target))
    {
        ZYR_LOG_WARNING("Couldn't set stream position, zip file seek error!\n");
        return false;
    }
    stream->position = target;
    return true;
}

bool streamClose(uint32_t id)
{
    CriticalSectionLock hold(gFileLock);
    FileStream* stream = findStream(id);
    if (!stream)
    {
        ZYR_LOG_WARNING("Couldn't close stream, stream does not exists!\n");
        return false;
    }
    // `stream` points into gStreams, so the handles have to be closed before its slot is removed.
    closeHandles(*stream);
    gStreams.removeAt(uint32_t(stream - gStreams.begin()), false);
    return true;
}

uint32_t getNumOpenStreams()
{
    CriticalSectionLock hold(gFileLock);
    return gStreams.size();
}
}  // namespace file
