#pragma once

// WAVE files written by the tests, a plain reference IMA ADPCM decoder and
// an IMA ADPCM encoder to make realistic blocks, and an engine run whose data
// storage lies in a fresh temporary folder.

#include "core/file/FileStream.h"
#include "core/file/FileTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zyr_test
{
// Records of one level ("[?]" warnings, "[!!!ERROR!!!]" errors) holding `text`.
inline int countAtLevel(const LogCapture& log, const std::string& tag, const std::string& text)
{
    int n = 0;
    for (const std::string& record : log.records())
        n += record.rfind(tag, 0) == 0 && record.find(text) != std::string::npos ? 1 : 0;
    return n;
}

inline void putU16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

inline void putU32(std::string& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// A canonical PCM WAVE file: RIFF, a 16-byte "fmt " chunk, optional extra
// chunks, then "data". `storedLength` overrides the data chunk's length.
inline std::string pcmWave(uint32_t channels, uint32_t bits, uint32_t frequency, const std::string& samples,
                           const std::string& extraChunks = "", int64_t storedLength = -1)
{
    std::string out = "RIFF";
    putU32(out, uint32_t(36 + extraChunks.size() + samples.size()));
    out += "WAVEfmt ";
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, channels);
    putU32(out, frequency);
    putU32(out, frequency * channels * bits / 8);
    putU16(out, channels * bits / 8);
    putU16(out, bits);
    out += extraChunks;
    out += "data";
    putU32(out, storedLength < 0 ? uint32_t(samples.size()) : uint32_t(storedLength));
    return out + samples;
}

// An IMA ADPCM WAVE file laid out as encoders write it: a 20-byte "fmt "
// chunk, a "fact" chunk, then "data" at byte 52.
inline std::string imaWave(uint32_t channels, uint32_t frequency, uint32_t blockAlign, const std::string& blocks)
{
    const uint32_t samplesPerBlock = (blockAlign - 4 * channels) * 2 / channels + 1;
    std::string out = "RIFF";
    putU32(out, uint32_t(44 + blocks.size()));
    out += "WAVEfmt ";
    putU32(out, 20);
    putU16(out, 0x11);
    putU16(out, channels);
    putU32(out, frequency);
    putU32(out, frequency * blockAlign / samplesPerBlock);
    putU16(out, blockAlign);
    putU16(out, 4);
    putU16(out, 2);
    putU16(out, samplesPerBlock);
    out += "fact";
    putU32(out, 4);
    putU32(out, uint32_t(blocks.size() / blockAlign * samplesPerBlock));
    out += "data";
    putU32(out, uint32_t(blocks.size()));
    return out + blocks;
}

inline const int kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline const int kImaIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One code applied to a predictor and step index, as the standard gives it.
inline void imaApply(int code, int& predictor, int& index)
{
    const int step = kImaSteps[index];
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    predictor += (code & 8) ? -diff : diff;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kImaIndexAdjust[code], 0, 88);
}

// Reference decoding of whole blocks: each channel's header, then the codes
// of its words. Interleaved 16-bit samples.
inline std::vector<int16_t> referenceDecode(const std::string& blocks, uint32_t channels, uint32_t blockAlign)
{
    std::vector<int16_t> out;
    const uint32_t words = (blockAlign - 4 * channels) / (4 * channels);
    for (size_t start = 0; start + blockAlign <= blocks.size(); start += blockAlign)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(blocks.data() + start);
        std::vector<std::vector<int16_t>> perChannel(channels);
        for (uint32_t c = 0; c < channels; ++c)
        {
            int predictor = int16_t(b[4 * c] | (b[4 * c + 1] << 8));
            int index = b[4 * c + 2] > 88 ? 0 : b[4 * c + 2];
            perChannel[c].push_back(int16_t(predictor));
            for (uint32_t w = 0; w < words; ++w)
            {
                const uint8_t* word = b + 4 * channels + (w * channels + c) * 4;
                for (int k = 0; k < 8; ++k)
                {
                    imaApply((word[k / 2] >> ((k & 1) * 4)) & 0xF, predictor, index);
                    perChannel[c].push_back(int16_t(predictor));
                }
            }
        }
        for (size_t s = 0; s < perChannel[0].size(); ++s)
            for (uint32_t c = 0; c < channels; ++c)
                out.push_back(perChannel[c][s]);
    }
    return out;
}

// Encodes a wave of `frames` frames into IMA ADPCM blocks (a greedy encoder
// on the same step rules), so that decoding runs through real step changes.
inline std::string imaBlocks(uint32_t channels, uint32_t blockAlign, uint32_t numBlocks, uint32_t seed = 1)
{
    const uint32_t words = (blockAlign - 4 * channels) / (4 * channels);
    std::string out;
    uint32_t t = seed;
    for (uint32_t block = 0; block < numBlocks; ++block)
    {
        std::string header, body(words * channels * 4, '\0');
        for (uint32_t c = 0; c < channels; ++c)
        {
            int predictor = int((block * 977 + c * 3001) % 20000) - 10000;
            int index = int((block * 7 + c * 11) % 89);
            putU16(header, uint16_t(int16_t(predictor)));
            header += char(index);
            header += '\0';
            for (uint32_t w = 0; w < words; ++w)
                for (int k = 0; k < 8; ++k)
                {
                    t = t * 1103515245u + 12345u;
                    const int target = int((t >> 8) % 60000) - 30000;
                    const int diff = target - predictor;
                    int code = diff < 0 ? 8 : 0;
                    int magnitude = std::abs(diff) * 4 / kImaSteps[index];
                    code |= std::min(magnitude, 7);
                    imaApply(code, predictor, index);
                    uint8_t& byte = reinterpret_cast<uint8_t&>(body[(w * channels + c) * 4 + k / 2]);
                    byte = uint8_t(byte | (code << ((k & 1) * 4)));
                }
        }
        out += header + body;
    }
    return out;
}

// A mono or stereo 16-bit ramp, `frames` frames long.
inline std::string pcm16Ramp(uint32_t channels, uint32_t frames)
{
    std::string out;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            putU16(out, uint16_t(int16_t((i * 37 + c * 1000) % 60000 - 30000)));
    return out;
}
}  // namespace zyr_test
