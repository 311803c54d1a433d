// The scripts' side of the rewarded videos and the news: the globals, the
// constants, the two classes and their defaults.
#include "tools/lua_support/VideoAdsSupport.h"

#include "ads/video_ads.h"
#include "core/file/File.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs each check as a Lua expression in the session's own script state and compares the text it
// yields, so the bindings are tested as the scripts call them.
class VideoAdsScriptTest : public qor_test::ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        // The sample "ad" config, which every test process loads itself.
        qor_test::loadDataConfigs({"ad"});
        // The module starts only once the sample config is in; TearDown stops it before the base
        // fixture goes down, the reverse of this order.
        video_ads::init();
        video_ads::setVideosLeft(-1);
    }
    void TearDown() override
    {
        video_ads::shutdown();
        ConstructionScriptTest::TearDown();
    }
    // The chunk must be a single expression, since it is wrapped whole: "video_ads_isEnabled()"
    // runs as "return tostring(video_ads_isEnabled())". Numbers, booleans and nil all come back as
    // text, and a script error comes back as "error: ..." instead of failing here.
    static std::string eval(const std::string& chunk)
    {
        lua_State* L = luaZyr::getState();
        if (luaL_dostring(L, ("return tostring(" + chunk + ")").c_str()) != 0)
        {
            // The text is copied before the stack is cleared, because the pointer belongs to a Lua
            // string that may be collected once it is off the stack.
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, 0);
            return "error: " + error;
        }
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return text;
    }
    // "video_disable_duration" of the player settings.
    void setDisableDuration(const char* value)
    {
        // A null value leaves the dictionary without the key, which is how a test asks for the
        // default.
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        if (value)
            plist::addString(root, "video_disable_duration", value);
        // An ASSERT in a helper returns from the helper only; the calling test goes on after it.
        ASSERT_TRUE(config::setConfig(uint32_t(config::getIndexByName("player_settings")), root, config::MD5Text()));
    }
};

TEST_F(VideoAdsScriptTest, TheGlobalsAnswerAsTheModuleDoes)
{
    ASSERT_NE(loadWithHandler(), nullptr);
    struct Case
    {
        const char* chunk;
        const char* result;
    };
    // Each row is an expression and its tostring text. A "nil" row needs a call that really
    // returns nil, since tostring fails when it is given no value at all.
    const Case cases[] = {
        {"video_ads.vasOk", "0"},
        {"video_ads.vasNeedBanner", "1"},
        {"video_ads.vasLocked", "2"},
        {"video_ads.numVideoAdStates", "3"},
        {"video_ads_isSupported()", "true"},
        {"video_ads_isEnabled()", "true"},
        {"video_ads_videoAdState()", "0"},
        {"video_ads_hasVideoAd('fortune')", "false"},  // no ad ready
        {"video_ads_showVideoAdForLuckyWheel()", "false"},
        {"video_ads_getBuildingSpeedUpSeconds(1800)", "600"},
        {"video_request_loader_openAndPlayVideoPack('a', 'b', 'c')", "nil"},
        {"video_request_loader_stopAndCloseVideoPack('a', true)", "false"},
        {"AttackInfoAdsHelper.hrsCantUse", "2"},
        // The sample "ad" config's battle ads.
        {"AttackInfoAdsHelper:getInfo_PowerUpPercent()", "20"},
        {"AttackInfoAdsHelper:getInfo_ResourcesAdsMultiplicator()", "1.5"},
        {"AttackInfoAdsHelper:canEnablePowerUp()", "nil"},  // needs the object
        {"VideoAds ~= nil", "true"},
        {"news_getNumNews()", "0"},
        {"news_getNewsTitle('none', 0)", ""},
        {"news_isNewsVoted('none')", "false"},
        {"news_popPrivateMessage()", "false"},
        {"web_getPublisherName()", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.chunk), c.result) << c.chunk;

    // The unknown name is kept out of the table because it also raises an assert, which has to be
    // captured and counted; the script still gets a plain false.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(eval("video_ads_hasVideoAd('lottery')"), "false");
    EXPECT_EQ(asserts.countExpression("!\"Unknown video ad type name!\""), 1);
}

TEST_F(VideoAdsScriptTest, TheVideoDisableDurationIsInWholeHours)
{
    // Without a value the answer is 168, the same as "7d" (7 * 24). Parts of an hour are dropped,
    // so "59m" gives 0.
    const std::pair<const char*, int32_t> cases[] = {{nullptr, 168}, {"7d", 168}, {"36h", 36}, {"59m", 0}};
    for (auto [value, hours] : cases)
    {
        setDisableDuration(value);
        EXPECT_EQ(eval("game_getVideoDisableDurationHours()"), std::to_string(hours)) << (value ? value : "none");
    }
}

TEST_F(VideoAdsScriptTest, TheStarBaseGivesTheRecordAndTheAttackItsHelper)
{
    gameAPI::StarBase* own = loadWithHandler();
    ASSERT_NE(own, nullptr);
    // Without "local" the name becomes a Lua global, so the later eval calls, each a chunk of its
    // own, can still reach it.
    luaL_dostring(luaZyr::getState(), "base = StarBaseHelper:getStarBase()");
    lua_settop(luaZyr::getState(), 0);
    EXPECT_EQ(eval("base ~= nil and base:getVideoAdsPtr() ~= nil"), "true");
    // No ad is ready: the forced video does not start, the record is written all the same.
    EXPECT_EQ(eval("base:getVideoAdsPtr():show('forced-1')"), "false");
    EXPECT_TRUE(file::isExists(file::stDocuments, gameAPI::VideoAds::kFileName));
    // The inner parentheses turn a call without results into one nil; without them tostring would
    // get no argument and raise an error.
    EXPECT_EQ(eval("(VideoAds:onVideoFinished())"), "nil");
    EXPECT_FALSE(file::isExists(file::stDocuments, gameAPI::VideoAds::kFileName));
    // The scripts reach the session's own helper.
    const gameAPI::AttackInfoAdsHelper& helper = gameAPI::AttackInfoAdsHelper::of(&own->getAttackInfo());
    EXPECT_EQ(eval("StarBaseHelper:getAttackInfoPtr():getAdsHelperPtr():getHeroesRestoreState(0)"),
              std::to_string(helper.getHeroesRestoreState(0)));
    // 2 is the value that the first test reads as AttackInfoAdsHelper.hrsCantUse.
    EXPECT_EQ(eval("StarBaseHelper:getAttackInfoPtr():getAdsHelperPtr():getHeroesRestoreState(3)"), "2");
}
}  // namespace
