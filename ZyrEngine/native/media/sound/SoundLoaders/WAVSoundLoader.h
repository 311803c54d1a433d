#pragma once

#include "media/sound/SoundLoader.h"

// WAVE files: 8- or 16-bit PCM, or IMA ADPCM decoded to 16-bit PCM. The
// format fields come from the canonical header's fixed offsets; only the
// "data" chunk is searched.
class WAVSoundLoader : public SoundLoader
{
public:
    static constexpr uint16_t kFormatImaAdpcm = 0x0011;

    uint32_t getStreamBufferSize() const override { return 65536; }
    int32_t getType() const override { return ltWav; }
    bool parseHeader(const uint8_t* data, uint32_t size) override;
    uint32_t decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity,
                    uint32_t* consumed) override;
    uint32_t getDecodedSize(uint32_t encodedBytes) const override;

    bool isImaAdpcm() const { return mImaAdpcm; }
    uint32_t getSamplesPerBlock() const { return mSamplesPerBlock; }
    uint32_t getBlockAlign() const { return mBlockAlign; }

protected:
    void reset() override;

private:
    bool mImaAdpcm = false;
    uint32_t mSamplesPerBlock = 0;  // per channel
    uint32_t mBlockAlign = 0;       // bytes per block
};
