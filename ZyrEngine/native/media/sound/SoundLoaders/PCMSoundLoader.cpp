/*
 * Passes raw PCM through unchanged: setFormat supplies what a file header would, and parseHeader
 * then succeeds without reading any bytes.
 */
#include "media/sound/SoundLoaders/PCMSoundLoader.h"

bool PCMSoundLoader::parseHeader(const uint8_t*, uint32_t)
{
    return mHeaderRead;
}

uint32_t PCMSoundLoader::decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                                uint32_t* consumed)
{
    return copyPcm(src, srcLen, dst, dstCapacity, consumed);
}

void PCMSoundLoader::setFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t frequency, uint32_t dataSize)
{
    mChannels = channels;
    mBitsPerSample = bitsPerSample;
    mFrequency = frequency;
    mDataOffset = 0;
    mDataSize = dataSize;
    // Must follow the channel and bit assignments, since the format is derived from them.
    setAudioFormatFromFields();
    mHeaderRead = true;
}
