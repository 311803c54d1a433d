// The consent agreements, coupons and account migration against the
// loopback server's sample game: the agreements fetched by the profile's
// rules, stored and read back, accepted and viewed; the e-mail address; the
// coupon codes' results; the migration token, its check and the switch's
// vetting; the source account on the next own base request.
#include "common/account/Account.h"
#include "common/localization/Localization.h"
#include "core/PlatformCallbacks.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "gameAPI/profile/SourceAccount.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameAPI/services/coupons/coupons.h"
#include "gameAPI/services/gdpr/gdpr.h"
#include "lua/LuaTestEval.h"
#include "testing/LogCapture.h"

#include "news.pb.h"
#include "profile_data.pb.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
namespace accMigration = gameAPI::accMigration;

// The answer to flag 3, at file level because the platform callback is a plain function without a
// context. SetUp puts it back to 0 for each test.
uint8_t gConsentShown = 0;
// Only flag 3 depends on the test; every other flag reads 0. The call itself reports 1 in each
// case.
int32_t answerConsent(int32_t flag, uint8_t* out)
{
    *out = flag == 3 ? gConsentShown : 0;
    return 1;
}

// There is one file for each agreement type, and gdpr::init reads them back. Files left from
// another test would make it start with records that it did not fetch.
void removeAgreementFiles()
{
    for (int32_t type = 0; type < gdpr::numAgreementTypes; ++type)
        file::remove(file::stDocuments, gdpr::fileNameOf(type));
}

// Runs each test on a started sample game with no stored agreements and with a consent answer that
// the test controls. The helpers hide the waiting: they pump until a request is over and then hand
// out the base, the journal or the requests that the server saw.
class AccountServicesTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"buildings"});
        // Lets tests switch to German and French regardless of which languages are supported by
        // default.
        for (int32_t language = 0; language < localization::kNumLanguages; ++language)
            localization::setLanguageSupported(language, true);
        gConsentShown = 0;
        platform::setConsentGetFlag(answerConsent);
        removeAgreementFiles();
        gdpr::init();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the service stops before its files go and before the
        // platform callback is taken away.
        gdpr::shutdown();
        removeAgreementFiles();
        platform::setConsentGetFlag(nullptr);
        SampleServerTest::TearDown();
    }
    static std::function<bool(const std::string&)> startingWith(const std::string& prefix)
    {
        // The prefix is captured by value, so the predicate does not depend on the caller's
        // string. A name shorter than the prefix does not match.
        return [prefix](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; };
    }
    std::vector<std::string> requests(const std::string& prefix) const { return transcriptOf(startingWith(prefix)); }
    // The same in the order the calls came.
    std::vector<std::string> arrivals(const std::string& prefix) const { return arrivalsOf(startingWith(prefix)); }
    // The base with its agreements fetched.
    gameAPI::StarBase* installWithAgreements(const std::string& scenario = std::string())
    {
        // Installing the base loads the own profile, which starts the agreements request. A failed
        // install and a request that does not end both give null, so one check in the test covers
        // them.
        gameAPI::StarBase* base = install(scenario);
        if (!base || !pumpUntil([] { return !gdpr::isRequesting(); }))
            return nullptr;
        return base;
    }
    std::string journalAfter(const std::function<bool()>& done)
    {
        // The result of the wait is dropped: if the condition is not met, the caller sees it as a
        // journal that differs from the expected text.
        pumpUntil(done);
        return takeJournal();
    }
    // The own profile of the sample game with the consent fields given.
    static game_logic::profile_data::ProfileData consentProfile(const char* playerId, bool needAccept,
                                                                std::initializer_list<uint32_t> ids)
    {
        game_logic::profile_data::ProfileData profile;
        profile.set_player_id(playerId);
        profile.set_gdpr_required(needAccept);
        for (uint32_t id : ids)
            profile.add_gdpr_agreement_ids(id);
        // Far in the future, so the agreements do not count as expired. The value is above the
        // signed 32-bit range and needs the unsigned suffix.
        profile.set_gdpr_deadline(4000000000u);
        return profile;
    }
    // As a member it exists before SetUp runs, so the counts in a test cover the whole test
    // including its setup.
    zyr_test::LogCapture mLog;
};

TEST_F(AccountServicesTest, TheOwnProfileFetchesTheAgreementsWhichReplaceTheRecordsAndComeBackFromTheFiles)
{
    ASSERT_NE(installWithAgreements(), nullptr);
    EXPECT_EQ(requests("gdpr/"), (std::vector<std::string>{"gdpr/get_gdpr_agreements"}));
    // A copy, because the records are dropped and loaded again further down and then compared with
    // these.
    const std::vector<gdpr::Agreement> fetched = gdpr::agreements();
    ASSERT_EQ(fetched.size(), 3u);
    const int32_t russian = localization::getLanguageByName("russian");
    const int32_t german = localization::getLanguageByName("german");
    // The expected id for each agreement type, in the order of the types 0, 1 and 2.
    const uint32_t ids[] = {5, 17, 230};
    for (int32_t i = 0; i < 3; ++i)
    {
        const gdpr::Agreement& agreement = fetched[size_t(i)];
        EXPECT_EQ(agreement.type, i);
        EXPECT_EQ(agreement.id, ids[i]);
        EXPECT_EQ(agreement.version, "2.1");
        EXPECT_EQ(agreement.player_uid, account::getId());
        EXPECT_EQ(agreement.accept_timestamp, 0u);
        EXPECT_FALSE(agreement.player_see);
        // Language 0 takes the defaults; the unknown language is skipped.
        EXPECT_EQ(agreement.localizations[0].text.compare(0, 4, "The "), 0) << agreement.localizations[0].text;
        EXPECT_EQ(agreement.localizations[russian].name.substr(agreement.localizations[russian].name.size() - 4),
                  "(ru)");
        EXPECT_EQ(agreement.localizations[german].text.compare(0, 6, "German"), 0);
        // The German entry has a text but no name, so a translation may be incomplete and its
        // missing part stays empty.
        EXPECT_TRUE(agreement.localizations[german].name.empty());
    }
    EXPECT_TRUE(gdpr::needAcceptAgreements());
    EXPECT_TRUE(gdpr::needShowToPlayer());
    // The three files hold the records for the next run.
    gdpr::shutdown();
    // With the memory empty here, the three records after init can only come from the files.
    EXPECT_FALSE(gdpr::hasAgreements());
    gdpr::init();
    ASSERT_EQ(gdpr::agreements().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(gdpr::agreements()[i].id, fetched[i].id);
        EXPECT_EQ(gdpr::agreements()[i].showed_timestamp, fetched[i].showed_timestamp);
        EXPECT_EQ(gdpr::agreements()[i].localizations[german].text, fetched[i].localizations[german].text);
    }
    // A record's text in the interface language, else in language 0.
    localization::setLanguage(german, false);
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getAgreementText(gdpr.PRIVACY_POLICY)"),
              "German text of the Privacy Policy.");
    // The records have no French text, so the lookup falls back to language 0.
    localization::setLanguage(localization::getLanguageByName("french"), false);
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getAgreementText(1)"), "The Privacy Policy of the Star Fleet.");
    // This fixture's TearDown does not reset the language.
    localization::setLanguage(0, false);
}

TEST_F(AccountServicesTest, TheProfileFetchesByItsRules)
{
    ASSERT_NE(installWithAgreements(), nullptr);
    const std::string own = account::getId();
    struct Case
    {
        const char* what;
        bool records;
        std::string playerId;
        bool needAccept;
        std::initializer_list<uint32_t> ids;
        bool fetches;
    };
    // With something to accept, a fetch is skipped only if the records belong to the player and
    // cover every id named, and an empty id list also fetches. With nothing to accept, it is
    // enough that records exist. The cases share state: the first five rely on the three records
    // from the fetch before them, and the last one drops them.
    const Case cases[] = {
        {"every id held for the player", true, own, true, {5, 17, 230}, false},
        {"an id not held", true, own, true, {5, 18}, true},
        {"records of another player", true, "someone_else", true, {5, 17, 230}, true},
        {"no ids in force", true, own, true, {}, true},
        {"nothing to accept, records held", true, own, false, {}, false},
        {"nothing to accept, no records", false, own, false, {}, true},
    };
    for (const Case& c : cases)
    {
        // The files have to go as well as the memory, or init would load the records again and the
        // case would not start empty.
        if (!c.records)
        {
            gdpr::shutdown();
            removeAgreementFiles();
            gdpr::init();
        }
        // The request starts within this call, so the next line can check for it without pumping.
        gdpr::onProfileLoaded(consentProfile(c.playerId.c_str(), c.needAccept, c.ids));
        EXPECT_EQ(gdpr::isRequesting(), c.fetches) << c.what;
        // While the request is out the scripts see no agreements.
        if (c.fetches)
        {
            EXPECT_FALSE(gdpr::hasAgreements()) << c.what;
        }
        // Lets the answer arrive before the next case begins. If nothing was requested, the
        // condition holds at once.
        ASSERT_TRUE(pumpUntil([] { return !gdpr::isRequesting(); })) << c.what;
        EXPECT_EQ(gdpr::agreements().size(), 3u) << c.what;
    }
}

TEST_F(AccountServicesTest, WithThePlatformsOwnDialogShownAProfileChangesNothing)
{
    // Set before the install, so that the profile loaded by it already meets the platform's
    // dialog.
    gConsentShown = 1;
    // The address may be null, which a std::string cannot be built from.
    const std::string email = gdpr::getEmail() ? gdpr::getEmail() : "";
    ASSERT_NE(install(), nullptr);
    game_logic::profile_data::ProfileData profile = consentProfile("x", true, {5});
    profile.set_email("changed@example.org");
    gdpr::onProfileLoaded(profile);
    EXPECT_FALSE(gdpr::isRequesting());
    // The profile carried a different address, so an unchanged one shows that the whole profile
    // was passed over and not just its agreements.
    EXPECT_EQ(std::string(gdpr::getEmail() ? gdpr::getEmail() : ""), email);
    EXPECT_FALSE(gdpr::needAcceptAgreements());
    EXPECT_EQ(gdpr::getFinishTimestamp(), 0u);
    EXPECT_EQ(requests("gdpr/"), std::vector<std::string>{});
}

TEST_F(AccountServicesTest, AcceptingSendsEveryIdStampsTheRecordsAndKeepsThem)
{
    ASSERT_NE(installWithAgreements(), nullptr);
    // Read before accepting, since the request has to carry the time at which the records were
    // first shown.
    const uint32_t showed = gdpr::agreements()[0].showed_timestamp;
    gdpr::accept();
    EXPECT_FALSE(gdpr::needAcceptAgreements());
    EXPECT_FALSE(gdpr::needShowToPlayer());
    for (const gdpr::Agreement& agreement : gdpr::agreements())
    {
        EXPECT_GT(agreement.accept_timestamp, 0u);
        EXPECT_TRUE(agreement.player_see);
    }
    EXPECT_EQ(gdpr::getAcceptTimestamp(), gdpr::agreements()[0].accept_timestamp);
    // An id list past fifteen characters goes whole.
    game_logic::news::GdprList list;
    // Three ids of six digits and two commas make 20 characters.
    for (uint32_t id : {100000u, 200000u, 300000u})
    {
        auto* agreement = list.add_agreements();
        agreement->set_id(id);
        agreement->set_effective_timestamp(1);
        agreement->set_type(game_logic::news::GDPR_OPTING_OUT);
        agreement->set_version("1");
        agreement->set_name("n");
        agreement->set_text("t");
    }
    list.set_showed_timestamp(77);
    list.set_finish_timestamp(1);  // long past: expired
    const std::string bytes = list.SerializeAsString();
    // Feeds an answer in directly, without the server, and replaces the three accepted records.
    // The next accept therefore sends the new ids.
    ASSERT_TRUE(gdpr::applyAgreementsAnswer(bytes.data(), uint32_t(bytes.size())));
    gdpr::accept();
    ASSERT_TRUE(pumpUntil([&] { return requests("gdpr/accepted").size() == 2; }));
    // The default queue sends one request after the other's answer.
    EXPECT_EQ(arrivals("gdpr/accepted"),
              (std::vector<std::string>{"gdpr/accepted_gdpr_agreements gdpr_ids=s:5,17,230 showed_datetime=s:" +
                                            std::to_string(showed) + " is_expired=b:0",
                                        "gdpr/accepted_gdpr_agreements gdpr_ids=s:100000,200000,300000 "
                                        "showed_datetime=s:77 is_expired=b:1"}));
    // The stamps were stored.
    gdpr::shutdown();
    gdpr::init();
    ASSERT_FALSE(gdpr::agreements().empty());
    EXPECT_TRUE(gdpr::agreements()[0].player_see);
    EXPECT_GT(gdpr::agreements()[0].accept_timestamp, 0u);
}

// Follows the three separate marks on the agreements: seen for one type, looked at by the player,
// and accepted. Setting one of them must not set the others.
TEST_F(AccountServicesTest, SeeingAndViewingTheAgreements)
{
    ASSERT_NE(installWithAgreements(), nullptr);
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getAgreementSee(gdpr.TERMS_OF_SERVICE)"), "false");
    zyr_test::evalLua("gdpr_setAgreementSee(0)");
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getAgreementSee(0)"), "true");
    // Marking type 0 leaves the other types unseen.
    EXPECT_FALSE(gdpr::getAgreementSee(gdpr::PRIVACY_POLICY));
    // Looked at before the deadline: not shown again until it passes.
    EXPECT_EQ(zyr_test::evalLua("return gdpr_needShowToPlayer()"), "true");
    zyr_test::evalLua("gdpr_setPlayerSee()");
    EXPECT_EQ(zyr_test::evalLua("return gdpr_needShowToPlayer()"), "false");
    // Looking at the agreements only stops them from being shown; they still have to be accepted.
    EXPECT_EQ(zyr_test::evalLua("return gdpr_needAcceptAgreements()"), "true");
    zyr_test::evalLua("gdpr_agreementsView()");
    // The view is sent through a queue, so the transcript is read only after the queue has been
    // emptied.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("agreements_view"), (std::vector<std::string>{"agreements_view is_expired=b:0"}));
    // A type of 3 or more is refused.
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getAgreementText(3)"), "nil");
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getAgreementSee(7)"), "false");
    zyr_test::evalLua("gdpr_setAgreementSee(3)");
    // One report for each of the three calls above with a type out of range: the text of 3, the
    // seen mark of 7 and the setting of 3.
    EXPECT_EQ(mLog.count("agreementType < AgreementType::numAgreementTypes"), 3);
}

// The scenario makes the first request fail with status 500 and the second return a body that does
// not parse; the third is answered normally. Each profile asks for nothing to be accepted, which
// still fetches because no records are held. Neither bad answer may block the next attempt.
TEST_F(AccountServicesTest, FailedAndUnparsableAgreementAnswersKeepTheRecords)
{
    ASSERT_NE(install("error proto_gs_api/gdpr/get_gdpr_agreements 1 500\n"
                      "bad_body proto_gs_api/gdpr/get_gdpr_agreements 2\n"),
              nullptr);
    ASSERT_TRUE(pumpUntil([] { return !gdpr::isRequesting(); }));
    EXPECT_FALSE(gdpr::hasAgreements());
    gdpr::onProfileLoaded(consentProfile("x", false, {}));
    ASSERT_TRUE(pumpUntil([] { return !gdpr::isRequesting(); }));
    EXPECT_FALSE(gdpr::hasAgreements());
    EXPECT_TRUE(mLog.contains("The agreements answer does not parse"));
    gdpr::onProfileLoaded(consentProfile("x", false, {}));
    ASSERT_TRUE(pumpUntil([] { return !gdpr::isRequesting(); }));
    EXPECT_EQ(gdpr::agreements().size(), 3u);
}

// The scenario fails the first request that sets the address. The service keeps the address it is
// sending as the current one and drops it on failure, which is what allows the same address to be
// sent again.
TEST_F(AccountServicesTest, TheEmailIsSentOnceAndAgainAfterAFailure)
{
    ASSERT_NE(installWithAgreements("error proto_gs_api/gdpr/set_player_email 1 500\n"), nullptr);
    EXPECT_STREQ(gdpr::getEmail(), "commander@example.org");
    // The address the server knows is not sent.
    EXPECT_EQ(zyr_test::evalLua("return gdpr_setEmail('commander@example.org')"), "false");
    EXPECT_EQ(zyr_test::evalLua("return gdpr_setEmail('pilot@example.org')"), "true");
    EXPECT_EQ(zyr_test::evalLua("return gdpr_setEmail('other@example.org')"), "false");  // one in flight
    // The new address shows before the server has answered.
    EXPECT_EQ(zyr_test::evalLua("return gdpr_getEmail()"), "pilot@example.org");
    // The first request fails: the address is forgotten and can go again.
    ASSERT_TRUE(pumpUntil([] { return gdpr::getEmail() == nullptr; }));
    EXPECT_TRUE(gdpr::setEmail("pilot@example.org"));
    ASSERT_TRUE(pumpUntil([&] { return !requests("gdpr/set_player_email").empty(); }));
    // Two requests were made, but the transcript lists only the one that succeeded.
    EXPECT_EQ(requests("gdpr/set_player_email"),
              (std::vector<std::string>{"gdpr/set_player_email email=s:pilot@example.org"}));
    EXPECT_STREQ(gdpr::getEmail(), "pilot@example.org");
}

// A server answer's dictionary from the body of its XML form.
std::unique_ptr<plist::Element, void (*)(plist::Element*)> answerOf(const std::string& body)
{
    // Parsing needs the plist module set up first. The returned pointer owns the tree and frees it
    // with destroyElement, so it must outlive the Elem made from its raw pointer. A body that does
    // not parse gives null, which callers check.
    plist::init();
    const std::string text = "<plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    return {plist::load(text.data(), uint32_t(text.size())), plist::destroyElement};
}

// The function gets the crystals already held and returns the amount to add, not the new total. A
// negative grant, or one that would take the total past INT32_MAX, yields 0 and a warning; a
// missing or zero grant yields 0 silently.
TEST(CouponAnswer, CrystalsTheBaseCannotTakeAreRefusedWithOneWarning)
{
    struct Case
    {
        const char* body;
        int32_t held;
        int32_t granted;
        bool warned;
    };
    // 2147483600 plus 47 is exactly INT32_MAX, and 48 is one too many. The real number 1e30 is
    // first cut to INT32_MAX, so it fits only when nothing is held.
    const Case cases[] = {
        {"<key>reward_crystals</key><integer>100</integer>", 40, 100, false},
        {"", 40, 0, false},
        {"<key>reward_crystals</key><integer>0</integer>", 0, 0, false},
        {"<key>reward_crystals</key><integer>-5</integer>", 40, 0, true},
        {"<key>reward_crystals</key><integer>-2147483648</integer>", 0, 0, true},
        // Up to the largest count a base holds, and not one past it.
        {"<key>reward_crystals</key><integer>2147483600</integer>", 47, 2147483600, false},
        {"<key>reward_crystals</key><integer>2147483600</integer>", 48, 0, true},
        {"<key>reward_crystals</key><integer>2147483647</integer>", 1, 0, true},
        {"<key>reward_crystals</key><real>1e30</real>", 0, INT32_MAX, false},
        {"<key>reward_crystals</key><real>1e30</real>", 1, 0, true},
    };
    for (const Case& c : cases)
    {
        const auto answer = answerOf(c.body);
        ASSERT_NE(answer, nullptr) << c.body;
        // A new capture for each case, so the count is that of this one call.
        zyr_test::LogCapture log;
        EXPECT_EQ(coupons::rewardCrystalsOf(plist::Elem(answer.get()), c.held), c.granted) << c.body << " " << c.held;
        EXPECT_EQ(log.count("owner/apply_coupon' answer grants 'reward_crystals'"), c.warned ? 1 : 0)
            << c.body << " " << c.held << ": " << log.text();
    }
}

// Fifteen characters pass untouched and without a report. The token of 20 letters loses its last
// five and is reported once. An answer without a token gives an empty string and no report.
TEST(MigrationTokenAnswer, ALongTokenIsCutToFifteenCharactersWithOneReport)
{
    const struct
    {
        const char* body;
        const char* shown;
        int reports;
    } cases[] = {
        {"<key>token</key><string>K7Q2PX91</string>", "K7Q2PX91", 0},
        {"<key>token</key><string>ABCDEFGHIJKLMNO</string>", "ABCDEFGHIJKLMNO", 0},
        {"<key>token</key><string>ABCDEFGHIJKLMNOPQRST</string>", "ABCDEFGHIJKLMNO", 1},
        {"<key>ttl</key><integer>600</integer>", "", 0},
    };
    for (const auto& c : cases)
    {
        const auto answer = answerOf(c.body);
        ASSERT_NE(answer, nullptr) << c.body;
        zyr_test::AssertCapture reports;
        EXPECT_STREQ(accMigration::tokenOf(plist::Elem(answer.get())).c_str(), c.shown) << c.body;
        // The total and the count of the one expected expression must agree, so any other
        // assertion that fires fails the case.
        EXPECT_EQ(reports.count(), size_t(c.reports)) << c.body;
        EXPECT_EQ(reports.countExpression("!*p"), c.reports) << c.body;
    }
}

TEST_F(AccountServicesTest, CouponCodesGiveCrystalsOrTheServersRefusal)
{
    gameAPI::StarBase* base = install();
    ASSERT_NE(base, nullptr);
    const int32_t crystals = base->getCrystals();
    struct Case
    {
        const char* code;
        const char* journal;
    };
    // The order matters: STARDUST100 is granted the first time and refused the second time as
    // already applied. The text after the amount is the server's reason and may be empty, which
    // leaves the space at the end of some entries.
    const Case cases[] = {
        {"STARDUST100", "onCrystalsChange 100 coupon; onCouponApplyResult 100 "},
        {"STARDUST100", "onCouponApplyResult 0 coupon_already_applied"},
        {"WRONG", "onCouponApplyResult 0 wrong_key"},
        {"UNKNOWN", "onCouponApplyResult 0 key_not_found"},
        {"EXPIRED", "onCouponApplyResult 0 "},
        {"NOTHING", "onCouponApplyResult 0 "},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(zyr_test::evalLua(std::string("return coupons_useKey('") + c.code + "')"), "true") << c.code;
        EXPECT_FALSE(coupons::useKey("SECOND")) << c.code;  // one at a time
        EXPECT_EQ(journalAfter([] { return !coupons::isRequesting(); }), c.journal) << c.code;
    }
    // Only the first of the six codes adds to the balance.
    EXPECT_EQ(base->getCrystals(), crystals + 100);
    // One warning for each SECOND that was tried while a case's own request was still running.
    EXPECT_EQ(mLog.count("Get coupon request is in progress yet!"), 6);
    EXPECT_FALSE(coupons::useKey(""));
    EXPECT_FALSE(coupons::useKey(nullptr));
    EXPECT_EQ(mLog.count("Coupon key is invalid!"), 2);
    // Neither the SECOND attempts nor the empty and null keys reached the server.
    EXPECT_EQ(requests("owner/apply_coupon").size(), 6u);
    EXPECT_EQ(requests("owner/apply_coupon")[2], "owner/apply_coupon coupon_code=s:WRONG");
}

// The scenario fails the second request of each kind with status 500. The first token request
// succeeds and the second reports Error with a lifetime of 0. For the checks, NOPE is an unknown
// key, the right key then hits the failure, and its repeat succeeds.
TEST_F(AccountServicesTest, TheMigrationTokenAndItsCheckReachTheScripts)
{
    ASSERT_NE(install("error proto_gs_api/credentials/init/generate_account_token 2 500\n"
                      "error proto_gs_api/credentials/init/find_account_by_token 2 500\n"),
              nullptr);
    EXPECT_EQ(zyr_test::evalLua("return accMigration_obtainKey()"), "true");
    EXPECT_EQ(journalAfter([] { return !accMigration::isRequesting(); }), "onSecretKeyObtained K7Q2PX91 600");
    ASSERT_TRUE(accMigration::obtainKey());
    EXPECT_EQ(journalAfter([] { return !accMigration::isRequesting(); }), "onSecretKeyObtained Error 0");
    zyr_test::evalLua("accMigration_checkKeyOnServer('NOPE')");
    EXPECT_EQ(journalAfter([] { return !accMigration::isRequesting(); }), "onSecretKeyInvalidated wrongKey");
    // An unsuccessful check leaves no account to switch to.
    EXPECT_STREQ(accMigration::getValidatedAccountId(), "");
    zyr_test::evalLua("accMigration_checkKeyOnServer('K7Q2PX91')");
    EXPECT_EQ(journalAfter([] { return !accMigration::isRequesting(); }), "onSecretKeyInvalidated statusFailed");
    zyr_test::evalLua("accMigration_checkKeyOnServer('K7Q2PX91')");
    EXPECT_EQ(journalAfter([] { return !accMigration::isRequesting(); }),
              "onSecretKeyValidated player_second_base 12 2");
    // Five requests were made; the two that failed are not in the transcript.
    EXPECT_EQ(requests("credentials/"),
              (std::vector<std::string>{"credentials/generate_account_token",
                                        "credentials/find_account_by_token token=s:NOPE",
                                        "credentials/find_account_by_token token=s:K7Q2PX91"}));
}

TEST_F(AccountServicesTest, OnlyTheCheckedAccountIsSwitchedToAndOnlyOneUpdateLater)
{
    ASSERT_NE(install(), nullptr);
    auto queued = [] {
        int32_t count = 0;
        vary::getQueueObjects(game_queues::kRoot, count);
        return count;
    };
    // The queue may already hold objects, so later counts are compared with this one.
    const int32_t before = queued();
    // No check named it: refused.
    zyr_test::evalLua("accMigration_perform('player_second_base')");
    // The validated id reads as an empty string while nothing has been checked, so an empty target
    // needs a refusal of its own rather than a match.
    EXPECT_FALSE(accMigration::perform_migration(""));
    EXPECT_EQ(queued(), before);
    EXPECT_EQ(mLog.count("Account migration to 'player_second_base' refused"), 1);
    accMigration::checkKey("K7Q2PX91");
    ASSERT_TRUE(pumpUntil([] { return !accMigration::isRequesting(); }));
    // The check approved player_second_base, and this does not extend to any other account.
    EXPECT_FALSE(accMigration::perform_migration("player_someone"));
    ASSERT_TRUE(accMigration::perform_migration("player_second_base"));
    EXPECT_TRUE(mLog.contains("Account migration confirmed 'player_second_base'"));
    // The switch is only queued here; the refused calls added nothing.
    EXPECT_EQ(queued(), before + 1);
    // Nothing is pending until the caller's update runs.
    SimpleString<64> pending;
    EXPECT_FALSE(accMigration::takePendingAccountId(pending));
    // Drops the queued switch so that it is not carried out after the test.
    vary::clearQueue(game_queues::kRoot);
}

TEST_F(AccountServicesTest, TheSourceAccountGoesOnceWithTheNextOwnBaseRequest)
{
    ASSERT_NE(install(), nullptr);
    gameAPI::profile::setSourceAccountId("player_first_base");
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    // The id is cleared once a request has taken it, so the second request below has nothing to
    // send.
    EXPECT_STREQ(gameAPI::profile::getSourceAccountId(), "");
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    ASSERT_TRUE(pumpUntil([] { return !gameAPI::profile::isStarBaseRequesting(); }));
    // A single entry with the id, although the own base was requested twice after the id was set.
    EXPECT_EQ(requests("owner/enter"), (std::vector<std::string>{"owner/enter source_account_id=s:player_first_base"}));
}
}  // namespace

namespace
{
using namespace qor_test;

// The sample scripts' accounts scene on the same server: its buttons'
// actions and what they journal (the migration token never among it).
class AccountsSceneTest : public AccountServicesTest
{
protected:
    void SetUp() override
    {
        // Goes first, because it starts the scripts whose Lua state is used below.
        AccountServicesTest::SetUp();
        // The scene and its module lie in the source tree, outside the storages
        // scripts may read: the test loads them and leaves them to require.
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        for (const char* module : {"ui/AccountsScene", "ui/DeckColumn"})
        {
            const std::string path = qor_test::dataPath("scripts/") + module + ".lua";
            // This only compiles the file and pushes it as a function. The function lies above
            // preload, which therefore moves to index -2 for the next line; that line pops it
            // again, so each round leaves the stack as it was.
            ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
            lua_setfield(L, -2, module);
        }
        // Removes preload and package, the two values pushed before the loop.
        lua_pop(L, 2);
        // The handler has no methods of its own: for any event name the metatable returns a
        // function that drops self and journals the name and arguments joined by spaces. Calling
        // onCrystalsChange with 100 and coupon writes "onCrystalsChange 100 coupon". The scene is
        // required last, when these globals exist.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
            GameEvents = {write = function(line) journal[#journal + 1] = line end}
            GameEvents.handler = setmetatable({}, {__index = function(t, name)
                return function(self, ...)
                    local parts = {name}
                    for i = 1, select('#', ...) do parts[#parts + 1] = tostring(select(i, ...)) end
                    GameEvents.write(table.concat(parts, ' '))
                end
            end})
            function luaCreateGameAPIEventHandler() return GameEvents.handler end
            require('ui/AccountsScene')
        )"),
                  0)
            << lua_tostring(luaZyr::getState(), -1);
    }
    // The name is pasted into Lua source without escaping, so it must not contain a quote. The
    // result comes back as text, for example "true".
    std::string click(const char* name)
    {
        return zyr_test::evalLua(std::string("return tostring(AccountsScene.onButtonClicked('") + name + "'))");
    }
};

TEST_F(AccountsSceneTest, TheScenesButtonsDriveTheAccountServices)
{
    gameAPI::StarBase* base = installWithAgreements();
    ASSERT_NE(base, nullptr);
    // Sends the base's events through the handler that the scripts create, so they reach the
    // journal.
    base->setEventHandler(GameAPIEventHandler::createFromScripts());
    // Discards what the install wrote, since most checks below compare the journal as a whole.
    takeJournal();
    ASSERT_EQ(click("ac_consent"), "true");
    const std::string consent = takeJournal();
    EXPECT_NE(consent.find("need accept true"), std::string::npos) << consent;
    EXPECT_NE(consent.find("The Terms of Service of the Star Fleet. | The Privacy Policy"), std::string::npos)
        << consent;
    click("ac_accept");
    EXPECT_NE(takeJournal().find("need accept false"), std::string::npos);
    click("ac_email");
    EXPECT_EQ(takeJournal(), "accounts scene email: true pilot@example.org");
    click("ac_token");
    std::string token = journalAfter([] { return !accMigration::isRequesting(); });
    // The journal shows the lifetime but not the token itself, unlike the event's own arguments.
    EXPECT_EQ(token, "accounts scene token asked: true; onSecretKeyObtained ttl 600");
    click("ac_check");
    // The scene checks the token obtained in the step before, so ac_token has to come first.
    token = journalAfter([] { return !accMigration::isRequesting(); });
    EXPECT_EQ(token, "accounts scene token checked; onSecretKeyValidated level 12 rank 2");
    EXPECT_EQ(token.find("K7Q2PX91"), std::string::npos);
    click("ac_coupon");
    EXPECT_EQ(journalAfter([] { return !coupons::isRequesting(); }),
              "accounts scene coupon: true; onCrystalsChange 100 coupon; onCouponApplyResult 100 ");
    // The same code again, so the server's refusal reaches the scene as well.
    click("ac_coupon");
    EXPECT_EQ(journalAfter([] { return !coupons::isRequesting(); }),
              "accounts scene coupon: true; onCouponApplyResult 0 coupon_already_applied");
    click("ac_offer");
    EXPECT_EQ(takeJournal(), "accounts scene offer panel: no sign-in provider offers it");
    // The token's account is the one the switch moves to.
    int32_t queued = 0;
    vary::getQueueObjects(game_queues::kRoot, queued);
    click("ac_switch");
    EXPECT_EQ(takeJournal(), "accounts scene switch to the token's account");
    int32_t after = 0;
    vary::getQueueObjects(game_queues::kRoot, after);
    // The switch is accepted only because ac_check validated the account earlier.
    EXPECT_EQ(after, queued + 1);
    vary::clearQueue(game_queues::kRoot);
    // Waits for the queued requests to go out before they are counted. Each of the three must have
    // been sent exactly once over the whole run of clicks.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(requests("gdpr/accepted").size(), 1u);
    EXPECT_EQ(requests("see_authorization_special_offer").size(), 1u);
    EXPECT_EQ(requests("agreements_view").size(), 1u);
}
}  // namespace
