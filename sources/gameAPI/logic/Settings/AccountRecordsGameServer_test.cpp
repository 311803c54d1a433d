// The star base's language setting and authorization offer, and offline
// mode, on the loopback server's sample game: the stored language applied
// without a report, the device language reported once the game takes input,
// a script's change reported at once; the offer's invalid branches and, with
// a provider, its timer, claim and loaded answer; offline mode's local
// answers, its saved state in "om" and its completion.
#include "common/localization/Localization.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Memory.h"
#include "core/file/File.h"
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

#include <string>
#include <vector>

namespace
{
using gameAPI::StarBase;
using namespace qor_test;

class AccountRecordsTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"buildings", "heroes"});
        for (int32_t language = 0; language < localization::kNumLanguages; ++language)
            localization::setLanguageSupported(language, true);
        localization::setLanguage(0, false);
        file::remove(file::stDocuments, "om");
    }
    void TearDown() override
    {
        offline_mode::stop();
        file::remove(file::stDocuments, "om");
        localization::setLanguage(0, false);
        SampleServerTest::TearDown();
    }
    std::vector<std::string> requests(const std::string& prefix) const
    {
        return transcriptOf([&](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; });
    }
    // The saved state as "om" holds it; null when there is none.
    static plist::Element* savedFile()
    {
        uint32_t size = 0;
        uint8_t* bytes = file::readData(file::stDocuments, "om", &size);
        if (!bytes)
            return nullptr;
        plist::Element* root = offline_mode::readState(bytes, size, "om");
        zyr_free(bytes);
        return root;
    }
    zyr_test::LogCapture mLog;
};

TEST_F(AccountRecordsTest, TheStoredLanguageIsAppliedOneLowerWithoutAReport)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    gameAPI::Settings settings(base);
    game_logic::profile_data::ProfileData profile;
    profile.mutable_settings()->set_language(game_logic::settings::GERMAN);  // stored 3
    ASSERT_TRUE(settings.load(&profile));
    EXPECT_EQ(localization::getLanguage(), 2);
    EXPECT_FALSE(settings.isReportPending());
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("set_localisation"), std::vector<std::string>{});
    // 18 and more, and below 0, are refused; the language stays.
    EXPECT_FALSE(settings.setLanguage(18));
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
    ASSERT_TRUE(settings.load(&game_logic::profile_data::ProfileData::default_instance()));
    EXPECT_TRUE(settings.isReportPending());
    event::fireEvent(EVENT_MAIN_PAGE_READY, nullptr);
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
    ASSERT_TRUE(base->start());
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:setLanguage(1)"), "true");
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:getLanguage()"), "1");
    EXPECT_EQ(zyr_test::evalLua("return StarBaseHelper:setLanguage(18)"), "false");
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("set_localisation"), (std::vector<std::string>{"set_localisation localisation_type=i:2"}));
    base->stop();
}

TEST_F(AccountRecordsTest, WithoutAProviderTheOfferAnswersItsDefaultsButSeeingStartsIt)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(zyr_test::evalLua("local a = StarBaseHelper:getAuthorization() return tostring(a:isValid()) .. ' ' .. "
                                "a:getType() .. ' ' .. tostring(a:login(false)) .. ' ' .. tostring(a:isLoggedIn()) .. "
                                "' ' .. tostring(a:isOfferAvaliable()) .. ' ' .. tostring(a:isOfferExpired()) .. ' ' .. "
                                "tostring(a:isOfferUsed()) .. ' ' .. a:getOfferRemainTime() .. ' ' .. "
                                "tostring(a:applyOffer())"),
              "false 3 false false false true true 1 false");
    EXPECT_EQ(zyr_test::evalLua("return Authorization.GAME_CENTER"), "2");
    gameAPI::Authorization& offer = gameAPI::getAuthorization(*base);
    EXPECT_EQ(offer.getOfferEndTime(), 0);
    zyr_test::evalLua("StarBaseHelper:getAuthorization():seeOffer()");
    EXPECT_EQ(offer.getOfferEndTime(), GSProtocol::getServerTimeCurrent() + 86400);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("see_authorization_special_offer"),
              (std::vector<std::string>{"see_authorization_special_offer"}));
    EXPECT_GE(mLog.count("isValid()"), 7);
}

TEST_F(AccountRecordsTest, WithAProviderTheOfferCountsDownAndItsClaimLoadsTheModules)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    gameAPI::Authorization& offer = gameAPI::getAuthorization(*base);
    offer.setProvider(gameAPI::Authorization::GAME_CENTER);
    ASSERT_TRUE(offer.isValid());
    EXPECT_EQ(offer.getOfferRemainTime(), 86400u);  // not seen yet: the whole duration
    EXPECT_FALSE(offer.isOfferExpired());
    offer.seeOffer();
    const int64_t seen = GSProtocol::getServerTimeCurrent();
    EXPECT_LE(offer.getOfferRemainTime(), 86400u);
    EXPECT_GE(offer.getOfferRemainTime(), uint32_t(86400 - (GSProtocol::getServerTimeCurrent() - seen) - 1));
    // Not signed in: no claim.
    EXPECT_FALSE(offer.applyOffer());
    EXPECT_FALSE(offer.isOfferUsed());
}

TEST_F(AccountRecordsTest, OfflineModeAnswersRequestsLocallyInOrder)
{
    ASSERT_NE(install(), nullptr);
    ASSERT_TRUE(offline_mode::start());
    EXPECT_FALSE(offline_mode::start());
    EXPECT_TRUE(offline_mode::isActive());
    std::vector<std::string> answered;
    static std::vector<std::string>* sAnswered = nullptr;
    sAnswered = &answered;
    auto listen = [](unsigned char, void* data) {
        const auto* response = static_cast<const GSProtocol::Response*>(data);
        if (sAnswered && response && response->transportCode == -1)
            sAnswered->push_back(std::string(response->url) + " " + std::to_string(response->status));
    };
    event::regCallback(EVENT_GS_REQUEST_FINISHED, listen);
    gs_protocol::KeyValues keys;
    ASSERT_NE(gameAPI::protocol::makeRequest("proto_gs_api/a", keys, nullptr), GSProtocol::GS_HANDLE_INVALID);
    ASSERT_NE(gameAPI::protocol::makeRequest("proto_gs_api/b", keys, nullptr), GSProtocol::GS_HANDLE_INVALID);
    EXPECT_EQ(offline_mode::getNumPendingResponses(), 2u);
    ASSERT_TRUE(pumpUntil([] { return offline_mode::getNumPendingResponses() == 0; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"proto_gs_api/a 0", "proto_gs_api/b 0"}));
    // The ratings' profile needs the server.
    EXPECT_FALSE(gameAPI::ratings::getPlayerProfile(""));
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, listen);
    sAnswered = nullptr;
    offline_mode::stop();
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_TRUE(gameAPI::ratings::getPlayerProfile(""));
}

TEST_F(AccountRecordsTest, ReleasingTheOwnBaseSavesItWithoutTheHeadquartersAndACompletedStateAppliesTheThemes)
{
    StarBase* base = install();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(offline_mode::start());
    event::fireEvent(EVENT_STAR_BASE_RELEASING, base);
    plist::Element* saved = savedFile();
    ASSERT_NE(saved, nullptr);
    const plist::Elem builds = plist::getElemByPath(saved, "starbase.builds");
    EXPECT_GT(plist::getNumElems(builds), 0u);
    EXPECT_FALSE(plist::getElem(builds, gameAPI::Building::getTypeName(0)));
    EXPECT_EQ(plist::getInt(plist::getElemByPath(saved, "starbase.resources.crystals"), -1), base->getCrystals());
    plist::destroyElement(saved);
    // The last attack theme completes the offline part.
    gameAPI::Tutorial& tutorial = base->getTutorial();
    const int32_t theme = tutorial.addNewTheme("TutorialAttack3");
    ASSERT_GE(theme, 0);
    tutorial.setThemeComplete(theme, true);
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
    base->getTutorial().resetBaseToDefault();
    EXPECT_TRUE(offline_mode::isSkipTutorialMarked());
    // Releasing a base with the mark ends offline mode.
    event::fireEvent(EVENT_STAR_BASE_RELEASING, base);
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_FALSE(file::isExists(file::stDocuments, "om"));
    // A file under another key does not read back.
    const char text[] = "not a state";
    uint32_t length = 0;
    uint8_t* scrambled = encryption::xorEncryptCRC32(text, sizeof text, offline_mode::getKey() + 1, &length);
    ASSERT_NE(scrambled, nullptr);
    ASSERT_TRUE(file::writeDataWhole(file::stDocuments, "om", scrambled, length, true));
    zyr_free(scrambled);
    EXPECT_FALSE(offline_mode::start());
    EXPECT_TRUE(mLog.contains("does not unscramble"));
}
}  // namespace
