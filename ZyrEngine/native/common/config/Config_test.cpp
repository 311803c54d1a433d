/*
 * Checks the config table: which configs it holds, where each is loaded from, how values are read,
 * and how new versions are stored. The fixture only prepares parameters and storage folders; a
 * test writes its files first and then calls start, because loading happens during the engine's
 * start. Applied masks and check results are collected in global vectors, and the log and
 * assertions are captured to count messages exactly. Several tests restart the engine on the same
 * folders to see what an earlier run left in the cache.
 */
#include "common/config/Config.h"

#include "common/config/ConfigTestSupport.h"
#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/plist/PlistAccess.h"
#include "testing/InChildProcess.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using zyr_test::versionOf;
using zyr_test::versionPlist;

std::vector<uint64_t> gConfigApplied;  // masks of event 31, in order

void recordConfigApplied(unsigned char, void* data)
{
    gConfigApplied.push_back(*static_cast<const uint64_t*>(data));
}

// Fixture without a server. The engine is not running when a test body begins, so a test can look
// at the table before the start or write files that the start has to find.
class ConfigTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mParams = zyr_test::engineTestParams();
        mRoots.apply(mParams);
        gConfigApplied.clear();
    }

    // Some tests fail or finish with the engine stopped, so shutdown is called just when an init
    // is outstanding.
    void TearDown() override
    {
        if (app::getInitCount() != 0)
            app::shutdown();
    }

    // The callback is registered after init, so the announcement made while the configs load for
    // the first time is not recorded. Masks in gConfigApplied come from what a test does later.
    void start()
    {
        app::init(mParams);
        event::regCallback(EVENT_CONFIGS_APPLIED, recordConfigApplied, true);
    }

    // The storage folders survive, so the new run reads what the previous one cached. The callback
    // is registered again by start; the recorded masks are not cleared.
    void restart()
    {
        app::shutdown();
        start();
    }

    // Declared before mScopedClock, which is built on it and must be destroyed first; members are
    // destroyed in reverse order.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_test::StorageRoots mRoots;
    app::InitParams mParams;
};

// One expected row of the config table. The field "checked" tells whether the update check covers
// the config, which holds for indices 0 to 3 in the cases below.
struct TableCase
{
    uint32_t index;
    const char* name;
    const char* directory;
    bool checked;
};

TEST_F(ConfigTest, TheTableHasItsSixtyTwoConfigsOnlyWhileRunning)
{
    // Before the start the table is empty, so even index 0 is out of range. Here getConfig asserts
    // and returns null, while getName returns null quietly; the count of 1 shows that difference.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(config::getNum(), 0);
    EXPECT_EQ(config::getConfig(0), nullptr);
    EXPECT_EQ(asserts.countExpression("index < gNumConfigs"), 1);
    EXPECT_EQ(config::getName(0), nullptr);
    EXPECT_EQ(config::getIndexByName("config"), -1);

    start();
    EXPECT_EQ(config::getNum(), 62);
    const TableCase cases[] = {
        {0, "config", "configs", true},
        {1, "content", "configs", true},
        {2, "sounds", "configs", true},
        {3, "purchases", "configs", true},
        {4, "buildings", "configs/logic", false},
        {25, "corporation_bonuces", "configs/logic", false},
        {35, "swearing", "configs/logic", false},
        {53, "resources_without_storage_shop", "configs/logic", false},
        {61, "corporation_league", "configs/logic", false},
    };
    for (const TableCase& c : cases)
    {
        EXPECT_STREQ(config::getName(c.index), c.name);
        EXPECT_EQ(config::getIndexByName(c.name), int32_t(c.index));
        ASSERT_NE(config::getConfigInfo(c.index), nullptr);
        EXPECT_STREQ(config::getConfigInfo(c.index)->directory, c.directory);
        EXPECT_EQ(config::getConfigInfo(c.index)->saveToCache, 1);
        EXPECT_EQ(config::isCheckForUpdate(c.index), c.checked) << c.name;
    }
    // Names are unique, so each finds its own index.
    for (uint32_t i = 0; i < config::gNumConfigs; ++i)
        EXPECT_EQ(config::getIndexByName(config::getName(i)), int32_t(i));

    // Drops the assertion recorded before the start, so that the counts below start from zero.
    // Then getName and getMD5 must add none, and getConfig, getConfigInfo and isCheckForUpdate one
    // each, which gives the 3.
    asserts.clear();
    EXPECT_EQ(config::getName(62), nullptr);
    EXPECT_EQ(config::getMD5(62), nullptr);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(config::getConfig(62), nullptr);
    EXPECT_EQ(config::getConfigInfo(100), nullptr);
    EXPECT_FALSE(config::isCheckForUpdate(62));
    EXPECT_EQ(asserts.countExpression("index < gNumConfigs"), 3);
    // Lookup is by exact text: another case, an empty name, a longer name and a trailing space all
    // miss. Null gives -1 too.
    for (const char* name : {"Config", "", "configs", "config "})
        EXPECT_EQ(config::getIndexByName(name), -1) << name;
    EXPECT_EQ(config::getIndexByName(nullptr), -1);
}

TEST_F(ConfigTest, EveryConfigMissingEverywhereIsLoggedAndStaysEmpty)
{
    zyr_test::LogCapture log;
    start();
    // One failure line for each of the 62 configs: a missing file does not end the loading of the
    // others.
    EXPECT_EQ(log.count("Fail to load config '"), 62);
    EXPECT_EQ(log.count("Fail to load config 'corporation_league' from cache! Its default copy "
                        "'configs/logic/corporation_league.plist' in storage 'Data' is missing\n"),
              1)
        << log.text();
    EXPECT_EQ(gConfigApplied, std::vector<uint64_t>{});  // fired before the test listened
    EXPECT_EQ(config::getConfig(0), nullptr);
    // A valid index without a loaded config has an empty MD5, not a null one. Null is what an
    // index out of range gives.
    EXPECT_STREQ(config::getMD5(0), "");
}

TEST_F(ConfigTest, ACopyThatIsThereButDoesNotReadIsNamedWithWhatItIs)
{
    // The default copy of "vip" is a folder; so is the cached copy of "sounds",
    // whose default copy then serves; "content" has a FIFO for a cached copy.
    mRoots.write("data", "configs/logic/vip.plist/inner", "x");
    // Writing a file below "sounds.plist" makes that name a folder, which is the simplest way to
    // have a path that exists and cannot be read as a file.
    mRoots.write("cache", "sounds.plist/inner", "x");
    mRoots.write("data", "configs/sounds.plist", versionPlist(7));
    mRoots.write("data", "configs/content.plist", versionPlist(8));
    const std::string fifo = std::string(mParams.cachePath) + "/content.plist";
    // A plain open of a FIFO for reading blocks until a writer appears, and none does here. The
    // start can only finish if the loading does not wait on it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    zyr_test::LogCapture log;
    start();
    EXPECT_EQ(log.count("Fail to load config 'vip' from cache! Its default copy 'configs/logic/vip.plist' in storage "
                        "'Data' is a folder\n"),
              1)
        << log.text();
    EXPECT_EQ(log.count("Cached config 'sounds.plist' in storage 'Cache' is a folder; the default copy is used\n"), 1);
    EXPECT_EQ(versionOf(config::kConfigSounds), 7);
    // One line for the FIFO, the config's own.
    EXPECT_EQ(log.count("Cached config 'content.plist' in storage 'Cache' is not a regular file"), 1);
    // Counts the phrase in the whole log, so a second message from the storage layer about the
    // same file would fail the test.
    EXPECT_EQ(log.count("not a regular file"), 1) << log.text();
    EXPECT_EQ(versionOf(config::kConfigContent), 8);
}

TEST_F(ConfigTest, ACachedCopyWinsAndAnEmptyOrMissingOneFallsBackToTheDataUncached)
{
    mRoots.write("data", "configs/sounds.plist", versionPlist(1));
    // The versions differ per copy, so the number read back tells which file was used: 2 is the
    // cached copy of "sounds", 4 the default copy of "purchases" behind an empty cached file.
    mRoots.write("cache", "sounds.plist", versionPlist(2));
    mRoots.write("data", "configs/content.plist", versionPlist(3));
    mRoots.write("data", "configs/purchases.plist", versionPlist(4));
    mRoots.write("cache", "purchases.plist", "");
    mRoots.write("data", "configs/logic/vip.plist", versionPlist(5));
    start();

    EXPECT_EQ(versionOf(config::kConfigSounds), 2);
    EXPECT_EQ(versionOf(config::kConfigContent), 3);
    EXPECT_EQ(versionOf(config::kConfigPurchases), 4);
    // Index 57 is "vip", a config outside the four engine ones; the fallback to the data storage
    // holds for it as well.
    EXPECT_EQ(versionOf(57), 5);
    EXPECT_EQ(config::getMD5(config::kConfigSounds), zyr_test::md5Text(versionPlist(2)));
    EXPECT_EQ(config::getMD5(config::kConfigContent), zyr_test::md5Text(versionPlist(3)));
    // Default copies are not written to the cache.
    EXPECT_FALSE(mRoots.exists("cache", "content.plist"));
    EXPECT_FALSE(mRoots.exists("cache", "vip.plist"));
    // The empty cached file is passed over but stays where it is, unlike a cached file whose bytes
    // do not parse, which is removed.
    EXPECT_EQ(mRoots.read("cache", "purchases.plist"), "");
}

TEST_F(ConfigTest, ValuesAreReadByDottedPathWithDefaults)
{
    mRoots.write("data", "configs/config.plist",
                 zyr_test::plistXml("<key>net</key><dict><key>timeout</key><integer>30</integer>"
                                    "<key>scale</key><real>1.5</real><key>host</key><string>h</string>"
                                    "<key>on</key><true/></dict>"));
    start();
    EXPECT_EQ(config::getInt(0, "net.timeout", 7), 30);
    EXPECT_FLOAT_EQ(config::getFloat(0, "net.scale", 0.0f), 1.5f);
    EXPECT_STREQ(config::getString(0, "net.host", "d"), "h");
    EXPECT_TRUE(config::getBool(0, "net.on", false));
    // Missing elements, a missing config and an index out of range give the default.
    EXPECT_EQ(config::getInt(0, "net.missing", 7), 7);
    EXPECT_EQ(config::getInt(0, "other.timeout", 8), 8);
    // The path exists here but holds an integer; a value of another type gives the default just as
    // a missing one does.
    EXPECT_STREQ(config::getString(0, "net.timeout", "d"), "d");
    EXPECT_EQ(config::getInt(1, "net.timeout", 9), 9);
    EXPECT_EQ(config::getInt(62, "net.timeout", 10), 10);
}

TEST_F(ConfigTest, CacheDirectoriesFallBackToTheTopAndSwitchingReloadsOnlyChangedBytes)
{
    mRoots.write("data", "configs/config.plist", versionPlist(1));
    mRoots.write("data", "configs/content.plist", versionPlist(1));
    mRoots.write("cache", "sounds.plist", versionPlist(2));
    mRoots.write("cache", "event/content.plist", versionPlist(3));
    start();

    gConfigApplied.clear();
    // For each config the folder's own copy is tried first, then the top of the cache, then the
    // data storage. Just "content" has a copy in "event", so it goes from 1 to 3 while the other
    // two find the same bytes as before.
    config::setDirectory("event");
    EXPECT_STREQ(config::getDirectory(), "event");
    EXPECT_EQ(versionOf(config::kConfigContent), 3);
    EXPECT_EQ(versionOf(config::kConfigSounds), 2);  // the top copy before the data
    EXPECT_EQ(versionOf(config::kConfigMain), 1);
    // Unchanged bytes do not set a bit, so the mask is that of content alone, 1 << 1 = 2.
    EXPECT_EQ(gConfigApplied, std::vector<uint64_t>{uint64_t(1) << config::kConfigContent});

    // The same name again reloads nothing, even after a file changed.
    mRoots.write("cache", "event/config.plist", versionPlist(9));
    config::setDirectory("event");
    EXPECT_EQ(gConfigApplied.size(), 1u);
    EXPECT_EQ(versionOf(config::kConfigMain), 1);

    // Back at the top, "content" has no cached copy and returns to version 1 from the data
    // storage. "config" was never loaded from "event", so its bytes are the same and its bit stays
    // clear.
    config::setDirectory("");
    EXPECT_EQ(gConfigApplied.back(), (uint64_t(1) << config::kConfigContent));
    EXPECT_EQ(versionOf(config::kConfigContent), 1);
    EXPECT_EQ(versionOf(config::kConfigMain), 1);

    // Switching to an unknown directory creates it. All copies fall back to those already loaded,
    // and the event still goes out, with a mask of 0.
    config::setDirectory("fresh");
    EXPECT_TRUE(mRoots.exists("cache", "fresh"));
    EXPECT_EQ(gConfigApplied.back(), 0u);

    zyr_test::AssertCapture asserts;
    // A null name is refused with an assertion and leaves the current directory as it was; the top
    // is chosen with an empty string instead.
    config::setDirectory(nullptr);
    EXPECT_EQ(asserts.countExpression("dirName"), 1);
    EXPECT_STREQ(config::getDirectory(), "fresh");
}

std::vector<int32_t> gConfigResults;  // event 30, in order

void recordConfigResult(unsigned char, void* data)
{
    gConfigResults.push_back(*static_cast<const int32_t*>(data));
}

TEST_F(ConfigTest, ChecksThatNeedNoRequestOrCannotMakeOneFinishAtOnce)
{
    // No client information here, so the request protocol refuses requests.
    start();
    gConfigResults.clear();
    event::regCallback(EVENT_CONFIG_CHECK_FINISHED, recordConfigResult);
    zyr_test::LogCapture log;
    // Three calls, three results without a frame in between: 0 because bit 10 needs no request,
    // then -1 twice. Had the failed request been left marked as running, the third call would have
    // logged a refusal instead of reporting -1.
    config::checkForUpdates(uint64_t(1) << 10, nullptr);
    config::checkForUpdates(config::kAllConfigs, nullptr);
    config::checkForUpdates(config::kAllConfigs, nullptr);  // the refusal left nothing in flight
    EXPECT_EQ(gConfigResults, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_FALSE(log.contains("already started"));
}

// A check that finishes at once on another thread while a delivery here
// reads the table. Were event 30 fired with the table's lock still held, the
// check would wait for the bus's lock that this delivery holds, and the read
// for the table's lock that the check holds.
TEST_F(ConfigTest, ACheckFinishingAtOnceDoesNotHoldTheTableAgainstADeliveryOnAnotherThread)
{
    // A deadlock would hang the whole test run, so the scene is played in a child process. If it
    // has not ended after 30 seconds it is reported as hung, and the remaining tests can go on.
    const zyr_test::ChildEnd end = zyr_test::inChildProcess(
        [this] {
            constexpr unsigned char kDelivery = 44;
            // Static, because the handler has to convert to a plain function pointer and therefore
            // cannot capture anything.
            static std::atomic<bool> delivering{false};
            static std::atomic<bool> checking{false};
            start();
            gConfigResults.clear();
            event::regCallback(EVENT_CONFIG_CHECK_FINISHED, recordConfigResult);
            const auto readTheTable = [](unsigned char, void*) {
                // The two flags force the order: the handler is running, and thus the bus's lock
                // is held, before the other thread begins its check. The handler touches the table
                // only after that check has had time to get inside.
                delivering = true;
                while (!checking)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Time for the check to be inside the table's lock.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                config::getConfig(config::kConfigSounds);
            };
            event::regCallback(kDelivery, readTheTable);
            std::thread other([] {
                while (!delivering)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                checking = true;
                config::checkForUpdates(uint64_t(1) << 10, nullptr);
            });
            event::fireEvent(kDelivery, nullptr);
            // Joined before the results are read, so the vector is no longer written by the other
            // thread. Status 0 means that exactly one result, 0, arrived.
            other.join();
            return gConfigResults == std::vector<int32_t>{0} ? 0 : 1;
        },
        std::chrono::seconds(30));
    EXPECT_FALSE(end.hung);
    EXPECT_EQ(end.status, 0);
}

TEST_F(ConfigTest, ApplyingWithNothingWaitingStillAnnouncesAnEmptyMask)
{
    start();
    // Each call announces once, whether the mask asks for all configs or for none. Listeners can
    // therefore take event 31 as the end of the call and must accept a mask of 0.
    config::processDownloaded(config::kAllConfigs);
    config::processDownloaded(0);
    EXPECT_EQ(gConfigApplied, (std::vector<uint64_t>{0, 0}));
}

TEST_F(ConfigTest, UnparseableCachedBytesAreRemovedAndTheCurrentVersionStays)
{
    mRoots.write("data", "configs/content.plist", versionPlist(1));
    start();
    // Written after the start, so version 1 is already in memory when the broken file is met. A
    // cached file that fails to parse must not cost the table its working copy.
    mRoots.write("cache", "content.plist", "not a property list");
    zyr_test::LogCapture log;
    config::loadFromCache(uint64_t(1) << config::kConfigContent);
    EXPECT_EQ(config::getMD5(config::kConfigContent), zyr_test::md5Text(versionPlist(1)));
    EXPECT_EQ(log.count("Cached config 'content.plist' in storage 'Cache' does not load (bad header, not a property "
                        "list); it is removed and the default copy is used\n"),
              1);
    EXPECT_FALSE(mRoots.exists("cache", "content.plist"));
    // Shows that the broken bytes were not left waiting: applying finds nothing, announces 0, and
    // version 1 is still served.
    config::processDownloaded(config::kAllConfigs);
    EXPECT_EQ(gConfigApplied, std::vector<uint64_t>{0});
    EXPECT_EQ(versionOf(config::kConfigContent), 1);
}

TEST_F(ConfigTest, ACachedCopyCutShortGivesTheDefaultCopyAndOneWarningNamingTheFile)
{
    mRoots.write("data", "configs/sounds.plist", versionPlist(1));
    plist::Element* tree = plist::load(versionPlist(2).data(), uint32_t(versionPlist(2).size()));
    ASSERT_NE(tree, nullptr);
    // Both the binary and the XML form are cut, since each is recognised and parsed in its own
    // way. With five lengths for each form there are ten rounds.
    const std::string forms[] = {zyr_test::binaryForm(tree), versionPlist(2)};
    plist::destroyElement(tree);
    for (const std::string& whole : forms)
        for (size_t length : {size_t(1), size_t(11), size_t(13), whole.size() / 2, whole.size() - 12})
        {
            // The previous round's engine is stopped before the file is written, so that the next
            // start is what reads the cut copy.
            if (app::getInitCount() != 0)
                app::shutdown();
            mRoots.write("cache", "sounds.plist", whole.substr(0, length));
            zyr_test::LogCapture log;
            zyr_test::AssertCapture asserts;
            start();
            EXPECT_EQ(versionOf(config::kConfigSounds), 1) << length;
            EXPECT_EQ(log.count("Cached config 'sounds.plist' in storage 'Cache' does not load ("), 1) << length << "\n"
                                                                                                       << log.text();
            // The file's name occurs in one log line in total: the warning must not be joined by a
            // second one from the parser or the storage.
            EXPECT_EQ(log.count("sounds.plist"), 1) << length;
            EXPECT_FALSE(mRoots.exists("cache", "sounds.plist")) << length;
            // Bad bytes are ordinary input for the parser, so no assertion may come from a source
            // file with "plist" in its name. Assertions raised elsewhere are tolerated here.
            for (const auto& report : asserts.reports())
                EXPECT_EQ(report.file.find("plist"), std::string::npos) << report.file << ": " << report.expression;
        }
    // The next run reads the default copy without a word.
    restart();
    zyr_test::LogCapture log;
    restart();
    EXPECT_EQ(versionOf(config::kConfigSounds), 1);
    EXPECT_EQ(log.count("sounds.plist"), 0);
}

TEST_F(ConfigTest, SetConfigTakesTheTreeStoresItsBinaryMD5AndCachesItAtOnce)
{
    start();
    config::setDirectory("event");
    plist::Element* root = plist::load(versionPlist(6).data(), uint32_t(versionPlist(6).size()));
    ASSERT_NE(root, nullptr);
    // Taken while the tree still belongs to the test; after a successful setConfig the table owns
    // it and the test must not destroy it.
    const std::string binary = zyr_test::binaryForm(root);
    gConfigApplied.clear();
    // An empty MD5 asks setConfig to compute one from the tree's binary form, the same bytes it
    // writes to the cache. The change is immediate and fires no event 31.
    ASSERT_TRUE(config::setConfig(57, root, ""));
    EXPECT_EQ(gConfigApplied.size(), 0u);
    EXPECT_EQ(config::getConfig(57), root);
    EXPECT_EQ(config::getConfigByName("vip"), root);
    EXPECT_EQ(config::getConfigByName("vip "), nullptr);
    EXPECT_EQ(config::getConfigByName(nullptr), nullptr);
    EXPECT_EQ(config::getMD5(57), zyr_test::md5Text(binary));
    // The cached file goes into the current directory, so it is found under "event" and not at the
    // top.
    EXPECT_EQ(mRoots.read("cache", "event/vip.plist"), binary);

    // A given MD5 is kept as it is; the same tree handed back stays alive.
    ASSERT_TRUE(config::setConfig(57, root, "0123456789abcdef0123456789abcdef"));
    EXPECT_STREQ(config::getMD5(57), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(versionOf(57), 6);

    zyr_test::AssertCapture asserts;
    // A refused call must not take the tree, otherwise destroying it at the end of the test would
    // free it a second time.
    plist::Element* refused = plist::createElement(plist::tDict, nullptr, nullptr);
    EXPECT_FALSE(config::setConfig(62, refused, ""));
    EXPECT_EQ(asserts.countExpression("index < gNumConfigs"), 1);
    plist::destroyElement(refused);  // still the caller's
}

TEST_F(ConfigTest, AReceivedXmlVersionWaitsThenIsCachedInBinaryForm)
{
    mRoots.write("data", "configs/content.plist", versionPlist(1));
    start();
    const std::string received = versionPlist(2);
    plist::Element* answer = plist::createElement(plist::tDict, nullptr, nullptr);
    auto* data = static_cast<plist::Data*>(plist::createElement(plist::tData, "content", nullptr));
    data->setData(received.data(), uint32_t(received.size()));
    static_cast<plist::Dict*>(answer)->addValue(data);

    config::applyUpdateResponseInfo(answer);
    // The answer is destroyed before anything is applied, so the waiting version must not depend
    // on memory that belongs to the answer.
    plist::destroyElement(answer);
    EXPECT_EQ(versionOf(config::kConfigContent), 1);
    EXPECT_EQ(config::getMD5(config::kConfigContent), zyr_test::md5Text(received));
    EXPECT_FALSE(mRoots.exists("cache", "content.plist"));

    config::processDownloaded(config::kAllConfigs);
    EXPECT_EQ(gConfigApplied, std::vector<uint64_t>{uint64_t(1) << config::kConfigContent});
    EXPECT_EQ(versionOf(config::kConfigContent), 2);
    const std::string cached = mRoots.read("cache", "content.plist");
    // The start of the file shows its form: the received XML was parsed and written back as
    // binary, not copied through.
    EXPECT_EQ(cached.rfind("KVL7_PBH", 0), 0u);

    restart();
    EXPECT_EQ(versionOf(config::kConfigContent), 2);
    // The MD5 after a restart is that of the cached file. It differs from the MD5 seen before
    // applying, because that one was taken over the received XML and the two forms have different
    // bytes.
    EXPECT_EQ(config::getMD5(config::kConfigContent), zyr_test::md5Text(cached));
}
}  // namespace
