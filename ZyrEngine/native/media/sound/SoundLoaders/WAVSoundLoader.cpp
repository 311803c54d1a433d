/*
 * Turns a WAVE file into 16-bit or plain PCM for the base loader. parseHeader reads the fixed
 * header fields, searches for the "data" chunk and records whether the samples are IMA ADPCM;
 * decode and getDecodedSize then branch on that flag. They rely on the channel count and block
 * size that parseHeader has checked, so it must succeed first.
 */
#include "media/sound/SoundLoaders/WAVSoundLoader.h"

#include "core/Log.h"
#include "media/sound/SoundLoaders/codecs/ImaAdpcmDecoder.h"

#include <cstring>

namespace
{
uint16_t readU16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

uint32_t readU32(const uint8_t* at)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// Offsets of the canonical header.
constexpr uint32_t kFormatTagAt = 20;
constexpr uint32_t kChannelsAt = 22;
constexpr uint32_t kFrequencyAt = 24;
constexpr uint32_t kBlockAlignAt = 32;
constexpr uint32_t kBitsAt = 34;
// Where the chunk search starts: after a 16-byte "fmt " chunk, or for IMA
// ADPCM after a 20-byte one and a "fact" chunk.
constexpr uint32_t kPcmChunksAt = 36;
constexpr uint32_t kImaChunksAt = 52;
}  // namespace

void WAVSoundLoader::reset()
{
    SoundLoader::reset();
    // Without this, a reused loader that last held ADPCM would decode the next PCM file as ADPCM.
    mImaAdpcm = false;
    mSamplesPerBlock = 0;
    mBlockAlign = 0;
}

bool WAVSoundLoader::parseHeader(const uint8_t* data, uint32_t size)
{
    // The last fixed field, the bit count at 34, ends at byte 36, so a shorter header cannot be
    // read.
    if (!data || size <= 35)
    {
        mError = eInvalidData;
        return false;
    }
    const bool ima = readU16(data + kFormatTagAt) == kFormatImaAdpcm;
    uint32_t position = ima ? kImaChunksAt : kPcmChunksAt;
    bool found = false;
    // Testing position first keeps the unsigned subtraction from wrapping when the IMA start of 52
    // lies beyond the data.
    while (position < size && size - position >= 8)
    {
        const uint32_t length = readU32(data + position + 4);
        if (memcmp(data + position, "data", 4) == 0)
        {
            if (length == 0)
                break;
            mDataOffset = position + 8;
            mDataSize = length;
            found = true;
            break;
        }
        // Also keeps the addition below from overflowing on a huge stored length.
        if (length > size - position - 8)
            break;
        position += length + 8;
    }
    if (!found)
    {
        mError = eInvalidFormat;
        return false;
    }
    // A stored length past the end of the file would make the buffer read
    // beyond the loaded data.
    const uint32_t fileSize = mFileSize ? mFileSize : size;
    const uint32_t available = mDataOffset < fileSize ? fileSize - mDataOffset : 0;
    if (mDataSize > available)
    {
        ZYR_LOG_WARNING("Sound data chunk of %u bytes runs past the end of the file, only %u bytes are used\n",
                        mDataSize, available);
        mDataSize = available;
    }

    mChannels = readU16(data + kChannelsAt);
    mFrequency = readU32(data + kFrequencyAt);
    mBitsPerSample = readU16(data + kBitsAt);
    if (ima)
    {
        mBlockAlign = readU16(data + kBlockAlignAt);
        // Blocks must hold each channel's 4-byte header, or sample counts
        // divide by zero.
        if (mChannels == 0 || mBlockAlign < 4 * mChannels)
        {
            mError = eInvalidFormat;
            return false;
        }
        mBitsPerSample = 16;
        mImaAdpcm = true;
        // With 0 samples per block, the block size is counted as one block: 512 bytes in mono give
        // 1017.
        mSamplesPerBlock = ima_adpcm::samplesIn(0, mChannels, mBlockAlign, 0);
    }
    setAudioFormatFromFields();
    mHeaderRead = true;
    return true;
}

uint32_t WAVSoundLoader::decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                                uint32_t* consumed)
{
    if (!mImaAdpcm)
        return copyPcm(src, srcLen, dst, dstCapacity, consumed);
    return ima_adpcm::decode(src, srcLen, dst, dstCapacity, mChannels, mBlockAlign, mSamplesPerBlock, consumed);
}

uint32_t WAVSoundLoader::getDecodedSize(uint32_t encodedBytes) const
{
    if (!mImaAdpcm)
        return 0;
    // Counting the input as one block subtracts a single header, so the result is an upper bound:
    // 65536 mono bytes give 262130, while 128 blocks of 512 decode to 260352.
    return ima_adpcm::samplesIn(0, mChannels, encodedBytes, 0) * mChannels * 2;
}
