/*
 * Passes a calendar time between processes through a 16-byte file that both sides map. The writer
 * fills the file with plain writes and then maps it, so it holds a whole record once open
 * succeeds; after that, publish replaces just the time word. The reader maps the file on the first
 * read that finds it long enough, rebuilds the record in a local buffer, and lets the same check
 * that serves plain bytes decide whether it is a clock.
 */
#include "core/SharedClock.h"

#include "core/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyr_time
{
namespace
{
constexpr size_t kTimeOffset = sizeof(kSharedClockMagic);

// The record's time word is little-endian on every host.
uint64_t toLittleEndian(uint64_t value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // A byte swap undoes itself, so this one function serves both storing and loading.
    return __builtin_bswap64(value);
#else
    return value;
#endif
}

bool inBounds(int64_t ms)
{
    return ms >= kSharedClockMinMs && ms <= kSharedClockMaxMs;
}

// The time word of a mapped record: page-aligned mapping, offset 8.
uint64_t* timeWord(uint8_t* record)
{
    return reinterpret_cast<uint64_t*>(record + kTimeOffset);
}
const uint64_t* timeWord(const uint8_t* record)
{
    return reinterpret_cast<const uint64_t*>(record + kTimeOffset);
}
}  // namespace

bool readSharedClockRecord(const void* bytes, size_t size, int64_t& systemMs)
{
    // Bytes past the record are ignored: a longer buffer is accepted.
    if (!bytes || size < kSharedClockRecordSize)
        return false;
    const auto* record = static_cast<const uint8_t*>(bytes);
    if (std::memcmp(record, kSharedClockMagic, sizeof(kSharedClockMagic)) != 0)
        return false;
    // Built byte by byte, so the input needs no alignment and the host's byte order has no effect:
    // e8 03 followed by six zeros gives 0x3e8, or 1000 ms.
    uint64_t raw = 0;
    for (size_t i = 0; i < 8; ++i)
        raw |= uint64_t(record[kTimeOffset + i]) << (8 * i);
    const auto ms = int64_t(raw);
    if (!inBounds(ms))
        return false;
    // Set on success only; after a refusal the caller's value is untouched.
    systemMs = ms;
    return true;
}

void writeSharedClockRecord(int64_t systemMs, uint8_t (&out)[kSharedClockRecordSize])
{
    std::memcpy(out, kSharedClockMagic, sizeof(kSharedClockMagic));
    const auto raw = uint64_t(systemMs);
    for (size_t i = 0; i < 8; ++i)
        out[kTimeOffset + i] = uint8_t(raw >> (8 * i));
}

SharedClockWriter::~SharedClockWriter()
{
    if (mRecord)
        munmap(mRecord, kSharedClockRecordSize);
}

bool SharedClockWriter::open(const std::string& path, int64_t systemMs)
{
    if (mRecord || !inBounds(systemMs))
        return false;
    // Never truncated below the record: a reader that has mapped the file
    // keeps a valid mapping even when a later run writes it again.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        ZYR_LOG_WARNING("Couldn't open the shared clock '%s': %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    uint8_t record[kSharedClockRecordSize];
    writeSharedClockRecord(systemMs, record);
    void* mapped = MAP_FAILED;
    // Owner-only, also when the file was there before.
    if (fchmod(fd, 0600) == 0 && ftruncate(fd, kSharedClockRecordSize) == 0 &&
        pwrite(fd, record, sizeof(record), 0) == ssize_t(sizeof(record)))
        mapped = mmap(nullptr, kSharedClockRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close, which may overwrite errno; the mapping itself outlives the descriptor.
    const int error = errno;
    ::close(fd);
    if (mapped == MAP_FAILED)
    {
        ZYR_LOG_WARNING("Couldn't write the shared clock '%s': %s\n", path.c_str(), std::strerror(error));
        return false;
    }
    mRecord = static_cast<uint8_t*>(mapped);
    return true;
}

void SharedClockWriter::publish(int64_t systemMs)
{
    if (!mRecord || !inBounds(systemMs))
        return;
    // The release store pairs with the acquire load in SharedClockReader::read.
    __atomic_store_n(timeWord(mRecord), toLittleEndian(uint64_t(systemMs)), __ATOMIC_RELEASE);
}

SharedClockReader::~SharedClockReader()
{
    if (mRecord)
        munmap(const_cast<uint8_t*>(mRecord), kSharedClockRecordSize);
}

bool SharedClockReader::read(int64_t& systemMs)
{
    const uint8_t* record = nullptr;
    {
        // The lock covers the mapping step only. Once set, mRecord stays the same until
        // destruction, so the pointer can be used after the lock is released.
        std::lock_guard<std::mutex> guard(mLock);
        if (!mRecord)
        {
            const int fd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            struct stat info
            {
            };
            void* mapped = MAP_FAILED;
            // Touching a mapped page that lies wholly past the end of its file raises SIGBUS, so
            // an empty file must be turned down before mapping; a later read tries again.
            if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= off_t(kSharedClockRecordSize))
                mapped = mmap(nullptr, kSharedClockRecordSize, PROT_READ, MAP_SHARED, fd, 0);
            ::close(fd);
            if (mapped == MAP_FAILED)
                return false;
            mRecord = static_cast<const uint8_t*>(mapped);
        }
        record = mRecord;
    }
    uint8_t copy[kSharedClockRecordSize];
    std::memcpy(copy, record, sizeof(kSharedClockMagic));
    const uint64_t word = __atomic_load_n(timeWord(record), __ATOMIC_ACQUIRE);
    // Back to a host value, which the loop lays out in the file's byte order.
    const uint64_t raw = toLittleEndian(word);
    for (size_t i = 0; i < 8; ++i)
        copy[kTimeOffset + i] = uint8_t(raw >> (8 * i));
    return readSharedClockRecord(copy, sizeof(copy), systemMs);
}
}  // namespace zyr_time
