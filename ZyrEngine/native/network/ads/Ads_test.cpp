/*
 * Tests the ad functions against fake platform slots that write down each call and keep the
 * callbacks they are given. A test then invokes a kept callback itself, playing the platform that
 * finishes a show or a load, and checks the music state and the events that follow. The
 * attribution test goes further and sends real requests to the test server. Slots and recorded
 * events are globals, so the fixture clears them before each test.
 */
#include "network/ads/Ads.h"

#include "media/music/music.h"
#include "network/testing/ProtocolFixture.h"

#include <string>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::Reply;

const char* const kAttribution = "proto_gs_api/kochava/set_player_attribution";

// The ad slots as a platform would fill them, recording what they are asked.
struct AdSlots
{
    std::vector<std::string> calls;
    bool available = false;
    // Sampled inside the show slot, because a check after showAd returns could not tell whether
    // the pause came before or after the platform call.
    bool musicPausedAtShow = false;
    platform::AdShowCallback show = nullptr;
    platform::AdLoadCallback load = nullptr;
    std::vector<platform::AttributionCallback> attributionCallbacks;
};
AdSlots gSlots;

void prepare(int32_t network, const char* unitId, platform::AdLoadCallback callback, int32_t type)
{
    // One line per call, in the order network, unit id, ad type: "prepare 4 unit 0" is network 4,
    // unit "unit", rewarded.
    gSlots.calls.push_back("prepare " + std::to_string(network) + " " + unitId + " " + std::to_string(type));
    gSlots.load = callback;
}
bool available(int32_t network, const char* unitId, int32_t type)
{
    gSlots.calls.push_back("available " + std::to_string(network) + " " + unitId + " " + std::to_string(type));
    return gSlots.available;
}
void show(int32_t network, const char* unitId, platform::AdShowCallback callback, int32_t type)
{
    gSlots.calls.push_back("show " + std::to_string(network) + " " + unitId + " " + std::to_string(type));
    gSlots.musicPausedAtShow = music::isPaused();
    gSlots.show = callback;
}
void action(int32_t network, const char* text)
{
    gSlots.calls.push_back("action " + std::to_string(network) + " " + text);
}
void installAttribution(platform::AttributionCallback callback)
{
    gSlots.attributionCallbacks.push_back(callback);
}

std::vector<std::string> gAdEvents;
void recordAdEvent(unsigned char id, void* data)
{
    const auto* record = static_cast<const ads::AdResult*>(data);
    // Written as event id, network, result, so "61 4 1" is a successful show on network 4.
    gAdEvents.push_back(std::to_string(id) + " " + std::to_string(record->network) + " " +
                        std::to_string(record->result));
}

class AdsTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        // Reset before the base set-up, so anything that set-up triggers is recorded into fresh
        // state.
        gSlots = AdSlots();
        gAdEvents.clear();
        ProtocolTest::SetUp();
        event::regCallback(EVENT_AD_SHOW_FINISHED, recordAdEvent);
        event::regCallback(EVENT_AD_LOAD_FINISHED, recordAdEvent);
    }
    // Kept apart from SetUp so that a test can also run with the slots unfilled.
    void install()
    {
        platform::setPrepareAd(prepare);
        platform::setIsAdAvailable(available);
        platform::setShowAd(show);
        platform::setAdAction(action);
    }
};

TEST_F(AdsTest, NetworkNamesMatchExactly)
{
    // 6 is anUnknown. The second row shows that a change of case, a trailing space or an empty
    // name is enough to miss.
    const std::pair<const char*, int32_t> cases[] = {
        {"Unity", 0},    {"AdMob", 1},    {"Tapligh", 2},   {"Facebook", 3}, {"AppLovin", 4}, {"Yandex", 5},
        {"applovin", 6}, {"APPLOVIN", 6}, {"AppLovin ", 6}, {"", 6},         {"Vungle", 6},
    };
    for (const auto& [name, network] : cases)
        EXPECT_EQ(ads::getAdNetworkByName(name), network) << name;
    EXPECT_EQ(ads::getAdNetworkByName(nullptr), 6);
}

TEST_F(AdsTest, WithoutTheSlotsNothingIsServedAndTheMusicPlaysOn)
{
    EXPECT_FALSE(ads::isAdAvailable(4, "u"));
    EXPECT_FALSE(ads::prepareAd(4, "u"));
    EXPECT_FALSE(ads::showAd(4, "u"));
    // showAd pauses first and asks the platform second, so this shows that the refusal undid the
    // pause.
    EXPECT_FALSE(music::isPaused());
    EXPECT_FALSE(ads::showMediationDebugger());
    EXPECT_TRUE(gAdEvents.empty());
}

TEST_F(AdsTest, TheFunctionsAskForRewardedAdsAndAShowPausesTheMusicUntilItEnds)
{
    install();
    gSlots.available = true;
    EXPECT_TRUE(ads::isAdAvailable(4, "unit"));
    ASSERT_TRUE(ads::prepareAd(4, "unit"));
    ASSERT_TRUE(ads::showAd(4, "unit"));
    EXPECT_TRUE(ads::showMediationDebugger());
    // The trailing 0 is avtRewarded, which the callers never pass themselves; the 4 in the action
    // line is anAppLovin, chosen by showMediationDebugger.
    EXPECT_EQ(gSlots.calls, (std::vector<std::string>{"available 4 unit 0", "prepare 4 unit 0", "show 4 unit 0",
                                                      "action 4 show_mediation_debugger"}));
    EXPECT_TRUE(gSlots.musicPausedAtShow);
    // showAd has already returned, yet the pause lasts until the show callback runs.
    EXPECT_TRUE(music::isPaused());

    // Stands in for the platform ending the show with the reward granted.
    gSlots.show(4, 1);
    EXPECT_FALSE(music::isPaused());
    // A failed load still fires its event, with result 0; the unit id is not carried into the
    // record.
    gSlots.load(4, "unit", 0);
    EXPECT_EQ(gAdEvents, (std::vector<std::string>{"61 4 1", "62 4 0"}));
}

TEST_F(AdsTest, AttributionIsInstalledOnceOnlyForAnAuthenticatedAccountAndSentToTheServer)
{
    platform::setInstallConversionCallback(installAttribution);
    // Without an authenticated account the call returns before setting its flag, which leaves the
    // later account event free to try again.
    ads::installConversionCallback();  // no account yet
    EXPECT_TRUE(gSlots.attributionCallbacks.empty());
    account::debugSetAccountId("A7");  // event 116
    // Fatal on a wrong count, because the next line reads element 0.
    ASSERT_EQ(gSlots.attributionCallbacks.size(), 1u);
    EXPECT_EQ(gSlots.attributionCallbacks[0], &ads::sendAttribution);
    // Neither another account nor a direct call may install a second callback, as the flag is
    // already set.
    account::debugSetAccountId("A8");
    ads::installConversionCallback();
    EXPECT_EQ(gSlots.attributionCallbacks.size(), 1u);

    mServer.setHandler(kAttribution, [](const Call&) { return Reply::success(); });
    ads::sendAttribution("{\"media_source\":\"x\"}");
    ads::sendAttribution(nullptr);
    ASSERT_TRUE(pumpUntilFinished(2));
    std::vector<Call> calls;
    // Filtered by path, so other requests reaching the server cannot disturb the count or the
    // order.
    for (const Call& call : mServer.calls())
        if (call.path == kAttribution)
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arg("serialised_json_data"), "{\"media_source\":\"x\"}");
    // Null text sends no argument at all, not an argument with an empty value.
    EXPECT_EQ(calls[1].request.args_size(), 0);
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->queue, GSProtocol::getDefaultQueue());
}
}  // namespace
