#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace zyr_time
{
// A calendar time that one process publishes and others read: a scripted
// run writes its virtual clock's time into a small file before each frame,
// and the loopback servers it talks to take their time from that file, so
// that the whole run lives on one time line. The file holds one record of
// kSharedClockRecordSize bytes: the 8 bytes of kSharedClockMagic, then the
// calendar time in milliseconds since 1970 (UTC) as a signed 64-bit
// little-endian integer. The file is mapped by both sides; the time is
// stored and loaded as one aligned 64-bit word, so a reader never sees half
// of a value.
constexpr char kSharedClockMagic[8] = {'Z', 'Y', 'R', 'C', 'L', 'K', '0', '1'};
constexpr size_t kSharedClockRecordSize = 16;
// The times a record may hold: 1970 to the end of 2999.
constexpr int64_t kSharedClockMinMs = 0;
constexpr int64_t kSharedClockMaxMs = 32503680000000LL;

// The time of a record; false when the bytes are no record (too short, a
// wrong magic, a time outside the bounds).
bool readSharedClockRecord(const void* bytes, size_t size, int64_t& systemMs);
// The record of a time.
void writeSharedClockRecord(int64_t systemMs, uint8_t (&out)[kSharedClockRecordSize]);

// The publishing side: makes the file owner-only, one record long (a
// longer file is cut back to it), and keeps it mapped until destroyed.
class SharedClockWriter
{
public:
    SharedClockWriter() = default;
    ~SharedClockWriter();
    SharedClockWriter(const SharedClockWriter&) = delete;
    SharedClockWriter& operator=(const SharedClockWriter&) = delete;

    // False (with one warning naming the file) when it cannot be made.
    bool open(const std::string& path, int64_t systemMs);
    bool isOpen() const { return mRecord != nullptr; }
    void publish(int64_t systemMs);

private:
    uint8_t* mRecord = nullptr;  // the mapped record
};

// The reading side. The file may appear after the reader starts (the
// servers start before the run that publishes): every read looks again
// until the file is mapped.
class SharedClockReader
{
public:
    explicit SharedClockReader(std::string path) : mPath(std::move(path)) {}
    ~SharedClockReader();
    SharedClockReader(const SharedClockReader&) = delete;
    SharedClockReader& operator=(const SharedClockReader&) = delete;

    // The published time; false while the file is missing or holds no
    // record. Any thread.
    bool read(int64_t& systemMs);
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
    std::mutex mLock;  // guards the mapping, made by the first read that finds the file
    const uint8_t* mRecord = nullptr;
};
}  // namespace zyr_time
