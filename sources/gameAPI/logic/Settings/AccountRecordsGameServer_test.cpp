// The star base's language setting and authorization offer, and offline
// mode, on the loopback server's sample game: the stored language applied
// without a report, the device language reported once the game takes input,
// a script's change reported at once; the offer's invalid branches and, with
// a provider, its timer, claim and loaded answer; offline mode's local
// answers, its saved state in "om" and its completion.
#include "common/config/Config.h"
#include "core/file/FileState.h"
#include "core/file/FileTestSupport.h"
#include "common/config/ConfigTestSupport.h"
#include "common/localization/Localization.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "app/App.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameAPI/logic/Ratings/Ratings.h"
#include "gameAPI/logic/Settings/StarBaseAccountRecords.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "lua/LuaTestEval.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"
#include "tools/encryption/XorCrc32.h"
#include "tools/offline_mode/offline_mode.h"

#include "profile_data.pb.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
using gameAPI::StarBase;
using namespace qor_test;

// The key of the data folder's sample "om", as the main job's session gives it.
constexpr const char* kSampleKey = "0x6F6D0001";
// Both settings are borrowed pointers that launchParam reads at each call, so a test changes a
// launch setting by assigning here. TearDown sets both back to null.
const char* gLaunchKey = nullptr;   // the launch setting "offline_mode_key"; null: none
const char* gLaunchMode = nullptr;  // the launch setting "offline_mode"; null: none
int32_t launchParam(const char* name, platform::TextAnswer& out)
{
    const char* value = strcmp(name, "offline_mode_key") == 0 ? gLaunchKey
                        : strcmp(name, "offline_mode") == 0   ? gLaunchMode
                                                              : nullptr;
    // Null means the setting was not given: the answer is 0 and `out` stays untouched.
    if (!value)
        return 0;
    out = value;
    return 1;
}

// Lets `gAllocationsLeft` allocations through, then fails one; -1: none fails.
int gAllocationsLeft = -1;
// The counter drops by one per allocation. Set to 1, it lets the first allocation through, refuses
// the second and returns to -1, so each arming gives exactly one failure.
void* countdownAllocator(size_t size)
{
    if (gAllocationsLeft == 0)
    {
        // Disarmed before the failure is returned, so whatever the caller allocates while handling
        // it succeeds again.
        gAllocationsLeft = -1;
        return nullptr;
    }
    if (gAllocationsLeft > 0)
        --gAllocationsLeft;
    return malloc(size);
}

// A saved state of one completed offline part: the named buildings at their
// cells, the resources, and the completed flag.
struct SavedBuilding
{
    const char* type;
    int32_t x;
    int32_t y;
};
// The caller owns the returned tree. A building's type is its key under "starbase.builds", so the
// tests name each type at most once in a state.
plist::Element* completedState(std::initializer_list<SavedBuilding> buildings)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    const plist::Elem starbase = plist::addDict(plist::Elem(root), "starbase");
    const plist::Elem builds = plist::addDict(starbase, "builds");
    for (const SavedBuilding& building : buildings)
    {
        const plist::Elem entry = plist::addDict(builds, building.type);
        plist::addInt(entry, "x", building.x);
        plist::addInt(entry, "y", building.y);
    }
    const plist::Elem resources = plist::addDict(starbase, "resources");
    for (const char* name : {"crystals", "titan", "energy"})
        plist::addInt(resources, name, 0);
    plist::addBool(plist::Elem(root), "completed", true);
    return root;
}

// The state as offline mode writes it: a binary property list, scrambled
// under the current key.
std::vector<uint8_t> scrambled(const plist::Element* state)
{
    // An empty result means that the serialisation or the scrambling failed; writeState turns it
    // into false. The key is asked for at the time of the call, so a test that wants another key
    // sets gLaunchKey first.
    uint32_t length = 0;
    uint8_t* plain = plist::save(state, true, &length);
    uint32_t scrambledLength = 0;
    uint8_t* bytes =
        plain ? encryption::xorEncryptCRC32(plain, length, offline_mode::getKey(), &scrambledLength) : nullptr;
    zyr_free(plain);
    // With null `bytes` the added length is 0, so the vector comes out empty instead of reading
    // through the null pointer.
    std::vector<uint8_t> out(bytes, bytes + (bytes ? scrambledLength : 0));
    zyr_free(bytes);
    return out;
}

// Each test starts at language 0, without a file "om" and with launch settings answered by
// launchParam. The hooks set here are process-wide, so TearDown takes each of them back.
class AccountRecordsTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"buildings", "heroes"});
        // The tests switch to several indexes, such as 1, 2 and 4, so none may be turned down as
        // unsupported.
        for (int32_t language = 0; language < localization::kNumLanguages; ++language)
            localization::setLanguageSupported(language, true);
        localization::setLanguage(0, false);
        // offline_mode::start() takes up a state it finds in "om", so a file left by an earlier
        // run would change the outcome.
        file::remove(file::stDocuments, "om");
        platform::setGetLaunchParamString(launchParam);
    }
    void TearDown() override
    {
        // The allocator goes back first, so that a countdown still armed by an aborted test cannot
        // fail an allocation of the teardown itself.
        zyr_memory::setAllocator(nullptr);
        gAllocationsLeft = -1;
        gLaunchKey = nullptr;
        gLaunchMode = nullptr;
        platform::setGetLaunchParamString(nullptr);
        // A failed ASSERT between resigning and becoming active leaves the test early; the
        // application is made active again here for the next one.
        if (!app::isActive())
            app::onBecomeActive();
        // stop() leaves "om" on disk, which is what lets a later start() resume from it, so the
        // file has to be removed separately.
        offline_mode::stop();
        file::remove(file::stDocuments, "om");
        localization::setLanguage(0, false);
        SampleServerTest::TearDown();
    }
    // Returns the requests whose text begins with `prefix`. The entries carry their parameters
    // too, so a test can compare the whole line.
    std::vector<std::string> requests(const std::string& prefix) const
    {
        return transcriptOf([&](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; });
    }
    // The saved state as "om" holds it; null when there is none.
    static plist::Element* savedFile()
    {
        // The file is read back through the mode's own reader, under the key in force now. The
        // caller destroys the returned tree.
        uint32_t size = 0;
        uint8_t* bytes = file::readData(file::stDocuments, "om", &size);
        if (!bytes)
            return nullptr;
        plist::Element* root = offline_mode::readState(bytes, size, "om");
        zyr_free(bytes);
        return root;
    }
    // Replaces the main configuration with one that holds just this setting. A failed ASSERT in
    // here leaves only this helper; the calling test goes on.
    static void setDeveloperSetting(bool on)
    {
        const std::string xml = zyr_test::plistXml(std::string("<key>game</key><dict><key>developer_settings</key>") +
                                                   (on ? "<true/>" : "<false/>") + "</dict>");
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }
    // Takes over `state` and destroys it whether or not the write succeeds, so callers can pass a
    // fresh tree directly.
    static bool writeState(plist::Element* state)
    {
        const std::vector<uint8_t> bytes = scrambled(state);
        plist::destroyElement(state);
        return !bytes.empty() && file::writeDataWhole(file::stDocuments, "om", bytes.data(), uint32_t(bytes.size()));
    }
    // Frames of the root queue with the engine's clock, `seconds` long.
    void runFor(float seconds)
    {
        // Each frame is 0.05 s for both the update and the clock, so 0.3 s takes about six frames.
        // Checks on timing need a margin of more than one frame.
        for (float spent = 0; spent < seconds; spent += 0.05f)
        {
            awaitTransfers();
            app::update(0.05f);
            mClock.advanceSeconds(0.05f);
        }
    }
    // Shared by the whole test, so loops over cases clear it first; otherwise a message of an
    // earlier case would satisfy a later one.
    zyr_test::LogCapture mLog;
};

// The scene's map for the saved buildings' footprints, empty and buildable.
struct ScopedMap
{
    ScopedMap()
    {
        // The path finder is created before the map and destroyed after it, so it exists for as
        // long as the map does.
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        map::init();
    }
    ~ScopedMap()
    {
        map::shutdown();
        PathFinder::destroy();
    }
};

TEST_F(AccountRecordsTest, TheStoredLanguageIsAppliedOneLowerWithoutAReport)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    gameAPI::Settings settings(base);
    game_logic::profile_data::ProfileData profile;
    // The profile's numbers are one higher than the localization indexes: GERMAN is stored as 3
    // and becomes index 2.
    profile.mutable_settings()->set_language(game_logic::settings::GERMAN);  // stored 3
    ASSERT_TRUE(settings.load(&profile));
    EXPECT_EQ(localization::getLanguage(), 2);
    EXPECT_FALSE(settings.isReportPending());
    // Had load() registered a listener for a report, this event would send it; the empty
    // transcript below shows that it did not.
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("set_localisation"), std::vector<std::string>{});
    // 18 and more, and below 0, are refused; the language stays.
    EXPECT_FALSE(settings.setLanguage(18));
    // Each refused call logs the failed range check once, which makes the count of 2 below.
    EXPECT_FALSE(settings.setLanguage(-1));
    EXPECT_EQ(localization::getLanguage(), 2);
    EXPECT_EQ(mLog.count("language < numLanguages"), 2);
    EXPECT_FALSE(settings.load(nullptr));
}

TEST_F(AccountRecordsTest, TheDeviceLanguageIsReportedOnceTheGameTakesInput)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    localization::setLanguage(4, false);
    gameAPI::Settings settings(base);
    // The default profile carries no language, so load() keeps the device's index 4. The base is
    // not started, so the report waits for the event.
    ASSERT_TRUE(settings.load(&game_logic::profile_data::ProfileData::default_instance()));
    EXPECT_TRUE(settings.isReportPending());
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
    // The first event clears the pending flag and removes the listener, so the second sends
    // nothing. The one request carries index 4 as 5.
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);  // once only
    EXPECT_FALSE(settings.isReportPending());
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("set_localisation"), (std::vector<std::string>{"set_localisation localisation_type=i:5"}));
}

TEST_F(AccountRecordsTest, AScriptsLanguageOnAStartedBaseSwitchesAndReportsAtOnce)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(localization::getLanguage(), 0);  // the profile's ENGLISH
    // On a started base the report goes out with the call itself, without waiting for
    // EVENT_MAIN_PAGE_READY.
    ASSERT_TRUE(base->start());
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:setLanguage(1)"), "true");
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:getLanguage()"), "1");
    // 18 is out of range, so it neither switches nor reports: the transcript holds the one request
    // for index 1, sent as 2.
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:setLanguage(18)"), "false");
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("set_localisation"), (std::vector<std::string>{"set_localisation localisation_type=i:2"}));
    base->stop();
}

TEST_F(AccountRecordsTest, WithoutAProviderTheOfferAnswersItsDefaultsButSeeingStartsIt)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    // One script joins the nine answers in the order of the calls. Without a provider the type is
    // 3, the offer counts as expired and used, and its remaining time is 1.
    EXPECT_EQ(
        zyr_test::evalLua("local a = StarBaseHelper:getAuthorization() return tostring(a:isValid()) .. ' ' .. "
                          "a:getType() .. ' ' .. tostring(a:login(false)) .. ' ' .. tostring(a:isLoggedIn()) .. "
                          "' ' .. tostring(a:isOfferAvaliable()) .. ' ' .. tostring(a:isOfferExpired()) .. ' ' .. "
                          "tostring(a:isOfferUsed()) .. ' ' .. a:getOfferRemainTime() .. ' ' .. "
                          "tostring(a:applyOffer())"),
        "false 3 false false false true true 1 false");
    EXPECT_EQ(zyr_test::evalLua("return Authorization.GAME_CENTER"), "2");
    gameAPI::Authorization& offer = gameAPI::getAuthorization(*base);
    // An end time of 0 stands for an offer not seen yet.
    EXPECT_EQ(offer.getOfferEndTime(), 0);
    zyr_test::evalLua("StarBaseHelper:getAuthorization():seeOffer()");
    // Seeing the offer needs no provider: it sets the end to the server's time plus 86400 seconds,
    // one day, and sends the request.
    EXPECT_EQ(offer.getOfferEndTime(), GSProtocol::getServerTimeCurrent() + 86400);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("see_authorization_special_offer"),
              (std::vector<std::string>{"see_authorization_special_offer"}));
    // A lower bound, because the calls above log the failed provider check themselves and an exact
    // number would tie the test to how often each one checks.
    EXPECT_GE(mLog.count("isValid()"), 7);
}

TEST_F(AccountRecordsTest, WithAProviderTheOfferCountsDownAndItsClaimLoadsTheModules)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    gameAPI::Authorization& offer = gameAPI::getAuthorization(*base);
    // From here on isValid() holds, and the offer's answers come from its timer instead of the
    // defaults.
    offer.setProvider(gameAPI::Authorization::GAME_CENTER);
    ASSERT_TRUE(offer.isValid());
    EXPECT_EQ(offer.getOfferRemainTime(), 86400u);  // not seen yet: the whole duration
    EXPECT_FALSE(offer.isOfferExpired());
    offer.seeOffer();
    const int64_t seen = GSProtocol::getServerTimeCurrent();
    EXPECT_LE(offer.getOfferRemainTime(), 86400u);
    // The time may have moved on since the offer was seen, so the bound subtracts the seconds
    // passed and one more for rounding. With none passed, at least 86399 must remain.
    EXPECT_GE(offer.getOfferRemainTime(), uint32_t(86400 - (GSProtocol::getServerTimeCurrent() - seen) - 1));
    // Not signed in: no claim.
    EXPECT_FALSE(offer.applyOffer());
    EXPECT_FALSE(offer.isOfferUsed());
}

TEST_F(AccountRecordsTest, OfflineModeAnswersRequestsLocallyInOrder)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(offline_mode::start());
    // A second start is refused while the mode is active, and the running mode is left as it was.
    EXPECT_FALSE(offline_mode::start());
    EXPECT_TRUE(offline_mode::isActive());
    std::vector<std::string> answered;
    // The listener has no captures and reaches the list through this static pointer. It is cleared
    // again after unregistering, before the list it points to goes out of scope.
    static std::vector<std::string>* sAnswered = nullptr;
    sAnswered = &answered;
    auto listen = [](unsigned char, void* data) {
        const auto* response = static_cast<const GSProtocol::Response*>(data);
        // The local answers carry the transport code -1; other responses are left out of the list.
        if (sAnswered && response && response->transportCode == -1)
            sAnswered->push_back(std::string(response->url) + " " + std::to_string(response->status));
    };
    event::regCallback(EVENT_GS_REQUEST_FINISHED, listen);
    gs_protocol::KeyValues keys;
    // The two paths differ only in one letter, so that the recorded list shows which request was
    // answered first.
    ASSERT_NE(gameAPI::protocol::makeRequest("proto_gs_api/a/apply_actions", keys, nullptr),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_NE(gameAPI::protocol::makeRequest("proto_gs_api/b/apply_actions", keys, nullptr),
              GSProtocol::GS_HANDLE_INVALID);
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 2u);
    // The answers are delivered by later frames and not inside makeRequest, which is why two were
    // still pending above.
    ASSERT_TRUE(pumpUntil([] { return offline_mode::getNumPendingResponses() == 0; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"proto_gs_api/a/apply_actions 0", "proto_gs_api/b/apply_actions 0"}));
    EXPECT_TRUE(offline_mode::isActive());
    // The ratings' profile needs the server.
    EXPECT_FALSE(gameAPI::ratings::getPlayerProfile(""));
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, listen);
    sAnswered = nullptr;
    offline_mode::stop();
    EXPECT_FALSE(offline_mode::isActive());
    // Once the mode is stopped, the same request is let through again.
    EXPECT_TRUE(gameAPI::ratings::getPlayerProfile(""));
}

TEST_F(AccountRecordsTest, ReleasingTheOwnBaseSavesItWithoutTheHeadquartersAndACompletedStateAppliesTheThemes)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(offline_mode::start());
    // Releasing the own base is what makes the mode write "om"; the test does not call saveState()
    // itself.
    event::fireEvent(EVENT_STAR_BASE_RELEASING, base);
    plist::Element* saved = savedFile();
    ASSERT_NE(saved, nullptr);
    const plist::Elem builds = plist::getElemByPath(saved, "starbase.builds");
    EXPECT_GT(plist::getNumElems(builds), 0u);
    // The headquarters, type 0, must not be among the saved buildings, while the count above shows
    // that others are.
    EXPECT_FALSE(plist::getElem(builds, gameAPI::Building::getTypeName(0)));
    // The default of -1 keeps a missing entry from passing as a balance of zero.
    EXPECT_EQ(plist::getInt(plist::getElemByPath(saved, "starbase.resources.crystals"), -1), base->getCrystals());
    plist::destroyElement(saved);
    // The last attack theme completes the offline part.
    gameAPI::Tutorial& tutorial = base->getTutorial();
    const int32_t theme = tutorial.addNewTheme("TutorialAttack3");
    ASSERT_GE(theme, 0);
    tutorial.setThemeComplete(theme, true);
    // The theme was completed after the first save. This second release notices it, marks the
    // state completed and writes the file again.
    event::fireEvent(EVENT_STAR_BASE_RELEASING, base);
    EXPECT_TRUE(offline_mode::isCompleted());
    saved = savedFile();
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(plist::getBool(plist::getElem(saved, "completed"), false));
    EXPECT_TRUE(plist::getBool(plist::getElemByPath(saved, "completed_tutorial.TutorialAttack3"), false));
    plist::destroyElement(saved);
    // A new run starts from the file, completed; a loaded own base gets the themes.
    offline_mode::stop();
    ASSERT_TRUE(offline_mode::start());
    EXPECT_TRUE(offline_mode::isCompleted());
    // Cleared in memory, so that only the state read from the file can complete the theme again
    // when the base is loaded.
    tutorial.setThemeComplete(theme, false);
    event::fireEvent(EVENT_STAR_BASE_LOADED, base);
    EXPECT_TRUE(tutorial.isThemeComplete(tutorial.getThemeIndex("TutorialAttack3")));
    // Removal takes the file with it.
    offline_mode::remove();
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_FALSE(file::isExists(file::stDocuments, "om"));
}

TEST_F(AccountRecordsTest, AnOfflineBaseResetMarksTheTutorialSkippedAndABrokenFileStartsNothing)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    base->getTutorial().resetBaseToDefault();
    EXPECT_FALSE(offline_mode::isSkipTutorialMarked());  // not offline
    ASSERT_TRUE(offline_mode::start());
    // The same reset as before, now with the mode active: only then is the skip mark set.
    base->getTutorial().resetBaseToDefault();
    EXPECT_TRUE(offline_mode::isSkipTutorialMarked());
    // Releasing a base with the mark ends offline mode.
    event::fireEvent(EVENT_STAR_BASE_RELEASING, base);
    // The mark makes the release remove the mode and its file instead of saving the base.
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_FALSE(file::isExists(file::stDocuments, "om"));
    // A file under another key does not read back.
    const char text[] = "not a state";
    uint32_t length = 0;
    // Scrambled under the current key plus one, so the reader, which uses the current key, must
    // reject it. `sizeof text` includes the terminating zero.
    uint8_t* scrambled = encryption::xorEncryptCRC32(text, sizeof text, offline_mode::getKey() + 1, &length);
    ASSERT_NE(scrambled, nullptr);
    ASSERT_TRUE(file::writeDataWhole(file::stDocuments, "om", scrambled, length, true));
    zyr_free(scrambled);
    EXPECT_FALSE(offline_mode::start());
    EXPECT_TRUE(mLog.contains("does not unscramble"));
}

TEST_F(AccountRecordsTest, LocalAnswersWaitWhileInactiveAndTheFinalOneArrivesFailedAfterTheModeRemovedItself)
{
    ASSERT_NE(install(), nullptr);
    // No pending action may post a batch of its own into the local answers.
    ASSERT_TRUE(flushed());
    ASSERT_TRUE(offline_mode::start());
    // Saved up front so that the file exists: the listener's "file" and "no file" then tell
    // whether the mode has removed it.
    ASSERT_TRUE(offline_mode::saveState());
    ASSERT_TRUE(file::isExists(file::stDocuments, "om"));
    // Each local answer as its listener sees it: path, status, and whether
    // the mode and its file were still there.
    static std::vector<std::string>* sAnswered = nullptr;
    // The handles of the requests answered locally. The online request made later is not added, so
    // its response does not get into the list.
    static std::set<GSProtocol::Handle>* sLocal = nullptr;
    std::vector<std::string> answered;
    std::set<GSProtocol::Handle> local;
    sAnswered = &answered;
    sLocal = &local;
    auto listen = [](unsigned char, void* data) {
        const auto* response = static_cast<const GSProtocol::Response*>(data);
        if (!sAnswered || !response || !sLocal->count(response->request))
            return;
        // Mode and file are looked at inside the listener, since the order of removal and delivery
        // could not be told afterwards.
        sAnswered->push_back(std::string(response->url) + " " + std::to_string(response->status) +
                             (offline_mode::isActive() ? " active" : " removed") +
                             (file::isExists(file::stDocuments, "om") ? " file" : " no file"));
    };
    event::regCallback(EVENT_GS_REQUEST_FINISHED, listen);
    gs_protocol::KeyValues keys;
    const char* batch = "proto_gs_api/star_base/owner/apply_actions";
    // Two batches and then the request to enter the base, which is the final record: its answer
    // ends the mode.
    for (const char* path : {batch, batch, "proto_gs_api/star_base/owner/enter"})
    {
        const GSProtocol::Handle handle = gameAPI::protocol::makeRequest(path, keys, nullptr);
        ASSERT_NE(handle, GSProtocol::GS_HANDLE_INVALID) << path;
        // Adding the handle after the call is early enough, because the answer comes only with a
        // later update.
        local.insert(handle);
    }
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 3u);
    // The final record took the hook away: the next request is the server's.
    const GSProtocol::Handle online = gameAPI::protocol::makeRequest(batch, keys, gameAPI::profile::getGameAPIQueue());
    EXPECT_NE(online, GSProtocol::GS_HANDLE_INVALID);
    EXPECT_EQ(local.count(online), 0u);
    // Still 3: the online request was not put in the queue of local answers, although the mode is
    // still active.
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 3u);

    // While the application is inactive the countdowns stand still.
    app::onResignActive();
    ASSERT_FALSE(app::isActive());
    // Three seconds are six times one countdown, so any progress made while inactive would show up
    // as answers.
    runFor(3.0f);
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 3u);
    app::onBecomeActive();
    // Half a second each, in order: the first after its own countdown alone.
    runFor(0.3f);
    EXPECT_TRUE(answered.empty());
    // About 0.6 s have now passed while active. The first countdown of 0.5 s is over; the second
    // began only after it and would end near 1.0 s, so exactly one answer is in.
    runFor(0.3f);
    EXPECT_EQ(answered.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return answered.size() == 3; }));
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, listen);
    sAnswered = nullptr;
    sLocal = nullptr;
    // The batches succeed while the mode still runs. The last answer is failed, and by the time
    // its listener sees it the mode and the file are already gone.
    EXPECT_EQ(answered,
              (std::vector<std::string>{
                  std::string(batch) + " 0 active file",
                  std::string(batch) + " 0 active file",
                  "proto_gs_api/star_base/owner/enter " + std::to_string(GSProtocol::sFailed) + " removed no file",
              }));
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 0u);
    EXPECT_TRUE(mLog.contains("Offline mode removed with its saved state 'om'"));
}

TEST_F(AccountRecordsTest, EveryFailureOfTheSaveRemovesTheModeAndItsFile)
{
    ASSERT_NE(install(), nullptr);
    // Nothing in flight may take the failing allocation.
    ASSERT_TRUE(flushed());
    // Installed only after the flush, because the countdown takes the next allocation whoever
    // makes it.
    zyr_memory::setAllocator(countdownAllocator);
    // What the failing step is made to meet, and what it reports.
    struct Case
    {
        const char* what;
        std::function<void()> arm;
        std::function<void()> disarm;
        const char* report;
    };
    // A save asks for the serialised buffer first and the scrambled one second: 0 refuses the
    // first, 1 lets it pass and refuses the second. The third case gets both buffers and fails at
    // the file.
    const Case cases[] = {
        {"the serialisation's buffer is refused", [] { gAllocationsLeft = 0; }, [] {},
         "Fail to serialize plist to binary data!"},
        {"the scrambler's buffer is refused", [] { gAllocationsLeft = 1; }, [] {}, "Fail to crypt binary data!"},
        // The whole-file write cannot make its temporary file.
        {"the write fails",
         [] {
             // The hook is true only before the Create step, so the write stops before there is a
             // temporary file.
             file::setWriteFaultHook(
                 [](file::WriteStep step, bool after) { return !after && step == file::WriteStep::Create; });
         },
         [] { file::setWriteFaultHook(nullptr); }, "res"},
    };
    // The mode is started anew in each round, since the failed save of the round before has
    // removed it.
    for (const Case& c : cases)
    {
        mLog.clear();
        ASSERT_TRUE(offline_mode::start()) << c.what;
        // A good save comes first: without an existing file, the check below that it is gone would
        // prove nothing.
        ASSERT_TRUE(offline_mode::saveState()) << c.what;
        ASSERT_TRUE(file::isExists(file::stDocuments, "om")) << c.what;
        c.arm();
        EXPECT_FALSE(offline_mode::saveState()) << c.what;
        // The allocation countdown disarms itself when it fires; the write hook stays until it is
        // taken back here.
        c.disarm();
        EXPECT_TRUE(mLog.contains(c.report)) << c.what;
        EXPECT_FALSE(offline_mode::isActive()) << c.what;
        EXPECT_FALSE(file::isExists(file::stDocuments, "om")) << c.what;
        // A failed write must not leave its temporary file beside "om" either.
        EXPECT_EQ(zyr_test::temporariesBeside(file::stDocuments, "om"), std::vector<std::string>{}) << c.what;
        // The state in memory is emptied too, so the next start does not take over anything from
        // the failed one.
        EXPECT_EQ(plist::getNumElems(offline_mode::getState()), 0u) << c.what;
    }
    // The hook went with the mode: requests reach the server again.
    zyr_memory::setAllocator(nullptr);
    gs_protocol::KeyValues keys;
    // The request gets a valid handle, and no local answer is pending for it afterwards.
    EXPECT_NE(gameAPI::protocol::makeRequest("proto_gs_api/star_base/owner/apply_actions", keys,
                                             gameAPI::profile::getGameAPIQueue()),
              GSProtocol::GS_HANDLE_INVALID);
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 0u);
}

TEST_F(AccountRecordsTest, AStorageFolderThatIsNoFolderFailsTheSaveAndEndsTheMode)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(offline_mode::start());
    file::Path om;
    ASSERT_TRUE(file::getFullPath(file::stDocuments, "om", om));
    // The folder that would hold "om" is taken from its full path, so the test replaces exactly
    // the one the save writes to.
    const std::filesystem::path folder = std::filesystem::path(om.c_str()).parent_path();
    const std::filesystem::path aside = folder.string() + ".aside";
    // Moved aside instead of deleted, so that its contents can be put back.
    std::filesystem::rename(folder, aside);
    // The temporary stream closes at the end of the statement, so a plain file stands in the
    // folder's place before the save begins.
    std::ofstream(folder) << "not a folder";
    EXPECT_FALSE(offline_mode::saveState());
    // The plain file has to go before the folder can take its name back. Both steps come before
    // the remaining checks, so a failed check cannot leave the folder displaced.
    std::filesystem::remove(folder);
    std::filesystem::rename(aside, folder);
    EXPECT_TRUE(mLog.contains("res"));
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_FALSE(file::isExists(file::stDocuments, "om"));
}

TEST_F(AccountRecordsTest, ACompletedStateIsBuiltOnTheOwnSceneAndTheModeRemovesItselfWithItsFile)
{
    // The storages' capacities hold the profile's titan; the limits allow walls.
    loadDataConfigs({"mining", "building_limits", "buildings_crystals"});
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    ScopedMap scene;
    const int32_t walls = base->getBuildingsCount(gameAPI::buildings::btWall);
    // The first two entries lie outside the buildable area and are skipped.
    ASSERT_TRUE(writeState(completedState({{"titan_storage", 2, 2}, {"dron_pod", 3, 70}, {"wall", 74, 74}})));
    ASSERT_TRUE(offline_mode::start());
    ASSERT_TRUE(offline_mode::isCompleted());
    // A completed mode answers nothing locally.
    gs_protocol::KeyValues keys;
    // The state in the file is completed, so the mode leaves this request alone and no local
    // answer becomes pending.
    gameAPI::protocol::makeRequest("proto_gs_api/star_base/owner/apply_actions", keys, nullptr);
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 0u);
    event::fireEvent(EVENT_STAR_BASE_LOADED, base);
    EXPECT_TRUE(offline_mode::isActive());  // the scene is not ready yet
    // Read before the scene event, as the new wall is paid from this amount.
    const int32_t titan = base->getResource(0);
    // Building waits for this event, not for EVENT_STAR_BASE_LOADED. Of the three saved entries
    // only the wall at 74,74 fits, so the count of walls rises by one.
    event::fireEvent(EVENT_SCENE_LOADED, base);
    EXPECT_EQ(base->getBuildingsCount(gameAPI::buildings::btWall), walls + 1);
    // Paid as any new wall: its first level's titan.
    EXPECT_EQ(base->getResource(0), titan - gameAPI::Building::getUpgradeCost(gameAPI::buildings::btWall, 0));
    EXPECT_EQ(mLog.count("Offline mode completed, try to apply building"), 1);
    EXPECT_TRUE(mLog.contains("try to apply building 'wall' at pos '74,74'"));
    // The mode and its file stay until the server has accepted the batch.
    EXPECT_TRUE(offline_mode::isActive());
    EXPECT_TRUE(file::isExists(file::stDocuments, "om"));
    // The server accepts the batch with the new wall here, and that acceptance removes the mode
    // and its file.
    ASSERT_TRUE(flushed());
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_FALSE(file::isExists(file::stDocuments, "om"));
    const std::vector<std::string> added = requests("add_building");
    ASSERT_EQ(added.size(), 1u);
    // The request carries a position two lower than the map's cell: 74 is sent as 72.
    EXPECT_NE(added[0].find("x=i:72"), std::string::npos) << added[0];
    // A later scene builds nothing more.
    event::fireEvent(EVENT_SCENE_LOADED, base);
    EXPECT_EQ(base->getBuildingsCount(gameAPI::buildings::btWall), walls + 1);
}

TEST_F(AccountRecordsTest, ACompletedStateOfWhichNothingFitsRemovesTheModeAndBuildsNothing)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    ScopedMap scene;
    const int32_t walls = base->getBuildingsCount(gameAPI::buildings::btWall);
    // None of the three entries leads to a building: the wall lies outside the buildable area, the
    // second type does not exist, and the headquarters is not built from a saved state.
    ASSERT_TRUE(writeState(completedState({{"wall", 2, 2}, {"no_such_type", 40, 40}, {"headquarters", 50, 50}})));
    ASSERT_TRUE(offline_mode::start());
    event::fireEvent(EVENT_SCENE_LOADED, base);
    EXPECT_EQ(base->getBuildingsCount(gameAPI::buildings::btWall), walls);
    EXPECT_TRUE(mLog.contains("Offline mode completed, remove self..."));
    // With nothing built there is no batch to wait for, so the mode ends within the scene event
    // itself.
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_FALSE(file::isExists(file::stDocuments, "om"));
}

TEST_F(AccountRecordsTest, TheLaunchSettingStartsTheModeOnlyUnderTheDeveloperSetting)
{
    ASSERT_NE(install(), nullptr);
    // Set before writeState(), which scrambles under the key in force; the start must find the
    // same key to read the file.
    gLaunchKey = kSampleKey;
    ASSERT_TRUE(writeState(completedState({{"wall", 74, 74}})));
    struct Case
    {
        const char* setting;  // null: none given
        bool developer;
        bool starts;
        const char* warning;  // "" for none
    };
    // The case that starts the mode comes last: it stays active after the loop, and the checks
    // below rely on that.
    const Case cases[] = {
        {nullptr, true, false, ""},
        {"0", true, false, ""},
        {"", true, false, ""},
        {"yes", true, false, "is neither 1 nor 0"},
        {"1", false, false, "needs the developer setting"},
        {"1", true, true, ""},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        gLaunchMode = c.setting;
        setDeveloperSetting(c.developer);
        EXPECT_EQ(offline_mode::startFromLaunchSetting(), c.starts) << (c.setting ? c.setting : "none");
        EXPECT_EQ(offline_mode::isActive(), c.starts) << (c.setting ? c.setting : "none");
        const char* given = c.setting ? c.setting : "none";
        // A refusal for a wrong value or a missing permission is logged exactly once; a setting
        // that asks for nothing stays silent.
        if (*c.warning)
        {
            EXPECT_EQ(mLog.count(c.warning), 1) << given;
        }
        else
        {
            EXPECT_EQ(mLog.count("offline mode is not started"), 0) << given;
        }
    }
    // Read under the launch setting's key, and completed.
    EXPECT_TRUE(offline_mode::isCompleted());
    EXPECT_TRUE(mLog.contains("Offline mode started by the launch setting 'offline_mode'"));
    // Started once: a second start is refused.
    EXPECT_FALSE(offline_mode::startFromLaunchSetting());
    // The file stays on disk after stop(), so the next start fails because of the changed key and
    // not because of a missing file.
    offline_mode::stop();
    // Under another key the file does not read back.
    gLaunchKey = "0x1";
    EXPECT_FALSE(offline_mode::startFromLaunchSetting());
    EXPECT_TRUE(mLog.contains("does not unscramble"));

    // A key that is no 32-bit number without a sign is the built-in one,
    // said once however often the key is read.
    gLaunchKey = nullptr;
    // With no launch key given, getKey() answers the built-in key, which each bad value below must
    // fall back to.
    const uint32_t builtIn = offline_mode::getKey();
    // A sign, one more than the largest 32-bit number, a number too large even for 64 bits, and
    // text without digits.
    for (const char* bad : {"-1", "0x100000000", "99999999999999999999", "key"})
    {
        gLaunchKey = bad;
        // Cleared for each bad value, since each has to be reported once of its own; the two reads
        // below share that one message.
        mLog.clear();
        EXPECT_EQ(offline_mode::getKey(), builtIn) << bad;
        EXPECT_EQ(offline_mode::getKey(), builtIn) << bad;
        EXPECT_EQ(mLog.count("is no 32-bit number"), 1) << bad;
    }
    // The largest accepted number, equal to 0xFFFFFFFF: the limit itself is still a key.
    gLaunchKey = "4294967295";
    EXPECT_EQ(offline_mode::getKey(), 0xFFFFFFFFu);
}

TEST_F(AccountRecordsTest, TheDataFoldersSampleStateIsACompletedWallOnFreeGround)
{
    gLaunchKey = kSampleKey;
    uint32_t size = 0;
    // The sample is read by its full path, without one of the storage folders, so the "om" in the
    // documents folder is not involved.
    uint8_t* bytes = file::readData(file::stNone, qor_test::dataPath("sample/om").c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    plist::Element* state = offline_mode::readState(bytes, size, "sample/om");
    zyr_free(bytes);
    ASSERT_NE(state, nullptr);
    plist::Element* expected = completedState({{"wall", 60, 60}});
    // Both trees are saved and scrambled under the same key, so equal bytes mean equal contents,
    // including entries that the single checks below do not name.
    const std::vector<uint8_t> sample = scrambled(state);
    EXPECT_EQ(sample, scrambled(expected));
    EXPECT_TRUE(plist::getBool(plist::getElem(plist::Elem(state), "completed"), false));
    EXPECT_EQ(plist::getInt(plist::getElemByPath(plist::Elem(state), "starbase.builds.wall.x"), 0), 60);
    plist::destroyElement(state);
    plist::destroyElement(expected);
}
}  // namespace
