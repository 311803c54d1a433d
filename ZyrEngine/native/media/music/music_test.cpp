#include "media/music/music.h"

#include "app/App.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "media/sound/OpenAL/SoundSourceOpenAL.h"
#include "media/sound/SoundManager.h"
#include "media/sound/SoundSource.h"
#include "media/sound/SoundTestSupport.h"

#include <AL/al.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> gEnded;

void onEnded(unsigned char, void* data)
{
    gEnded.emplace_back(static_cast<const char*>(data));
}

// The game's playlist: the next track as soon as one ends.
void playNext(unsigned char, void*)
{
    music::play("a", "media/music", true, 0.0f);
}

class MusicTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        // Two seconds each: long enough to outlast a test's fades.
        for (const char* name : {"media/music/a.wav", "media/music/b.wav", "theme.wav"})
            writeHost("data", name, zyr_test::pcmWave(1, 16, 22050, zyr_test::pcm16Ramp(1, 44100)));
        writeHost("data", "media/music/jingle.wav", zyr_test::pcmWave(1, 16, 22050, zyr_test::pcm16Ramp(1, 1100)));
        app::onBecomeActive();
        gEnded.clear();
        event::regCallback(EVENT_MUSIC_FINISHED, onEnded);
        mLog.clear();
    }

    static void frames(int n, float dt = 0.02f)
    {
        for (int i = 0; i < n; ++i)
            app::update(dt);
    }

    static music::TrackInfo current() { return music::_getTrack(false); }
    static music::TrackInfo next() { return music::_getTrack(true); }

    // The level OpenAL plays the source at.
    static float gain(SoundSource* source)
    {
        ALfloat value = -1.0f;
        alGetSourcef(static_cast<SoundSourceOpenAL*>(source)->getALSource(), AL_GAIN, &value);
        return value;
    }

    static uint32_t liveSources() { return SoundManager::get()->getNumSources(); }
};

TEST_F(MusicTest, InvalidArgumentsAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {{nullptr, "media"}, {"", "media"}, {"a", nullptr}};
    for (const auto& [name, directory] : cases)
    {
        mLog.clear();
        EXPECT_FALSE(music::play(name, directory, true, 1.0f));
        EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", "Fail to play music, invalid param!\n"), 1);
    }
    EXPECT_EQ(next().name, std::string());
    EXPECT_EQ(liveSources(), 0u);
}

TEST_F(MusicTest, ThePathIsTheDirectoryASlashAndTheName)
{
    struct Case
    {
        const char* name;
        const char* directory;
        const char* path;
        bool plays;
    };
    const Case cases[] = {
        {"a", "media/music", "media/music/a", true},
        {"theme", "", "theme", true},
        {"nope", "media/music", "media/music/nope", false},
        {"nope", "", "nope", false},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(music::play(c.name, c.directory, true, 1.0f), c.plays) << c.path;
        EXPECT_STREQ(next().name, c.path);
        EXPECT_EQ(next().source != nullptr, c.plays) << c.path;
        EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]",
                                         "Couldn't play music track with name '" + std::string(c.path) + "'!!!\n"),
                  c.plays ? 0 : 1);
    }
}

TEST_F(MusicTest, PlayingTheCurrentTrackWithNothingFadingInChangesNothing)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    const music::TrackInfo before = current();
    ASSERT_NE(before.source, nullptr);
    EXPECT_FLOAT_EQ(before.fade, 1.0f);
    EXPECT_FLOAT_EQ(gain(before.source), 1.0f);
    EXPECT_TRUE(before.source->isLooping());
    EXPECT_EQ(before.source->getState(), SoundSource::ssPlaying);
    EXPECT_EQ(next().source, nullptr);

    EXPECT_TRUE(music::play("a", "media/music", false, 3.0f));
    EXPECT_EQ(current().source, before.source);
    EXPECT_TRUE(current().loop);
    EXPECT_EQ(next().source, nullptr);
    EXPECT_STREQ(next().name, "");
    EXPECT_EQ(liveSources(), 1u);
}

TEST_F(MusicTest, ASecondTrackCrossFadesAndTheFirstGoesAtTheSecondsFullLevel)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    SoundSource* a = current().source;
    ASSERT_TRUE(music::play("b", "media/music", false, 1.0f));
    SoundSource* b = next().source;
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isLooping());
    EXPECT_FLOAT_EQ(gain(b), 0.0f);
    EXPECT_EQ(b->getState(), SoundSource::ssPlaying);

    frames(10);  // 0.2 s at one per second
    EXPECT_NEAR(current().fade, 0.8f, 1e-4);
    EXPECT_NEAR(next().fade, 0.2f, 1e-4);
    EXPECT_NEAR(gain(a), 0.8f, 1e-4);
    EXPECT_NEAR(gain(b), 0.2f, 1e-4);

    frames(39);
    EXPECT_EQ(current().source, a);
    EXPECT_EQ(liveSources(), 2u);
    frames(1);
    EXPECT_EQ(current().source, b);
    EXPECT_STREQ(current().name, "media/music/b");
    EXPECT_NEAR(gain(b), 1.0f, 1e-4);
    EXPECT_EQ(next().source, nullptr);
    EXPECT_STREQ(next().name, "");
    EXPECT_EQ(liveSources(), 1u);  // a was stopped and released
}

TEST_F(MusicTest, PlayingTheTrackThatFadesOutSwapsThemBack)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    SoundSource* a = current().source;
    ASSERT_TRUE(music::play("b", "media/music", true, 1.0f));
    SoundSource* b = next().source;
    frames(15);
    // b is already fading in: a second play of it keeps the fade going.
    EXPECT_TRUE(music::play("b", "media/music", true, 1.0f));
    EXPECT_EQ(next().source, b);
    EXPECT_NEAR(next().fade, 0.3f, 1e-4);

    EXPECT_TRUE(music::play("a", "media/music", true, 0.5f));
    EXPECT_EQ(current().source, b);
    EXPECT_EQ(next().source, a);
    EXPECT_NEAR(next().fade, 0.7f, 1e-4);
    frames(5);  // two per second now
    EXPECT_NEAR(gain(a), 0.9f, 1e-4);
    EXPECT_NEAR(gain(b), 0.1f, 1e-4);
    frames(3);
    EXPECT_EQ(current().source, a);
    EXPECT_EQ(next().source, nullptr);
    EXPECT_EQ(liveSources(), 1u);
}

TEST_F(MusicTest, AThirdTrackDuringAFadeReplacesTheOneFadingOut)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    ASSERT_TRUE(music::play("b", "media/music", true, 1.0f));
    SoundSource* b = next().source;
    frames(10);
    ASSERT_TRUE(music::play("theme", "", true, 1.0f));
    EXPECT_EQ(current().source, b);  // with its fade so far
    EXPECT_NEAR(current().fade, 0.2f, 1e-4);
    EXPECT_STREQ(next().name, "theme");
    EXPECT_FLOAT_EQ(next().fade, 0.0f);
    EXPECT_EQ(liveSources(), 2u);
}

TEST_F(MusicTest, AFadeOfZeroSwitchesWithinTheCall)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    ASSERT_TRUE(music::play("b", "media/music", true, 0.0f));
    EXPECT_STREQ(current().name, "media/music/b");
    EXPECT_FLOAT_EQ(gain(current().source), 1.0f);
    EXPECT_EQ(next().source, nullptr);
    EXPECT_EQ(liveSources(), 1u);
}

TEST_F(MusicTest, AtVolumeZeroPlayOnlyRecordsTheTrackAndRaisingTheVolumeStartsIt)
{
    music::setVolume(0.0f);
    EXPECT_TRUE(music::play("a", "media/music", false, 2.0f));
    EXPECT_EQ(liveSources(), 0u);
    EXPECT_STREQ(next().name, "media/music/a");
    frames(10);
    EXPECT_EQ(liveSources(), 0u);

    music::setVolume(0.0005f);  // below the step that counts
    EXPECT_FLOAT_EQ(music::getVolume(), 0.0f);
    music::setVolume(0.6f);
    EXPECT_FLOAT_EQ(music::getVolume(), 0.6f);
    ASSERT_NE(current().source, nullptr);
    EXPECT_STREQ(current().name, "media/music/a");
    EXPECT_FALSE(current().source->isLooping());
    EXPECT_FLOAT_EQ(current().fade, 1.0f);
    EXPECT_FLOAT_EQ(gain(current().source), 0.6f);
    EXPECT_STREQ(next().name, "");
    EXPECT_EQ(next().source, nullptr);

    // With a fade of 0 the silent switch moves the name at once.
    music::stop();
    EXPECT_TRUE(music::play("b", "media/music", true, 0.0f));
    EXPECT_STREQ(current().name, "media/music/b");
    EXPECT_EQ(liveSources(), 0u);
}

TEST_F(MusicTest, SilencedMusicReleasesItsSourcesAfterFiveActiveUnpausedSeconds)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    music::setVolume(0.0f);
    EXPECT_FLOAT_EQ(gain(current().source), 0.0f);
    frames(240);  // 4.8 s
    ASSERT_NE(current().source, nullptr);

    music::setPaused(true);
    frames(50);
    music::setPaused(false);
    app::onResignActive();
    frames(50);
    app::onBecomeActive();
    frames(9);
    ASSERT_NE(current().source, nullptr);
    frames(2);
    EXPECT_EQ(current().source, nullptr);
    EXPECT_EQ(liveSources(), 0u);
    EXPECT_STREQ(current().name, "media/music/a");

    music::setVolume(0.5f);
    ASSERT_NE(current().source, nullptr);
    EXPECT_FLOAT_EQ(gain(current().source), 0.5f);
    EXPECT_EQ(current().source->getState(), SoundSource::ssPlaying);
}

TEST_F(MusicTest, ANonLoopingTrackThatEndsIsAnnouncedOnce)
{
    ASSERT_TRUE(music::play("jingle", "media/music", false, 0.0f));
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i)
    {
        frames(1);
        ended = !gEnded.empty();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ended);
    frames(5);
    EXPECT_EQ(gEnded, (std::vector<std::string>{"media/music/jingle"}));
    EXPECT_EQ(current().source, nullptr);
    EXPECT_STREQ(current().name, "");
    EXPECT_EQ(liveSources(), 0u);
}

TEST_F(MusicTest, AnEndedTracksHandlerCanStartTheNextOne)
{
    event::regCallback(EVENT_MUSIC_FINISHED, playNext, true);
    ASSERT_TRUE(music::play("jingle", "media/music", false, 0.0f));
    SoundSource* jingle = current().source;
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i)
    {
        frames(1);
        ended = !gEnded.empty();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ended);
    ASSERT_NE(current().source, nullptr);
    EXPECT_NE(current().source, jingle);
    EXPECT_STREQ(current().name, "media/music/a");
    EXPECT_EQ(current().source->getState(), SoundSource::ssPlaying);
    frames(1);
    EXPECT_EQ(liveSources(), 1u);
    event::unregCallback(EVENT_MUSIC_FINISHED, playNext);
}

TEST_F(MusicTest, PausingPausesBothTracksAndHoldsTheFade)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    ASSERT_TRUE(music::play("b", "media/music", true, 1.0f));
    frames(10);
    music::setPaused(true);
    EXPECT_TRUE(music::isPaused());
    EXPECT_EQ(current().source->getState(), SoundSource::ssPaused);
    EXPECT_EQ(next().source->getState(), SoundSource::ssPaused);
    frames(20);
    EXPECT_NEAR(next().fade, 0.2f, 1e-4);

    // A track started while paused waits for the resume.
    ASSERT_TRUE(music::play("theme", "", true, 1.0f));
    EXPECT_EQ(next().source->getState(), SoundSource::ssNone);
    music::setPaused(false);
    EXPECT_EQ(current().source->getState(), SoundSource::ssPlaying);
    EXPECT_EQ(next().source->getState(), SoundSource::ssPlaying);
    frames(10);
    EXPECT_NEAR(next().fade, 0.2f, 1e-4);
}

TEST_F(MusicTest, StopSilencesAndReleasesAtOnceKeepingTheNames)
{
    ASSERT_TRUE(music::play("a", "media/music", true, 0.0f));
    ASSERT_TRUE(music::play("b", "media/music", true, 1.0f));
    music::stop();
    EXPECT_FLOAT_EQ(music::getVolume(), 0.0f);
    EXPECT_EQ(liveSources(), 0u);
    EXPECT_STREQ(current().name, "media/music/a");
    EXPECT_STREQ(next().name, "media/music/b");
}
}  // namespace
