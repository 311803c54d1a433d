/*
 * Exercises the tech facilities from three sides: the list of technologies with their levels, the
 * research that raises a level, and the producer's store and queue. A typical test writes records
 * into the profile, loads a started base, calls the building or its producer, and compares levels,
 * resources, journal events and posted actions with numbers derived from the fixture's tables.
 * Time passes either through run, which moves the whole base, or through update on one queue,
 * where the test itself handles the end of the process. Refusals are checked twice over: the call
 * returns false and nothing is spent or sent.
 */
#include "gameAPI/logic/buildings/TechCenter.h"

#include "gameAPI/logic/buildings/TechCenterFixture.h"
#include "gameAPI/logic/buildings/SpaceShuttle.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/processes/UpgradeTechProcess.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"
#include "testing/LogCapture.h"

#include "builds.pb.h"
#include "processes.pb.h"
#include "profile_data.pb.h"

#include <gtest/gtest.h>

namespace
{
using gameAPI::Building;
using gameAPI::Process;
using gameAPI::ProductionProcess;
using gameAPI::StarBase;
using gameAPI::TechCenter;
using gameAPI::TechProducer;
using namespace qor_test;
namespace researchedUnlocks = gameAPI::researchedUnlocks;
using Args = std::vector<std::pair<std::string, std::string>>;
using Listing = std::vector<std::pair<int32_t, int32_t>>;

int32_t titanOf(const StarBase* base)
{
    return base->getResource(resources::titan);
}

// ---- The technology list ----

TEST_F(TechCenterTest, EachFacilityListsItsTechnologiesAtLevelZeroAndOwnsItsOwnParts)
{
    struct Case
    {
        int32_t type;
        Listing techs;
        bool producer, researcher;
    };
    const Case cases[] = {
        {btTechCenter, {{ttAirStrike, 0}, {ttKineticArmor, 0}, {ttEarthQuake, 0}}, true, false},
        // The space facility lists what its research unlocks reach.
        {btSpaceTechCenter, {{ttKineticArmor, 0}}, false, true},
    };
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Building::getTypeName(c.type));
        // Built directly, without a record or a load, so the list shows what creation alone
        // provides.
        TechCenter* building = TechCenter::fromBuilding(Building::create(c.type, 0, base));
        ASSERT_NE(building, nullptr);
        EXPECT_EQ(listedTechs(*building), c.techs);
        EXPECT_EQ(building->getTechProducer() != nullptr, c.producer);
        EXPECT_EQ(building->getUnlockResearcher() != nullptr, c.researcher);
        // The building was created by this loop and has no record behind it, so the loop also has
        // to end it.
        building->removeAndDelete();
    }
    // The drone pod stands on the base but is another kind of building, so the conversion gives
    // null instead of a wrongly typed pointer.
    EXPECT_EQ(TechCenter::fromBuilding(base->getBuildingByUID(kPod)), nullptr);
}

// Entries are taken in record order and the first bad one ends the load. In the second case armour
// 2 is accepted, earthquake 2 exceeds its maximum of 1, and the strike behind it is not reached
// and stays at 0.
TEST_F(TechCenterTest, LoadTakesTheLevelsAndStopsAtABadEntryKeepingTheOnesBefore)
{
    struct Case
    {
        const char* what;
        int32_t type;
        std::vector<std::pair<int32_t, uint32_t>> entries;
        bool loaded;
        Listing techs;
    };
    // The fury has no rows in the technologies config, so the ground facility does not list it and
    // even level 0 is refused. The space facility lists the armour alone, which makes a perfectly
    // good strike level a bad entry there.
    const Case cases[] = {
        {"levels within the maximum",
         btTechCenter,
         {{ttAirStrike, 3}, {ttEarthQuake, 1}},
         true,
         {{ttAirStrike, 3}, {ttKineticArmor, 0}, {ttEarthQuake, 1}}},
        {"a level past the maximum",
         btTechCenter,
         {{ttKineticArmor, 2}, {ttEarthQuake, 2}, {ttAirStrike, 1}},
         false,
         {{ttAirStrike, 0}, {ttKineticArmor, 2}, {ttEarthQuake, 0}}},
        {"a technology without levels",
         btTechCenter,
         {{ttFury, 0}},
         false,
         {{ttAirStrike, 0}, {ttKineticArmor, 0}, {ttEarthQuake, 0}}},
        {"one the space facility does not research",
         btSpaceTechCenter,
         {{ttKineticArmor, 1}, {ttAirStrike, 1}},
         false,
         {{ttKineticArmor, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        game_logic::builds::Build record;
        record.set_uid(77);
        record.set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(c.type)));
        record.set_level(0);  // at level 1 level-0 technologies would become usable by themselves
        for (auto [type, level] : c.entries)
        {
            auto* entry = record.add_technology_levels();
            entry->set_level_type(game_logic::technology::TECHNOLOGY_LEVEL_TYPE_1);
            entry->set_type(game_logic::technology::TechnologyType(gameAPI::techs::typeToProto(type)));
            entry->set_level(level);
        }
        TechCenter* building = TechCenter::fromBuilding(Building::create(c.type, 77, base));
        // Both captures start after the building is created, so the counts below belong to the
        // load and to this case alone.
        zyr_test::AssertCapture asserts;
        zyr_test::LogCapture log;
        EXPECT_EQ(building->load(&record), c.loaded);
        // One report per failed load, not one per remaining entry, because reading stops at the
        // first bad one.
        EXPECT_EQ(asserts.countExpression("res"), c.loaded ? 0 : 1);
        EXPECT_EQ(log.count("does not research"), c.loaded ? 0 : 1);
        EXPECT_EQ(listedTechs(*building), c.techs);
        building->removeAndDelete();
    }
}

TEST_F(TechCenterTest, ALevelZeroTechnologyBecomesUsableWhenTheFacilityReachesItsResearcherLevel)
{
    // The earthquake is left out of the record on purpose of the check below: an unmentioned
    // technology starts at level 0 and follows the same rule as one recorded at 0.
    addTechCenter(0, {{ttAirStrike, 0}, {ttKineticArmor, 2}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechCenter* building = center(base);
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(listedTechs(*building), (Listing{{ttAirStrike, 0}, {ttKineticArmor, 2}, {ttEarthQuake, 0}}));
    EXPECT_FALSE(building->isTechAvailable(ttAirStrike));
    EXPECT_EQ(building->getTechProducer()->getTotalCapacity(), kTechCapacity[0]);
    // Level 1 meets the researcher level of row 0, so both technologies at 0 move to 1. The armour
    // is already at 2 and must not be pulled down, and the store grows from 1 place to 4 in the
    // same step.
    ASSERT_TRUE(building->setLevel(1));
    EXPECT_EQ(listedTechs(*building), (Listing{{ttAirStrike, 1}, {ttKineticArmor, 2}, {ttEarthQuake, 1}}));
    EXPECT_TRUE(building->isTechAvailable(ttAirStrike));
    EXPECT_EQ(building->getTechProducer()->getTotalCapacity(), kTechCapacity[1]);
    EXPECT_EQ(TechCenter::getCapacity(3), kTechCapacity[3]);
    EXPECT_EQ(TechCenter::getProductionSpeedCoef(2), kTechSpeed[2]);
    zyr_test::AssertCapture asserts;
    // The table has no row 9, so the default of one place comes back together with a report.
    EXPECT_EQ(TechCenter::getCapacity(9), 1);
    EXPECT_EQ(asserts.countExpression("params.isValid()"), 1);
}

TEST_F(TechCenterTest, TheLevelOnTheBaseComesFromTheGroundFacility)
{
    StarBase* bare = loadStarted();
    ASSERT_NE(bare, nullptr);
    // A base without a tech centre answers 0 and not -1; the -1 is kept for a centre that exists
    // but does not list the type, as checked at the end.
    EXPECT_EQ(TechCenter::getTechLevelInStarBase(ttAirStrike, bare), 0);
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(TechCenter::getTechLevelInStarBase(ttAirStrike, nullptr), 0);
        EXPECT_EQ(asserts.countExpression("starBase"), 1);
    }
    // The base above was loaded before this record existed, so the profile has to be loaded again
    // to get a centre.
    addTechCenter(2, {{ttAirStrike, 3}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(TechCenter::getTechLevelInStarBase(ttAirStrike, base), 3);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(TechCenter::getTechLevelInStarBase(ttFury, base), -1);
    EXPECT_EQ(asserts.countExpression("!\"Unknown tech type!\""), 1);
}

// ---- Research ----

TEST_F(TechCenterTest, AResearchPaysAfterItsActionAndACancelRefundsTheShareAndEveryCard)
{
    // Facility level 2 is exactly what the strike's step from 1 to 2 asks for; the step costs 201
    // titan and one card, so two of the three cards should remain.
    addTechCenter(2, {{ttAirStrike, 1}});
    addTechCards(ttAirStrike, 3);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechCenter* building = center(base);
    const int32_t before = titanOf(base);
    EXPECT_EQ(building->getUpgradingTechType(), numTechTypes);
    {
        // Asking about progress while idle is reported as well as answered with -1, so the reports
        // are caught here and kept away from the rest of the test.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(building->getTechUpgradePercent(), -1);
        EXPECT_EQ(building->getTechUpgradeRemainedTime(), -1);
    }
    ASSERT_TRUE(building->canTechUpgrade(ttAirStrike));
    ASSERT_TRUE(building->startTechUpgrade(ttAirStrike));
    EXPECT_EQ(titanOf(base), before - 201);
    EXPECT_EQ(techCards(base, ttAirStrike), 2);
    EXPECT_EQ(building->getUpgradingTechType(), ttAirStrike);
    EXPECT_TRUE(building->hasDrone());
    // The event carries the game's own type number, 0 for the strike, while the actions further
    // down carry the protocol's number, 1.
    EXPECT_EQ(journalOf("onTechUpgradeStarted"), "onTechUpgradeStarted 70 0");
    // One at a time.
    EXPECT_FALSE(building->canTechUpgrade(ttKineticArmor));

    ASSERT_TRUE(building->cancelTechUpgrade());
    EXPECT_EQ(titanOf(base), before - 201 + 100);  // 50 percent of 201, in whole titan
    // The percentage applies to titan alone; the spent card comes back whole, from 2 to 3.
    EXPECT_EQ(techCards(base, ttAirStrike), 3);
    EXPECT_FALSE(building->isTechUpgrading());
    const std::vector<PostedAction> sent = techActions(flushedActions());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "technology_research_start");
    EXPECT_EQ(sent[0].args, (Args{{"technology_type", "i:1"}}));
    EXPECT_EQ(sent[1].name, "technology_research_cancel");
    EXPECT_EQ(sent[1].args, (Args{{"technology_type", "i:1"}}));

    run(1);  // the cancelled research gives its drone back at its next update
    // The new research starts from zero and does not inherit time from the cancelled one: 30 of 60
    // seconds make the 50 percent below.
    ASSERT_TRUE(building->startTechUpgrade(ttAirStrike));
    run(30);
    EXPECT_EQ(building->getTechUpgradePercent(), 50);
    const int32_t exp = base->getExp();
    // With the 30 seconds before, this makes 61 of the 60 needed, so the level rises from 1 to 2
    // and experience is granted at the end, not at the start.
    run(31);
    EXPECT_FALSE(building->isTechUpgrading());
    EXPECT_EQ(building->getTechLevel(ttAirStrike), 2);
    EXPECT_GT(base->getExp(), exp);
}

TEST_F(TechCenterTest, AResearchNeedsTheFacilityLevelThePriceTheCardsAndAFreeDrone)
{
    struct Case
    {
        const char* what;
        uint32_t facilityLevel;
        int32_t techType;
        uint32_t techLevel, cards;
        int32_t titanSpent;  // before the check
        bool drone;
        bool can;
    };
    // The first row satisfies every condition and each later one breaks a single condition. Titan
    // short leaves 1000 - 900 = 100 against a price of 201; the earthquake at its top has facility
    // level and cards to spare, so the maximum is the reason for its refusal.
    const Case cases[] = {
        {"everything there", 2, ttAirStrike, 1, 1, 0, true, true},
        {"a facility below the researcher level", 1, ttAirStrike, 1, 1, 0, true, false},
        {"a card short", 2, ttAirStrike, 1, 0, 0, true, false},
        {"titan short", 2, ttAirStrike, 1, 1, 900, true, false},
        {"the top level", 3, ttEarthQuake, 1, 5, 0, true, false},
        {"no free drone", 2, ttAirStrike, 1, 1, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The profile outlives a case, and cards from an earlier one would let the row without
        // cards pass. Clearing the buildings takes the headquarters and the pod too, so they are
        // added again.
        mProfile.mutable_star_base()->clear_buildings();
        mProfile.clear_resources_without_storage();
        addHeadquarters(2, 1000);
        if (c.drone)
            addBuilding(kPod, btDronPod, 1);
        addTechCenter(c.facilityLevel, {{c.techType, c.techLevel}});
        addTechCards(c.techType, c.cards);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        // Taken from the loaded base and not from the record, since the base already holds its own
        // titan at this point.
        base->addResource(resources::titan, -c.titanSpent, false);
        TechCenter* building = center(base);
        EXPECT_EQ(building->canTechUpgrade(c.techType), c.can);
        // Cards are handed out for the case's technology alone. The other listed ones stand at
        // level 1 through the facility and their next step needs a card or does not exist, so they
        // cannot turn this answer to true.
        EXPECT_EQ(building->canAnyTechUpgrade(), c.can);
        const int32_t held = titanOf(base);
        // Catches whatever a refused start reports; the number of reports is not part of this
        // check.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(building->startTechUpgrade(c.techType), c.can);
        if (!c.can)
        {
            EXPECT_EQ(titanOf(base), held);
            EXPECT_TRUE(techActions(flushedActions()).empty());
        }
    }
}

// Compares two ends of the same kind of research: the ground facility pays crystals and raises its
// own list, while the space one runs out its time and leaves its list alone.
TEST_F(TechCenterTest, FinishingForCrystalsRaisesTheLevelAndASpaceFacilityRecordsAnUnlock)
{
    addTechCenter(2, {{ttAirStrike, 1}});
    addTechCards(ttAirStrike, 1);
    // A space facility's record with a research of the kinetic armour to level 2, no drone.
    game_logic::builds::Build* space =
        addTechCenter(1, {{ttKineticArmor, 1}}, {}, {}, kSpaceTechCenter, btSpaceTechCenter);
    auto* process = space->mutable_research_technology_process();
    process->set_technology_type(game_logic::technology::TechnologyType(gameAPI::techs::typeToProto(ttKineticArmor)));
    // Nothing passed of 10 seconds and no drone uid set, so the research runs after the load
    // without occupying a drone.
    process->mutable_process_data()->set_passed_time(0);
    process->mutable_process_data()->set_total_time(10);
    process->mutable_process_data()->set_end_time(0);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechCenter* building = center(base);
    ASSERT_TRUE(building->startTechUpgrade(ttAirStrike));
    const int32_t price = building->getNumCrystalsForFinishTechUpgrade();
    // No time has run since the start, so the full 60 seconds of the research are priced.
    EXPECT_EQ(price, resources::getCrystalsForTime(60));
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(building->finishTechUpgrade());
    EXPECT_EQ(base->getCrystals(), crystals - price);
    EXPECT_EQ(building->getTechLevel(ttAirStrike), 2);
    // The process is gone as soon as the finish returns, and without one the price is -1, not 0.
    EXPECT_EQ(building->getNumCrystalsForFinishTechUpgrade(), -1);
    const std::vector<PostedAction> sent = techActions(flushedActions());
    // Index 0 is the start, already covered by the research test; index 1 is the paid finish.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].name, "technology_research_finish_now");
    EXPECT_EQ(sent[1].args, (Args{{"technology_type", "i:1"}}));

    TechCenter* spaceCenter = center(base, kSpaceTechCenter);
    ASSERT_NE(spaceCenter, nullptr);
    ASSERT_TRUE(spaceCenter->isTechUpgrading());
    EXPECT_FALSE(spaceCenter->hasDrone());
    // One second more than the 10 the record asks for.
    run(11);
    EXPECT_FALSE(spaceCenter->isTechUpgrading());
    // The list still says 1; the finished level 2 is found among the researched unlocks of the
    // base, so code that needs the result of a space research has to look there.
    EXPECT_EQ(spaceCenter->getTechLevel(ttKineticArmor), 1);
    EXPECT_EQ(base->getResearchedUnlocks().getLevel(researchedUnlocks::tTech, ttKineticArmor), 2);
}

TEST_F(TechCenterTest, ABoughtOfferEndsTheResearchWithoutPriceOrAction)
{
    addTechCenter(2, {{ttAirStrike, 1}});
    addTechCards(ttAirStrike, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechCenter* building = center(base);
    // The same call is refused before the start and again after the end, so a repeated offer
    // cannot raise a second level.
    EXPECT_FALSE(building->finishTechUpgradeByOffer());  // nothing running
    ASSERT_TRUE(building->startTechUpgrade(ttAirStrike));
    const int32_t crystals = base->getCrystals();
    const int32_t held = titanOf(base);
    ASSERT_TRUE(building->finishTechUpgradeByOffer());
    EXPECT_FALSE(building->isTechUpgrading());
    EXPECT_EQ(building->getTechLevel(ttAirStrike), 2);
    // Crystals and titan are compared with their values after the start, which has already paid
    // the normal price; the offer's finish adds nothing to it.
    EXPECT_EQ(base->getCrystals(), crystals);
    EXPECT_EQ(titanOf(base), held);
    EXPECT_FALSE(building->finishTechUpgradeByOffer());
    // Only the start reaches the server: the offer's purchase tells it the rest.
    const std::vector<PostedAction> sent = techActions(flushedActions());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "technology_research_start");
}

TEST_F(TechCenterTest, AnInstantLevelPaysTheShortResourceInCrystalsAndIsRefusedBeforePayingPastTheTop)
{
    addTechCenter(3, {{ttAirStrike, 1}, {ttEarthQuake, 1}});
    addTechCards(ttAirStrike, 1);
    addTechCards(ttEarthQuake, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // Leaves exactly 150 titan whatever the base was loaded with. The step costs 201, so 51 are
    // missing.
    base->addResource(resources::titan, -(titanOf(base) - 150), false);
    TechCenter* building = center(base);
    const int32_t price = building->getNumCrystalsForUpgradeTechInstantly(ttAirStrike);
    // The price has two parts: the 60 seconds of research and the 51 titan the base lacks. The 150
    // it does hold are not charged in crystals but spent as titan, which is why the titan drops to
    // 0 below.
    EXPECT_EQ(price, resources::getCrystalsForTime(60) + resources::getCrystalsForResources(resources::titan, 51));
    const int32_t crystals = base->getCrystals();
    ASSERT_TRUE(building->canUpgradeTechInstantly(ttAirStrike));
    ASSERT_TRUE(building->upgradeTechInstantly(ttAirStrike));
    EXPECT_EQ(titanOf(base), 0);
    EXPECT_EQ(base->getCrystals(), crystals - price);
    // Crystals replace time and missing titan, but the card is still required and used up.
    EXPECT_EQ(techCards(base, ttAirStrike), 0);
    EXPECT_EQ(building->getTechLevel(ttAirStrike), 2);

    // The earthquake is at its top level: nothing is taken for a level the list cannot hold.
    const int32_t left = base->getCrystals();
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(building->upgradeTechInstantly(ttEarthQuake));
    // Counted before the fury is tried, so the one report belongs to the earthquake: its next
    // level would be 2, over a maximum of 1.
    EXPECT_EQ(asserts.countExpression("level >= 0 && level <= maxLevel"), 1);
    EXPECT_FALSE(building->upgradeTechInstantly(ttFury));
    EXPECT_EQ(base->getCrystals(), left);
    EXPECT_EQ(building->getTechLevel(ttEarthQuake), 1);
    const std::vector<PostedAction> sent = techActions(flushedActions());
    // The two refusals sent nothing, so the strike's purchase stands alone, and its action carries
    // the same price that was taken.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "technology_research_instantly");
    EXPECT_EQ(sent[0].args, (Args{{"technology_type", "i:1"}, {"crystals", "i:" + std::to_string(price)}}));
}

// ---- Production ----

TEST_F(TechCenterTest, AnOrderNeedsAUsableTechnologyAndItsPriceAndIsSentAtOnce)
{
    addTechCenter(1, {{ttAirStrike, 2}, {ttKineticArmor, 1}, {ttEarthQuake, 0}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The record's level 0 of the earthquake stands over the facility's level.
    TechProducer& producer = *center(base)->getTechProducer();
    struct Case
    {
        int32_t type, count;
        const char* report;  // nullptr: refused silently
    };
    // The last row asks for 51 strikes at 20 titan each, 1020 in total against the 1000 held, one
    // item more than the base can pay. Arguments out of range are reported; a level of 0 or a lack
    // of titan is an ordinary answer and gives no report to look for.
    const Case cases[] = {
        {ttEarthQuake, 1, nullptr},  // level 0
        {ttAirStrike, 0, "techType < techs::numTechTypes && count > 0"},
        {10, 1, "techType < techs::numTechTypes && count > 0"},
        {ttAirStrike, 1000 / 20 + 1, nullptr},  // more than the titan held
    };
    const int32_t before = titanOf(base);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " x" << c.count);
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(producer.canAddToProduction(c.type, c.count));
        EXPECT_FALSE(producer.addToProduction(c.type, c.count));
        if (c.report)
        {
            // Two reports, because the question and the order each check the arguments themselves.
            EXPECT_EQ(asserts.countExpression(c.report), 2);
        }
    }
    EXPECT_EQ(titanOf(base), before);
    EXPECT_FALSE(producer.hasProduction());

    ASSERT_TRUE(producer.addToProduction(ttAirStrike, 2));
    ASSERT_TRUE(producer.addToProduction(ttAirStrike, 1));
    // Together with the three strikes this needs 3 * 2 + 1 = 7 places while the store has 4. The
    // order is accepted all the same: production checks level and price, not room.
    ASSERT_TRUE(producer.addToProduction(ttKineticArmor, 1));
    EXPECT_EQ(titanOf(base), before - 3 * 20 - 10);
    // The second strike order joins the group at the end of the queue, giving one group of 3, and
    // the armour opens another. The armour's 10 titan and the strikes' 60 are paid when ordered.
    EXPECT_EQ(producer.getProductionNumGroups(), 2);
    EXPECT_EQ(producer.getProductionCountMax(0), 3);
    EXPECT_EQ(journalOf("onTechAdded"), "onTechAddedToProduction 70 0 2; onTechAddedToProduction 70 0 1; "
                                        "onTechAddedToProduction 70 1 1");
    const std::vector<PostedAction> sent = techActions(flushedActions());
    // Merging happens in the queue alone; each order is still sent as its own action with its own
    // count.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].name, "technology_production_add");
    EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:70"}, {"technology_type", "i:1"}, {"value", "i:2"}}));
    EXPECT_EQ(sent[1].args, (Args{{"objUID", "i:70"}, {"technology_type", "i:1"}, {"value", "i:1"}}));
    EXPECT_EQ(sent[2].args, (Args{{"objUID", "i:70"}, {"technology_type", "i:2"}, {"value", "i:1"}}));
}

TEST_F(TechCenterTest, OnlyCanAddToStoreLooksAtTheCapacity)
{
    addTechCenter(1, {{ttAirStrike, 2}, {ttKineticArmor, 1}}, {{ttAirStrike, 2}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechProducer& store = *center(base)->getTechProducer();
    // Two strikes of two places fill the four places.
    EXPECT_EQ(store.getStoredSpaceSize(), 4);
    EXPECT_EQ(store.getTotalFreeSpace(), 0);
    // A count of 0 fits even a full store, so this answer alone does not mean there is room for an
    // item.
    EXPECT_TRUE(store.canAddToStore(ttKineticArmor, 0));
    EXPECT_FALSE(store.canAddToStore(ttKineticArmor, 1));
    // addToStore goes past the limit that canAddToStore reports: 4 places less 4 for strikes and 3
    // for armour give -3. Code that reads the free space must allow for negative values.
    ASSERT_TRUE(store.addToStore(ttKineticArmor, 3));
    EXPECT_EQ(store.getTotalFreeSpace(), -3);
    EXPECT_EQ(store.getStoredType(1), ttKineticArmor);
    EXPECT_EQ(store.getStoredIndex(ttKineticArmor), 1);
    EXPECT_EQ(store.getStoredIndex(ttEarthQuake), -1);
    EXPECT_TRUE(store.hasInStore(ttKineticArmor, 3));
    EXPECT_FALSE(store.hasInStore(ttKineticArmor, 4));
    // Asking for zero items is answered with false, even though the type is in the store.
    EXPECT_FALSE(store.hasInStore(ttKineticArmor, 0));
    // Emptying the first entry keeps the order of the rest.
    ASSERT_TRUE(store.removeFromStore(ttAirStrike, 2));
    EXPECT_EQ(store.getNumStoredGroups(), 1);
    EXPECT_EQ(store.getStoredType(0), ttKineticArmor);
    zyr_test::AssertCapture asserts;
    // Three are stored, so taking four is refused as a whole and not cut down to what is there.
    EXPECT_FALSE(store.removeFromStore(ttKineticArmor, 4));
    EXPECT_EQ(asserts.countExpression("mStoredTechs[i].count >= count"), 1);
    EXPECT_EQ(store.getStoredType(5), numTechTypes);
    EXPECT_EQ(store.getStoredCount(5), 10);
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < (int)mStoredTechs.size()"), 2);
}

// One queue for both kinds: what differs is where the items go.
TEST_F(TechCenterTest, BothQueuesCarryTheTimeOfAnUpdateFromItemToItem)
{
    addStarPort(kPortA, 1, {4});
    addTechCenter(1, {{ttAirStrike, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        int32_t kind;
        Building* owner;
        int32_t type;
        const char* madeEvent;
    };
    const Case cases[] = {
        {Process::ptProductionUnit, port(base, kPortA), utMarine, "onProductionTroopCompete 46"},
        {Process::ptProductionTech, center(base), ttAirStrike, "onProductionTechsCompete 70"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.madeEvent);
        // Reads off the events so far, so that the comparison below sees the ones from this case
        // alone.
        journal();
        // The queue is made through the base and not by a producer, so the test drives it and
        // destroys it itself. The cast holds because both kinds in the table are production
        // queues.
        auto* queue = static_cast<ProductionProcess*>(base->createProcess(c.kind, c.owner));
        ASSERT_NE(queue, nullptr);
        ASSERT_TRUE(queue->addItems(c.type, 3));
        EXPECT_EQ(queue->getRemainedTime(), 30);
        // 25 seconds cover two items of 10 and carry 5 over to the third. If the surplus were
        // dropped at each item, a long update would finish one item instead of two.
        ASSERT_TRUE(queue->update(25));  // two items, 5 s on the third
        EXPECT_EQ(queue->getQueueItemCount(0), 1);
        // The maximum remembers the 3 items the group was started with while the count falls to 1,
        // which lets progress be shown as made out of ordered.
        EXPECT_EQ(queue->getQueueItemCountMax(0), 3);
        EXPECT_EQ(queue->getCurrentRemainedTime(), 5);
        EXPECT_EQ(journalOf("Compete"), std::string(c.madeEvent) + "; " + c.madeEvent);
        // False means the queue has nothing left to do; the caller then has to destroy it and must
        // not update it again.
        EXPECT_FALSE(queue->update(5));  // the last item ends the queue
        Process::destroy(queue);
    }
    // Each owner received its own three items, the marines in the port's producer and the strikes
    // in the centre's.
    EXPECT_EQ(port(base, kPortA)->getUnitProducer().getStoredCountOfType(utMarine), 3);
    const TechProducer& techs = *center(base)->getTechProducer();
    EXPECT_EQ(techs.getStoredCount(techs.getStoredIndex(ttAirStrike)), 3);
}

TEST_F(TechCenterTest, AnItemTheStoreRefusesIsLostAndTheQueueGoesOn)
{
    addTechCenter(1, {{ttAirStrike, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechProducer& producer = *center(base)->getTechProducer();
    // A full count of strikes: the store cannot take one more.
    ASSERT_TRUE(producer.addToStore(ttAirStrike, INT32_MAX));
    ASSERT_TRUE(producer.addToProduction(ttAirStrike, 2));
    journal();
    zyr_test::AssertCapture asserts;
    ProductionProcess* queue = producer.getProcess();
    ASSERT_NE(queue, nullptr);
    // Exactly one item's time. The item is finished but the count is at its limit, so adding it
    // would overflow; it is reported and dropped, and the queue stays alive with one item left.
    ASSERT_TRUE(queue->update(float(kTechItemTime)));
    EXPECT_EQ(asserts.countExpression("mStoredTechs[i].count <= INT32_MAX - count"), 1);
    EXPECT_EQ(producer.getStoredCount(0), INT32_MAX);
    EXPECT_EQ(producer.getProductionCount(0), 1);
    // The completion event is sent even for the item that could not be stored, so the event alone
    // does not prove that the stock grew.
    EXPECT_EQ(journalOf("Compete"), "onProductionTechsCompete 70");
    // Room again: the next item goes in.
    ASSERT_TRUE(producer.removeFromStore(ttAirStrike, 1));
    // The store now holds one below the limit, so the second strike brings it back to the limit
    // without a report.
    EXPECT_FALSE(queue->update(float(kTechItemTime)));
    Process::destroy(queue);
    EXPECT_EQ(producer.getStoredCount(0), INT32_MAX);
    EXPECT_EQ(journalOf("Compete"), "onProductionTechsCompete 70");
}

TEST_F(TechCenterTest, AGroupsRemainingTimeCountsItsItemsAndWhatIsLeftOfTheCurrentOne)
{
    addTechCenter(1, {{ttAirStrike, 1}, {ttKineticArmor, 1}}, {}, {{ttAirStrike, 3}, {ttKineticArmor, 2}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechProducer& producer = *center(base)->getTechProducer();
    run(5);
    // The queue starts at the first update: a few seconds are done on the first item.
    const int32_t left = producer.getProductionCurrentRemainedTime();
    ASSERT_GT(left, 4);
    ASSERT_LT(left, 10);
    // With 6 seconds left, for example, 4 of 10 are done, which makes 40 percent.
    EXPECT_EQ(producer.getProductionCurrentPercent(), (10 - left) * 10);
    // With 6 seconds left the first group answers 35 and the second 25. The second group's answer
    // does not contain the time of the group ahead of it, so it is not the time until that group
    // is done.
    EXPECT_EQ(producer.getProductionGroupRemainedTime(0), 3 * 10 + left - 1);
    EXPECT_EQ(producer.getProductionGroupRemainedTime(1), 2 * 10 + left - 1);
    // All five items at 10 seconds, regardless of how much has already passed.
    EXPECT_EQ(producer.getProductionTotalTime(), 50);
    zyr_test::AssertCapture asserts;
    // Two groups exist, so index 2 is the first one out of range; the time answers -1 and the
    // count 0, each with a report.
    EXPECT_EQ(producer.getProductionGroupRemainedTime(2), -1);
    EXPECT_EQ(producer.getProductionCountMax(2), 0);
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < mProductionQueue.size()"), 2);
}

TEST_F(TechCenterTest, CancellingRemovesEveryGroupInQueueOrderWithAFullRefund)
{
    addTechCenter(1, {{ttAirStrike, 2}, {ttKineticArmor, 1}, {ttEarthQuake, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechProducer& producer = *center(base)->getTechProducer();
    run(1);  // the record's empty queue ends at its first update
    {
        zyr_test::AssertCapture asserts;
        // With the process gone, a cancel is a reported failure. Further down, an empty queue
        // whose process still exists makes the same call succeed.
        EXPECT_FALSE(producer.cancelProduction());
        EXPECT_EQ(asserts.countExpression("mProcess"), 1);
    }
    const int32_t before = titanOf(base);
    // The three orders cost 20, 20 and 30 titan: two armours at 10, one level 2 strike at 20 and
    // three earthquakes at 10. The cancel has to bring back all 70, unlike a cancelled research,
    // which returns a share.
    ASSERT_TRUE(producer.addToProduction(ttKineticArmor, 2));
    ASSERT_TRUE(producer.addToProduction(ttAirStrike, 1));
    ASSERT_TRUE(producer.addToProduction(ttEarthQuake, 3));
    // Drops the three order actions, so that the list examined at the end starts with the
    // removals.
    flushedActions();
    {
        // More than a group holds is refused before anything changes.
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(producer.removeFromProduction(ttAirStrike, 2));
        EXPECT_EQ(asserts.countExpression("mProductionQueue[i].count >= count"), 1);
    }
    ASSERT_TRUE(producer.cancelProduction());
    EXPECT_EQ(titanOf(base), before);
    EXPECT_EQ(producer.getProductionNumGroups(), 0);
    // The emptied queue is still there until its next update: a second cancel
    // sends nothing more. Looked at before the frames that wait for the
    // server, which may bring that update.
    ASSERT_NE(producer.getProcess(), nullptr);
    EXPECT_TRUE(producer.cancelProduction());
    {
        zyr_test::AssertCapture asserts;
        // The process is present but has no groups, so the check for an empty queue answers here
        // before an index is looked at.
        EXPECT_EQ(producer.getProductionGroupRemainedTime(0), -1);
        EXPECT_EQ(asserts.countExpression("!mProductionQueue.empty()"), 1);
    }
    const std::vector<PostedAction> sent = techActions(flushedActions());
    // One removal per group with its full count, in the order the groups were queued: armour,
    // strike, earthquake. The refused removal and the second cancel add none.
    ASSERT_EQ(sent.size(), 3u);
    for (const PostedAction& action : sent)
        EXPECT_EQ(action.name, "technology_production_remove");
    EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:70"}, {"technology_type", "i:2"}, {"value", "i:2"}}));
    EXPECT_EQ(sent[1].args, (Args{{"objUID", "i:70"}, {"technology_type", "i:1"}, {"value", "i:1"}}));
    EXPECT_EQ(sent[2].args, (Args{{"objUID", "i:70"}, {"technology_type", "i:3"}, {"value", "i:3"}}));
}

TEST_F(TechCenterTest, FinishingNowStoresTheQueueAndUsesUpAFreeFinish)
{
    struct Case
    {
        int32_t freeFinishes;
        bool paid;
    };
    // Without free finishes the player pays for the time; with two of them the finish costs
    // nothing and one remains.
    for (const Case c : {Case{0, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.freeFinishes);
        mProfile.mutable_player_info()->set_force_unit_counter(uint32_t(c.freeFinishes));
        // The profile is shared by both cases, so the base is rebuilt; otherwise the second case
        // would add another centre with the same uid.
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(2, 1000);
        addBuilding(kPod, btDronPod, 1);
        addTechCenter(1, {{ttAirStrike, 1}}, {}, {{ttAirStrike, 3}});
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        TechProducer& producer = *center(base)->getTechProducer();
        // Three strikes at 10 seconds make 30. A free finish turns the time that is priced into 0,
        // though the queue itself still has its work to do.
        EXPECT_EQ(producer.getProductionRemainedTimeForCrystalsCost(), c.paid ? 30 : 0);
        const int32_t price = producer.getNumCrystalsForFinishProduction();
        EXPECT_EQ(price > 0, c.paid);
        const int32_t crystals = base->getCrystals();
        ASSERT_TRUE(producer.finishProduction());
        // The price may be zero or below when the finish is free, so it is clamped before being
        // compared with what was taken.
        EXPECT_EQ(base->getCrystals(), crystals - std::max(price, 0));
        EXPECT_TRUE(producer.hasInStore(ttAirStrike, 3));
        // Finishing empties the queue and removes its process within the call; no update is
        // needed, unlike after a cancel.
        EXPECT_EQ(producer.getProcess(), nullptr);
        EXPECT_EQ(base->getPlayerInfo().getForceUnitCounter(), std::max(c.freeFinishes - 1, 0));
        const std::vector<PostedAction> sent = techActions(flushedActions());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, "technology_production_finish_now");
        EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:70"}, {"objUID", "i:70"}}));
    }
}

TEST_F(TechCenterTest, ASpeedUpTakesAtMostTheRemainingWholeSecondsAndCanEndTheQueue)
{
    addTechCenter(1, {{ttAirStrike, 1}}, {}, {{ttAirStrike, 2}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    TechProducer& producer = *center(base)->getTechProducer();
    // A second producer on the same centre starts without a process of its own, so it shows the
    // refusal without touching the real queue.
    EXPECT_FALSE(TechProducer(center(base)).speedUpProduction(5));  // no queue
    // Negative seconds would run the queue backwards: refused, nothing sent.
    EXPECT_FALSE(producer.speedUpProduction(-30));
    EXPECT_EQ(producer.getProductionRemainedTime(), 20);
    ASSERT_TRUE(producer.speedUpProduction(4));
    EXPECT_EQ(producer.getProductionRemainedTime(), 16);
    // The request for 100 seconds is cut to the 16 that remain, which both ends the queue and sets
    // the number sent to the server.
    ASSERT_TRUE(producer.speedUpProduction(100));
    EXPECT_EQ(producer.getProcess(), nullptr);
    EXPECT_TRUE(producer.hasInStore(ttAirStrike, 2));
    // The start comes from the restored queue, then one completion per strike and a single finish.
    // The first speed-up of 4 seconds completes no item and so adds no event.
    EXPECT_EQ(journalOf("ProductionTechs"), "onProductionTechsStart 70; onProductionTechsCompete 70; "
                                            "onProductionTechsCompete 70; onProductionTechsFinish 70");
    const std::vector<PostedAction> sent = techActions(flushedActions());
    // Neither refused call left an action behind; the list holds the two speed-ups that took
    // effect.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "technology_production_force");
    EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:70"}, {"count_seconds", "i:4"}}));
    // Only the 16 seconds left are taken.
    EXPECT_EQ(sent[1].args, (Args{{"objUID", "i:70"}, {"count_seconds", "i:16"}}));
}

TEST_F(TechCenterTest, TheFirstFacilitysOrShuttlesSpeedDividesProductionTimes)
{
    // The shuttle makes technologies at 1.5, 2.5 and 4 by level.
    addConfig("space_shuttle", [](plist::Elem root) {
        plist::Elem levels = plist::addArray(root, "shuttle");
        // The first value belongs to level 0, so a shuttle at level 2 works at 2.5 and one at
        // level 3 at 4.
        for (float speed : {1.0f, 1.5f, 2.5f, 4.0f})
        {
            plist::Elem entry = plist::addDict(levels, nullptr);
            plist::addInt(entry, "units_capacity", 10);
            plist::addInt(entry, "attack_hero_slots_count", 1);
            plist::Elem tech = plist::addDict(entry, "technology_info");
            plist::addInt(tech, "capacity", 10);
            plist::addFloat(tech, "speed", speed);
        }
    });
    struct Case
    {
        int32_t facilityLevel;  // -1: none
        int32_t shuttleLevel;   // -1: none
        bool shuttle;
        int32_t seconds;
    };
    // The flag picks whose speed counts, and a missing building counts as speed 1. A centre at
    // level 2 turns 10 seconds into 5, a shuttle at level 2 turns them into 10 / 2.5 = 4, and
    // neither helps the other's production.
    const Case cases[] = {
        {-1, -1, false, kTechItemTime},
        {1, -1, false, kTechItemTime},
        {2, -1, false, kTechItemTime / 2},
        // The shuttle's form never takes the centre's speed, nor the other way round.
        {2, -1, true, kTechItemTime},
        {-1, 2, true, 4},
        {2, 3, true, 2},  // 2.5 s cut to whole seconds
        {2, 3, false, kTechItemTime / 2},
        {-1, 2, false, kTechItemTime},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.facilityLevel << " " << c.shuttleLevel << (c.shuttle ? " shuttle" : ""));
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(2, 1000);
        if (c.facilityLevel >= 0)
            addTechCenter(uint32_t(c.facilityLevel), {{ttAirStrike, 1}});
        if (c.shuttleLevel >= 0)
            addBuilding(90, btSpaceShuttle, uint32_t(c.shuttleLevel), 70, 40);
        // A free finish would make the crystal time 0, so the counter is cleared before the two
        // times are expected to agree.
        mProfile.mutable_player_info()->set_force_unit_counter(0);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->getTechProductionTime(ttAirStrike, 1, c.shuttle), c.seconds);
        EXPECT_EQ(base->getTechProductionTimeForCrystalsCost(ttAirStrike, 1, c.shuttle), c.seconds);
        // The shuttle's own queue is timed by its form (the centre holds the
        // technology's level).
        if (c.shuttle && c.shuttleLevel >= 0 && c.facilityLevel >= 0)
        {
            gameAPI::SpaceShuttle* shuttle = gameAPI::SpaceShuttle::fromBuilding(base->getBuildingByUID(90));
            ASSERT_NE(shuttle, nullptr);
            ASSERT_TRUE(shuttle->getTechProducer().addToProduction(ttAirStrike, 2));
            // The cut to whole seconds is made per item, before the count is applied: 10 / 4 gives
            // 2, so two strikes take 4 seconds and not 5.
            EXPECT_EQ(shuttle->getTechProducer().getProductionTotalTime(), 2 * c.seconds);
        }
        base->getPlayerInfo().setForceUnitCounter(1);
        // One free finish brings the time that is priced to 0 at any speed, while the plain
        // production time above does not depend on it.
        EXPECT_EQ(base->getTechProductionTimeForCrystalsCost(ttAirStrike, 1, c.shuttle), 0);
    }
}

TEST_F(TechCenterTest, ARestoredQueueAndResearchComeBackOnTheOwnGroundBaseOnly)
{
    game_logic::builds::Build* record = addTechCenter(1, {{ttAirStrike, 1}}, {{ttAirStrike, 1}}, {{ttAirStrike, 2}});
    // 7 of the first strike's 10 seconds are done, so 3 should remain on it after the load; the
    // total of 20 covers both strikes.
    auto* data = record->mutable_production_technology_process()->mutable_process_data();
    data->set_passed_time(7);
    data->set_end_time(0);
    data->set_total_time(20);
    record->mutable_production_technology_process()->set_technology_type(game_logic::technology::ROCKET_STRIKE);
    auto* research = record->mutable_research_technology_process();
    // The protocol's name for the type the game calls ttAirStrike, as the check after the load
    // confirms.
    research->set_technology_type(game_logic::technology::ROCKET_STRIKE);
    research->mutable_process_data()->set_passed_time(15);
    research->mutable_process_data()->set_total_time(60);
    research->mutable_process_data()->set_end_time(0);
    // Names the drone that works on the research, so the restored building has to report the pod's
    // uid as its drone.
    research->mutable_process_data()->set_drone_uid(kPod);
    StarBase* own = loadStarted();
    ASSERT_NE(own, nullptr);
    TechCenter* building = center(own);
    EXPECT_EQ(building->getTechProducer()->getProductionCurrentRemainedTime(), 3);
    EXPECT_EQ(building->getTechProducer()->getStoredCount(0), 1);
    ASSERT_TRUE(building->isTechUpgrading());
    EXPECT_EQ(building->getUpgradingTechType(), ttAirStrike);
    // 15 of 60 seconds.
    EXPECT_EQ(building->getTechUpgradePercent(), 25);
    EXPECT_EQ(building->droneUID(), int32_t(kPod));

    // The same profile in guest mode: the centre exists, but the research, the queue and the
    // stored strike are left out, so callers must expect a null process there.
    StarBase* guest = loadStarted(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    EXPECT_FALSE(center(guest)->isTechUpgrading());
    EXPECT_EQ(center(guest)->getTechProducer()->getProcess(), nullptr);
    EXPECT_EQ(center(guest)->getTechProducer()->getNumStoredGroups(), 0);
}

// ---- The drones' discount, paid by the research ----

TEST_F(TechCenterTest, GroundDronesDiscountTheResearchThatTheCentrePays)
{
    // Has to be in place before the load. It takes 5 percent off the price and 25 percent off the
    // time for each ground drone.
    addDroneBonuses();
    addTechCenter(2, {{ttAirStrike, 1}});
    addTechCards(ttAirStrike, 1);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const int32_t drones = base->getDronesOfKind(false).getDronsCount();
    ASSERT_GE(drones, 1);
    const int32_t price = lessPercent(201, 5 * drones);
    // With one drone the 60 seconds become 45. The test counts the drones instead of assuming one,
    // so it follows the base fixture if that changes.
    const int32_t seconds = lessPercent(60, 25 * drones);
    TechCenter* building = center(base);
    const int32_t before = titanOf(base);
    ASSERT_TRUE(building->startTechUpgrade(ttAirStrike));
    EXPECT_EQ(titanOf(base), before - price);
    // Read straight after the start with no time run, so the remaining time is the full shortened
    // duration.
    EXPECT_FLOAT_EQ(building->getTechUpgradeRemainedTime(), float(seconds));
    // The instant price counts the shorter time too.
    EXPECT_EQ(building->getNumCrystalsForFinishTechUpgrade(), resources::getCrystalsForTime(seconds));
    // The cancel gives back its share of what was paid.
    ASSERT_TRUE(building->cancelTechUpgrade());
    // Half of the reduced price, in whole titan. Working from the undiscounted 201 would hand back
    // more than the share of what was paid.
    EXPECT_EQ(titanOf(base), before - price + price / 2);
}
}  // namespace
