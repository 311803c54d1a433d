#include "media/sound/SoundManager.h"

#include "core/EventIds.h"
#include "media/sound/OpenAL/SoundBufferOpenAL.h"
#include "media/sound/OpenAL/SoundManagerOpenAL.h"
#include "media/sound/OpenAL/SoundSourceOpenAL.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/SoundLoader.h"
#include "media/sound/SoundSource.h"
#include "media/sound/SoundTestSupport.h"
#include "testing/OtherThread.h"

#include <AL/al.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using zyr_test::FileFixture;

std::vector<SoundSource*> gFinished;

void onFinished(unsigned char, void* data)
{
    gFinished.push_back(static_cast<SoundSource*>(data));
}

class SoundManagerTest : public FileFixture
{
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        gFinished.clear();
        event::regCallback(EVENT_SOUND_SOURCE_FINISHED, onFinished);
        // 50 ms of mono 16-bit sound, and 0.18 s of a stereo stream at
        // 192 kHz: long enough for five stream reads, short to play.
        writeHost("data", "click.wav", zyr_test::pcmWave(1, 16, 44100, zyr_test::pcm16Ramp(1, 2205)));
        mStreamSamples = zyr_test::pcm16Ramp(2, 35000);
        writeHost("data", "music/theme.wav", zyr_test::pcmWave(2, 16, 192000, mStreamSamples));
        mLog.clear();
    }

    void activate() { app::onBecomeActive(); }

    static SoundManager* manager() { return SoundManager::get(); }

    // Runs the manager's frame step until `done` holds; OpenAL Soft's null
    // output plays in real time. False when it never held.
    template <typename Done>
    static bool runUntil(Done done)
    {
        for (int i = 0; i < 4000; ++i)
        {
            manager()->update(0.005f);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static SoundSource* make(const char* name, bool autoplay = false, bool streaming = false)
    {
        return manager()->createSource(name, "", autoplay, streaming);
    }

    std::string mStreamSamples;
};

TEST_F(SoundManagerTest, InitKeepsTheOneManagerAndKnowsOnlyOpenAL)
{
    SoundManager* first = manager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getApi(), 0);
    EXPECT_TRUE(SoundManager::isReady());
    EXPECT_FALSE(SoundManager::init(0));
    EXPECT_EQ(mLog.count("Fail to initialize SoundManager instance, because there it's already exist!\n"), 1);
    EXPECT_EQ(manager(), first);

    SoundManager::shutdown();
    EXPECT_EQ(manager(), nullptr);
    EXPECT_FALSE(SoundManager::isReady());
    SoundManager::shutdown();
    EXPECT_EQ(mLog.count("Fail to deinitialize SoundManager instance, because there it's not exist!\n"), 1);
    EXPECT_FALSE(SoundManager::init(1));
    EXPECT_EQ(mLog.count("Fail to initialize SoundManager instance, because API value is invalid: '1'!\n"), 1);
    EXPECT_EQ(manager(), nullptr);
    EXPECT_TRUE(SoundManager::init(0));
}

TEST_F(SoundManagerTest, TheManagerRunsInTheAppQueue)
{
    int32_t count = 0;
    Vary** objects = vary::getQueueObjects(vary::kAppQueue, count);
    ASSERT_NE(objects, nullptr);
    EXPECT_NE(std::find(objects, objects + count, static_cast<Vary*>(manager())), objects + count);
}

TEST_F(SoundManagerTest, NoSourceBeforeTheApplicationIsActive)
{
    EXPECT_FALSE(manager()->isActive());
    EXPECT_EQ(make("click"), nullptr);
    EXPECT_EQ(mLog.text(), "");
    activate();
    EXPECT_TRUE(manager()->isActive());
    SoundSource* source = make("click");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getState(), SoundSource::ssNone);
    EXPECT_FLOAT_EQ(source->getVolume(), 1.0f);
    source->release();
}

TEST_F(SoundManagerTest, RefusalsAreLogged)
{
    activate();
    writeHost("data", "x.ogg", "OggS");
    struct Case
    {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "Couldn't create SoundSource, name is invalid!\n"},
        {"", "Couldn't create SoundSource, name is invalid!\n"},
        {"nope", "Fail to load sound with name 'nope'. Error is 'File not found'.\n"},
        {"x.ogg", "Fail to load sound with name 'x.ogg'. Error is 'null'.\n"},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(make(c.name), nullptr);
        EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", c.line), 1) << mLog.text();
    }
    EXPECT_EQ(manager()->getNumBuffers(), 0u);
}

TEST_F(SoundManagerTest, ThirtyTwoSourcesAtMost)
{
    activate();
    std::vector<SoundSource*> sources;
    for (uint32_t i = 0; i < SoundManager::kMaxSources; ++i)
        sources.push_back(make("click"));
    EXPECT_EQ(std::count(sources.begin(), sources.end(), nullptr), 0);
    EXPECT_EQ(make("click"), nullptr);
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[?]", "Couldn't create SoundSource because limit was reached (32)!\n"), 1);
    sources[5]->release();
    sources[5] = make("click");
    EXPECT_NE(sources[5], nullptr);
    for (SoundSource* source : sources)
        source->release();
    EXPECT_EQ(manager()->getNumSources(), 0u);
}

TEST_F(SoundManagerTest, StaticSourcesShareABufferAndStreamsHaveTheirOwn)
{
    activate();
    SoundSource* a = make("click");
    SoundSource* b = make("click");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getBuffer(), b->getBuffer());
    EXPECT_STREQ(a->getBuffer()->getName(), "click");
    EXPECT_EQ(a->getBuffer()->getRefCount(), 3);  // the cache and two sources

    SoundSource* s1 = make("music/theme", false, true);
    SoundSource* s2 = make("music/theme", false, true);
    ASSERT_TRUE(s1 && s2);
    EXPECT_NE(s1->getBuffer(), s2->getBuffer());
    for (SoundSource* s : {s1, s2})
    {
        EXPECT_TRUE(s->getBuffer()->isStreaming());
        EXPECT_EQ(std::string(s->getBuffer()->getName()).rfind("_stream_", 0), 0u) << s->getBuffer()->getName();
    }
    EXPECT_STRNE(s1->getBuffer()->getName(), s2->getBuffer()->getName());
    EXPECT_EQ(manager()->getNumBuffers(), 3u);

    // A buffer nobody uses goes as soon as its last source does.
    a->release();
    EXPECT_NE(manager()->findBuffer("click"), nullptr);
    b->release();
    EXPECT_EQ(manager()->findBuffer("click"), nullptr);
    s1->release();
    s2->release();
    EXPECT_EQ(manager()->getNumBuffers(), 0u);
}

TEST_F(SoundManagerTest, PreloadedBuffersStayUntilRemoved)
{
    activate();
    SoundLoader* loader = SoundLoader::openSound("click", "", file::stData, false);
    EXPECT_TRUE(manager()->preloadBuffer("click", loader));
    loader->release();
    SoundBuffer* buffer = manager()->findBuffer("click");
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->test(SoundBuffer::fPreloaded));

    SoundSource* source = make("click");
    EXPECT_EQ(source->getBuffer(), buffer);
    source->release();
    manager()->update(SoundManager::kPurgePeriod + 1.0f);
    EXPECT_EQ(manager()->findBuffer("click"), buffer);

    manager()->removeBuffer("click");
    EXPECT_EQ(manager()->findBuffer("click"), nullptr);
    manager()->removeBuffer("click");
    EXPECT_EQ(mLog.count("Fail to unload buffer with name 'click', it's not found!\n"), 1);

    EXPECT_FALSE(manager()->preloadBuffer("", nullptr));
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[?]", "Fail to preload SoundBuffer, because some params are invalid!\n"),
              1);
    SoundLoader* missing = SoundLoader::openSound("nope", "", file::stData, false);
    EXPECT_FALSE(manager()->preloadBuffer("nope", missing));
    EXPECT_EQ(
        zyr_test::countAtLevel(mLog, "[?]", "Fail to preload SoundBuffer, sound loader error is 'File not found'!\n"),
        1);
    missing->release();
}

TEST_F(SoundManagerTest, UnusedBuffersArePurgedByTheCountdown)
{
    activate();
    SoundLoader* loader = SoundLoader::openSound("click", "", file::stData, false);
    SoundBuffer* buffer = static_cast<SoundManagerOpenAL*>(manager())->findBuffer("click");
    EXPECT_EQ(buffer, nullptr);
    // A buffer made for a source that never came: only the cache holds it.
    ASSERT_TRUE(manager()->preloadBuffer("click", loader));
    manager()->findBuffer("click")->clear(SoundBuffer::fPreloaded);
    loader->release();
    manager()->purgeBuffers(false);
    EXPECT_EQ(manager()->findBuffer("click"), nullptr);
    EXPECT_FLOAT_EQ(manager()->getPurgeCountdown(), SoundManager::kPurgePeriod);

    loader = SoundLoader::openSound("click", "", file::stData, false);
    ASSERT_TRUE(manager()->preloadBuffer("click", loader));
    loader->release();
    manager()->findBuffer("click")->clear(SoundBuffer::fPreloaded);
    manager()->update(SoundManager::kPurgePeriod - 1.0f);
    EXPECT_NE(manager()->findBuffer("click"), nullptr);
    manager()->update(1.0f);
    EXPECT_EQ(manager()->findBuffer("click"), nullptr);
}

TEST_F(SoundManagerTest, AFullCacheForcesOutUnusedBuffers)
{
    activate();
    SoundLoader* loader = SoundLoader::openSound("click", "", file::stData, false);
    for (uint32_t i = 0; i < SoundManager::kMaxBuffers; ++i)
        ASSERT_TRUE(manager()->preloadBuffer(SimpleString<64>::fromFormat("b%03u", i).c_str(), loader));
    EXPECT_EQ(manager()->getNumBuffers(), 128u);
    // The names stay sorted and found.
    EXPECT_STREQ(manager()->findBuffer("b077")->getName(), "b077");

    // Again with every buffer held by someone: no room.
    std::vector<SoundBuffer*> held;
    for (uint32_t i = 0; i < SoundManager::kMaxBuffers; ++i)
    {
        held.push_back(manager()->findBuffer(SimpleString<64>::fromFormat("b%03u", i).c_str()));
        held.back()->addRef();
    }
    EXPECT_FALSE(manager()->preloadBuffer("extra", loader));
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[?]", "Couldn't create SoundBuffer because limit was reached (128)!\n"), 1);
    for (SoundBuffer* buffer : held)
        buffer->release();

    // Preloaded buffers nobody uses are forced out for a new one.
    EXPECT_TRUE(manager()->preloadBuffer("extra", loader));
    EXPECT_EQ(manager()->getNumBuffers(), 1u);
    EXPECT_NE(manager()->findBuffer("extra"), nullptr);
    loader->release();
}

TEST_F(SoundManagerTest, VolumeSpeedAndDuration)
{
    activate();
    writeHost("data", "second.wav", zyr_test::pcmWave(2, 16, 44100, std::string(176400, '\0')));
    SoundSource* source = make("second");
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->getDuration(), 1.0f);
    struct Case
    {
        float given, volume, speed;
    };
    const Case cases[] = {
        {1.7f, 1.0f, 1.7f}, {-0.2f, 0.0f, 0.5f}, {0.1f, 0.1f, 0.5f}, {3.0f, 1.0f, 2.0f}, {0.75f, 0.75f, 0.75f}};
    const ALuint al = static_cast<SoundSourceOpenAL*>(source)->getALSource();
    for (const Case& c : cases)
    {
        EXPECT_TRUE(source->setVolume(c.given));
        EXPECT_TRUE(source->setSpeed(c.given));
        EXPECT_FLOAT_EQ(source->getVolume(), c.volume) << c.given;
        EXPECT_FLOAT_EQ(source->getSpeed(), c.speed) << c.given;
        float gain = -1, pitch = -1;
        alGetSourcef(al, AL_GAIN, &gain);
        alGetSourcef(al, AL_PITCH, &pitch);
        EXPECT_FLOAT_EQ(gain, c.volume);
        EXPECT_FLOAT_EQ(pitch, c.speed);
    }
    SoundSource* stream = make("music/theme", false, true);
    EXPECT_FLOAT_EQ(stream->getDuration(), 0.0f);
    stream->release();
    source->release();
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(SoundManagerTest, AStaticSoundFinishesOnce)
{
    activate();
    SoundSource* source = make("click", true);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getState(), SoundSource::ssPlaying);
    EXPECT_TRUE(source->update());
    ASSERT_TRUE(runUntil([&] { return source->getState() == SoundSource::ssFinished; }));
    EXPECT_FALSE(source->update());
    EXPECT_EQ(gFinished, std::vector<SoundSource*>{source});
    source->setState(SoundSource::ssFinished);
    EXPECT_EQ(gFinished.size(), 1u);
    EXPECT_FALSE(source->setState(9));
    EXPECT_EQ(source->getState(), SoundSource::ssFinished);
    source->release();
}

// A handler of the end may use the manager, and so may another thread
// meanwhile (the loader's, making buffers): the manager's lock is given back
// before the end is announced.
TEST_F(SoundManagerTest, TheEndOfASourceIsAnnouncedWithoutTheManagerLock)
{
    static std::unique_ptr<zyr_test::OtherThread> asking;
    static bool answered;
    static bool bufferFound;
    answered = false;
    bufferFound = false;
    auto onEnd = [](unsigned char, void*) {
        asking = std::make_unique<zyr_test::OtherThread>(
            [] { bufferFound = SoundManager::get()->findBuffer("click") != nullptr; });
        answered = asking->doneWithin(std::chrono::seconds(3));
    };
    event::regCallback(EVENT_SOUND_SOURCE_FINISHED, onEnd);
    activate();
    SoundSource* source = make("click", true);
    ASSERT_NE(source, nullptr);
    const bool finished = runUntil([&] { return source->getState() == SoundSource::ssFinished; });
    asking.reset();  // joins: the lock is free by now
    event::unregCallback(EVENT_SOUND_SOURCE_FINISHED, onEnd);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(bufferFound);
    EXPECT_EQ(gFinished, std::vector<SoundSource*>{source});  // announced once, with the source
    source->release();
}

TEST_F(SoundManagerTest, AStreamPlaysToItsEndAndRestartsFromTheDataStart)
{
    activate();
    SoundSource* source = make("music/theme", true, true);
    ASSERT_NE(source, nullptr);
    auto* al = static_cast<SoundSourceOpenAL*>(source);
    EXPECT_EQ(al->getNumQueued(), 2);
    ASSERT_TRUE(runUntil([&] { return source->getState() == SoundSource::ssFinished; }));
    EXPECT_EQ(gFinished, std::vector<SoundSource*>{source});
    EXPECT_EQ(al->getNumQueued(), 0);
    for (int i = 0; i < 20; ++i)
        manager()->update(0.01f);
    EXPECT_EQ(gFinished.size(), 1u);

    // Played again: the first upload is the start of the data.
    SoundLoader* loader = source->getBuffer()->getLoader();
    source->play();
    EXPECT_EQ(al->getNumQueued(), 2);
    ASSERT_NE(loader->getChunkData(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loader->getChunkData()), loader->getChunkSize()),
              mStreamSamples.substr(65536, 65536));  // the second of the two uploads
    ASSERT_TRUE(runUntil([&] { return source->getState() == SoundSource::ssFinished; }));
    EXPECT_EQ(gFinished.size(), 2u);
    source->release();
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(SoundManagerTest, ALoopingStreamNeverFinishes)
{
    activate();
    const std::string samples = zyr_test::pcm16Ramp(2, 75000);
    writeHost("data", "music/long.wav", zyr_test::pcmWave(2, 16, 192000, samples));
    SoundSource* source = make("music/long", false, true);
    ASSERT_NE(source, nullptr);
    source->setLooping(true);
    source->play();
    const SoundBuffer* buffer = source->getBuffer();
    // Each turn ends with the stream at its end while the last chunk plays;
    // then the loader rewinds.
    bool atEnd = false;
    int wraps = 0;
    EXPECT_TRUE(runUntil([&] {
        const bool now = buffer->isEndOfStream();
        wraps += !now && atEnd ? 1 : 0;
        atEnd = now;
        return wraps >= 3 || source->getState() != SoundSource::ssPlaying;
    }));
    EXPECT_EQ(wraps, 3);
    EXPECT_EQ(source->getState(), SoundSource::ssPlaying);
    EXPECT_TRUE(gFinished.empty());
    source->stop();
    EXPECT_EQ(static_cast<SoundSourceOpenAL*>(source)->getNumQueued(), 0);
    EXPECT_FALSE(source->update());
    source->release();
}

TEST_F(SoundManagerTest, ALoopingStaticSourceLoopsInOpenAL)
{
    activate();
    SoundSource* source = make("click");
    source->setLooping(true);
    ALint looping = AL_FALSE;
    alGetSourcei(static_cast<SoundSourceOpenAL*>(source)->getALSource(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    source->release();
}

TEST_F(SoundManagerTest, DeactivationPausesOnlyPlayingSources)
{
    activate();
    SoundSource* playing = make("music/theme", true, true);
    SoundSource* paused = make("click", true);
    SoundSource* idle = make("click");
    paused->pause(true);
    app::onResignActive();
    EXPECT_FALSE(manager()->isActive());
    EXPECT_EQ(playing->getState(), SoundSource::ssPaused);
    EXPECT_TRUE(playing->test(SoundSource::fPausedByDeactivation));
    EXPECT_FALSE(paused->test(SoundSource::fPausedByDeactivation));
    EXPECT_EQ(idle->getState(), SoundSource::ssNone);
    EXPECT_EQ(make("click"), nullptr);

    activate();
    EXPECT_EQ(playing->getState(), SoundSource::ssPlaying);
    EXPECT_FALSE(playing->test(SoundSource::fPausedByDeactivation));
    EXPECT_EQ(paused->getState(), SoundSource::ssPaused);
    EXPECT_EQ(idle->getState(), SoundSource::ssNone);
    for (SoundSource* s : {playing, paused, idle})
        s->release();
}

TEST_F(SoundManagerTest, OpenALErrorsAreLoggedOnlyWhileActive)
{
    activate();
    alSourcef(0xFFFFFF, AL_GAIN, 1.0f);
    EXPECT_FALSE(SoundManagerOpenAL::checkError("here.cpp", 12));
    EXPECT_EQ(mLog.count("Error has occurred: 0xa001, file: 'here.cpp' at line '12'\n"), 1);
    app::onResignActive();
    mLog.clear();
    alSourcef(0xFFFFFF, AL_GAIN, 1.0f);
    EXPECT_TRUE(SoundManagerOpenAL::checkError("here.cpp", 13));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(SoundManagerTest, ShutdownTakesLiveSourcesWithIt)
{
    activate();
    make("click", true);
    make("music/theme", true, true);
    SoundManager::shutdown();
    EXPECT_EQ(manager(), nullptr);
    EXPECT_EQ(file::getNumOpenStreams(), 0u);
}
}  // namespace
