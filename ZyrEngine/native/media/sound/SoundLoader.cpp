#include "media/sound/SoundLoader.h"

#include "common/SimpleString.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/FileStream.h"
#include "media/sound/SoundLoaders/PCMSoundLoader.h"
#include "media/sound/SoundLoaders/WAVSoundLoader.h"
#include "media/sound/SoundLoaders/codecs/ImaAdpcmDecoder.h"
#include "tools/Tools.h"

#include <cstring>

namespace
{
// Released loaders waiting for reuse, oldest first.
SimpleArray<SoundLoader*, SoundLoader::kPoolSize> gFreeLoaders;
// Guards the pool, loader creation, reset and whole-file loads: loaders are
// opened on the main thread and on the resource loader's thread.
CriticalSection* gLoaderLock = nullptr;
bool gInited = false;
const SimpleString<8> gDefaultExtension(".wav");

const char* const kErrorNames[] = {
    "OK",
    "File not found",
    "Error while opening file",
    "File has invalid format",
    "Invalid file data",
    "Not enough memory",
    "File read error",
    "Unknown",
};
}  // namespace

void SoundLoader::init()
{
    if (!gLoaderLock)
        gLoaderLock = task::createCriticalSection();
    ima_adpcm::buildTables();
    gInited = true;
}

void SoundLoader::shutdown()
{
    {
        CriticalSectionLock lock(gLoaderLock);
        gInited = false;
        for (SoundLoader* loader : gFreeLoaders)
            delete loader;
        gFreeLoaders.clear();
    }
    task::destroyCriticalSection(gLoaderLock);
    gLoaderLock = nullptr;
}

uint32_t SoundLoader::getNumPooled()
{
    CriticalSectionLock lock(gLoaderLock);
    return gFreeLoaders.size();
}

const char* SoundLoader::getErrorName(uint32_t code)
{
    return code < sizeof(kErrorNames) / sizeof(kErrorNames[0]) ? kErrorNames[code] : "Unknown error code!";
}

SoundLoader* SoundLoader::openSound(const char* name, const char* directory, file::StorageType storage, bool streaming)
{
    SimpleString<256> path;
    if (directory && directory[0])
    {
        path = directory;
        if (directory[strlen(directory) - 1] != '/')
            path += "/";
    }
    if (name)
    {
        path += name;
        if (!strchr(name, '.'))
            path += gDefaultExtension;
    }
    return openFile(path.c_str(), storage, streaming);
}

SoundLoader* SoundLoader::openFile(const char* path, file::StorageType storage, bool streaming)
{
    const char* extension = tools::getFileExtension(path);
    const bool isWave = extension && strcmp(extension, gDefaultExtension.c_str()) == 0;
    SoundLoader* loader = createLoader(isWave ? ltWav : ltUnknown);
    if (!loader || loader->mError != eNoError)
        return loader;
    if (!file::isExists(storage, path))
    {
        loader->mError = eFileNotFound;
        return loader;
    }
    if (streaming)
    {
        const int32_t fileSize = file::getFileSize(storage, path);
        if (fileSize > int32_t(loader->getStreamBufferSize()))
        {
            int32_t streamSize = 0;
            if (const uint32_t stream = file::streamOpen(storage, path, &streamSize))
            {
                loader->openStream(stream, uint32_t(streamSize));
                return loader;
            }
        }
    }
    uint32_t size = 0;
    uint8_t* data = file::readData(storage, path, &size);
    if (data && size > 0)
    {
        if (!loader->loadWhole(data, size))
            zyr_free(data);
        return loader;
    }
    zyr_free(data);
    loader->mError = eOpenError;
    return loader;
}

SoundLoader* SoundLoader::createLoader(int32_t type)
{
    ZYR_FATAL_CHECK(type < numTypes);
    CriticalSectionLock lock(gLoaderLock);
    for (uint32_t i = 0; i < gFreeLoaders.size(); ++i)
    {
        SoundLoader* loader = gFreeLoaders[i];
        if (loader->getType() == type)
        {
            gFreeLoaders.removeAt(i, false);
            loader->addRef();
            return loader;
        }
    }
    switch (type)
    {
    case ltWav:
        return new WAVSoundLoader();
    case ltPcm:
        return new PCMSoundLoader();
    default:
        ZYR_LOG_ERROR("Couldn't create loader, unknown type ('%d')!\n", type);
        return nullptr;
    }
}

SoundLoader::~SoundLoader()
{
    reset();
}

void SoundLoader::reset()
{
    mError = eNoError;
    mCurrentData = nullptr;
    mCurrentSize = 0;
    if (mOwnsMemory)
    {
        for (Chunk& chunk : mFilled)
            zyr_free(chunk.data);
        for (uint8_t* chunk : mFree)
            zyr_free(chunk);
    }
    mFilled.clear();
    mFree.clear();
    mChunkCapacity = 0;
    mOwnsMemory = false;
    if (mStream)
        file::streamClose(mStream);
    mStream = 0;
    zyr_free(mReadBuffer);
    mReadBuffer = nullptr;
    mReadBufferSize = 0;
    mPending = 0;
    mStreaming = false;
    mHeaderRead = false;
    mChannels = 0;
    mBitsPerSample = 0;
    mFrequency = 0;
    mAudioFormat = 0;
    mDataOffset = 0;
    mDataSize = 0;
    mFileSize = 0;
}

void SoundLoader::destroy()
{
    CriticalSectionLock lock(gLoaderLock);
    reset();
    if (!gInited)
    {
        delete this;
        return;
    }
    if (!ZYR_CHECK(gFreeLoaders.find(this) < 0))
        return;
    if (!gFreeLoaders.canAdd())
    {
        delete gFreeLoaders[0];
        gFreeLoaders.removeAt(0, true);
    }
    gFreeLoaders.pushBack(this);
}

bool SoundLoader::parseHeader(const uint8_t*, uint32_t)
{
    return false;
}

uint32_t SoundLoader::decode(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*)
{
    return uint32_t(-1);
}

uint32_t SoundLoader::getDecodedSize(uint32_t) const
{
    return 0;
}

void SoundLoader::setAudioFormatFromFields()
{
    if (mBitsPerSample == 16)
        mAudioFormat = mChannels == 1 ? afMono16 : afStereo16;
    else if (mBitsPerSample == 8)
        mAudioFormat = mChannels == 1 ? afMono8 : afStereo8;
    else
        mAudioFormat = afInvalid;
}

uint32_t SoundLoader::copyPcm(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                              uint32_t* consumed)
{
    uint32_t count = srcLen;
    if (dst)
    {
        count = srcLen < dstCapacity ? srcLen : dstCapacity;
        if (count)
            memcpy(dst, src, count);
    }
    if (consumed)
        *consumed = count;
    return count;
}

bool SoundLoader::loadWhole(uint8_t* data, uint32_t size)
{
    CriticalSectionLock lock(gLoaderLock);
    mFileSize = size;
    if (!parseHeader(data, size))
        return false;
    if (!mHeaderRead)
    {
        mError = eUnknown;
        return false;
    }
    const uint32_t decodedSize = getDecodedSize(mDataSize);
    if (decodedSize != 0)
    {
        uint8_t* block = static_cast<uint8_t*>(zyr_malloc(decodedSize));
        if (!block)
        {
            mError = eNotEnoughMemory;
            return false;
        }
        const uint32_t written = decode(data + mDataOffset, mDataSize, block, decodedSize, nullptr);
        if (written == 0 || written == uint32_t(-1))
        {
            zyr_free(block);
            mError = eUnknown;
            return false;
        }
        mOwnsMemory = true;
        mChunkCapacity = decodedSize;
        mFilled.pushBack({block, written});
        mCurrentData = block;
        mCurrentSize = written;
        zyr_free(data);  // only the decoded copy is kept
        return true;
    }
    if (mDataSize == 0)
    {
        mError = eUnknown;
        return false;
    }
    mOwnsMemory = true;
    mChunkCapacity = size;
    mFilled.pushBack({data, size});
    mCurrentData = data + mDataOffset;
    mCurrentSize = mDataSize;
    return true;
}

bool SoundLoader::openStream(uint32_t stream, uint32_t fileSize)
{
    mStreaming = true;
    mStream = stream;
    mFileSize = fileSize;
    mReadBufferSize = getStreamBufferSize();
    mReadBuffer = static_cast<uint8_t*>(zyr_malloc(mReadBufferSize));
    if (!mReadBuffer)
    {
        mError = eNotEnoughMemory;
        return false;
    }
    const int32_t read = file::streamRead(mStream, mReadBuffer, mReadBufferSize);
    if (read < 1)
    {
        mError = eReadError;
        return false;
    }
    // The data offset is counted from the file start.
    parseHeader(mReadBuffer, uint32_t(read));
    if (mError != eNoError || !prepareStreaming())
        return false;
    return rewind();
}

bool SoundLoader::prepareStreaming()
{
    if (!mHeaderRead || !mFilled.empty())
    {
        mError = eUnknown;
        return false;
    }
    mOwnsMemory = true;
    const uint32_t decodedSize = getDecodedSize(mReadBufferSize);
    mChunkCapacity = decodedSize != 0 ? decodedSize : mReadBufferSize;
    while (mFree.size() < kNumChunks)
    {
        uint8_t* chunk = static_cast<uint8_t*>(zyr_malloc(mChunkCapacity));
        if (!chunk)
        {
            mError = eNotEnoughMemory;
            return false;
        }
        mFree.pushBack(chunk);
    }
    return true;
}

bool SoundLoader::rewind()
{
    if (!mStream)
        return false;
    mCurrentData = nullptr;
    mCurrentSize = 0;
    mPending = 0;
    for (const Chunk& chunk : mFilled)
        mFree.pushBack(chunk.data);
    mFilled.clear();
    return file::streamSetPosition(mStream, int32_t(mDataOffset));
}

bool SoundLoader::isEnd() const
{
    if (!mStream)
        return false;
    if (!mFilled.empty())
        return false;
    const int32_t position = file::streamGetPosition(mStream);
    return position < 0 || uint32_t(position) >= mDataOffset + mDataSize;
}

bool SoundLoader::nextChunk()
{
    if (mCurrentData && !mFilled.empty())
    {
        mFree.pushBack(mFilled[0].data);
        mFilled.removeAt(0, true);
    }
    mCurrentData = nullptr;
    mCurrentSize = 0;
    if (mStreaming && mStream)
    {
        const uint32_t end = mDataOffset + mDataSize;
        const uint32_t tries = mFree.size();
        for (uint32_t i = 0; i < tries; ++i)
        {
            const int32_t position = file::streamGetPosition(mStream);
            if (position < 0 || uint32_t(position) >= end)
                break;
            const uint32_t left = end - uint32_t(position);
            const uint32_t room = mReadBufferSize - mPending;
            const int32_t read = file::streamRead(mStream, mReadBuffer + mPending, left < room ? left : room);
            if (read >= 1)
                decodeInto(mPending + uint32_t(read));
        }
    }
    if (mFilled.empty())
        return false;
    mCurrentData = mFilled[0].data;
    mCurrentSize = mFilled[0].size;
    return true;
}

void SoundLoader::decodeInto(uint32_t n)
{
    bool startNew = mFilled.empty() || (mFilled.size() == 1 && mFilled[0].data == mCurrentData);
    if (!startNew)
        startNew = mFilled[mFilled.size() - 1].size + getDecodedSize(n) >= mChunkCapacity;
    if (startNew)
    {
        if (mFree.empty() || !mFilled.canAdd())
        {
            mPending = n;
            return;
        }
        mFilled.pushBack({mFree[0], 0});
        mFree.removeAt(0, true);
    }
    Chunk& last = mFilled[mFilled.size() - 1];
    uint32_t consumed = 0;
    const uint32_t written = decode(mReadBuffer, n, last.data + last.size, mChunkCapacity - last.size, &consumed);
    if (written != uint32_t(-1))
        last.size += written;
    if (consumed > n)
        consumed = n;
    mPending = n - consumed;
    if (mPending && consumed)
        memmove(mReadBuffer, mReadBuffer + consumed, mPending);
}
