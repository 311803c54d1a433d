// Rewarded videos on a loaded base: the choice of an ad, the availability
// rules, the show with its start and finish actions, the grants by kind and
// result, and the speed-ups on the star base.
#include "ads/video_ads.h"

#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/StarBase/StarBaseVideoAds.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "network/ads/Ads.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using gameAPI::StarBase;
using qor_test::PostedAction;
using namespace video_ads;

// The engine's ad slots: readiness per network and unit, the loads and
// shows asked for; a show's result is delivered by the test.
struct FakeAdSlots
{
    // Keys of the ads reported as ready. The members are static because the platform hooks are
    // plain function pointers and carry no object.
    static inline std::set<std::string> ready;
    static inline std::vector<std::string> prepared;
    static inline std::vector<std::string> shown;
    // Callback of the last show, held until finishShow delivers a result. A second show before
    // that would replace it.
    static inline platform::AdShowCallback pending = nullptr;

    // Joins network and unit into one string: network 4 with "rw_fortune" gives "4:rw_fortune",
    // the form the assertions compare against.
    static std::string key(int32_t network, const char* unit) { return std::to_string(network) + ":" + unit; }
    static bool isAvailable(int32_t network, const char* unit, int32_t) { return ready.count(key(network, unit)) > 0; }
    static void prepare(int32_t network, const char* unit, platform::AdLoadCallback, int32_t)
    {
        prepared.push_back(key(network, unit));
    }
    static void show(int32_t network, const char* unit, platform::AdShowCallback callback, int32_t)
    {
        shown.push_back(key(network, unit));
        pending = callback;
    }
    static void reset()
    {
        ready.clear();
        prepared.clear();
        shown.clear();
        pending = nullptr;
    }
};

constexpr int32_t kAppLovin = ads::anAppLovin;

// Puts the fake slots behind the platform's ad hooks and starts the module afresh for each test. A
// test fills the profile first if it needs to, loads a base, marks ads ready, starts a show and
// then delivers the result by hand.
class VideoAdsTest : public qor_test::ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        FakeAdSlots::reset();
        platform::setIsAdAvailable(FakeAdSlots::isAvailable);
        platform::setPrepareAd(FakeAdSlots::prepare);
        platform::setShowAd(FakeAdSlots::show);
        video_ads::init();
        // init leaves the counter and the enabled flag alone, so they are set here; otherwise a
        // value from an earlier test would carry over.
        video_ads::setVideosLeft(-1);
        video_ads::setVideoAdsEnabled(true);
        // A fixed seed makes the order of random entries the same on each run.
        video_ads::setShuffleSeed(7);
        qor_test::loadDataConfigs({"ad"});
    }
    void TearDown() override
    {
        // Unregisters the event callbacks before the hooks are removed and the base fixture is
        // torn down.
        video_ads::shutdown();
        platform::setIsAdAvailable(nullptr);
        platform::setPrepareAd(nullptr);
        platform::setShowAd(nullptr);
        ConstructionScriptTest::TearDown();
    }

    StarBase* loadBase(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        StarBase* base = load(mode);
        // The kind callbacks go through the base's event handler, so without one the journal would
        // record no grant.
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        // Reading the journal empties it, so what loading wrote does not show up in a test's first
        // comparison.
        journal();
        return base;
    }
    // Every ad of a kind's sample entries ready: "rw_<kind>", its "_alt" and "_mix".
    static void makeReady(const char* kind, std::initializer_list<const char*> suffixes = {"", "_alt", "_mix"})
    {
        for (const char* suffix : suffixes)
            FakeAdSlots::ready.insert(FakeAdSlots::key(kAppLovin, (std::string("rw_") + kind + suffix).c_str()));
    }
    // The show's result, as the ad functions deliver it.
    static void finishShow(int32_t result)
    {
        // Fails the test if no show is waiting, instead of calling a null callback.
        ASSERT_NE(FakeAdSlots::pending, nullptr);
        platform::AdShowCallback callback = FakeAdSlots::pending;
        // Cleared before the call, so a show started from within the callback could store its own
        // callback without losing it here.
        FakeAdSlots::pending = nullptr;
        callback(kAppLovin, result);
    }
    // Forces out queued actions, waits for them, and hands over what was posted. Clearing gPosted
    // means each call returns only the actions since the last one.
    std::vector<PostedAction> sent()
    {
        gameAPI::protocol::flushActions(true);
        EXPECT_TRUE(settle());
        std::vector<PostedAction> actions = postedActions();
        qor_test::gPosted.clear();
        return actions;
    }
};

TEST_F(VideoAdsTest, PlainEntriesWinInConfigOrderThenTheRandomOnesAndUnknownNetworksAreSkipped)
{
    ASSERT_NE(loadBase(), nullptr);
    char unit[64] = {};
    // Nothing ready: no network, no show, nothing sent.
    EXPECT_EQ(findReadyAdNetwork(vatFortune, unit, sizeof(unit)), kNoNetwork);
    EXPECT_FALSE(hasVideoAd("fortune"));
    EXPECT_FALSE(showVideoAd(vatFortune, 0));
    EXPECT_TRUE(FakeAdSlots::shown.empty());
    EXPECT_TRUE(sent().empty());

    // The plain entry wins over ready random ones before and after it.
    makeReady("fortune");
    EXPECT_EQ(findReadyAdNetwork(vatFortune, unit, sizeof(unit)), kAppLovin);
    EXPECT_STREQ(unit, "rw_fortune");
    // A ready ad of the unknown network is never chosen.
    FakeAdSlots::ready.clear();
    // The key becomes "6:cb_fortune". Even though the slot is ready, the entry is dropped while
    // the list is collected, before readiness is asked.
    FakeAdSlots::ready.insert(FakeAdSlots::key(kNoNetwork, "cb_fortune"));
    EXPECT_EQ(findReadyAdNetwork(vatFortune), kNoNetwork);

    // Only the two random entries: each comes first about half the time.
    FakeAdSlots::ready.clear();
    makeReady("fortune", {"_alt", "_mix"});
    std::map<std::string, int> chosen;
    // With two equally likely entries, about 100 of the 200 picks should fall on each. The bound
    // of 60 leaves wide room for chance while still catching an order that favours one.
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(findReadyAdNetwork(vatFortune, unit, sizeof(unit)), kAppLovin);
        ++chosen[unit];
    }
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_GT(chosen["rw_fortune_alt"], 60);
    EXPECT_GT(chosen["rw_fortune_mix"], 60);

    // A kind past the table finds nothing, with the report.
    zyr_test::AssertCapture asserts;
    // The default null buffer is used here, and numVideoAdTypes is the first value past the table,
    // so the report fires exactly once.
    EXPECT_EQ(findReadyAdNetwork(numVideoAdTypes), kNoNetwork);
    EXPECT_EQ(asserts.countExpression("type < video_ads::VideoAdType::numVideoAdTypes"), 1);
}

TEST_F(VideoAdsTest, TheCounterLimitsShowsAndTheModeDecidesWhetherVideosAreOffered)
{
    ASSERT_NE(loadBase(), nullptr);
    makeReady("fortune");
    EXPECT_TRUE(hasVideoAd("fortune"));
    EXPECT_EQ(getVideoAdState(), vasOk);
    {
        // Both the unknown name and the null name must be reported, which gives the count of 2
        // below.
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(hasVideoAd("lottery"));
        EXPECT_FALSE(hasVideoAd(nullptr));
        EXPECT_EQ(asserts.countExpression("!\"Unknown video ad type name!\""), 2);
    }

    // Two videos left: exactly two shows.
    setVideosLeft(2);
    for (int i = 0; i < 2; ++i)
    {
        // Each show needs its result delivered before the next, or the pending one would cause the
        // refusal instead of the counter.
        ASSERT_TRUE(showVideoAd(vatFortune, 0)) << i;
        finishShow(1);
    }
    // The counter went 2, 1, 0, dropping as each show started. At 0 the offer, the show and the
    // state must all agree.
    EXPECT_EQ(getVideosLeft(), 0);
    EXPECT_FALSE(hasVideoAd("fortune"));
    EXPECT_FALSE(showVideoAd(vatFortune, 0));
    EXPECT_EQ(getVideoAdState(), vasNeedBanner);
    EXPECT_EQ(FakeAdSlots::shown.size(), 2u);

    // -1 never limits.
    setVideosLeft(-1);
    // Three shows in a row with the counter at -1: it must neither refuse nor be decremented to
    // -2.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(showVideoAd(vatFortune, 0));
        finishShow(1);
    }
    EXPECT_EQ(getVideosLeft(), -1);
}

TEST_F(VideoAdsTest, GuestAndReplayBasesOfferNoVideoAndTheBannerFlagComesFromTheProfile)
{
    makeReady("fortune");
    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    // Set before loadBase, because the flag and the counter are taken from the profile when the
    // base loads.
    mProfile.set_video_ads_off(true);
    mProfile.set_video_ads_enabled(3);
    StarBase* base = loadBase(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(base, nullptr);
    // A ready ad is not enough: the guest mode refuses before the ads are looked at.
    EXPECT_FALSE(hasVideoAd("fortune"));
    EXPECT_TRUE(isBannerNeeded());
    EXPECT_EQ(getVideoAdState(), vasNeedBanner);
    // Three videos remain, so the banner state above can come only from the profile's flag, not
    // from an exhausted counter.
    EXPECT_EQ(getVideosLeft(), 3);
}

TEST_F(VideoAdsTest, AShowSendsItsStartFlushedRefusesASecondShowAndTheResultAlwaysSendsTheFinish)
{
    ASSERT_NE(loadBase(), nullptr);
    makeReady("fortune");
    ASSERT_TRUE(showVideoAd(vatFortune, 0));
    EXPECT_TRUE(isShowingVideo());
    // Flushed before the show: the batch is already posted.
    ASSERT_TRUE(settle());
    // Read without sent(), which would flush the queue itself and hide a missing flush in
    // showVideoAd.
    std::vector<PostedAction> actions = postedActions();
    qor_test::gPosted.clear();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "start_watch_video");
    // The part before the colon marks a string argument. Nothing follows it because fortune is not
    // one of the three labelled kinds.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"label", "s:"}}));
    EXPECT_EQ(FakeAdSlots::shown, std::vector<std::string>{"4:rw_fortune"});

    // A second show while the first is pending is refused and sends nothing.
    EXPECT_FALSE(showVideoAd(vatFreeModules, 0));
    // Still one show, so the refused call never reached the ad slots.
    EXPECT_EQ(FakeAdSlots::shown.size(), 1u);

    // Coming back to the foreground clears the flag only; the kind waits for the result.
    event::fireEvent(EVENT_APP_ACTIVE, nullptr);
    EXPECT_FALSE(isShowingVideo());
    // The kind has to survive the return to the foreground, because the result delivered below is
    // granted by it.
    EXPECT_EQ(getCurrentKind(), vatFortune);

    // Drops the loads asked for earlier, so the loop at the end sees only those caused by the
    // finished show.
    FakeAdSlots::prepared.clear();
    finishShow(1);
    EXPECT_EQ(getCurrentKind(), numVideoAdTypes);
    EXPECT_EQ(journal(), "onVideoForLuckyWheelCallback 1");
    actions = sent();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "finish_watch_video");
    // New ads of that network are asked for, the ready ones are not loaded again.
    EXPECT_FALSE(FakeAdSlots::prepared.empty());
    // Each new load must belong to network 4, the one that finished, and must not be for a slot
    // that is already ready.
    for (const std::string& prepared : FakeAdSlots::prepared)
    {
        EXPECT_EQ(prepared.rfind("4:", 0), 0u) << prepared;
        EXPECT_EQ(FakeAdSlots::ready.count(prepared), 0u) << prepared;
    }
}

TEST_F(VideoAdsTest, TheGrantFollowsTheKindAndTheResult)
{
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    // `journal` is the exact callback text expected, empty for no callback, and `afterVideoMark`
    // tells whether the next own-base request carries the mark.
    struct Case
    {
        int32_t kind;
        int32_t result;
        const char* journal;
        bool afterVideoMark;
    };
    const Case cases[] = {
        {vatFortune, 1, "onVideoForLuckyWheelCallback 1", false},
        {vatFortune, 0, "onVideoForLuckyWheelCallback 0", false},
        {vatFortune, -1, "", false},
        {vatFortuneForce, 1, "onVideoForLuckyWheelCallback 1", true},
        {vatFortuneForce, 0, "onVideoForLuckyWheelCallback 0", true},
        {vatFortuneForce, -1, "", false},
        {vatDebriefingForce, 1, "onForceDebriefingVideoCallback 1", false},
        {vatDebriefingForce, 0, "onForceDebriefingVideoCallback 0", false},
        {vatFreeModules, 1, "onVideoForFreeModulesCallback 1", false},
        {vatFreeModules, 0, "", false},
        {vatPowerUpArmyInBattle, 1, "onVideoForPowerUpArmyInBattleCallback 1", false},
        {vatPowerUpArmyInBattle, 0, "onVideoForPowerUpArmyInBattleCallback 0", false},
        {vatPowerUpArmyInBattle, -1, "onVideoForPowerUpArmyInBattleCallback -1", false},
        {vatRestoreHeroesInBattle, 0, "onVideoForRestoreHeroesInBattleCallback 0", false},
        {vatRestoreHeroesInBattle, -2, "onVideoForRestoreHeroesInBattleCallback -2", false},
        {vatMultiplicationOfResources, 1, "onVideoForMultiplicationOfResourcesCallback 1", false},
        {vatMultiplicationOfResources, 0, "", false},
        {vatMultiplicationOfMedalsAndPoints, 2, "onVideoForMultiplicationOfMedalsAndPointsCallback 2", false},
        {vatMultiplicationOfMedalsAndPoints, -1, "", false},
        {vatFastConstruction, 1, "onVideoForFastConstructionCallback 1", false},
        {vatFastConstruction, 0, "", false},
    };
    for (const Case& c : cases)
    {
        // getKindName gives the config's name for the kind, which is also the middle part of the
        // sample unit ids.
        makeReady(getKindName(c.kind));
        ASSERT_TRUE(showVideoAd(c.kind, 0)) << c.kind;
        finishShow(c.result);
        EXPECT_EQ(journal(), c.journal) << c.kind << " " << c.result;
        EXPECT_FALSE(isShowingVideo());
        // The mark goes with the next own-base request only.
        qor_test::gPostedPaths.clear();
        // Requesting the base in each round also uses up the mark, so it cannot leak into the next
        // case.
        ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
        ASSERT_TRUE(
            pumpUntil([] { return gameAPI::profile::getStarBase() && !gameAPI::profile::isStarBaseRequesting(); }));
        bool marked = false;
        // Looks through the arguments of the enter requests for the mark; only the key matters,
        // not its value.
        for (const auto& call : mServer.calls())
            if (call.path == qor_test::kEnter)
                for (const auto& pair : call.request.args())
                    marked = marked || pair.key() == "after_video_ad";
        EXPECT_EQ(marked, c.afterVideoMark) << c.kind << " " << c.result;
        mServer.clearCalls();
        // The request replaced the base, and the new one has no handler yet; without it the next
        // case would log no callback.
        gameAPI::profile::getStarBase()->setEventHandler(GameAPIEventHandler::createFromScripts());
        journal();
    }
}

TEST_F(VideoAdsTest, ABuildingVideoShortensTheUpgradeAndTellsTheScripts)
{
    addHeadquarters(3, 1000);
    addBuilding(5, gameAPI::buildings::btDronPod, 1);
    addStorage(8, gameAPI::buildings::btTitanStorage, 2);
    // Gives the player cards of the type the storage's upgrade needs. The count of 5 is set before
    // the base is loaded from the profile.
    auto* cards = mProfile.add_resources_without_storage();
    cards->set_type(game_logic::resources::ResourceTypeWithoutStorage(
        ResourceWS::getCardTypeForBuilding(gameAPI::buildings::btTitanStorage) + 1));
    cards->set_count(5);
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    base->start();
    gameAPI::Building* storage = base->getBuildingByUID(8);
    ASSERT_TRUE(storage->startUpgrade(false));
    // Empties the posted actions and the journal after the upgrade's start, so only what the video
    // causes is compared below.
    sent();
    journal();
    const float before = storage->getUpgradeRemainedTime();
    // More than 600 seconds must remain, or the cap at the remaining time would shorten the
    // speed-up and the exact figures below would not hold.
    ASSERT_GT(before, 600.0f);

    makeReady("buildings");
    ASSERT_TRUE(showVideoAd(vatBuildings, 8));
    sent();
    // The base's clock ran while the start went out.
    const float atResult = storage->getUpgradeRemainedTime();
    finishShow(1);
    // The whole 600 seconds come from the default minimum time, measured against the value read
    // just before the result.
    EXPECT_FLOAT_EQ(storage->getUpgradeRemainedTime(), atResult - 600.0f);
    EXPECT_EQ(journal(), "onSpeedUpUpgradeForVideoAd 600");
    // The finish, then the force, sent at once.
    ASSERT_TRUE(settle());
    // Again read without a flush by the test: the grant itself must have forced the queue out.
    std::vector<PostedAction> actions = postedActions();
    qor_test::gPosted.clear();
    // The finish is queued before the grant runs, so its place ahead of the upgrade action is
    // fixed.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].name, "finish_watch_video");
    EXPECT_EQ(actions[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"label", "s:building_acceleration"}}));
    EXPECT_EQ(actions[1].name, "building_upgrade_force");
    EXPECT_EQ(actions[1].args,
              (std::vector<std::pair<std::string, std::string>>{{"objUID", "i:8"}, {"count_seconds", "i:600"}}));

    // A video that was closed early grants nothing.
    ASSERT_TRUE(showVideoAd(vatBuildings, 8));
    // Read after the show has started and before its result, so that only the result could change
    // the time.
    const float after = storage->getUpgradeRemainedTime();
    finishShow(0);
    EXPECT_FLOAT_EQ(storage->getUpgradeRemainedTime(), after);
    EXPECT_EQ(journal(), "");

    // The star base refuses a service outside 0..5 and the wrong building types.
    zyr_test::AssertCapture asserts;
    // 6 is the first number past the range and -1 the first below it; each reports once.
    EXPECT_FALSE(gameAPI::speedUpUpgradeForVideoAd(*base, 6, 8));
    EXPECT_FALSE(gameAPI::speedUpUpgradeForVideoAd(*base, -1, 8));
    EXPECT_EQ(asserts.countExpression("service >= 0 && service < platform::numAdServices"), 2);
    EXPECT_FALSE(gameAPI::speedUpUnitProductionForVideoAd(*base, kAppLovin, 8));
    EXPECT_FALSE(gameAPI::speedUpTechProductionForVideoAd(*base, kAppLovin, 8));
    // No building has uid 999, so there is nothing to shorten.
    EXPECT_FALSE(gameAPI::speedUpUpgradeForVideoAd(*base, kAppLovin, 999));
    // After all the refused calls the remaining time is still the one taken before the early
    // close.
    EXPECT_FLOAT_EQ(storage->getUpgradeRemainedTime(), after);
}

TEST_F(VideoAdsTest, TheBuildingSecondsFollowThePercentAndTheLeastTime)
{
    struct Case
    {
        int32_t percent;
        float remaining;
        int32_t seconds;
    };
    // The minimum is 600 s throughout. 0 percent of 1800 is raised to 600; with 300 left it is
    // capped at 300; 50 percent of 1800 is 900; 50 percent of 120 is raised and then capped at
    // 120; 10 percent of 100000.5 is 10000.05, cut to 10000; nothing left gives 0.
    const Case cases[] = {{0, 1800.0f, 600}, {0, 300.0f, 300},       {50, 1800.0f, 900},
                          {50, 120.0f, 120}, {10, 100000.5f, 10000}, {0, 0.0f, 0}};
    for (const Case& c : cases)
    {
        // Each case replaces the whole "ad" config with a tree holding one key, so the minimum
        // time falls back to its default of "10m".
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::addInt(root, "videoAdBuildingSpeedUpPercent", c.percent);
        ASSERT_TRUE(config::setConfig(uint32_t(config::getIndexByName("ad")), root, config::MD5Text()));
        EXPECT_EQ(getBuildingSpeedUpSeconds(c.remaining), c.seconds) << c.percent << " " << c.remaining;
    }
    // The last replaced config has no such key either, so this is the built-in default.
    EXPECT_EQ(getVideoAdSpeedUpTimeSeconds(), 900);
}

TEST_F(VideoAdsTest, TheRankGatesReadTheirConfigs)
{
    EXPECT_FALSE(isVideoAdForCrystalsAvailable());  // no base
    EXPECT_FALSE(isVideoAdForSpeedupAvailable());
    // Rank 3 lies between the sample config's minimum of 1 and the 5 set later, so the same base
    // passes one gate and fails the other.
    mProfile.mutable_player_info()->set_rank(3);
    ASSERT_NE(loadBase(), nullptr);
    EXPECT_FALSE(isVideoAdForCrystalsAvailable());  // 10 by default
    EXPECT_TRUE(isVideoAdForSpeedupAvailable());    // the sample config's 1
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(root, "videoAdSpeedupMinrank", 5);
    ASSERT_TRUE(config::setConfig(uint32_t(config::getIndexByName("ad")), root, config::MD5Text()));
    // Only the config changed, not the base: rank 3 is below 5, which shows the gate is read at
    // each call and not kept.
    EXPECT_FALSE(isVideoAdForSpeedupAvailable());
}
}  // namespace
