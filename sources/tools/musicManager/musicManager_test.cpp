// The game's music manager on the engine's music player (OpenAL Soft's null
// output): a track asked for again keeps playing, the volume from the game
// config, the playlist after a track's end, and the script class.
#include "tools/musicManager/musicManager.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "media/music/music.h"
#include "media/sound/SoundTestSupport.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"
#include "tools/lua_support/lua_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace qor_test;

// Plays short generated waves through the real player and advances time by hand with frames(), so
// fades and ends come at known moments.
class MusicManagerTest : public ToolsTest
{
protected:
    void prepareData() override
    {
        // Two seconds each: longer than any test runs them.
        for (const char* name : {"media/music/theme.wav", "media/music/battle.wav"})
            writeData(name, zyr_test::pcmWave(1, 16, 22050, zyr_test::pcm16Ramp(1, 44100)));
        // Without a volume no config file is written, which leaves unmute to its default.
        if (!mMusicVolume.empty())
            writeData("configs/config.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                                              "<dict><key>game</key><dict><key>musicVolume</key>" +
                                                  mMusicVolume + "</dict></dict></plist>");
    }
    void SetUp() override
    {
        // Refers to the binding unit so that it is linked and the MusicManager class is there for
        // the script tests.
        lua_support::linkMusicBindings();
        ToolsTest::SetUp();
        musicManager::init();
        // init keeps the playlist, which is global, so entries of an earlier test would otherwise
        // carry over.
        musicManager::clearPlaylist();
    }
    void TearDown() override
    {
        musicManager::clearPlaylist();
        musicManager::shutdown();
        ToolsTest::TearDown();
    }
    static std::string playing()
    {
        // During a cross-fade the new track sits in the "next" slot while the old one fades out in
        // the other, so the next slot is asked first. The result is "" when neither holds a
        // source.
        const music::TrackInfo next = music::_getTrack(true);
        if (next.source)
            return next.name;
        const music::TrackInfo current = music::_getTrack(false);
        return current.source ? current.name : "";
    }

    // The raw plist element for game.musicVolume, such as "<integer>40</integer>"; it must be set
    // before prepareData writes the config.
    std::string mMusicVolume;
};

TEST_F(MusicManagerTest, ATrackAskedForAgainKeepsPlayingWithItsLoopFlag)
{
    musicManager::playTemp("theme.wav", true);
    EXPECT_STREQ(musicManager::getCurrentTrack(), "media/music/theme.wav");
    EXPECT_EQ(playing(), "media/music/theme.wav");
    EXPECT_TRUE(mLog.contains("music: playing 'media/music/theme.wav' in a loop"));
    // 40 frames of 0.05 s make 2 s, well past the 0.5 s fade, so the track has moved to the
    // current slot.
    frames(40, 0.05f);  // the cross-fade is over
    SoundSource* source = music::_getTrack(false).source;
    ASSERT_NE(source, nullptr);

    // The request differs only in its loop flag: the same source must go on, still looping, with
    // no second track started beside it.
    musicManager::playTemp("theme.wav", false);
    EXPECT_EQ(music::_getTrack(false).source, source);
    EXPECT_TRUE(music::_getTrack(false).loop);
    EXPECT_EQ(music::_getTrack(true).source, nullptr);

    musicManager::playTemp("battle.wav", false);
    EXPECT_STREQ(musicManager::getCurrentTrack(), "media/music/battle.wav");
    EXPECT_EQ(playing(), "media/music/battle.wav");
}

TEST_F(MusicManagerTest, ATrackThatCannotPlayLeavesTheCurrentOneAndIsTriedAgain)
{
    zyr_test::AssertCapture asserts;
    musicManager::playTemp(nullptr, true);
    // The assert is counted by the text passed to the check in playTemp, so renaming it there
    // breaks this line.
    EXPECT_EQ(asserts.countExpression("track"), 1);
    musicManager::playTemp("missing.wav", true);
    // The failed start was not recorded, so the same request is not taken for a repeat once the
    // file exists below.
    EXPECT_STREQ(musicManager::getCurrentTrack(), "");
    writeData("media/music/missing.wav", zyr_test::pcmWave(1, 16, 22050, zyr_test::pcm16Ramp(1, 44100)));
    musicManager::playTemp("missing.wav", true);
    EXPECT_STREQ(musicManager::getCurrentTrack(), "media/music/missing.wav");
}

TEST_F(MusicManagerTest, WithoutTheConfigValueUnmuteGivesFullVolume)
{
    // Muted first, so that the full volume afterwards can only come from unmute.
    musicManager::mute();
    EXPECT_EQ(musicManager::getVolume(), 0.0f);
    musicManager::unmute();
    EXPECT_FLOAT_EQ(musicManager::getVolume(), 1.0f);
}

// Each parameter pairs the plist element written to the config with the volume expected after
// unmute.
class MusicVolumeTest : public MusicManagerTest, public testing::WithParamInterface<std::pair<const char*, float>>
{
protected:
    void prepareData() override
    {
        // Has to come before the base call, which writes the config from this member.
        mMusicVolume = GetParam().first;
        MusicManagerTest::prepareData();
    }
};

TEST_P(MusicVolumeTest, UnmuteTakesTheConfiguredPercent)
{
    eval("MusicManager:mute()");
    EXPECT_EQ(eval("return MusicManager:getVolume()"), "0");
    // This "0" is the fixed result that the script method returns, not the volume, which is
    // checked on the next line.
    EXPECT_EQ(eval("return MusicManager:unmute()"), "0");
    EXPECT_FLOAT_EQ(musicManager::getVolume(), GetParam().second);
}

// A whole percent, a real that loses its fraction (70.9 to 70, so 0.7), and a text that is no
// number and falls back to full volume.
INSTANTIATE_TEST_SUITE_P(Values, MusicVolumeTest,
                         testing::Values(std::make_pair("<integer>40</integer>", 0.4f),
                                         std::make_pair("<real>70.9</real>", 0.7f),
                                         std::make_pair("<string>loud</string>", 1.0f)));

TEST_F(MusicManagerTest, ATrackEndingWithAnEmptyPlaylistLeavesSilenceElseThePlaylistFollows)
{
    musicManager::playTemp("theme.wav", false);
    frames(40, 0.05f);
    musicManager::mute();  // the engine's sources stop; the manager waits for an end
    // An array, not a literal, because the event passes its data as a non-const pointer.
    char ended[] = "media/music/theme.wav";
    event::fireEvent(EVENT_MUSIC_FINISHED, ended);
    // With an empty playlist the handler returns before it touches any state, so theme.wav stays
    // the manager's current track.
    EXPECT_EQ(playing(), "");
    EXPECT_EQ(musicManager::getPlaylistPosition(), -1);

    musicManager::unmute();
    ASSERT_TRUE(musicManager::addToPlaylist("battle.wav"));
    // The same end is reported again and now finds one entry: the draw can only be 0, and a single
    // track is started looping.
    event::fireEvent(EVENT_MUSIC_FINISHED, ended);
    EXPECT_EQ(playing(), "media/music/battle.wav");
    EXPECT_EQ(musicManager::getPlaylistPosition(), 0);
    EXPECT_TRUE(music::_getTrack(false).loop);  // the only playlist track loops
    // The playlist's start cleared the requested track, so a later playTemp of theme.wav would
    // start it afresh.
    EXPECT_STREQ(musicManager::getCurrentTrack(), "");

    // Another track's end is not ours while a playlist track plays.
    char other[] = "media/music/other.wav";
    ASSERT_TRUE(musicManager::addToPlaylist("theme.wav"));
    // The position is 0 and no requested track is set, so this path matches neither and the
    // handler leaves battle.wav alone.
    event::fireEvent(EVENT_MUSIC_FINISHED, other);
    EXPECT_EQ(musicManager::getPlaylistPosition(), 0);
    // The playing one's end moves on to the other track.
    char battle[] = "media/music/battle.wav";
    event::fireEvent(EVENT_MUSIC_FINISHED, battle);
    // The outcome is certain despite the random draw: 1 is taken as it is, and 0 equals the old
    // position and becomes (0 + 1) % 2 = 1.
    EXPECT_EQ(musicManager::getPlaylistPosition(), 1);
    // With two entries a track must not loop, or its end would never come and the playlist would
    // stand still.
    EXPECT_FALSE(music::_getTrack(true).source ? music::_getTrack(true).loop : music::_getTrack(false).loop);
}

TEST_F(MusicManagerTest, TheScriptClassPlaysAndPauses)
{
    EXPECT_EQ(eval("return MusicManager:playTemp('theme.wav', true)"), "0");
    EXPECT_STREQ(musicManager::getCurrentTrack(), "media/music/theme.wav");
    // Unlike a single expression, this chunk holds two statements, so it needs its own "return".
    EXPECT_EQ(eval("MusicManager:setPaused(true) return MusicManager:isPaused()"), "true");
    EXPECT_EQ(eval("MusicManager:setPaused(false) return MusicManager:isPaused()"), "false");
    // A nil name still yields 0; the binding logs the warning itself and does not call the
    // manager.
    EXPECT_EQ(eval("return MusicManager:playTemp(nil, true)"), "0");
    EXPECT_TRUE(mLog.contains("MusicManager:playTemp: no track name given"));
}
}  // namespace
