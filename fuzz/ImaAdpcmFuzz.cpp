// The IMA ADPCM decoder alone; the first four bytes give the channels, the
// block size and the samples per block.
#include "FuzzSupport.h"

#include "media/sound/SoundLoaders/codecs/ImaAdpcmDecoder.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size < 4)
        return 0;
    const uint32_t channels = 1 + (data[0] & 1);
    const uint32_t blockAlign = uint32_t(data[1]) * 4 + 4 * channels;
    const uint32_t samplesPerBlock = uint32_t(data[2]) << 2 | (data[3] & 3);
    std::vector<uint8_t> out(uint64_t(size) * 8 + 64);
    uint32_t consumed = 0;
    ima_adpcm::decode(data + 4, uint32_t(size - 4), out.data(), uint32_t(out.size()), channels, blockAlign,
                      samplesPerBlock, &consumed);
    return 0;
}
