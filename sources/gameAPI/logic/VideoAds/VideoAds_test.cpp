// The watched-video record against the loopback server's own base: written
// when a forced video starts, carried by the own-base request once older
// than the watch time, removed when the own base is entered.
#include "gameAPI/logic/VideoAds/VideoAds.h"

#include "ads/video_ads.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "gameAPI/profile/profile.h"
#include "network/ads/Ads.h"
#include "network/protocol/KeyValues.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gameAPI::VideoAds;

// Every AppLovin unit is ready; the shows are recorded and never answered.
std::vector<std::string> gShown;
bool anyAppLovinReady(int32_t network, const char*, int32_t)
{
    return network == ads::anAppLovin;
}
void recordShow(int32_t network, const char* unit, platform::AdShowCallback, int32_t)
{
    gShown.push_back(std::to_string(network) + ":" + unit);
}

class WatchedVideoTest : public qor_test::SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"ad"});
        gShown.clear();
        platform::setIsAdAvailable(anyAppLovinReady);
        platform::setShowAd(recordShow);
        video_ads::init();
        video_ads::setVideosLeft(-1);
        VideoAds::removeLastVideo();
    }
    void TearDown() override
    {
        VideoAds::removeLastVideo();
        video_ads::shutdown();
        platform::setIsAdAvailable(nullptr);
        platform::setShowAd(nullptr);
        SampleServerTest::TearDown();
    }
    static bool hasRecord() { return file::isExists(file::stDocuments, VideoAds::kFileName); }
    // The record's key when the own-base request were made now.
    static std::vector<std::string> keysNow()
    {
        gs_protocol::KeyValues keys;
        VideoAds::addLastVideoToRequest(keys);
        std::vector<std::string> out;
        for (const gs_protocol::KeyValue& pair : keys.pairs())
            out.push_back(pair.key() + "=" + std::to_string(pair.value().size()));
        return out;
    }
    std::vector<std::string> enters() const
    {
        return transcriptOf([](const std::string& name) { return name == "owner/enter"; });
    }
};

TEST_F(WatchedVideoTest, TheRecordGoesWithTheOwnBaseRequestOnceOlderThanTheWatchTimeUntilTheBaseIsEntered)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(VideoAds::show("debrief_42"));
    EXPECT_EQ(gShown, std::vector<std::string>{"4:rw_debriefing_force"});
    ASSERT_TRUE(hasRecord());
    plist::Element* root = tools::loadPlistFromFile(VideoAds::kFileName, file::stDocuments);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(root), "video_id"), ""), "debrief_42");
    plist::destroyElement(root);

    // The sample "min_watch_video_time" is 5 s: not at T + 5, at T + 6, with the value 1 in four bytes.
    mClock.advanceSeconds(5.0);
    EXPECT_TRUE(keysNow().empty());
    mClock.advanceSeconds(1.0);
    EXPECT_EQ(keysNow(), std::vector<std::string>{"debrief_42=4"});
    EXPECT_TRUE(hasRecord());  // asking does not spend it

    // The own base again, after a video for the lucky wheel: the server reads
    // the extras and the video's key; the entered base removes the record.
    gameAPI::profile::setAfterVideoAd();
    gameAPI::profile::setTypeAfterVideoAdForRequestStarBase("fortune");
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    ASSERT_NE(gameAPI::profile::getStarBase(), nullptr);
    EXPECT_EQ(enters(), std::vector<std::string>{"owner/enter after_video_ad=b:1 match_type=s:fortune debrief_42=i:1"});
    EXPECT_FALSE(hasRecord());

    // Nothing more to tell: the next enter carries no key beside the configs.
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    EXPECT_EQ(enters().size(), 1u);
}

TEST_F(WatchedVideoTest, AnEmptyIdWritesNoRecordButTheForcedVideoIsShownAllTheSame)
{
    ASSERT_NE(install(), nullptr);
    for (const char* id : {static_cast<const char*>(nullptr), ""})
    {
        zyr_test::LogCapture log;
        gShown.clear();
        video_ads::onEvent(EVENT_APP_ACTIVE, nullptr);  // the last show's flag off
        EXPECT_TRUE(VideoAds::show(id));
        EXPECT_TRUE(log.contains("videoId && *videoId"));
        EXPECT_FALSE(hasRecord());
        EXPECT_EQ(gShown, std::vector<std::string>{"4:rw_debriefing_force"});
    }
    EXPECT_TRUE(keysNow().empty());
}
}  // namespace
