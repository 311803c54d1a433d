/*
 * Runs the config update check against a scripted server: the request carries an MD5 per config,
 * the answer's files wait, and applying them makes them current. The fixture puts version 1 of
 * three configs into the data storage, lets its base class start the engine, and records events 30
 * and 31 in two global vectors. A test sets the server's handler, starts a check and pumps frames
 * until a result arrives. It then compares those vectors, the config table, the captured log and
 * the calls the server counted, so each test depends on the vectors being emptied first.
 */
#include "common/config/Config.h"

#include "common/config/ConfigTestSupport.h"
#include "network/testing/ProtocolFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::Reply;
using zyr_test::versionOf;
using zyr_test::versionPlist;

const char* const kCheckUpdates = "proto_gs_api/configs/check_updates";

// The bus takes plain function pointers, so what the callbacks see is kept in globals. SetUp
// clears them, because the tests compare whole vectors and a leftover entry would fail them.
std::vector<int32_t> gResults;   // event 30, in order
std::vector<uint64_t> gApplied;  // event 31, in order

void recordResult(unsigned char, void* data)
{
    gResults.push_back(*static_cast<const int32_t*>(data));
}
void recordApplied(unsigned char, void* data)
{
    gApplied.push_back(*static_cast<const uint64_t*>(data));
}

// An answer dictionary: config names to data elements holding whole files.
std::string answerWith(const std::vector<std::pair<std::string, std::string>>& files)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    for (const auto& [name, bytes] : files)
    {
        auto* data = static_cast<plist::Data*>(plist::createElement(plist::tData, name.c_str(), nullptr));
        data->setData(bytes.data(), uint32_t(bytes.size()));
        static_cast<plist::Dict*>(root)->addValue(data);
    }
    // The binary form is a string of its own, so the tree can be destroyed before the answer is
    // returned.
    const std::string out = zyr_test::binaryForm(root);
    plist::destroyElement(root);
    return out;
}

// Fixture for tests that need the engine, the scripted server and real storage folders together.
// Tests see 1 from versionOf until an update has been applied.
class ConfigUpdateTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        gResults.clear();
        gApplied.clear();
        // The roots and their files come before the base set-up, because adjustParams dereferences
        // mRoots. The fourth engine config, "purchases", gets no file on purpose, which is why the
        // first test expects an empty MD5 for it.
        mRoots = std::make_unique<zyr_test::StorageRoots>();
        mRoots->write("data", "configs/config.plist", versionPlist(1));
        mRoots->write("data", "configs/content.plist", versionPlist(1));
        mRoots->write("data", "configs/sounds.plist", versionPlist(1));
        ProtocolTest::SetUp();
        GSProtocol::updateClientAccount();  // what the identity event does
        // Registered after the base set-up, so nothing applied during it lands in gApplied and the
        // tests can expect an empty vector.
        event::regCallback(EVENT_CONFIG_CHECK_FINISHED, recordResult, true);
        event::regCallback(EVENT_CONFIGS_APPLIED, recordApplied, true);
    }

    bool keepLoadingChain() override { return true; }
    void adjustParams(app::InitParams& params) override { mRoots->apply(params); }

    // Returns at once if a result is already recorded. A test that waits for a second one must
    // clear gResults first or wait for a size, as the mask test does.
    bool pumpUntilResult()
    {
        return pumpUntil([] { return !gResults.empty(); });
    }

    std::unique_ptr<zyr_test::StorageRoots> mRoots;
};

TEST_F(ConfigUpdateTest, TheRequestReportsTheFourEngineConfigsInOrder)
{
    mServer.setHandler(kCheckUpdates, [](const Call&) { return Reply::success(answerWith({})); });
    config::checkForUpdates(config::kAllConfigs, nullptr);
    EXPECT_TRUE(gResults.empty());  // the queue starts it on a later frame
    ASSERT_TRUE(pumpUntilResult());

    const std::vector<Call> calls = mServer.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].signatureValid);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& pair : calls[0].request.args())
        pairs.emplace_back(pair.key(), pair.value());
    const std::string v1 = zyr_test::md5Text(versionPlist(1));
    // Comparing the whole vector fixes the order as well as the values. A config that is not
    // loaded is still reported, with an empty value instead of being left out.
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                         {"config", v1}, {"content", v1}, {"sounds", v1}, {"purchases", ""}}));
    // An answer naming no config is a finished check that changes nothing.
    EXPECT_EQ(gResults, std::vector<int32_t>{0});
    EXPECT_EQ(versionOf(config::kConfigContent), 1);
    EXPECT_STREQ(config::getMD5(config::kConfigContent), v1.c_str());
}

TEST_F(ConfigUpdateTest, NewDataWaitsUntilAppliedAndOnlyItsConfigChanges)
{
    // XML inside a data element: the block has no zero after it.
    const std::string fresh = versionPlist(2);
    mServer.setHandler(kCheckUpdates, [&](const Call&) { return Reply::success(answerWith({{"content", fresh}})); });
    config::checkForUpdates(config::kAllConfigs, nullptr);
    ASSERT_TRUE(pumpUntilResult());
    EXPECT_EQ(gResults, std::vector<int32_t>{0});
    // Between the answer and processDownloaded the two getters disagree: the tree is still version
    // 1, while the MD5 is already that of the received bytes.
    EXPECT_EQ(versionOf(config::kConfigContent), 1);
    EXPECT_EQ(config::getMD5(config::kConfigContent), zyr_test::md5Text(fresh));
    EXPECT_TRUE(gApplied.empty());

    config::processDownloaded(config::kAllConfigs);
    // The mask has one bit for each config index. Content has index 1, so the expected value is 1
    // << 1 = 2, with no bit for the configs the answer did not name.
    EXPECT_EQ(gApplied, std::vector<uint64_t>{uint64_t(1) << config::kConfigContent});
    EXPECT_EQ(versionOf(config::kConfigContent), 2);
    EXPECT_EQ(versionOf(config::kConfigMain), 1);
    EXPECT_TRUE(mRoots->exists("cache", "content.plist"));
}

TEST_F(ConfigUpdateTest, TheIdentityEventChecksAndTheApplicationAppliesWhatArrived)
{
    mServer.setHandler(kCheckUpdates, [](const Call&) {
        return Reply::success(answerWith({{"sounds", versionPlist(3)}}));
    });
    // Neither checkForUpdates nor processDownloaded is called here: the event has to start the
    // check, and the running application has to apply the result before the expectations below
    // hold.
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    ASSERT_TRUE(pumpUntilResult());
    EXPECT_EQ(versionOf(config::kConfigSounds), 3);
    EXPECT_EQ(gApplied, std::vector<uint64_t>{uint64_t(1) << config::kConfigSounds});
}

TEST_F(ConfigUpdateTest, ASecondCheckInFlightIsRefusedButVersionsCanStillBeCollected)
{
    mServer.setHandler(kCheckUpdates, [](const Call&) { return Reply::success(answerWith({})); });
    zyr_test::LogCapture log;
    config::checkForUpdates(config::kAllConfigs, nullptr);
    config::checkForUpdates(config::kAllConfigs, nullptr);
    // The refused second call leaves one log line and no result of its own. That is why a single 0
    // and a single server call are expected at the end.
    EXPECT_EQ(log.count("Fail to start update request, because it's already started!\n"), 1);

    log.clear();
    gs_protocol::KeyValues args;
    gs_protocol::addKeyValue(args, "stale", "x");
    // With args given, the call collects versions instead of sending a request, so the check in
    // flight does not refuse it. The old "stale" pair is dropped, and bit 40, which is no engine
    // config, adds nothing, leaving one pair for "sounds".
    config::checkForUpdates((uint64_t(1) << config::kConfigSounds) | (uint64_t(1) << 40), &args);
    EXPECT_EQ(log.text(), "");
    ASSERT_EQ(args.pairs_size(), 1);
    EXPECT_EQ(args.pairs(0).key(), "sounds");

    // An answer to another request is not this check's.
    GSProtocol::Response other;
    // The address of the local response serves as a handle that cannot be the one the running
    // check waits for.
    other.request = reinterpret_cast<GSProtocol::Handle>(&other);
    event::fireEvent(EVENT_GS_REQUEST_FINISHED, &other);
    EXPECT_TRUE(gResults.empty());

    ASSERT_TRUE(pumpUntilResult());
    EXPECT_EQ(gResults, std::vector<int32_t>{0});
    EXPECT_EQ(mServer.callCount(kCheckUpdates), 1u);
}

TEST_F(ConfigUpdateTest, AMaskWithoutEngineConfigsFinishesAtOnceWithoutARequest)
{
    // Bit 10 lies outside the engine configs, which have indices 0 to 3. The result is expected
    // without pumping a single frame.
    config::checkForUpdates(uint64_t(1) << 10, nullptr);
    EXPECT_EQ(gResults, std::vector<int32_t>{0});
    // Nothing is in flight afterwards: the next check goes out.
    mServer.setHandler(kCheckUpdates, [](const Call&) { return Reply::success(answerWith({})); });
    config::checkForUpdates(config::kAllConfigs, nullptr);
    // The first result is still in the vector, so pumpUntilResult would return before the answer
    // came; the size is awaited instead.
    ASSERT_TRUE(pumpUntil([] { return gResults.size() == 2; }));
    EXPECT_EQ(gResults.back(), 0);
    EXPECT_EQ(mServer.callCount(kCheckUpdates), 1u);
}

TEST_F(ConfigUpdateTest, AFailedCheckIsLoggedOnceWithWhatFailedAndLeavesTheTableAlone)
{
    const std::string url = mServer.baseUrl() + kCheckUpdates;
    // One way for a check to fail: the reply, the result that event 30 must carry, and the text
    // the single error line must contain.
    struct Case
    {
        const char* name;
        Reply reply;
        int32_t result;
        std::string line;  // the one error line
    };
    // Each line names the address that was asked. The third case counts the bytes of "not a
    // plist", which are 11, and the fourth expects the invalid answer's code as -100 in the text.
    const Case cases[] = {
        {"the server's error", Reply::error(77, "E_CFG", "no configs"), 77,
         "Config update request was failed with error code '77' and msg is 'no configs' (address '" + url + "')\n"},
        // A success that carries no dictionary is no "error code '0'".
        {"an answer without data", Reply::success(), GSProtocol::kErrorUnknown,
         "Config update answer from '" + url + "' holds no dictionary of configs (0 bytes of data)\n"},
        {"an answer that is no property list", Reply::success("not a plist"), GSProtocol::kErrorUnknown,
         "Config update answer from '" + url +
             "' holds no dictionary of configs (11 bytes of data that are no property list)\n"},
        {"an answer that does not parse", Reply::garbage(), GSProtocol::kErrorInvalidAnswer,
         "Config update request was failed with error code '-100' and msg is 'Invalid response' (address '" + url +
             "')\n"},
    };
    for (const Case& c : cases)
    {
        // Without clearing, the result of the previous case would satisfy pumpUntilResult at once
        // and be compared with this case's code.
        gResults.clear();
        mServer.setHandler(kCheckUpdates, [&c](const Call&) { return c.reply; });
        zyr_test::LogCapture log;
        config::checkForUpdates(config::kAllConfigs, nullptr);
        ASSERT_TRUE(pumpUntilResult()) << c.name;
        EXPECT_EQ(gResults, std::vector<int32_t>{c.result}) << c.name;
        int failures = 0;
        for (const std::string& record : log.records())
            if (record.find("Config update") != std::string::npos && record.find("ERROR") != std::string::npos)
            {
                ++failures;
                EXPECT_NE(record.find(c.line), std::string::npos) << c.name << ": " << record;
                // A find from position 0 backwards succeeds just at the start of the record, so
                // this checks that the line begins with the error mark.
                EXPECT_EQ(record.rfind("[!!!ERROR!!!]", 0), 0u) << record;
            }
        EXPECT_EQ(failures, 1) << c.name << "\n" << log.text();
        EXPECT_EQ(log.count("error code '0'"), 0) << c.name;
        EXPECT_EQ(versionOf(config::kConfigContent), 1) << c.name;
    }
}

TEST_F(ConfigUpdateTest, ACancelledCheckIsAFailureNotASuccessAndSaysSo)
{
    mServer.setHandler(kCheckUpdates, [](const Call&) { return Reply::stall(200); });
    zyr_test::LogCapture log;
    config::checkForUpdates(config::kAllConfigs, nullptr);
    // The reply is stalled, so the request has no answer yet when its queue is cancelled. The
    // check must still finish, with an error code and not with 0.
    ASSERT_TRUE(GSProtocol::cancelQueue(GSProtocol::getDefaultQueue()));
    ASSERT_TRUE(pumpUntilResult());
    EXPECT_EQ(gResults, std::vector<int32_t>{GSProtocol::kErrorUnknown});
    EXPECT_EQ(log.count("Config update request to '" + mServer.baseUrl() + kCheckUpdates +
                        "' was cancelled before its answer\n"),
              1)
        << log.text();
    EXPECT_EQ(log.count("error code '0'"), 0);
}

TEST_F(ConfigUpdateTest, BecomingActiveBeforeTheInitialLoadingStartsNoCheck)
{
    app::onBecomeActive();
    // Twenty frames of 0.05 seconds let about one second pass, on the virtual clock as well as in
    // the updates, so a check queued for a later frame would have shown up.
    for (int i = 0; i < 20; ++i)
    {
        app::update(0.05f);
        mClock.advanceSeconds(0.05f);
    }
    EXPECT_TRUE(gResults.empty());
    EXPECT_EQ(mServer.callCount(kCheckUpdates), 0u);
}
}  // namespace
