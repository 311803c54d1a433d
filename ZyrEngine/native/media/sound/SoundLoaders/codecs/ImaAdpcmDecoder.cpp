/*
 * Decodes IMA ADPCM blocks to interleaved 16-bit PCM. decode walks the input block by block, asks
 * samplesIn how many samples each holds, and runs decodeChannel once per channel, each pass
 * filling its own slots of the output. Blocks are independent, since predictor and step index
 * restart from each block header. The only shared state is the next-index table, built once before
 * the first block and only read afterwards.
 */
#include "media/sound/SoundLoaders/codecs/ImaAdpcmDecoder.h"

#include "core/Assert.h"

#include <atomic>
#include <mutex>

namespace ima_adpcm
{
namespace
{
const int32_t kStepTable[kNumSteps] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index adjustment for the three magnitude bits of a code.
const int32_t kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Next step index for (index, code & 7), clamped to the step table.
uint8_t gNextIndex[kNumSteps][8];
// Lets decoders on several threads start together: one builds the table and the others wait for
// it.
std::once_flag gTablesBuilt;

void buildTablesOnce()
{
    for (int32_t index = 0; index < int32_t(kNumSteps); ++index)
        for (int32_t code = 0; code < 8; ++code)
        {
            int32_t next = index + kIndexAdjust[code];
            next = next < 0 ? 0 : (next > int32_t(kNumSteps) - 1 ? int32_t(kNumSteps) - 1 : next);
            gNextIndex[index][code] = uint8_t(next);
        }
}

void writeSample(uint8_t* at, int32_t value)
{
    // Written bytewise, so the output is little-endian on any host.
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t((value >> 8) & 0xFF);
}

// One channel of one block: `samples` outputs, every `channels`-th sample of `out`.
void decodeChannel(const uint8_t* block, uint32_t channels, uint32_t channel, uint32_t samples, uint8_t* out)
{
    const uint8_t* header = block + 4 * channel;
    // The cast through int16_t restores the sign: bytes FF FF become -1, not 65535.
    int32_t predictor = int16_t(uint16_t(header[0] | (header[1] << 8)));
    uint32_t index = header[2];
    if (index > kNumSteps - 1)
    {
        ZYR_REPORT("IMA_ADPCM block initial-state out of range!");
        // A larger index would read past kStepTable. From here on gNextIndex keeps the index in
        // range, so the loop needs no check.
        index = 0;
    }
    const uint32_t stride = channels * 2;
    // The header's sample is itself the first output, so the loop starts at 1 and the caller must
    // ask for at least one sample.
    writeSample(out, predictor);
    out += stride;

    const uint8_t* data = block + 4 * channels + 4 * channel;
    uint32_t nibbles = 0;
    for (uint32_t i = 1; i < samples; ++i)
    {
        const uint8_t byte = data[nibbles / 2 % 4];
        // The low half of a byte comes first.
        const uint32_t code = (nibbles & 1) ? uint32_t(byte >> 4) : uint32_t(byte & 0x0F);
        if (++nibbles == 8)
        {
            nibbles = 0;
            data += 4 * channels;  // this word, then the other channels' words
        }
        const int32_t step = kStepTable[index];
        // Adds step/8 plus step, step/2 and step/4 for the set bits. With index 8 the step is 16,
        // and code 5 gives 2 + 16 + 4 = 22 and moves the index to 12; code 13 has the sign bit set
        // and gives -22.
        int32_t diff = step >> 3;
        if (code & 4)
            diff += step;
        if (code & 2)
            diff += step >> 1;
        if (code & 1)
            diff += step >> 2;
        index = gNextIndex[index][code & 7];
        predictor += (code & 8) ? -diff : diff;
        // Without the clamp, writeSample would keep only the low 16 bits and a loud peak would
        // flip its sign.
        predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
        writeSample(out, predictor);
        out += stride;
    }
}
}  // namespace

void buildTables()
{
    std::call_once(gTablesBuilt, buildTablesOnce);
}

uint32_t samplesIn(uint32_t bytes, uint32_t channels, uint32_t blockAlign, uint32_t samplesPerBlock)
{
    uint32_t whole = 0;
    uint32_t rest = blockAlign;
    if (samplesPerBlock != 0)
    {
        whole = (bytes / blockAlign) * samplesPerBlock;
        rest = bytes % blockAlign;
    }
    if (rest < 4 * channels)
        return whole;
    // Each 4-byte word per channel adds 8 samples, and the header adds 1. For 88 mono bytes that
    // is 84 / 4 * 8 + 1 = 169.
    uint32_t partial = ((rest - 4 * channels) / (4 * channels)) * 8 + 1;
    if (samplesPerBlock != 0 && partial > samplesPerBlock)
        partial = samplesPerBlock;
    return whole + partial;
}

uint32_t decode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t capacity, uint32_t channels,
                uint32_t blockAlign, uint32_t samplesPerBlock, uint32_t* consumed)
{
    uint32_t written = 0;
    uint32_t used = 0;
    if (src && dst && ZYR_CHECK(channels > 0 && blockAlign >= 4 * channels))
    {
        buildTables();
        while (used < srcLen)
        {
            const uint32_t blockBytes = srcLen - used >= blockAlign ? blockAlign : srcLen - used;
            // Never more samples than the block's words hold.
            const uint32_t fit = samplesIn(0, channels, blockBytes, 0);
            const uint32_t samples = blockBytes == blockAlign && samplesPerBlock < fit ? samplesPerBlock : fit;
            const uint32_t outBytes = samples * channels * 2;
            // written grows only after this check, so the subtraction cannot go below zero.
            if (outBytes > capacity - written)
                break;
            // A tail shorter than the headers has 0 samples and must skip decodeChannel, which
            // writes its first sample unconditionally. The tail still counts as consumed.
            for (uint32_t channel = 0; samples > 0 && channel < channels; ++channel)
                decodeChannel(src + used, channels, channel, samples, dst + written + 2 * channel);
            written += outBytes;
            used += blockBytes;
        }
    }
    if (consumed)
        *consumed = used;
    return written;
}
}  // namespace ima_adpcm
