/*
 * Exercises the sound loaders through files written into the data storage: a test builds a wave
 * image in memory, opens it with openSound and compares the error code, the format fields and the
 * bytes handed out with what went in. A loader that took the whole file has its chunk ready at
 * once, while a streaming one must be advanced with nextChunk before there is anything to read.
 * Loaders are reference counted and return to a shared pool on release, so the tests release what
 * they obtain, and the pool test depends on exact counts. IMA data is checked against a separate
 * reference decoder.
 */
#include "media/sound/SoundLoader.h"

#include "media/sound/SoundLoaders/PCMSoundLoader.h"
#include "media/sound/SoundLoaders/WAVSoundLoader.h"
#include "media/sound/SoundTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
using zyr_test::FileFixture;

class SoundLoaderTest : public FileFixture
{
protected:
    // Every chunk a loader hands out, in order, until it has none.
    static std::string drain(SoundLoader* loader)
    {
        std::string all;
        // The call comes before the first read because a freshly opened or rewound stream has no
        // current chunk yet.
        while (loader->nextChunk())
            all.append(reinterpret_cast<const char*>(loader->getChunkData()), loader->getChunkSize());
        return all;
    }

    static std::string chunk(const SoundLoader* loader)
    {
        // The explicit length keeps zero bytes inside the samples, which a plain C string
        // conversion would cut off.
        return std::string(reinterpret_cast<const char*>(loader->getChunkData()), loader->getChunkSize());
    }

    static std::string asBytes(const std::vector<int16_t>& samples)
    {
        std::string out;
        // The cast keeps the bit pattern of negative samples, so -1 goes out as 0xFFFF.
        for (int16_t s : samples)
            zyr_test::putU16(out, uint16_t(s));
        return out;
    }
};

TEST_F(SoundLoaderTest, NamesBecomePathsInTheDataStorage)
{
    const std::string wave = zyr_test::pcmWave(1, 8, 8000, "abcdef");
    writeHost("data", "boom.wav", wave);
    writeHost("data", "sounds/music/a.wav", wave);
    struct Case
    {
        const char* name;
        const char* directory;
    };
    // The extension may be given or left out, the directory may be empty or null, and its trailing
    // slash is optional: "sounds" with "music/a.wav" and "sounds/" with "music/a" must reach the
    // same file.
    const Case cases[] = {{"boom", ""}, {"boom.wav", nullptr}, {"music/a.wav", "sounds"}, {"music/a", "sounds/"}};
    for (const Case& c : cases)
    {
        SoundLoader* loader = SoundLoader::openSound(c.name, c.directory, file::stData, false);
        ASSERT_NE(loader, nullptr) << c.name;
        EXPECT_EQ(loader->getError(), SoundLoader::eNoError) << c.name << " in " << (c.directory ? c.directory : "");
        EXPECT_EQ(chunk(loader), "abcdef") << c.name;
        loader->release();
    }
    // Well-formed files must load silently; a stray warning would show up here.
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(SoundLoaderTest, OnlyWaveFilesHaveALoader)
{
    writeHost("data", "x.ogg", "OggS");
    // An unknown type is the case that yields no loader at all. A missing or broken wave file
    // still yields one, which carries the error code and has to be released.
    EXPECT_EQ(SoundLoader::openSound("x.ogg", "", file::stData, false), nullptr);
    EXPECT_EQ(mLog.count("Couldn't create loader, unknown type ('2')!\n"), 1);
}

TEST_F(SoundLoaderTest, BrokenFilesGiveTheirErrorCodes)
{
    std::string noData = zyr_test::pcmWave(1, 8, 8000, "");
    // 36 bytes just pass the parser's minimum size, but the chunk search also starts at 36, so it
    // ends without finding "data" and gives the format error instead of the data error.
    noData.resize(36);  // the header alone, no chunk after it
    std::string imaNoChannels = zyr_test::imaWave(1, 8000, 36, zyr_test::imaBlocks(1, 36, 1));
    // Byte 22 is the low byte of the channel count, which goes from 1 to 0.
    imaNoChannels[22] = 0;
    std::string imaStereoBlock4 = zyr_test::imaWave(2, 8000, 72, zyr_test::imaBlocks(2, 72, 1));
    // Byte 32 is the low byte of the block size. Two channels need 4 header bytes each, so 4 is
    // below the minimum of 8.
    imaStereoBlock4[32] = 4;
    std::string imaMonoBlock3 = zyr_test::imaWave(1, 8000, 36, zyr_test::imaBlocks(1, 36, 1));
    // One byte short of the single 4-byte header that a mono block needs.
    imaMonoBlock3[32] = 3;
    // 20 bytes end before the channel, frequency and bit fields, so the parser must refuse the
    // file before reading them.
    const std::string cut = zyr_test::pcmWave(1, 8, 8000, "abc").substr(0, 20);
    struct Case
    {
        const char* file;
        std::string content;  // none: the file is not written
        uint32_t error;
        const char* text;
    };
    // In list.wav the LIST chunk claims 0xF0 = 240 bytes, far more than the file holds, so the
    // search must stop there and not jump past the end. In zerodata.wav the "data" chunk is found,
    // but a length of 0 counts as no data.
    const Case cases[] = {
        {"missing.wav", "", 1, "File not found"},
        {"empty.wav", "-", 2, "Error while opening file"},
        {"nodata.wav", noData, 3, "File has invalid format"},
        {"zerodata.wav", zyr_test::pcmWave(1, 8, 8000, ""), 3, "File has invalid format"},
        {"list.wav", zyr_test::pcmWave(1, 8, 8000, "", std::string("LIST\xF0\0\0\0", 8)), 3, "File has invalid format"},
        {"short.wav", cut, 4, "Invalid file data"},
        {"ima0.wav", imaNoChannels, 3, "File has invalid format"},
        {"ima2x4.wav", imaStereoBlock4, 3, "File has invalid format"},
        {"ima1x3.wav", imaMonoBlock3, 3, "File has invalid format"},
    };
    for (const Case& c : cases)
    {
        // "-" marks a file that exists but has no bytes, kept apart from the empty string because
        // a missing file has its own error code.
        if (c.content == "-")
            writeHost("data", c.file, "");
        else if (!c.content.empty())
            writeHost("data", c.file, c.content);
        SoundLoader* loader = SoundLoader::openSound(c.file, "", file::stData, false);
        ASSERT_NE(loader, nullptr) << c.file;
        EXPECT_EQ(loader->getError(), c.error) << c.file;
        EXPECT_STREQ(SoundLoader::getErrorName(loader->getError()), c.text) << c.file;
        EXPECT_EQ(loader->getChunkData(), nullptr) << c.file;
        loader->release();
    }
    EXPECT_STREQ(SoundLoader::getErrorName(8), "Unknown error code!");
    EXPECT_STREQ(SoundLoader::getErrorName(0), "OK");
}

TEST_F(SoundLoaderTest, PcmFilesLoadWholeWithTheirFormat)
{
    struct Case
    {
        uint32_t channels, bits, frequency, format;
        std::string extra;
    };
    // The 24-bit case shows that an unsupported sample size is not a load error: the bytes and
    // fields are still delivered, and only the audio format comes back as afInvalid.
    const Case cases[] = {
        {1, 8, 8000, SoundLoader::afMono8, ""},
        {2, 8, 11025, SoundLoader::afStereo8, ""},
        {1, 16, 22050, SoundLoader::afMono16, std::string("LIST\x04\0\0\0abcd", 12)},
        {2, 16, 44100, SoundLoader::afStereo16, ""},
        {1, 24, 48000, SoundLoader::afInvalid, ""},
    };
    for (const Case& c : cases)
    {
        // The same 1200 bytes serve every case, whatever the header says, since PCM is copied
        // without being interpreted.
        const std::string samples = zyr_test::pcm16Ramp(2, 300);
        writeHost("data", "a.wav", zyr_test::pcmWave(c.channels, c.bits, c.frequency, samples, c.extra));
        SoundLoader* loader = SoundLoader::openSound("a", "", file::stData, true);
        ASSERT_EQ(loader->getError(), SoundLoader::eNoError) << c.bits;
        EXPECT_FALSE(loader->isStreaming());  // fits in one stream read
        EXPECT_EQ(loader->getChannels(), c.channels);
        EXPECT_EQ(loader->getBitsPerSample(), c.bits);
        EXPECT_EQ(loader->getFrequency(), c.frequency);
        EXPECT_EQ(loader->getAudioFormat(), c.format) << c.channels << "x" << c.bits;
        // Without an extra chunk the data starts at 36 + 8 = 44. The LIST chunk takes 8 + 4 = 12
        // bytes, so the search moves from 36 to 48 and the data starts at 56.
        EXPECT_EQ(loader->getDataOffset(), 44 + c.extra.size());
        EXPECT_EQ(chunk(loader), samples);
        loader->release();
    }
}

TEST_F(SoundLoaderTest, ADataLengthPastTheFileEndIsCutToTheFile)
{
    // The last argument is the length stored in the "data" chunk. The file has 44 + 6 = 50 bytes,
    // so only 50 - 44 = 6 of the stated 1000000 can be used.
    writeHost("data", "long.wav", zyr_test::pcmWave(1, 8, 8000, "abcdef", "", 1000000));
    SoundLoader* loader = SoundLoader::openSound("long", "", file::stData, false);
    ASSERT_EQ(loader->getError(), SoundLoader::eNoError);
    EXPECT_EQ(loader->getDataSize(), 6u);
    EXPECT_EQ(chunk(loader), "abcdef");
    EXPECT_EQ(
        zyr_test::countAtLevel(
            mLog, "[?]", "Sound data chunk of 1000000 bytes runs past the end of the file, only 6 bytes are used\n"),
        1);
    loader->release();
}

TEST_F(SoundLoaderTest, ImaFilesDecodeWholeLikeTheReference)
{
    struct Case
    {
        uint32_t channels, blockAlign, numBlocks, bytesPerBlock;
    };
    // A mono block of 512 bytes holds (512 - 4) / 4 * 8 + 1 = 1017 samples, or 2034 bytes. A
    // stereo block of 1024 holds 1017 per channel, or 4068 bytes.
    const Case cases[] = {{1, 512, 4, 2034}, {2, 1024, 3, 4068}};
    for (const Case& c : cases)
    {
        const std::string blocks = zyr_test::imaBlocks(c.channels, c.blockAlign, c.numBlocks, 77);
        writeHost("data", "ima.wav", zyr_test::imaWave(c.channels, 22050, c.blockAlign, blocks));
        SoundLoader* loader = SoundLoader::openSound("ima", "", file::stData, false);
        ASSERT_EQ(loader->getError(), SoundLoader::eNoError);
        // The block accessors exist only on WAVSoundLoader; the cast holds because a .wav name
        // gets that type.
        auto* wave = static_cast<WAVSoundLoader*>(loader);
        EXPECT_TRUE(wave->isImaAdpcm());
        EXPECT_EQ(wave->getSamplesPerBlock(), 1017u);
        EXPECT_EQ(loader->getBitsPerSample(), 16u);
        EXPECT_EQ(loader->getAudioFormat(), c.channels == 1 ? SoundLoader::afMono16 : SoundLoader::afStereo16);
        // The IMA chunk search starts at 52, and the 8-byte chunk header puts the data at 60.
        EXPECT_EQ(loader->getDataOffset(), 60u);
        EXPECT_EQ(loader->getChunkSize(), c.bytesPerBlock * c.numBlocks);
        EXPECT_EQ(chunk(loader), asBytes(zyr_test::referenceDecode(blocks, c.channels, c.blockAlign)));
        loader->release();
    }
}

TEST_F(SoundLoaderTest, StreamsHandOutTheWholeDataAndRewindToItsStart)
{
    const std::string samples = zyr_test::pcm16Ramp(2, 70000);  // 280,000 bytes: five reads
    writeHost("data", "big.wav", zyr_test::pcmWave(2, 16, 44100, samples));
    SoundLoader* loader = SoundLoader::openSound("big", "", file::stData, true);
    ASSERT_EQ(loader->getError(), SoundLoader::eNoError);
    ASSERT_TRUE(loader->isStreaming());
    // Only the sum is fixed: how many of the four chunks are filled at this moment is left open.
    EXPECT_EQ(loader->getNumFilledChunks() + loader->getNumFreeChunks(), 4u);
    EXPECT_FALSE(loader->isEnd());
    EXPECT_EQ(drain(loader), samples);
    EXPECT_TRUE(loader->isEnd());

    EXPECT_TRUE(loader->rewind());
    // Rewinding drops whatever was decoded ahead. All four chunks become free and none is current,
    // so nextChunk is needed again before reading.
    EXPECT_EQ(loader->getNumFilledChunks(), 0u);
    EXPECT_EQ(loader->getNumFreeChunks(), 4u);
    EXPECT_EQ(loader->getChunkData(), nullptr);
    ASSERT_TRUE(loader->nextChunk());
    // PCM keeps its size when decoded, so the first chunk equals one full stream buffer of 65536
    // bytes.
    EXPECT_EQ(chunk(loader), samples.substr(0, 65536));
    loader->release();
    // Releasing the loader must also close the file stream it was reading from.
    EXPECT_EQ(file::getNumOpenStreams(), 0u);
}

TEST_F(SoundLoaderTest, ImaStreamsDecodeLikeTheReference)
{
    // The data exceeds two stream buffers of 65536 bytes, so decoding has to continue across
    // chunks without losing or repeating a block.
    const std::string blocks = zyr_test::imaBlocks(1, 512, 300, 3);  // 153,600 bytes
    writeHost("data", "ima.wav", zyr_test::imaWave(1, 22050, 512, blocks));
    SoundLoader* loader = SoundLoader::openSound("ima", "", file::stData, true);
    ASSERT_EQ(loader->getError(), SoundLoader::eNoError);
    ASSERT_TRUE(loader->isStreaming());
    EXPECT_EQ(drain(loader), asBytes(zyr_test::referenceDecode(blocks, 1, 512)));
    loader->release();
}

TEST_F(SoundLoaderTest, ReleasedLoadersArePooledByType)
{
    writeHost("data", "a.wav", zyr_test::pcmWave(1, 8, 8000, "abc"));
    // The later counts are absolute, so the pool has to be empty when this test starts.
    EXPECT_EQ(SoundLoader::getNumPooled(), 0u);
    SoundLoader* pcm = SoundLoader::createLoader(SoundLoader::ltPcm);
    pcm->release();
    SoundLoader* wave = SoundLoader::openSound("a", "", file::stData, false);
    EXPECT_NE(wave, pcm);  // the pooled one is of another type
    wave->release();
    EXPECT_EQ(SoundLoader::getNumPooled(), 2u);

    SoundLoader* again = SoundLoader::openSound("a", "", file::stData, false);
    // The pooled wave loader comes back as the same object, with a fresh reference count of 1 and
    // able to load again.
    EXPECT_EQ(again, wave);
    EXPECT_EQ(again->getRefCount(), 1);
    EXPECT_EQ(chunk(again), "abc");
    again->release();

    // Ten more in use at once; released, only the last eight stay.
    std::vector<SoundLoader*> many;
    // The first of these takes the pooled wave loader, which leaves the PCM one in the pool.
    // Releasing all ten then offers eleven loaders for eight places, so the PCM loader and the
    // first two released have to go.
    for (int i = 0; i < 10; ++i)
        many.push_back(SoundLoader::createLoader(SoundLoader::ltWav));
    for (SoundLoader* loader : many)
        loader->release();
    EXPECT_EQ(SoundLoader::getNumPooled(), 8u);
    std::vector<SoundLoader*> reused;
    for (int i = 0; i < 8; ++i)
        reused.push_back(SoundLoader::createLoader(SoundLoader::ltWav));
    // Both lists are sorted because the test fixes which loaders are kept, not the order in which
    // they are reused.
    std::sort(reused.begin(), reused.end());
    std::vector<SoundLoader*> lastEight(many.begin() + 2, many.end());
    std::sort(lastEight.begin(), lastEight.end());
    EXPECT_EQ(reused, lastEight);
    for (SoundLoader* loader : reused)
        loader->release();
}

TEST_F(SoundLoaderTest, RawPcmPassesThrough)
{
    auto* loader = static_cast<PCMSoundLoader*>(SoundLoader::createLoader(SoundLoader::ltPcm));
    uint8_t* raw = static_cast<uint8_t*>(zyr_malloc(4));
    // The refused call below must leave this buffer intact, because the same pointer is handed
    // over again once the format is set.
    memcpy(raw, "wxyz", 4);
    EXPECT_FALSE(loader->loadWhole(raw, 4));  // no format described yet
    loader->setFormat(1, 16, 8000, 4);
    ASSERT_TRUE(loader->loadWhole(raw, 4));
    EXPECT_EQ(chunk(loader), "wxyz");
    EXPECT_EQ(loader->getAudioFormat(), SoundLoader::afMono16);
    loader->release();
}
}  // namespace
