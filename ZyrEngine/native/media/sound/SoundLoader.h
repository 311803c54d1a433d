#pragma once

#include "common/RefCount.h"
#include "common/SimpleArray.h"
#include "core/file/File.h"

#include <cstdint>

// Turns a sound file into PCM for a sound buffer: either the whole file at
// once (one chunk) or as a stream that keeps the file open, reads
// getStreamBufferSize() bytes at a time and keeps up to four decoded chunks
// ready. Loaders are reference counted; the release at zero resets the loader
// and returns it to a small pool, because every source creation and every
// preload opens one. Failures are error codes, never a null loader (except
// for an unknown file type).
class SoundLoader : public RefCount
{
public:
    enum Error : uint32_t
    {
        eNoError = 0,
        eFileNotFound = 1,
        eOpenError = 2,
        eInvalidFormat = 3,
        eInvalidData = 4,
        eNotEnoughMemory = 5,
        eReadError = 6,
        eUnknown = 7,
    };

    enum Type : int32_t
    {
        ltWav = 0,
        ltPcm = 1,
        ltUnknown = 2,
        numTypes = 3
    };

    // Audio format indices: the OpenAL format table's order.
    enum AudioFormat : uint32_t
    {
        afMono8 = 0,
        afStereo8 = 1,
        afMono16 = 2,
        afStereo16 = 3,
        afInvalid = 4
    };

    static constexpr uint32_t kNumChunks = 4;
    static constexpr uint32_t kPoolSize = 8;

    // Module start and stop. After shutdown released loaders are deleted
    // instead of pooled.
    static void init();
    static void shutdown();

    // "<directory>/<name>", with ".wav" added to a name without a ".".
    static SoundLoader* openSound(const char* name, const char* directory, file::StorageType storage, bool streaming);
    static SoundLoader* openFile(const char* path, file::StorageType storage, bool streaming);
    // A pooled loader of that type, or a new one; null for type 2.
    static SoundLoader* createLoader(int32_t type);
    static const char* getErrorName(uint32_t code);
    // Loaders waiting in the pool (diagnostics and tests).
    static uint32_t getNumPooled();

    // The release at zero: reset and back to the pool.
    void destroy() override;
    // Back to the data start of a stream; every decoded chunk is dropped.
    virtual bool rewind();
    virtual uint32_t getStreamBufferSize() const { return 32768; }
    virtual int32_t getType() const { return ltUnknown; }
    ~SoundLoader() override;

    // Reads the format fields and finds the sample data.
    virtual bool parseHeader(const uint8_t* data, uint32_t size);
    // Turns `srcLen` encoded bytes into at most `dstCapacity` PCM bytes;
    // answers the bytes written and the bytes used in `consumed`.
    virtual uint32_t decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                            uint32_t* consumed);
    // An upper bound of the PCM bytes of `encodedBytes`; 0 when the data is
    // used without decoding.
    virtual uint32_t getDecodedSize(uint32_t encodedBytes) const;

    // Takes the whole file over (freed with zyr_free) on success; on failure
    // the caller keeps it.
    bool loadWhole(uint8_t* data, uint32_t size);
    // Takes the stream of the file layer over (closed with the loader).
    bool openStream(uint32_t stream, uint32_t fileSize);
    // No chunk left and the stream at or past the end of the data.
    bool isEnd() const;
    // Moves to the next chunk to upload; false when none is ready.
    bool nextChunk();

    uint32_t getError() const { return mError; }
    bool isStreaming() const { return mStreaming; }
    bool isHeaderRead() const { return mHeaderRead; }
    uint32_t getChannels() const { return mChannels; }
    uint32_t getBitsPerSample() const { return mBitsPerSample; }
    uint32_t getFrequency() const { return mFrequency; }
    uint32_t getAudioFormat() const { return mAudioFormat; }
    uint32_t getDataOffset() const { return mDataOffset; }
    uint32_t getDataSize() const { return mDataSize; }
    const uint8_t* getChunkData() const { return mCurrentData; }
    uint32_t getChunkSize() const { return mCurrentSize; }
    uint32_t getNumFilledChunks() const { return mFilled.size(); }
    uint32_t getNumFreeChunks() const { return mFree.size(); }
    // The file layer's stream id, 0 when not streaming.
    uint32_t getStream() const { return mStream; }

protected:
    SoundLoader() = default;

    // Back to the state of a new loader; subclasses drop their own fields too.
    virtual void reset();
    // Format index from the channels and bits.
    void setAudioFormatFromFields();
    // Plain copy of PCM (and, without a destination, a size query).
    static uint32_t copyPcm(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                            uint32_t* consumed);

    struct Chunk
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;  // bytes
    };

    bool mHeaderRead = false;
    uint32_t mChannels = 0;
    uint32_t mBitsPerSample = 0;  // of the output
    uint32_t mFrequency = 0;      // Hz
    uint32_t mAudioFormat = 0;
    uint32_t mDataOffset = 0;  // bytes from the file start to the first sample byte
    uint32_t mDataSize = 0;    // bytes of sample data in the file
    uint32_t mFileSize = 0;    // bytes of the whole file, 0 when unknown
    SimpleArray<uint8_t*, kNumChunks> mFree;
    SimpleArray<Chunk, kNumChunks> mFilled;  // oldest first
    uint32_t mChunkCapacity = 0;
    bool mOwnsMemory = false;
    const uint8_t* mCurrentData = nullptr;  // the PCM the buffer uploads next
    uint32_t mCurrentSize = 0;
    bool mStreaming = false;
    uint32_t mStream = 0;
    uint8_t* mReadBuffer = nullptr;
    uint32_t mReadBufferSize = 0;
    uint32_t mPending = 0;  // read but not yet decoded, at the read buffer's start
    uint32_t mError = eNoError;

private:
    bool prepareStreaming();
    void decodeInto(uint32_t n);
};
