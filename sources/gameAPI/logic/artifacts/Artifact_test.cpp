/*
 * Checks artifacts at three levels: the static type table, single Artifact objects, and the
 * ArtifactList of a loaded star base with its upgrades, sales, compensation, rewards and reset.
 * Records go into the profile before the load, and the list is then driven through its public
 * calls. Results are read from three places: the objects, journal() for script events and
 * actionLines() for what the server was told. Reading empties the last two, so each check covers
 * what happened since the previous read. The reset differs from the other changes: it has a
 * request of its own and replaces the lists only when a good answer arrives.
 */
#include "gameAPI/logic/artifacts/Artifact.h"

#include "gameAPI/logic/artifacts/testing/ArtifactsFixture.h"
#include "gameAPI/logic/resources/resources.h"
#include "testing/LogCapture.h"
#include "tools/game_tools/GameTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gameAPI::Artifact;
using gameAPI::ArtifactList;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using namespace qor_test;

TEST(ArtifactTypes, NamesProtocolValuesAndKindsFollowTheTypeTable)
{
    // One row per sampled type, with its kind as a letter. The kinds are mixed within the range 7
    // to 12, so a plain comparison of type ranges could not tell units from heroes.
    struct Row
    {
        int32_t type;
        const char* name;
        char kind;  // u, h, t
    };
    const Row rows[] = {
        {0, "resurrection", 'u'},       {1, "clonning", 'u'},           {7, "reactivity", 'u'},
        {8, "heroes_destruction", 'h'}, {9, "reversibility", 'u'},      {10, "heroes_reactivity", 'h'},
        {11, "reflection", 'u'},        {12, "heroes_durability", 'h'}, {15, "heroes_berserk", 'h'},
        {16, "towers_durability", 't'}, {20, "towers_quantum", 't'},    {21, "towers_reflection", 't'},
    };
    for (const Row& row : rows)
    {
        EXPECT_STREQ(Artifact::getTypeName(row.type), row.name);
        EXPECT_EQ(Artifact::getTypeByName(row.name), row.type);
        // Protocol values are one above the client's, and converting there and back must return
        // the same type.
        EXPECT_EQ(Artifact::typeToProto(row.type), row.type + 1);
        EXPECT_EQ(Artifact::typeFromProto(row.type + 1), row.type);
        EXPECT_EQ(Artifact::isForUnit(row.type), row.kind == 'u') << row.name;
        EXPECT_EQ(Artifact::isForHero(row.type), row.kind == 'h') << row.name;
        EXPECT_EQ(Artifact::isForTower(row.type), row.kind == 't') << row.name;
    }
    zyr_test::AssertCapture asserts;
    // An unknown name gives numTypes, which is no valid type, so callers have to check for it
    // before they use the result.
    EXPECT_EQ(Artifact::getTypeByName("no such artifact"), Artifact::numTypes);
    EXPECT_STREQ(Artifact::getTypeName(Artifact::numTypes), "");
    EXPECT_EQ(asserts.countExpression("!\"Unknown artifact type name!\""), 1);
    EXPECT_EQ(asserts.countExpression("artifactType < numTypes"), 1);
    // The kind tests: the name lookup's numTypes is a wrong type and an
    // unknown one, anything beyond it (or below 0) only unknown.
    EXPECT_FALSE(Artifact::isForUnit(Artifact::numTypes));
    EXPECT_FALSE(Artifact::isForHero(Artifact::numTypes + 1));
    EXPECT_FALSE(Artifact::isForTower(-1));
    // isForUnit(numTypes) gives both reports, the wrong and the unknown one. For heroes numTypes +
    // 1 was asked instead, so the count of its wrong-type report has to be 0 and only the unknown
    // one appears.
    EXPECT_EQ(asserts.countExpression("Artifact::isForUnit(). Wrong artifact type"), 1);
    EXPECT_EQ(asserts.countExpression("Artifact::isForUnit(). Unknown artifact type"), 1);
    EXPECT_EQ(asserts.countExpression("Artifact::isForHero(). Wrong artifact type"), 0);
    EXPECT_EQ(asserts.countExpression("Artifact::isForHero(). Unknown artifact type"), 1);
    EXPECT_EQ(asserts.countExpression("Artifact::isForTower(). Unknown artifact type"), 1);
}

TEST(ArtifactTypes, TowerVariantsMapToTheirBaseTowerAndOtherTypesToThemselves)
{
    // Types 26 to 31 map to 16 to 21 in order, ten lower, but 45, 51, 49, 42, 53 and 50 follow no
    // such offset and need a case each. A type that is no tower variant, such as 9, 22 or 56,
    // comes back unchanged.
    const std::pair<int32_t, int32_t> rows[] = {
        {16, 16}, {21, 21}, {26, 16}, {27, 17}, {28, 18}, {29, 19}, {30, 20}, {31, 21}, {45, 16},
        {51, 17}, {49, 18}, {42, 19}, {53, 20}, {50, 21}, {9, 9},   {22, 22}, {32, 32}, {56, 56},
    };
    for (auto [type, tower] : rows)
        EXPECT_EQ(Artifact::getTowerTypeByType(type), tower) << type;
}

// Adds nothing to its base; it gives the tests of single artifacts a suite name of their own.
class ArtifactTest : public ArtifactsTest
{
};

TEST_F(ArtifactTest, TheMaximumLevelClampsANewArtifactAndItsNotSeenCountKeepsTheLevelGiven)
{
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(Artifact::getMaxLevel(), 3);
    zyr_test::AssertCapture asserts;
    // The level is cut from 5 to the maximum of 3, but the not-seen count is made from the level
    // given: 5 + 1 = 6.
    Artifact clamped(Artifact::tBerserk, 5);
    EXPECT_EQ(clamped.getLevel(), 3);
    EXPECT_EQ(clamped.countPlayerNotSeen(), 6);
    EXPECT_EQ(asserts.countExpression("!\"Invalid artifact level!\""), 1);
    Artifact fresh(Artifact::tBerserk, 0);
    EXPECT_TRUE(fresh.isShownAsNew());  // not-seen 1 = parts 0 + 1
    // Unlike the constructor, setLevel() does not cut a level that is too high: it reports 4 and
    // keeps the old level 0.
    fresh.setLevel(4);
    EXPECT_EQ(fresh.getLevel(), 0);
    EXPECT_EQ(asserts.countExpression("level <= getMaxLevel()"), 1);
}

TEST_F(ArtifactTest, LoadingTakesTheTargetOfItsKindOnlyAndRefusesATooHighLevel)
{
    ASSERT_NE(load(), nullptr);
    // One record serves the whole test. It names a unit and a tower at once, so each load shows
    // which of the two targets the artifact's kind makes it take.
    game_logic::modules::Artifact record;
    record.set_artifact_type(game_logic::modules::ArtifactType(Artifact::tBerserk + 1));
    record.set_level(2);
    record.set_parts_count(4);
    record.set_upgrade_timestamp(5000);
    record.set_not_seen_count(3);
    record.set_units_type(game_logic::units::UnitType(3));
    record.set_tower_type(game_logic::builds::BuildType(typeToProto(btGattlingTower)));
    record.set_upgrade_notification_seen(true);
    // Built with numTypes as a placeholder; load() then sets the type from the record.
    Artifact unit(Artifact::numTypes, 0);
    ASSERT_TRUE(unit.load(record));
    EXPECT_EQ(unit.getType(), Artifact::tBerserk);
    // The record's unit type 3 is a protocol value and becomes 2 in the client.
    EXPECT_EQ(unit.getUnitsType(), 2);
    EXPECT_EQ(unit.getTowerType(), Artifact::kNoTower);  // a unit artifact takes no tower
    EXPECT_EQ(unit.getLevel(), 2);
    EXPECT_EQ(unit.getPartsCount(), 4);
    EXPECT_EQ(unit.getUpgradeTimestamp(), 5000);
    EXPECT_EQ(unit.countPlayerNotSeen(), 3);
    // Four parts are held, but the record says that the notification was seen, so none is asked
    // for.
    EXPECT_FALSE(unit.isNeedUpgradeNotification());
    EXPECT_FALSE(unit.hasRandomTrigger());

    // A tower artifact on a tower draws from the level's probability: one
    // success in 2 + level attempts.
    record.set_artifact_type(game_logic::modules::ArtifactType(Artifact::tTowersRampage + 1));
    // With level 1 the draw is 1 success in 2 + 1 = 3 attempts, as checked below.
    record.set_level(1);
    Artifact tower(Artifact::numTypes, 0);
    ASSERT_TRUE(tower.load(record));
    EXPECT_EQ(tower.getTowerType(), btGattlingTower);
    // The record still names a unit, and a tower artifact ignores it just as the unit artifact
    // ignored the tower.
    EXPECT_EQ(tower.getUnitsType(), Artifact::kNoUnit);
    ASSERT_TRUE(tower.hasRandomTrigger());
    EXPECT_EQ(tower.getRandomTrigger().getNumActions(), 1u);
    EXPECT_EQ(tower.getRandomTrigger().getNumAttempts(), 3u);

    zyr_test::AssertCapture asserts;
    record.set_level(4);
    Artifact high(Artifact::numTypes, 0);
    // A level above the maximum of 3 makes load() fail, where the constructor would cut it down.
    // The list relies on this result to leave such records out.
    EXPECT_FALSE(high.load(record));
    EXPECT_EQ(asserts.countExpression("!\"Artifact level is too high!\""), 1);
}

TEST_F(ArtifactTest, ActivationChecksTheTargetsRangeKindAndConfigFlags)
{
    ASSERT_NE(load(), nullptr);
    struct Row
    {
        int32_t artifact;
        char target;  // u, h, t
        int32_t value;
        bool can;
        const char* report;  // nullptr: none
    };
    // The reports depend on the cause. A value outside the range is reported for all three
    // targets, and a target of the wrong kind for none of them. A target disabled in the config is
    // reported for heroes and towers, but refused silently for units.
    const Row rows[] = {
        {Artifact::tBerserk, 'u', 0, true, nullptr},
        {Artifact::tBerserk, 'u', 1, false, nullptr},  // grenadier disabled
        {Artifact::tBerserk, 'u', 10, false, "unitType < units::numUnitTypes"},
        {Artifact::tClonning, 'u', 0, false, nullptr},  // no config entry
        {Artifact::tHeroesBerserk, 'u', 0, false, nullptr},
        {Artifact::tHeroesBerserk, 'h', 0, true, nullptr},
        {Artifact::tHeroesBerserk, 'h', 2, false, "can"},  // healer disabled
        {Artifact::tHeroesBerserk, 'h', 3, false, "heroType < Hero::numTypes"},
        {Artifact::tBerserk, 'h', 0, false, nullptr},
        {Artifact::tTowersRampage, 't', btSpaceGattlingTower, true, nullptr},
        {Artifact::tTowersRampage, 't', btPlasmaTower_am, false, "can"},  // plasma towers disabled
        {Artifact::tTowersRampage, 't', 57, false, "towerType < Building::numBuildingTypes"},
        {Artifact::tBerserk, 't', btGattlingTower, false, nullptr},
    };
    for (const Row& row : rows)
    {
        // Created before the capture, so that only reports of the check itself are counted.
        Artifact artifact(row.artifact, 0);
        zyr_test::AssertCapture asserts;
        const bool can = row.target == 'u'   ? artifact.canActivateForUnit(row.value)
                         : row.target == 'h' ? artifact.canActivateForHero(row.value)
                                             : artifact.canActivateForTower(row.value);
        EXPECT_EQ(can, row.can) << row.artifact << " " << row.target << row.value;
        // The number of all reports is compared as well, so an unexpected extra one fails the row
        // even when the expected text is there.
        EXPECT_EQ(asserts.count(), row.report ? 1u : 0u) << row.artifact << " " << row.target << row.value;
        if (row.report)
        {
            EXPECT_EQ(asserts.countExpression(row.report), 1) << row.report;
        }
    }

    // Once on a target it goes on nothing else until taken off.
    Artifact artifact(Artifact::tBerserk, 0);
    ASSERT_TRUE(artifact.activateForUnit(0));
    EXPECT_TRUE(artifact.isActive());
    // Berserk may go on unit 2, as the list's test of putting on shows, so the refusal here comes
    // from the artifact being in use already.
    EXPECT_FALSE(artifact.canActivateForUnit(2));
    {
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(artifact.activateForUnit(2));
        EXPECT_EQ(asserts.countExpression("!\"Fail to activate artifact for unit.\""), 1);
    }
    EXPECT_TRUE(artifact.deactivate());
    EXPECT_FALSE(artifact.isActive());
    // Taking off an artifact that is on nothing answers false, which lets the list skip the server
    // action.
    EXPECT_FALSE(artifact.deactivate());
    EXPECT_EQ(artifact.getUnitsType(), Artifact::kNoUnit);
}

TEST_F(ArtifactTest, ATowerArtifactReadsItsEffectOnceAndOthersAnswerNothing)
{
    ASSERT_NE(load(), nullptr);
    Artifact tower(Artifact::tTowersRampage, 2);
    // The first read fetches the value for level 2 and keeps it in the object, so the next line
    // gets 30 as well although it asks for another key. Checking another artifact's effect
    // therefore needs a new object, as below.
    EXPECT_EQ(tower.getEffectValue("coef"), 30);
    // The first key read stays: each tower artifact has one key only.
    EXPECT_EQ(tower.getEffectValue("duration"), 30);
    Artifact other(Artifact::tTowersDurability, 1);
    EXPECT_EQ(other.getEffectValue("duration"), 101);
    Artifact unit(Artifact::tBerserk, 2);
    // Effects are read for tower artifacts only; a unit artifact answers 0 for a key that exists
    // elsewhere.
    EXPECT_EQ(unit.getEffectValue("coef"), 0);
}

TEST_F(ArtifactTest, PartsArrivingAtAnArtifactWithoutAnyAskForTheUpgradeNotice)
{
    ASSERT_NE(load(), nullptr);
    Artifact artifact(Artifact::tBerserk, 0);
    // The step from 0 parts to some is what raises the notification.
    artifact.setPartsCount(3);
    EXPECT_TRUE(artifact.isNeedUpgradeNotification());
    // Clears both marks at once: the not-seen count and the upgrade notification.
    artifact.clearPlayerNotSeen();
    EXPECT_FALSE(artifact.isNeedUpgradeNotification());
    EXPECT_EQ(artifact.countPlayerNotSeen(), 0);
    // Going from 3 to 5 parts raises nothing, since the artifact already had some. Otherwise every
    // small gain would bring back a notification the player has dismissed.
    artifact.setPartsCount(5);
    EXPECT_FALSE(artifact.isNeedUpgradeNotification());
    // This is the step's full price and not what is still lacking: 2 parts from level 0 although 5
    // are held, and 3 from level 1.
    EXPECT_EQ(artifact.getPartsForNextLevel(), 2);
    artifact.setLevel(1);
    EXPECT_EQ(artifact.getPartsForNextLevel(), 3);
}

// ---- The list ----

class ArtifactListTest : public ArtifactsTest
{
protected:
    // Starts the base and drops the events and actions this causes, so that exact comparisons of
    // journal() and actionLines() see only the test's own. Null when the load fails.
    StarBase* loadList()
    {
        StarBase* base = loadWithHandler();
        if (base)
        {
            base->start();
            journal();
            flushedActions();
        }
        return base;
    }
};

TEST_F(ArtifactListTest, TheModuleRecordFillsTheThreeListsAndTheCountersLeavingOutWhatFailsToLoad)
{
    addArtifact(Artifact::tBerserk, 1, 2, 0);
    // Level 7 is above the maximum of 3, so this record fails to load and the artifact after it
    // moves up to index 1.
    addArtifact(Artifact::tTowersRampage, 7);  // past the maximum: left out
    addArtifact(Artifact::tHeroesBerserk, 0, 0, 1);
    auto& record = modulesRecord();
    // Protocol values again: 3, 17 and 18 load as the client types 2, 16 and 17.
    record.add_duplicate_artifacts()->set_artifact_type(game_logic::modules::ArtifactType(3));
    record.add_remaining_artifacts()->set_artifact_type(game_logic::modules::ArtifactType(17));
    record.add_remaining_artifacts()->set_artifact_type(game_logic::modules::ArtifactType(18));
    record.set_reset_counter(2);
    record.set_duplicate_artifacts_sum_level(5);
    record.set_expiring_reset_timestamp(9000);
    record.set_sum_compensation_levels(7);
    record.set_additional_compensation_artifacts(1);
    // Placed before the load, during which the refused record is reported.
    zyr_test::AssertCapture asserts;
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    const ArtifactList& list = base->getArtifacts();
    ASSERT_EQ(list.getArtifactsCount(), 2);
    EXPECT_EQ(list.getArtifactByIndex(0)->getType(), Artifact::tBerserk);
    EXPECT_EQ(list.getArtifactByIndex(1)->getType(), Artifact::tHeroesBerserk);
    // Artifacts the player owns report their changes to the list. Duplicates have no listener, as
    // the check two lines below shows.
    EXPECT_EQ(list.getArtifactByIndex(0)->getListener(), &base->getArtifacts());
    EXPECT_EQ(list.getDuplicateArtifactsCount(), 1);
    EXPECT_EQ(list.getDuplicateArtifactByIndex(0)->getListener(), nullptr);
    EXPECT_EQ(list.getRemainingArtifactsCount(), 2);
    EXPECT_EQ(list.getRemainingArtifactByIndex(1)->getType(), Artifact::tTowersDestruction);
    EXPECT_EQ(list.getResetCounter(), 2);
    EXPECT_EQ(list.getDuplicateArtifactsSumLevel(), 5);
    EXPECT_EQ(list.getExpiringResetTimestamp(), 9000);
    EXPECT_EQ(list.getSumCompensationLevels(), 7);
    EXPECT_EQ(list.getAdditionalCompensationArtifacts(), 1);
    EXPECT_EQ(asserts.countExpression("!\"Artifact level is too high!\""), 1);
    EXPECT_EQ(list.getArtifactByIndex(2), nullptr);
    EXPECT_EQ(list.getRemainingArtifactByIndex(-1), nullptr);
    // One report for index 2, just past the end, and one for -1 in the remaining list. Both calls
    // answer null.
    EXPECT_EQ(asserts.countExpression("!\"Artifact index invalid!\""), 2);
}

TEST_F(ArtifactListTest, QueriesFindArtifactsByTypeTargetAndAnyVariantOfATowerType)
{
    addArtifact(Artifact::tBerserk, 2, 0, 4);
    addArtifact(Artifact::tHeroesBerserk, 1, 0, 0);
    addArtifact(Artifact::tTowersRampage, 3, 0, btGattlingTower);
    addArtifact(Artifact::tTowersDurability, 1, 0, btGattlingTower);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    const ArtifactList& list = base->getArtifacts();
    EXPECT_TRUE(list.hasArtifact(Artifact::tBerserk));
    EXPECT_FALSE(list.hasArtifact(Artifact::tClonning));
    EXPECT_EQ(list.getArtifactByType(Artifact::tClonning), nullptr);
    // The artifacts were put on the first of these towers, and the other two are variants of it,
    // so a query for any of the three has to find them.
    for (int32_t tower : {btGattlingTower, btGattlingTower_am, btSpaceGattlingTower})
    {
        ASSERT_EQ(list.getArtifactsForTower(tower).size(), 2u) << tower;
        // The result keeps the list's order, which is the order of the records: rampage was added
        // before durability.
        EXPECT_EQ(list.getArtifactsForTower(tower)[0]->getType(), Artifact::tTowersRampage);
        EXPECT_EQ(list.getArtifactCountByOwnerType(tower), 2);
        EXPECT_TRUE(list.checkArtifactWithParamsForTower(Artifact::tTowersRampage, tower));
        EXPECT_EQ(list.getArtifactLevelForTower(Artifact::tTowersRampage, tower), 3);
    }
    EXPECT_EQ(list.getArtifactCountByOwnerType(btRocketLauncher), 0);
    EXPECT_TRUE(list.checkArtifactWithParams(Artifact::tBerserk, 4));
    EXPECT_FALSE(list.checkArtifactWithParams(Artifact::tBerserk, 3));
    EXPECT_EQ(list.getArtifactLevelForUnit(Artifact::tBerserk, 4), 2);
    // Level 0 means that the artifact is not on this target: it is owned at level 2, but sits on
    // unit 4.
    EXPECT_EQ(list.getArtifactLevelForUnit(Artifact::tBerserk, 3), 0);
    EXPECT_TRUE(list.checkArtifactWithParamsForHero(Artifact::tHeroesBerserk, 0));
    EXPECT_EQ(list.getArtifactLevelForHero(Artifact::tHeroesBerserk, 0), 1);
    EXPECT_EQ(list.getArtifactLevelForHero(Artifact::tHeroesBerserk, 1), 0);
}

TEST_F(ArtifactListTest, PuttingOnAndTakingOffSendsProtocolValuesAndRecomputesThePowerOfHeroesAndTowers)
{
    addArtifact(Artifact::tBerserk, 0);
    addArtifact(Artifact::tHeroesBerserk, 0);
    addArtifact(Artifact::tTowersRampage, 0);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    Artifact* unit = list.getArtifactByType(Artifact::tBerserk);
    Artifact* hero = list.getArtifactByType(Artifact::tHeroesBerserk);
    Artifact* tower = list.getArtifactByType(Artifact::tTowersRampage);

    EXPECT_TRUE(list.activateArtifactForUnit(unit, 2));
    // An empty journal is part of the contract: putting an artifact on a unit must not recompute
    // the power, while the hero and tower calls below must.
    EXPECT_EQ(journal(), "");  // units have no power of their own
    EXPECT_TRUE(list.activateArtifactForHero(hero, 1));
    EXPECT_EQ(journal(), "onUpdatePower");
    EXPECT_TRUE(list.activateArtifactForTower(tower, btSpaceRocketLauncher));
    EXPECT_EQ(journal(), "onUpdatePower");
    // The variant is stored as given and is not replaced by its base tower; the mapping to the
    // base happens in the queries.
    EXPECT_EQ(tower->getTowerType(), btSpaceRocketLauncher);
    // Refused ones send nothing.
    {
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(list.activateArtifactForUnit(unit, 3));
        EXPECT_FALSE(list.activateArtifactForUnit(nullptr, 3));
        EXPECT_FALSE(list.deactivateArtifact(nullptr));
        // Two reports, one for each null pointer. The first refusal has another cause: the
        // artifact is already on unit 2.
        EXPECT_EQ(asserts.countExpression("artifact"), 2);
    }
    EXPECT_TRUE(list.deactivateArtifact(tower));
    EXPECT_EQ(journal(), "onUpdatePower");
    // Already taken off, so this answers false and adds no action to the list below.
    EXPECT_FALSE(list.deactivateArtifact(tower));
    EXPECT_TRUE(list.deactivateArtifact(unit));
    EXPECT_EQ(journal(), "");
    // Five actions for the five calls that succeeded, and none for the four refused. Targets are
    // converted like types: unit 2 is sent as 3 and hero 1 as 2.
    const std::vector<std::string> expected = {
        "set_artifact_to_units artifact_type=i:4 units_type=i:3",
        "set_artifact_to_hero artifact_type=i:16 hero_type=i:2",
        "set_artifact_to_tower artifact_type=i:19 tower_type=i:51",
        "takeoff_artifact artifact_type=i:19",
        "takeoff_artifact artifact_type=i:4",
    };
    EXPECT_EQ(actionLines(), expected);
}

TEST_F(ArtifactListTest, AnEventBaseEmptiesItsListsOnActivationWhileHeldArtifactsStayValid)
{
    addArtifact(Artifact::tBerserk, 1);
    addArtifact(Artifact::tClonning, 0);
    modulesRecord().add_duplicate_artifacts()->set_artifact_type(game_logic::modules::ArtifactType(3));
    StarBase* base = load(game_logic::profile_data::MODE_EVENT_OWN);
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    // A shared pointer keeps the artifact alive after the list has let go of it. A raw pointer
    // would dangle after the activation below.
    ArtifactList::ArtifactPtr held = list.getArtifactPtrByType(Artifact::tBerserk);
    // On an event base the activation itself empties the lists. The call must therefore finish its
    // work on the artifact before, or hold its own reference.
    ASSERT_TRUE(list.activateArtifactForUnit(held.get(), 0));
    EXPECT_EQ(list.getArtifactsCount(), 0);
    EXPECT_EQ(list.getDuplicateArtifactsCount(), 0);
    // The one still held keeps its state and no longer tells the list.
    EXPECT_EQ(held->getLevel(), 1);
    EXPECT_EQ(held->getUnitsType(), 0);
    // The listener has to be cleared when the list drops the artifact, or a later change to the
    // held one would call a list that no longer knows it.
    EXPECT_EQ(held->getListener(), nullptr);
}

TEST_F(ArtifactListTest, AnUpgradePaysTitanAndPartsAndEndsOnTheServerClockTellingTheScripts)
{
    addHeadquarters(2, 1000);
    // Level 1 with 4 parts, on a tower, so that the finished upgrade also has to change the power.
    addArtifact(Artifact::tTowersRampage, 1, 4, btGattlingTower);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    Artifact* artifact = list.getArtifactByType(Artifact::tTowersRampage);
    const int32_t titan = base->getResource(resources::titan);
    ASSERT_TRUE(list.startUpgrade(Artifact::tTowersRampage));
    // The titan price is indexed by the level the upgrade starts from, 1 here.
    EXPECT_EQ(base->getResource(resources::titan), titan - kUpgradeTitan[1]);
    // The part counts per level are running totals, so one step costs the difference between two
    // neighbouring entries.
    EXPECT_EQ(artifact->getPartsCount(), 4 - (kLevelToCount[2] - kLevelToCount[1]));
    const int64_t end = game_tools::getServerTime() + 60 * kUpgradeMinutes[1];
    EXPECT_EQ(artifact->getUpgradeTimestamp(), end);
    EXPECT_EQ(actionLines(), std::vector<std::string>{"start_upgrade_artifact artifact_type=i:19"});
    // Read now, so that the events after the wait are only those of the finished upgrade.
    EXPECT_EQ(journal(), "onChangeResourcesCount");

    // Nothing is called to finish the upgrade: the running base notices that the server time has
    // reached the end and raises the level itself.
    ASSERT_TRUE(pumpUntil([&] { return !artifact->isUpgrading(); }, 1.0f));
    EXPECT_GE(game_tools::getServerTime(), end);
    EXPECT_EQ(artifact->getLevel(), 2);
    // The scripts hear of the finished upgrade before the power changes, and they get the client's
    // type 18, not the protocol's 19.
    EXPECT_EQ(journal(), "onArtifactUpgradeFinished 18; onUpdatePower");
    // The server ends it on its own clock: no artifact action follows.
    for (const std::string& line : actionLines())
        EXPECT_EQ(line.find("artifact"), std::string::npos) << line;
}

TEST_F(ArtifactListTest, FinishingNowPaysTheCrystalsOfTheTimeLeft)
{
    addHeadquarters(2, 1000);
    addArtifact(Artifact::tBerserk, 0, 2);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    ASSERT_TRUE(list.startUpgrade(Artifact::tBerserk));
    // Removes the action and events of the start, as the comparisons below expect those of the
    // finish alone.
    flushedActions();
    journal();
    Artifact* artifact = list.getArtifactByType(Artifact::tBerserk);
    const int32_t crystals = base->getCrystals();
    // The price depends on the time left, so it has to be read before the upgrade is finished. The
    // check that it is above 0 keeps the test from passing on a free finish.
    const int32_t price = resources::getCrystalsForTime(artifact->getUpgradeTime());
    ASSERT_GT(price, 0);
    ASSERT_TRUE(list.finishNowUpgrade(Artifact::tBerserk));
    EXPECT_EQ(base->getCrystals(), crystals - price);
    EXPECT_EQ(artifact->getLevel(), 1);
    EXPECT_FALSE(artifact->isUpgrading());
    // A unit artifact's end changes no power.
    EXPECT_EQ(journal(), "onArtifactUpgradeFinished 3; onCrystalsChange -" + std::to_string(price) +
                             " finish now artifact upgrade");
    EXPECT_EQ(actionLines(), std::vector<std::string>{"finish_now_upgrade_artifact artifact_type=i:4"});
}

TEST_F(ArtifactListTest, UpgradesTheArtifactCannotTakeAreRefusedBeforeAnythingIsPaid)
{
    // 150 titan is chosen to fall short of the 200 that a step from level 1 costs, which
    // destruction would need.
    addHeadquarters(2, 150);
    addArtifact(Artifact::tBerserk, 3, 50);     // at the maximum
    addArtifact(Artifact::tClonning, 0, 1);     // too few parts
    addArtifact(Artifact::tDestruction, 1, 9);  // titan 200 > 150
    addArtifact(Artifact::tQuantum, 0, 5);      // upgrading
    // Index 3 is the fourth artifact added above, so the order of the addArtifact() calls must
    // stay as it is. The far end time keeps quantum upgrading throughout the test.
    modulesRecord().mutable_artifacts(3)->set_upgrade_timestamp(999999);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    const int32_t titan = base->getResource(resources::titan), crystals = base->getCrystals();
    for (int32_t type : {Artifact::tBerserk, Artifact::tClonning, Artifact::tDestruction, Artifact::tQuantum,
                         Artifact::tDurability /* none */})
        EXPECT_FALSE(list.startUpgrade(type)) << type;
    // Finishing needs a running upgrade.
    for (int32_t type : {Artifact::tBerserk, Artifact::tClonning, Artifact::tDurability})
        EXPECT_FALSE(list.finishNowUpgrade(type)) << type;
    // Compared after all the refused calls, so a payment taken before a failed check would show up
    // here.
    EXPECT_EQ(base->getResource(resources::titan), titan);
    EXPECT_EQ(base->getCrystals(), crystals);
    EXPECT_EQ(list.getArtifactByType(Artifact::tBerserk)->getLevel(), 3);
    EXPECT_EQ(list.getArtifactByType(Artifact::tClonning)->getPartsCount(), 1);
    EXPECT_TRUE(actionLines().empty());
}

TEST_F(ArtifactListTest, AnUpgradeWhoseEndHasPassedFinishesNowForNothing)
{
    addArtifact(Artifact::tBerserk, 0, 2);
    // The end lies before the server time at which the base loads, so the upgrade is over but not
    // yet applied.
    modulesRecord().mutable_artifacts(0)->set_upgrade_timestamp(500);  // before the enter answer's 1000
    // Loaded without start(), unlike in loadList(), so that finishNowUpgrade() is what raises the
    // level.
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(base->getArtifacts().finishNowUpgrade(Artifact::tBerserk));
    // No time is left, so the price is 0 and the crystals stay the same.
    EXPECT_EQ(base->getCrystals(), crystals);
    EXPECT_EQ(base->getArtifacts().getArtifactByType(Artifact::tBerserk)->getLevel(), 1);
}

TEST_F(ArtifactListTest, SellingPartsSeenMarksAndTheHUDFlag)
{
    // No titan at the start, so the amount after the sale is exactly the sale's income.
    addHeadquarters(2, 0);
    addArtifact(Artifact::tBerserk, 1, 6)->set_not_seen_count(7);  // shown as new: 7 = 6 + 1
    addArtifact(Artifact::tClonning, 0, 0)->set_upgrade_notification_seen(true);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    EXPECT_TRUE(list.isNeedHUDNotification());
    ASSERT_TRUE(list.setArtifactPlayerSeen(Artifact::tBerserk));
    // Berserk was the only artifact shown as new, and marking it as seen clears the notification
    // for the whole list.
    EXPECT_FALSE(list.isNeedHUDNotification());
    // Nothing left to see: true without an action.
    EXPECT_TRUE(list.setArtifactPlayerSeen(Artifact::tClonning));
    // False means that there is no such artifact, in contrast to an owned one with nothing new,
    // which answers true.
    EXPECT_FALSE(list.setArtifactPlayerSeen(Artifact::tDurability));

    ASSERT_TRUE(list.sellArtifactParts(Artifact::tBerserk));
    // All 6 parts are sold at once, each for the fixture's price, and the count drops to 0.
    EXPECT_EQ(base->getResource(resources::titan), 6 * kPartSellTitan);
    EXPECT_EQ(list.getArtifactByType(Artifact::tBerserk)->getPartsCount(), 0);
    EXPECT_FALSE(list.sellArtifactParts(Artifact::tDurability));
    // Clonning had nothing to mark and durability is not owned, so neither of them adds an action.
    const std::vector<std::string> expected = {
        "artifacts_set_player_see_setup artifact_type=i:4",
        "sell_excess_artifact_parts artifact_type=i:4",
    };
    EXPECT_EQ(actionLines(), expected);
}

TEST_F(ArtifactListTest, UpgradeNotificationsCountForTheHUDOnceTheInventorySwitchesThemOn)
{
    addHeadquarters(2, 0);
    addArtifact(Artifact::tBerserk, 1, 2);  // its upgrade notification unseen, not shown as new
    addArtifact(Artifact::tClonning, 0, 0)->set_upgrade_notification_seen(true);
    // Switches the flag off in the record, so that an unseen upgrade notification does not yet
    // count for the HUD.
    modulesRecord().set_need_hud_notification(false);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    // The artifact asks for its notification while the HUD stays quiet: the first depends on the
    // artifact alone, the second also on the inventory's flag.
    ASSERT_TRUE(list.getArtifactByType(Artifact::tBerserk)->isNeedUpgradeNotification());
    EXPECT_FALSE(list.isNeedHUDNotification());
    // No parts given: no notification, the flag stays off.
    ASSERT_TRUE(list.addArtifactParts(Artifact::tClonning, 0));
    EXPECT_FALSE(base->getInventory().isUpgradeNotificationsOn());
    EXPECT_FALSE(list.isNeedHUDNotification());
    // The first parts of an artifact bring its notification, which switches the flag on.
    ASSERT_TRUE(list.addArtifactParts(Artifact::tClonning, 2));
    EXPECT_TRUE(base->getInventory().isUpgradeNotificationsOn());
    EXPECT_TRUE(list.isNeedHUDNotification());
    // With the flag on, berserk's older notification counts as well, so both artifacts must be
    // marked before the HUD is quiet again.
    ASSERT_TRUE(list.setArtifactPlayerSeen(Artifact::tBerserk));
    ASSERT_TRUE(list.setArtifactPlayerSeen(Artifact::tClonning));
    EXPECT_FALSE(list.isNeedHUDNotification());
}

TEST_F(ArtifactListTest, CompensationLevelsRaiseOrAddAnArtifactAndStartTheExpiryOnlyOnce)
{
    addArtifact(Artifact::tBerserk, 1);
    // Six levels to hand out. The calls below use 3 and then 2, which leaves 1.
    modulesRecord().set_duplicate_artifacts_sum_level(6);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    // Taken before the first compensation, so the expiry can only be this moment or later plus a
    // day.
    const int64_t now = game_tools::getServerTime();
    list.addCompensationArtifacts(Artifact::tClonning, 3);
    ASSERT_NE(list.getArtifactByType(Artifact::tClonning), nullptr);
    // The first of the three levels creates the artifact at level 0 and the other two raise it to
    // 2.
    EXPECT_EQ(list.getArtifactByType(Artifact::tClonning)->getLevel(), 2);
    EXPECT_EQ(list.getDuplicateArtifactsSumLevel(), 3);
    const int32_t expiry = list.getExpiringResetTimestamp();
    // The first use starts the expiry at least one day, 86400 seconds, ahead.
    EXPECT_GE(expiry, now + 86400);
    list.addCompensationArtifacts(Artifact::tBerserk, 2);
    // The artifact is owned here, so both levels count: 1 + 2 = 3, which is the maximum.
    EXPECT_EQ(list.getArtifactByType(Artifact::tBerserk)->getLevel(), 3);
    // The second use must not move the expiry, or the player could extend it with every level
    // spent.
    EXPECT_EQ(list.getExpiringResetTimestamp(), expiry);

    zyr_test::AssertCapture asserts;
    // Three refusals with a different check each: berserk is at the maximum, a count of 0 is below
    // 1, and 2 levels are asked for while 1 is left.
    list.addCompensationArtifacts(Artifact::tBerserk, 1);  // past the maximum
    list.addCompensationArtifacts(Artifact::tDestruction, 0);
    list.addCompensationArtifacts(Artifact::tDestruction, 2);  // one level left
    EXPECT_EQ(asserts.countExpression("ok"), 1);
    EXPECT_EQ(asserts.countExpression("count >= 1"), 1);
    EXPECT_EQ(asserts.countExpression("(int)mDuplicateArtifactsSumLevel >= count"), 1);
    // The refused calls have used no level, and destruction was not created on the way to the
    // refusal.
    EXPECT_EQ(list.getDuplicateArtifactsSumLevel(), 1);
    EXPECT_FALSE(list.hasArtifact(Artifact::tDestruction));
    const std::vector<std::string> expected = {
        "add_compensation_artifacts artifact_type=i:2 count=i:3",
        "add_compensation_artifacts artifact_type=i:4 count=i:2",
    };
    EXPECT_EQ(actionLines(), expected);
}

TEST_F(ArtifactListTest, RewardedPartsGoToTheArtifactOrMakeANewOneOfTheFirst)
{
    addArtifact(Artifact::tBerserk, 0, 2);
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    // The artifact is owned, so all the parts are added: 2 + 3 = 5.
    ASSERT_TRUE(list.addArtifactParts(Artifact::tBerserk, 3));
    EXPECT_EQ(list.getArtifactByType(Artifact::tBerserk)->getPartsCount(), 5);
    // For an artifact not yet owned, one part is used up to create it, so a reward of 1 leaves 0
    // parts.
    ASSERT_TRUE(list.addArtifactParts(Artifact::tClonning, 1));
    EXPECT_EQ(list.getArtifactByType(Artifact::tClonning)->getPartsCount(), 0);
    // One of the 4 parts creates the artifact and 3 remain, which also raises the upgrade
    // notification.
    ASSERT_TRUE(list.addArtifactParts(Artifact::tDestruction, 4));
    EXPECT_EQ(list.getArtifactByType(Artifact::tDestruction)->getPartsCount(), 3);
    EXPECT_TRUE(list.getArtifactByType(Artifact::tDestruction)->isNeedUpgradeNotification());
    // An artifact created later has to be connected to the list like a loaded one, or its changes
    // would go unnoticed.
    EXPECT_EQ(list.getArtifactByType(Artifact::tDestruction)->getListener(), &list);
    zyr_test::AssertCapture asserts;
    // numTypes is not a type, so no artifact may be made from it.
    EXPECT_FALSE(list.addArtifactParts(Artifact::numTypes, 1));
    EXPECT_EQ(asserts.countExpression("type < Artifact::numTypes"), 1);
    EXPECT_TRUE(actionLines().empty());  // the reward reports itself
}

// ---- The reset request ----

constexpr const char* kResetPath = "proto_gs_api/star_base/owner/reset_artifacts";

// Adds the server's answer and the wait for it to the list fixture. Two artifacts and 100 titan
// are on record, so a test can tell replaced lists and added resources from untouched ones.
class ArtifactResetTest : public ArtifactListTest
{
protected:
    void SetUp() override
    {
        ArtifactListTest::SetUp();
        addHeadquarters(2, 100);
        addArtifact(Artifact::tBerserk, 2, 1);
        addArtifact(Artifact::tClonning, 1);
    }
    // The answer of the next reset call.
    void answerWith(std::function<Reply(const Call&)> handler) { mServer.setHandler(kResetPath, std::move(handler)); }
    // Keeps the base running until the answer has been handled. The result is false when the time
    // runs out first, so callers assert it.
    bool waitForAnswer(const ArtifactList& list)
    {
        return pumpUntil([&] { return !list.isResetPending(); });
    }
};

TEST_F(ArtifactResetTest, TheBatchGoesFirstThenOneRequestWhoseAnswerAddsResourcesAndReplacesTheLists)
{
    game_logic::modules::ResetArtifacts answer;
    auto* titan = answer.add_resources();
    titan->set_type(game_logic::resources::ResourcesType(1));
    titan->set_count(250);
    auto* artifact = answer.mutable_inventory()->add_artifacts();
    artifact->set_artifact_type(game_logic::modules::ArtifactType(Artifact::tTowersQuantum + 1));
    answer.mutable_inventory()->set_reset_counter(3);
    // The answer is captured by value, since the handler is stored on the server and runs only
    // when the request arrives.
    answerWith([answer](const Call&) { return Reply::success(answer.SerializeAsString(), 1000); });
    StarBase* base = loadList();
    ASSERT_NE(base, nullptr);
    ArtifactList& list = base->getArtifacts();
    // Holds one of the old artifacts across the reset, to check at the end that replacing the
    // lists does not destroy it.
    ArtifactList::ArtifactPtr held = list.getArtifactPtrByType(Artifact::tBerserk);
    ASSERT_TRUE(list.setArtifactPlayerSeen(Artifact::tBerserk));  // pending in the batch
    // Forgets the paths of the load, so that the two requests expected below are those of the
    // reset.
    gPostedPaths.clear();
    list.resetArtifacts();
    ASSERT_TRUE(list.isResetPending());
    list.resetArtifacts();  // while one is pending: nothing
    // The waiting action must reach the server before the reset. Sent afterwards, it would refer
    // to an artifact that the reset may have removed.
    ASSERT_EQ(gPostedPaths.size(), 2u);
    EXPECT_NE(gPostedPaths[0].find("apply_actions"), std::string::npos);
    EXPECT_EQ(gPostedPaths[1], kResetPath);
    ASSERT_TRUE(waitForAnswer(list));
    // The resources of the answer are added to the 100 already held and do not replace them.
    EXPECT_EQ(base->getResource(resources::titan), 100 + 250);
    // The lists are replaced and not merged: the two old artifacts are gone and only the one in
    // the answer is left.
    ASSERT_EQ(list.getArtifactsCount(), 1);
    EXPECT_EQ(list.getArtifactByIndex(0)->getType(), Artifact::tTowersQuantum);
    EXPECT_EQ(list.getResetCounter(), 3);
    EXPECT_EQ(journal(), "onChangeResourcesCount; onArtifactListUpdated true");
    EXPECT_EQ(held->getLevel(), 2);  // the old one still held is valid
    size_t resets = 0;
    for (const Call& call : mServer.calls())
        resets += call.path == kResetPath ? 1 : 0;
    // Counted on the server after the answer, which confirms that the second resetArtifacts() call
    // sent nothing later either.
    EXPECT_EQ(resets, 1u);
}

TEST_F(ArtifactResetTest, AFailedOrUnreadableAnswerKeepsTheListsAndTellsTheScriptsFalse)
{
    struct Row
    {
        const char* what;
        Reply reply;
        const char* line;
    };
    // One answer that fails by its status, and one that succeeds by status but has a bad body. The
    // last column is the log text that tells the two apart.
    const Row rows[] = {
        {"an error status", Reply::error(4100, "REFUSED", "no reset"), "response isn't completed"},
        {"a body that does not parse", Reply::success(std::string("\xff\xff\xff\x0f", 4), 1000), "does not parse"},
    };
    for (const Row& row : rows)
    {
        answerWith([reply = row.reply](const Call&) { return reply; });
        // A fresh base for each row, so the first failure cannot influence the second.
        StarBase* base = loadList();
        ASSERT_NE(base, nullptr);
        ArtifactList& list = base->getArtifacts();
        zyr_test::LogCapture log;
        list.resetArtifacts();
        // A failed answer must end the pending state too, or no further reset could be started.
        ASSERT_TRUE(waitForAnswer(list)) << row.what;
        EXPECT_EQ(list.getArtifactsCount(), 2) << row.what;
        EXPECT_EQ(base->getResource(resources::titan), 100) << row.what;
        // The scripts are told false and get no resource event, in line with the titan left at
        // 100.
        EXPECT_EQ(journal(), "onArtifactListUpdated false") << row.what;
        EXPECT_TRUE(log.contains(row.line)) << row.what;
    }
}
}  // namespace
