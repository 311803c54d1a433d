#pragma once

#include "media/sound/SoundLoader.h"

// Raw PCM handed over by its creator: no header, the data passes through
// unchanged. No file name maps to it.
class PCMSoundLoader : public SoundLoader
{
public:
    uint32_t getStreamBufferSize() const override { return 65536; }
    int32_t getType() const override { return ltPcm; }
    // True only once setFormat has described the data.
    bool parseHeader(const uint8_t* data, uint32_t size) override;
    uint32_t decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                    uint32_t* consumed) override;

    // Describes the data that loadWhole then takes: it starts at offset 0
    // and runs `dataSize` bytes.
    void setFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t frequency, uint32_t dataSize);
};
