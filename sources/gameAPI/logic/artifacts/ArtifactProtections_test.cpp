/*
 * Checks artifact protections through a loaded star base: the levels, points and exchange options
 * taken from the profile, the upgrades, and the exchanges that turn crystals, module parts or
 * artifact parts into points. A test adds its own records and config first and then calls
 * loadProtections(), since the base is built from them at that moment. Script events are read back
 * with journal(), and what went to the server with actionLines() or exchanges(). Reading empties
 * these logs, so the order of the reads matters. Error reports are counted by an AssertCapture,
 * which has to exist before the call that reports.
 */
#include "gameAPI/logic/artifacts/ArtifactProtections.h"

#include "gameAPI/logic/artifacts/testing/ArtifactsFixture.h"
#include "gameAPI/logic/modules/ModulesFixture.h"
#include "testing/LogCapture.h"

#include "artifact_protection.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gameAPI::Artifact;
using gameAPI::ArtifactProtections;
using gameAPI::StarBase;
using namespace qor_test;

class ArtifactProtectionsTest : public ArtifactsTest
{
protected:
    // The starting state of the whole suite: berserk at level 1, the heroes' berserk at level 2
    // and 40 points, so a total such as 45 below is 40 plus an option's 5. Option 3 is recorded as
    // used, and 42 stands for a stale id that must change nothing about the real options.
    void SetUp() override
    {
        ArtifactsTest::SetUp();
        auto* protections = mProfile.mutable_star_base()->mutable_artifact_protections();
        auto* berserk = protections->add_protections();
        // Protocol artifact types are one above the client's: berserk is 3 in the client and 4 in
        // the record.
        berserk->set_artifact_type(game_logic::modules::ArtifactType(Artifact::tBerserk + 1));
        berserk->set_level(1);
        auto* heroes = protections->add_protections();
        heroes->set_artifact_type(game_logic::modules::ArtifactType(Artifact::tHeroesBerserk + 1));
        heroes->set_level(2);
        protections->set_amplifying_points(40);
        protections->add_used_exchange_options(3);
        protections->add_used_exchange_options(42);  // no such option
    }
    // The headquarters goes into the profile before the base is loaded from it. Returns null when
    // loading fails, which callers check with ASSERT_NE before they use the base.
    StarBase* loadProtections(int32_t hqLevel = 2, int32_t titan = 1000)
    {
        addHeadquarters(uint32_t(hqLevel), titan);
        StarBase* base = loadWithHandler();
        if (base)
        {
            // Events caused by starting the base are read and dropped here, so the test's next
            // journal() holds only what the test itself caused.
            base->start();
            journal();
        }
        return base;
    }
    // The exchange message of every exchange action posted since the last call.
    std::vector<game_logic::artifact_protection::ExchangeAmplifyingPointsData> exchanges()
    {
        std::vector<game_logic::artifact_protection::ExchangeAmplifyingPointsData> out;
        // The returned value is not needed: the call is made so that actions still waiting in the
        // batch reach the server, whose calls are read next.
        flushedActions();
        for (const Call& call : mServer.calls())
        {
            // Actions travel in the batch request; calls to other paths carry none.
            if (call.path != kApply)
                continue;
            for (const gs_protocol::KeyValue& pair : call.request.args())
            {
                StarBaseUserAction action;
                // The order of the tests counts: the value is parsed only under the key "action",
                // and the name is read only after the parse has filled the action.
                if (pair.key() != "action" || !action.ParseFromString(pair.value()) ||
                    action.name() != "exchange_amplifying_points")
                    continue;
                // The exchange data is a message serialized inside the action's argument, so it is
                // taken from the raw bytes and parsed a second time, straight into the new
                // element.
                for (const auto& arg : action.args())
                    if (arg.name() == "exchange_amplifying_points_data")
                        out.emplace_back().ParseFromString(arg.raw_value());
            }
        }
        // Forgets the calls already read, so a second exchanges() in the same test would not
        // return them again.
        mServer.clearCalls();
        return out;
    }
};

TEST_F(ArtifactProtectionsTest, TheRecordGivesLevelsPointsAndTheValidOptionsByIdWithTheUsedOnesMarked)
{
    // Has to come before the load, because bad option entries in the config are reported while the
    // base builds its options.
    zyr_test::AssertCapture asserts;
    StarBase* base = loadProtections();
    ASSERT_NE(base, nullptr);
    const ArtifactProtections& protections = base->getArtifactProtections();
    EXPECT_EQ(protections.getNumAmplifyingPoints(), 40);
    EXPECT_EQ(protections.getProtectLevel(Artifact::tBerserk), 1);
    EXPECT_EQ(protections.getProtectLevel(Artifact::tTowersRampage), 0);
    // The value is looked up by the current level, 1 for berserk. A type at level 0, such as the
    // towers' rampage below, gives 0.
    EXPECT_EQ(protections.getProtectionValue(Artifact::tBerserk), kProtectionBonus[1]);
    EXPECT_EQ(protections.getProtectionValue(Artifact::tTowersRampage), 0);
    // The cost is that of the next level: berserk stands at 1, so entry 2 is expected.
    EXPECT_EQ(protections.getUpgradeCost(Artifact::tBerserk), kProtectionPoints[2]);
    // Two option entries in the config are refused with a report, and the four good ones are still
    // built.
    EXPECT_EQ(asserts.countExpression("!\"Invalid exchange option params!\""), 2);

    struct Row
    {
        int32_t kind, count, points, resource, tier;
        bool available;
    };
    // The row's position is the option's index, which differs from its id: index 3 is the option
    // with id 7. Columns that do not apply hold the "none" value 3, so a crystal option has 3 for
    // both resource and tier.
    const Row rows[] = {
        {ArtifactProtections::aptCrystal, 20, 5, 3, 3, true},     // 1
        {ArtifactProtections::aptArtifact, 3, 15, 3, 3, true},    // 2
        {ArtifactProtections::aptResource, 50, 10, 0, 3, false},  // 3, used
        {ArtifactProtections::aptModule, 4, 20, 3, 1, true},      // 7
    };
    ASSERT_EQ(protections.getNumExchangeOptions(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(protections.getExchangeOptionCostType(i), rows[i].kind) << i;
        EXPECT_EQ(protections.getExchangeOptionCostAmount(i), rows[i].count) << i;
        EXPECT_EQ(protections.getExchangeOptionPointsAmount(i), rows[i].points) << i;
        EXPECT_EQ(protections.getExchangeOptionResourceType(i), rows[i].resource) << i;
        EXPECT_EQ(protections.getExchangeOptionModuleTier(i), rows[i].tier) << i;
        EXPECT_EQ(protections.isExchangeOptionAvailable(i), rows[i].available) << i;
    }
    // Drops the two reports of the load, so the counts below cover only the bad indices and the
    // bad type.
    asserts.clear();
    EXPECT_EQ(protections.getExchangeOptionCostType(4), ArtifactProtections::numExchangeOptionCostType);
    EXPECT_EQ(protections.getExchangeOptionModuleTier(-1), 3);
    EXPECT_FALSE(protections.isExchangeOptionAvailable(4));
    EXPECT_EQ(protections.getProtectLevel(Artifact::numTypes), 0);
    // One report for each of the three calls above: index 4, one past the last option, asked
    // twice, and index -1.
    EXPECT_EQ(asserts.countExpression("!\"Invalid exchange option index!\""), 3);
    EXPECT_EQ(asserts.countExpression("!\"Invalid artifact type!\""), 1);
}

TEST_F(ArtifactProtectionsTest, OnlyTheOwnBaseHasExchangeOptions)
{
    // Declared outside the block so that the base outlives the capture, which is meant to swallow
    // only the reports of the guest load.
    StarBase* base = nullptr;
    {
        zyr_test::AssertCapture asserts;  // a guest profile without its guest record
        addHeadquarters(2);
        base = load(game_logic::profile_data::MODE_GUEST);
    }
    ASSERT_NE(base, nullptr);
    // A guest base still reads its levels from the record; what it lacks is the list of options to
    // spend on.
    EXPECT_EQ(base->getArtifactProtections().getNumExchangeOptions(), 0);
    EXPECT_EQ(base->getArtifactProtections().getProtectLevel(Artifact::tBerserk), 1);
}

TEST_F(ArtifactProtectionsTest, AnUpgradeNeedsTheNextLevelsPointsAndHeadquartersAndRecomputesTheProtectionPower)
{
    // The rates are indexed by protection level: 0 % at level 0, 10 % at 1 and 25 % at 2. The
    // config is added before the load so that the base's power is computed with it.
    addConfig("attack", [](plist::Elem root) {
        plist::Elem indicator = plist::addDict(root, "base_power_indicator");
        plist::Elem rates = plist::addArray(indicator, "anti_artifact_rates");
        // The elements of a plist array have no key, hence the nullptr.
        for (float rate : {0.0f, 10.0f, 25.0f})
            plist::addFloat(rates, nullptr, rate);
    });
    StarBase* base = loadProtections(2);
    ASSERT_NE(base, nullptr);
    ArtifactProtections& protections = base->getArtifactProtections();
    // berserk 1 -> 2 needs 70 points and headquarters 3; heroes_berserk is at
    // its highest level; a type without levels has none to reach.
    EXPECT_FALSE(protections.canUpgrade(Artifact::tBerserk));
    EXPECT_FALSE(protections.canUpgrade(Artifact::tHeroesBerserk));
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(protections.canUpgrade(Artifact::tClonning));
    EXPECT_FALSE(protections.canUpgrade(Artifact::numTypes));
    // upgrade() checks the conditions itself and does not rely on the caller having asked
    // canUpgrade() first.
    EXPECT_FALSE(protections.upgrade(Artifact::tBerserk));
    EXPECT_EQ(asserts.countExpression("!\"Attemp to impossible protection upgrade!\""), 1);
    EXPECT_EQ(asserts.countExpression("!\"Fail to get artifact protection info from config!\""), 1);

    // The total is taken before the upgrade so that both sides of the change can be checked
    // against the same hit points.
    const uint64_t before = base->getPower().getPower("");
    ASSERT_TRUE(protections.canUpgrade(Artifact::tTowersRampage));
    ASSERT_TRUE(protections.upgrade(Artifact::tTowersRampage));
    EXPECT_EQ(protections.getProtectLevel(Artifact::tTowersRampage), 1);
    // Going from level 0 to 1 takes the points of level 1 from the 40 in the record.
    EXPECT_EQ(protections.getNumAmplifyingPoints(), 40 - kProtectionPoints[1]);
    EXPECT_EQ(journal(), "onUpdatePower");
    // Berserk and rampage at level 1 (10 % each) and the heroes' berserk at
    // level 2 (25 %) weigh the hit points by 1.45.
    const double hp = double(base->getPower().getPower("base_total_hp"));
    EXPECT_EQ(base->getPower().getPower(""), uint64_t(hp * 2 * 1.45));
    // Without the rampage level the weights are 10 % + 25 %, hence 1.35. The hit points were read
    // after the upgrade and still fit the earlier total, so an upgrade changes the weight and not
    // the hit points themselves.
    EXPECT_EQ(before, uint64_t(hp * 2 * 1.35));
    EXPECT_GT(base->getPower().getPower(""), before);
    // The server gets the protocol value: the towers' rampage is 18 in the client and 19 in the
    // action.
    const std::vector<std::string> expected = {"upgrade_artifact_protection artifact_type=i:19"};
    EXPECT_EQ(actionLines(), expected);
}

TEST_F(ArtifactProtectionsTest, SelectionTextsAreReadAsSummedPairsAndRefusedWhenAFieldIsNoNumber)
{
    struct Row
    {
        const char* text;
        bool valid;
        std::vector<std::pair<int32_t, int32_t>> parts;
    };
    // Pairs of the same type are merged where the type first appears: "3|1|5|2|3|4" gives type 3
    // the sum 1 + 4 = 5, followed by type 5 with 2. A refused text leaves the output empty, even
    // when earlier pairs were good. 2147483648 is one more than an int32_t holds, and 2147483647 +
    // 1 overflows only in the sum, so both the fields and the totals need a range check.
    const Row rows[] = {
        {"", true, {}},
        {"3|2|5|1", true, {{3, 2}, {5, 1}}},
        {"3|2|5", true, {{3, 2}}},  // the last number has no count
        {"3|1|5|2|3|4", true, {{3, 5}, {5, 2}}},
        {"3|x", false, {}},
        {"3||1", false, {}},
        {"-3|1", false, {}},
        {"3|2147483648", false, {}},
        {"3|2147483647|3|1", false, {}},  // the sum does not fit
    };
    for (const Row& row : rows)
    {
        std::vector<ArtifactProtections::SelectionPart> parts;
        EXPECT_EQ(ArtifactProtections::parseSelection(row.text, parts), row.valid) << row.text;
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const auto& part : parts)
            got.emplace_back(part.type, part.count);
        EXPECT_EQ(got, row.parts) << row.text;
    }
    zyr_test::AssertCapture asserts;
    std::vector<ArtifactProtections::SelectionPart> parts;
    // A field of 34 digits fails the length check, which reports it, and the text is then refused
    // like any other bad number.
    EXPECT_FALSE(ArtifactProtections::parseSelection("1234567890123456789012345678901234|1", parts));
    EXPECT_EQ(asserts.countExpression("len < SIZE"), 1);
}

TEST_F(ArtifactProtectionsTest, EachOptionKindIsPayableByWhatItCosts)
{
    addArtifact(Artifact::tBerserk, 0, 2);
    addArtifact(Artifact::tClonning, 0, 1);
    // One crystal short of the 20 that option 0 costs, to test the limit from below.
    mProfile.mutable_player_info()->set_crystals(19);
    StarBase* base = loadProtections(2, 1000);
    ASSERT_NE(base, nullptr);
    const ArtifactProtections& protections = base->getArtifactProtections();
    struct Row
    {
        int32_t option;
        const char* selection;
        bool can;
    };
    // With an empty selection the parts of all artifacts held are added up, 2 + 1 = 3. With a
    // selection, the sum per type is compared with what that artifact holds: "3|1|3|1|1|1" asks
    // berserk for 1 + 1 = 2 and clonning for 1, which reaches 3. A pair of 0 parts still needs its
    // artifact to exist, so "4|0" spoils an otherwise sufficient selection.
    const Row rows[] = {
        {0, "", false},             // 20 crystals, 19 held
        {1, "", true},              // 3 artifact parts: 2 + 1 held
        {1, "3|2|1|1", true},       // berserk 2, clonning 1
        {1, "3|2", false},          // 2 < 3
        {1, "3|3", false},          // berserk holds 2
        {1, "3|1|3|1|1|1", true},   // berserk twice: 2 held
        {1, "3|2|1|1|4|0", false},  // destruction is not held
        {1, "3|2|1|x", false},
        {2, "", false},  // used
        {3, "", false},  // module parts: none held
    };
    for (const Row& row : rows)
        EXPECT_EQ(protections.canUseExchangeOption(row.option, row.selection), row.can)
            << row.option << " '" << row.selection << "'";
}

TEST_F(ArtifactProtectionsTest, UsingAnOptionPaysGainsItsPointsAndSendsWhatWasTakenInFull)
{
    addArtifact(Artifact::tBerserk, 0, 2);
    addArtifact(Artifact::tClonning, 0, 3);
    StarBase* base = loadProtections(2, 1000);
    ASSERT_NE(base, nullptr);
    ArtifactProtections& protections = base->getArtifactProtections();
    const int32_t crystals = base->getCrystals();
    // Crystal options need no selection: index 0 costs 20 crystals and gives 5 points, so 40
    // becomes 45.
    ASSERT_TRUE(protections.useExchangeOption(0, ""));
    EXPECT_EQ(base->getCrystals(), crystals - 20);
    EXPECT_EQ(protections.getNumAmplifyingPoints(), 45);
    EXPECT_FALSE(protections.isExchangeOptionAvailable(0));
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(protections.useExchangeOption(0, ""));
    // Artifact parts need a selection; nothing is paid without one.
    EXPECT_FALSE(protections.useExchangeOption(1, ""));
    // The two refusals come from different steps. The used option fails the general check, while
    // the unused one passes it, since enough parts are held, and then fails for want of named
    // artifacts to take them from.
    EXPECT_EQ(asserts.countExpression("!\"Invalid attempt to use exchange option!\""), 1);
    EXPECT_EQ(asserts.countExpression("!\"Invalid artifact information!\""), 1);
    EXPECT_TRUE(protections.isExchangeOptionAvailable(1));

    // Berserk is named twice, 2 + 0 parts, and is merged into one pair; with clonning's 1 the cost
    // of 3 is met. The 15 points bring 45 to 60.
    ASSERT_TRUE(protections.useExchangeOption(1, "3|2|1|1|3|0"));
    EXPECT_EQ(base->getArtifacts().getArtifactByType(Artifact::tBerserk)->getPartsCount(), 0);
    EXPECT_EQ(base->getArtifacts().getArtifactByType(Artifact::tClonning)->getPartsCount(), 2);
    EXPECT_EQ(protections.getNumAmplifyingPoints(), 60);

    // Read once for both exchanges. The message carries the option's id, not its index, so indices
    // 0 and 1 arrive as 1 and 2.
    const auto sent = exchanges();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].option_id(), 1u);
    EXPECT_EQ(sent[0].artifacts_size(), 0);
    EXPECT_EQ(sent[1].option_id(), 2u);
    // Two entries and not three, because the summed pairs are sent, in the order in which their
    // types first appeared in the text.
    ASSERT_EQ(sent[1].artifacts_size(), 2);
    EXPECT_EQ(sent[1].artifacts(0).artifact_type(), Artifact::tBerserk + 1);
    EXPECT_EQ(sent[1].artifacts(0).count(), 2u);
    EXPECT_EQ(sent[1].artifacts(1).artifact_type(), Artifact::tClonning + 1);
    EXPECT_EQ(sent[1].artifacts(1).count(), 1u);
}

TEST_F(ArtifactProtectionsTest, ModulePartsOfTheOptionsTierPayTheModuleOption)
{
    using gameAPI::Module;
    // Option 3 takes 4 rare module parts for 20 points.
    addModuleRecord(mProfile, Module::tTowerGatling, Module::tRare, 1, false, 3);
    addModuleRecord(mProfile, Module::tTowerTesla, Module::tRare, 0, true, 2);
    addModuleRecord(mProfile, Module::tTowerRocketLauncher, Module::tSimple, 0, false, 9);  // another tier
    StarBase* base = loadProtections(2, 1000);
    ASSERT_NE(base, nullptr);
    ArtifactProtections& protections = base->getArtifactProtections();
    struct Row
    {
        const char* selection;
        bool can;
    };
    // The first number of a pair is the module type, and the tier comes from the option. "1|4" is
    // therefore refused although the launcher holds 9 parts, because they are of the simple tier.
    const Row rows[] = {
        {"", true},          // 3 + 2 rare parts held
        {"0|3|4|1", true},   // the Gattling module's 3, the Tesla module's 1
        {"0|3", false},      // 3 < 4
        {"4|3|0|1", false},  // the Tesla module holds 2
        {"1|4", false},      // the rocket launcher module is simple
        {"0|2|0|2", false},  // the Gattling module twice: 3 held
        {"0|3|4|x", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(protections.canUseExchangeOption(3, row.selection), row.can) << "'" << row.selection << "'";

    // Module parts need a selection; nothing is paid without one.
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(protections.useExchangeOption(3, ""));
    // An empty selection passed canUseExchangeOption() above but cannot be paid, as it does not
    // say which modules lose their parts. The checks below confirm that the option and the parts
    // are untouched.
    EXPECT_EQ(asserts.countExpression("!\"Invalid modules information!\""), 1);
    EXPECT_TRUE(protections.isExchangeOptionAvailable(3));
    EXPECT_EQ(base->getInventory().getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)->getPartsCount(), 3);

    ASSERT_TRUE(protections.useExchangeOption(3, "0|3|4|1"));
    const gameAPI::Inventory& inventory = base->getInventory();
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerGatling, Module::tRare)->getPartsCount(), 0);
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerTesla, Module::tRare)->getPartsCount(), 1);
    EXPECT_EQ(inventory.getModuleByTypeAndTier(Module::tTowerRocketLauncher, Module::tSimple)->getPartsCount(), 9);
    // 40 points from the record plus the option's 20.
    EXPECT_EQ(protections.getNumAmplifyingPoints(), 60);
    EXPECT_FALSE(protections.isExchangeOptionAvailable(3));
    const auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    // The option at index 3 has id 7, and the id is what the server is told.
    EXPECT_EQ(sent[0].option_id(), 7u);
    ASSERT_EQ(sent[0].modules_size(), 2);
    EXPECT_EQ(sent[0].modules(0).module_type(), game_logic::modules::TOWER_GATLING);
    EXPECT_EQ(sent[0].modules(0).tier(), game_logic::modules::RARE);
    EXPECT_EQ(sent[0].modules(0).count(), 3u);
    EXPECT_EQ(sent[0].modules(1).module_type(), game_logic::modules::TOWER_TESLA);
    EXPECT_EQ(sent[0].modules(1).count(), 1u);
    EXPECT_EQ(sent[0].artifacts_size(), 0);
}

TEST_F(ArtifactProtectionsTest, TheExchangeMessageKeepsItsZeroBytes)
{
    addArtifact(Artifact::tBerserk, 0, 3);
    addArtifact(Artifact::tClonning, 0, 0);
    StarBase* base = loadProtections(2, 1000);
    ASSERT_NE(base, nullptr);
    // A selection part of 0 parts is written as a zero byte; what follows it
    // still reaches the server.
    ASSERT_TRUE(base->getArtifactProtections().useExchangeOption(1, "1|0|3|3"));
    const auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].artifacts_size(), 2);
    EXPECT_EQ(sent[0].artifacts(0).count(), 0u);
    EXPECT_EQ(sent[0].artifacts(1).artifact_type(), Artifact::tBerserk + 1);
    EXPECT_EQ(sent[0].artifacts(1).count(), 3u);
    // Confirms that the test covers its case: the message really contains a zero byte, so handling
    // it as a zero-terminated string would have cut off the berserk entry.
    EXPECT_NE(sent[0].SerializeAsString().find('\0'), std::string::npos);
}
}  // namespace
