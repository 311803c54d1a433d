// The scripts' game-sound mute: templates start nothing while it is on,
// sounds already playing and the music go on.
#include "tools/lua_support/SoundManagerHelper.h"

#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "media/sound/SoundTestSupport.h"
#include "tools/lua_support/ToolsLuaSupportTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace qor_test;

// Runs the scripts against the real GameSound with one template, "tone", whose single sound is
// tone.wav.
class SoundMuteTest : public ToolsTest
{
protected:
    void prepareData() override
    {
        // 44100 samples at 22050 per second make two seconds, so the first tone is still playing
        // when the later checks count it.
        writeData("tone.wav", zyr_test::pcmWave(1, 16, 22050, zyr_test::pcm16Ramp(1, 44100)));
    }
    void SetUp() override
    {
        lua_support::linkSoundBindings();
        ToolsTest::SetUp();
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                "<key>sounds</key><dict><key>tone</key><dict><key>single</key><string>tone</string>"
                                "</dict></dict><key>groups</key><dict/></dict></plist>";
        // mConfig stays loaded until TearDown, which clears it only after removeAll has dropped
        // the templates made from it.
        mConfig = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_TRUE(mConfig);
        GameSound::loadAll(plist::getElem(mConfig, "sounds"), plist::getElem(mConfig, "groups"));
    }
    void TearDown() override
    {
        // The mute state is static and would outlast this test, silencing whichever test plays a
        // sound next.
        GameSound::unmute();
        GameSound::removeAll();
        plist::clear(mConfig);
        ToolsTest::TearDown();
    }
    plist::Elem mConfig;
};

TEST_F(SoundMuteTest, MutedTemplatesStartNothingAndPlayingSoundsGoOn)
{
    ASSERT_TRUE(GameSound::playByName("tone", nullptr));
    ASSERT_EQ(GameSound::getNumActive(), 1u);
    EXPECT_EQ(eval("return SoundManagerHelper:isMute()"), "false");
    eval("SoundManagerHelper:mute()");
    EXPECT_EQ(eval("return SoundManagerHelper:isMute()"), "true");
    // The refused start must leave the count at 1, and the tone begun before the mute must still
    // be in the playing state.
    EXPECT_FALSE(GameSound::playByName("tone", nullptr));
    EXPECT_EQ(GameSound::getNumActive(), 1u);
    EXPECT_EQ(GameSound::getActive(0)->getState(), GameSound::sPlaying);

    eval("SoundManagerHelper:unmute()");
    EXPECT_EQ(eval("return SoundManagerHelper:isMute()"), "false");
    EXPECT_TRUE(GameSound::playByName("tone", nullptr));
    // Two, not one: the tone from before the mute is still active beside the new one.
    EXPECT_EQ(GameSound::getNumActive(), 2u);
}
}  // namespace
