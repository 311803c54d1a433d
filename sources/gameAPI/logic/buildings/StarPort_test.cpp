/*
 * Checks star ports and the buildings around them on a whole loaded base: paid production, the
 * unit store, ships, the mercenaries' cooldown, the command centre's speed, reinforcements and
 * boosts. A test writes records into the profile, loads the base, then gives orders or lets
 * seconds pass with run, and compares resources and getters with the journal lines and the actions
 * sent to the server. Configs and records have to be in place before the load. Refusals that
 * report an assertion are counted by their expression text through an AssertCapture, which must be
 * alive when the call is made. The port whose turn it is to produce is static state, shared by the
 * ports.
 */
#include "gameAPI/logic/buildings/StarPort.h"

#include "gameAPI/logic/buildings/CommandCenter.h"
#include "gameAPI/logic/buildings/CorporateHQ.h"
#include "gameAPI/logic/buildings/MercenaryBuildings.h"
#include "gameAPI/logic/buildings/StarPortFixture.h"
#include "gameAPI/logic/processes/ProductionProcess.h"
#include "gameAPI/logic/processes/StarPortProcesses.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "profile_data.pb.h"

#include <gtest/gtest.h>

namespace
{
using gameAPI::Building;
using gameAPI::CommandCenter;
using gameAPI::CorporateHQ;
using gameAPI::Process;
using gameAPI::ProductionUnitProcess;
using gameAPI::StarBase;
using gameAPI::StarPort;
using gameAPI::UnitProducer;
using qor_test::PostedAction;
using namespace qor_test;
using Args = std::vector<std::pair<std::string, std::string>>;

int32_t titan(const StarBase* base)
{
    return base->getResource(resources::titan);
}

// ---- Ordering and paying ----

TEST_F(StarPortTest, OrdersOfOneTypeAtOnePortFoldIntoOneActionAndArePaidAtOnce)
{
    addStarPort(kPortA, 1, {1});
    addStarPort(kPortB, 1, {1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnitProducer& a = port(base, kPortA)->getUnitProducer();
    UnitProducer& b = port(base, kPortB)->getUnitProducer();
    // Taken before the first order, since the price is paid when an order is placed and not when a
    // unit is done: 3 + 2 + 1 + 1 marines at 10 make 70 titan.
    const int32_t before = titan(base);

    ASSERT_TRUE(a.addToProduction(utMarine, 3));
    ASSERT_TRUE(a.addToProduction(utMarine, 2));
    ASSERT_TRUE(b.addToProduction(utMarine, 1));  // another port: the pending order goes first
    ASSERT_TRUE(b.addToProduction(utMarine, 1));
    EXPECT_EQ(titan(base), before - 7 * kMarineCost);
    EXPECT_EQ(a.getProductionNumGroups(), 1);
    EXPECT_EQ(a.getProductionCount(0), 5);
    // Folding concerns the actions only. The journal keeps a line for each of the four orders,
    // with the count of that order.
    EXPECT_EQ(journalOf("onUnitAdded"), "onUnitAddedToProduction 46 0 3; onUnitAddedToProduction 46 0 2; "
                                        "onUnitAddedToProduction 47 0 1; onUnitAddedToProduction 47 0 1");

    const std::vector<PostedAction> sent = starPortActions(flushedActions());
    // Four orders become two actions: 3 + 2 for port 46, then 1 + 1 for port 47. The order of the
    // list shows that the first port's total left before the second port's.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "star_port_production_add_unit");
    EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:46"}, {"type", "i:1"}, {"value", "i:5"}}));
    EXPECT_EQ(sent[1].args, (Args{{"objUID", "i:47"}, {"type", "i:1"}, {"value", "i:2"}}));
}

TEST_F(StarPortTest, AnOrderNeedsAResearchedTypeAndItsPrice)
{
    addStarPort(kPortA, 1, {1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnitProducer& producer = port(base, kPortA)->getUnitProducer();
    struct Case
    {
        int32_t type, count;
        const char* report;  // nullptr: refused silently
    };
    // The last case asks for 1000 / 10 + 1 = 101 marines, which cost 1010 of the 1000 titan held.
    // Lack of titan or research is an ordinary refusal, while a bad type or count is a caller's
    // mistake and is reported.
    const Case cases[] = {
        {utRider, 1, nullptr},  // no academy: level 0
        {utMarine, 0, "unitType < units::numUnitTypes && count > 0"},
        {10, 1, "unitType < units::numUnitTypes && count > 0"},
        {utMarine, 1000 / kMarineCost + 1, nullptr},  // more than the titan held
    };
    const int32_t before = titan(base);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " x" << c.count);
        // Made anew for each case, so the reports of one case do not count in the next.
        zyr_test::AssertCapture asserts;
        EXPECT_FALSE(producer.canAddToProduction(c.type, c.count));
        EXPECT_FALSE(producer.addToProduction(c.type, c.count));
        if (c.report)
        {
            // Two reports, because both canAddToProduction and addToProduction make the check.
            EXPECT_EQ(asserts.countExpression(c.report), 2);
        }
    }
    EXPECT_EQ(titan(base), before);
    EXPECT_FALSE(producer.hasProduction());
    EXPECT_TRUE(starPortActions(flushedActions()).empty());
    // A price equal to the titan held is accepted. The port has 5 places and still takes an order
    // of 100 marines, so the store's capacity does not limit what can be ordered.
    EXPECT_TRUE(producer.canAddToProduction(utMarine, 1000 / kMarineCost));
}

TEST_F(StarPortTest, RemovingQueuedUnitsRefundsThemAndMoreThanQueuedIsRefusedBeforeAnythingChanges)
{
    addStarPort(kPortA, 1, {1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnitProducer& producer = port(base, kPortA)->getUnitProducer();
    ASSERT_TRUE(producer.addToProduction(utMarine, 3));
    // Measured after the order was paid, so the refunds below count up from here.
    const int32_t paid = titan(base);

    // The full price of the two units comes back: 2 * 10 = 20 titan.
    ASSERT_TRUE(producer.removeFromProduction(utMarine, 2));
    EXPECT_EQ(titan(base), paid + 2 * kMarineCost);
    EXPECT_EQ(producer.getProductionCount(0), 1);
    {
        zyr_test::AssertCapture asserts;
        // One marine is left in the queue. Asking for five is refused whole, and the one that is
        // there is not taken out.
        EXPECT_FALSE(producer.removeFromProduction(utMarine, 5));
        EXPECT_EQ(asserts.countExpression("mProductionQueue[i].count >= count"), 1);
        // A type that has no entry in the queue is refused with a report of its own.
        EXPECT_FALSE(producer.removeFromProduction(utRider, 1));
        EXPECT_EQ(asserts.countExpression("!\"There is no unit to remove!\""), 1);
    }
    EXPECT_EQ(titan(base), paid + 2 * kMarineCost);
    EXPECT_EQ(producer.getProductionCount(0), 1);

    // The refused removals send nothing. The order and the removal that succeeded are not netted
    // into one action of one marine; both go out in turn.
    const std::vector<PostedAction> sent = starPortActions(flushedActions());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "star_port_production_add_unit");
    EXPECT_EQ(sent[1].name, "star_port_production_remove_unit");
    EXPECT_EQ(sent[1].args, (Args{{"objUID", "i:46"}, {"type", "i:1"}, {"value", "i:2"}}));

    // The last unit out leaves an empty queue, which ends at the next update.
    ASSERT_TRUE(producer.removeFromProduction(utMarine, 1));
    // hasProduction is already false here although the process still exists. Code that tests
    // getProcess for null sees the end only after the next update.
    EXPECT_FALSE(producer.hasProduction());
    run(1);
    EXPECT_EQ(producer.getProcess(), nullptr);
}

// ---- The store ----

TEST_F(StarPortTest, TheStoreKeepsTypesInArrivalOrderAndDoesNotCheckTheCapacity)
{
    // One raider at two places and four marines at one fill 6 places of a port that has 5. The
    // load accepts this.
    addStarPort(kPortA, 1, {1}, {{utRider, 1}, {utMarine, 4}});
    addAcademy(1, {{utMarine, 1}, {utRider, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnitProducer& store = port(base, kPortA)->getUnitProducer();
    EXPECT_EQ(store.getTotalCapacity(), kShipPlaces[1]);
    EXPECT_EQ(store.getStoredSpaceSize(), 2 + 4);
    EXPECT_EQ(store.getTotalFreeSpace(), -1);  // over the capacity: negative
    EXPECT_EQ(store.getStoredIndex(utMarine), 1);
    {
        zyr_test::AssertCapture asserts;
        // An index outside the store gives 10, the same number that is refused as a unit type, and
        // not 0. Check the index first, because the result alone looks like a count of ten.
        EXPECT_EQ(store.getStoredCount(2), 10);
        EXPECT_EQ(store.getStoredCount(-1), 10);
        EXPECT_EQ(asserts.countExpression("index >= 0 && index < (int)mStoredUnits.size()"), 2);
        // As with the queue, taking out more than is stored is refused whole; the four marines are
        // still there at the end.
        EXPECT_FALSE(store.removeFromStore(utMarine, 5));
        EXPECT_EQ(asserts.countExpression("mStoredUnits[i].count >= count"), 1);
    }
    EXPECT_FALSE(store.removeFromStore(utMarine, 0));
    // An entry that reaches 0 is erased and the ones behind it move up. An index kept from before
    // a removal can therefore point to another type, so look it up again with getStoredIndex.
    ASSERT_TRUE(store.removeFromStore(utRider, 1));
    EXPECT_EQ(store.getStoredIndex(utRider), -1);
    EXPECT_EQ(store.getStoredIndex(utMarine), 0);  // moved up
    EXPECT_EQ(store.getStoredCount(0), 4);
}

TEST_F(StarPortTest, AGuestOrAttackBaseShowsAPortWithoutStoreOrQueue)
{
    // The record holds stored units and a queue on purpose: the mode of the load decides that they
    // do not appear.
    addStarPort(kPortA, 1, {1}, {{utMarine, 4}}, {{utMarine, 2}});
    for (auto mode : {game_logic::profile_data::MODE_GUEST, game_logic::profile_data::MODE_ATTACK})
    {
        SCOPED_TRACE(mode);
        // Each mode keeps its own copy of the player info, so it is copied from the player's own
        // before the load.
        if (mode == game_logic::profile_data::MODE_GUEST)
            *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
        else
        {
            *mProfile.mutable_attack_mode_data()->mutable_player_info() = mProfile.player_info();
            mProfile.mutable_attack_mode_data()->set_hq_level(1);
        }
        StarBase* base = load(mode);
        ASSERT_NE(base, nullptr);
        const UnitProducer& producer = port(base, kPortA)->getUnitProducer();
        EXPECT_EQ(producer.getNumStoredGroups(), 0);
        EXPECT_FALSE(producer.hasProduction());
        // 10 stands for no type in production; 0 would be the marine.
        EXPECT_EQ(producer.getProductionCurrentType(), 10);
        // Ships are still loaded, so a visitor sees them.
        EXPECT_EQ(port(base, kPortA)->getNumShips(), 1);
    }
}

// ---- The queue ----

TEST_F(StarPortTest, OnlyOnePortProducesAndItsEndPassesTheTurnToTheNextWaitingPort)
{
    // Both ports have a queue in their records, but a single turn is shared between them, and the
    // first port gets it.
    addStarPort(kPortA, 1, {1}, {}, {{utMarine, 2}});
    addStarPort(kPortB, 1, {1}, {}, {{utMarine, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnitProducer& a = port(base, kPortA)->getUnitProducer();
    UnitProducer& b = port(base, kPortB)->getUnitProducer();

    // The first marine is done at 10 s and the second has had 5 s.
    run(15);
    EXPECT_TRUE(a.isProductionInProgress());
    EXPECT_FALSE(b.isProductionInProgress());
    EXPECT_EQ(a.getStoredCountOfType(utMarine), 1);
    EXPECT_EQ(b.getStoredCountOfType(utMarine), 0);
    EXPECT_EQ(b.getProductionCurrentRemainedTime(), kMarineTime);  // waiting: nothing spent

    // At 21 s the first port's second marine is done and its queue has ended, which hands the turn
    // on within the same update.
    run(6);
    EXPECT_EQ(a.getStoredCountOfType(utMarine), 2);
    EXPECT_EQ(a.getProcess(), nullptr);
    EXPECT_TRUE(b.isProductionInProgress());
    // A full marine's time is run, so the check holds whether or not the second port had any of
    // the second left over from the update before.
    run(10);
    EXPECT_EQ(b.getStoredCountOfType(utMarine), 1);
    // The second port's start comes after the first one's finish, which shows that the two did not
    // overlap.
    EXPECT_EQ(journalOf("onProductionTroops"), "onProductionTroopsStart 46; onProductionTroopsFinish 46; "
                                               "onProductionTroopsStart 47; onProductionTroopsFinish 47");
}

TEST_F(StarPortTest, TheTimeOfAnUpdatePassesFromItemToItemAndToTheNextEntry)
{
    addStarPort(kPortA, 1, {4});
    addAcademy(1, {{utMarine, 1}, {utRider, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The process is made and driven by hand, without the producer: nothing is paid, and update
    // can be called with exact steps.
    auto* queue =
        static_cast<ProductionUnitProcess*>(base->createProcess(Process::ptProductionUnit, port(base, kPortA)));
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(queue->addUnits(utMarine, 3));
    ASSERT_TRUE(queue->addUnits(utRider, 2));
    // The remaining time covers the whole queue, 30 s for the marines and 40 s for the raiders.
    // Before any update it equals the total.
    EXPECT_EQ(queue->getRemainedTime(), 3 * 10 + 2 * 20);
    EXPECT_EQ(queue->getTotalProductionTime(), 70);

    ASSERT_TRUE(queue->update(25));  // two marines, 5 s on the third
    EXPECT_EQ(queue->getQueueItemCount(0), 1);
    EXPECT_EQ(queue->getCurrentRemainedTime(), 5);
    // The 12 s are split: 5 finish the third marine and 7 go to the first raider, which has 13 of
    // its 20 left. Without carrying the rest over, those 7 s would be lost.
    ASSERT_TRUE(queue->update(12));  // the third marine, 7 s on the first raider
    EXPECT_EQ(queue->getCurrentType(), utRider);
    EXPECT_EQ(queue->getCurrentRemainedTime(), 13);
    // One raider not yet begun takes 20 s, and the current one 13.
    EXPECT_EQ(queue->getRemainedTime(), 20 + 13);
    // The emptied marines' entry has left; the raiders' ordered count stays.
    EXPECT_EQ(queue->getTotalProductionTime(), 2 * 20);
    // A new order of a type whose entry emptied starts from 0.
    ASSERT_TRUE(queue->addUnits(utMarine, 1));
    // The raiders moved up to index 0, so the new marine entry stands behind them at index 1.
    EXPECT_EQ(queue->getQueueSize(), 2u);
    EXPECT_EQ(queue->getQueueItemCount(1), 1);
    const UnitProducer& store = port(base, kPortA)->getUnitProducer();
    // The units go into the port's store as each one is done, even with the process driven from
    // outside.
    EXPECT_EQ(store.getStoredCountOfType(utMarine), 3);
    // The test created the process and so destroys it itself.
    Process::destroy(queue);
}

TEST_F(StarPortTest, ARestoredQueueGivesTheSavedSecondsToTheItemInProduction)
{
    game_logic::builds::Build* record = addStarPort(kPortA, 1, {1}, {{utMarine, 1}}, {{utMarine, 2}});
    // The saved 7 s belong to the current marine and not to the queue as a whole: 3 of its 10 s
    // remain, it stands at 70 percent, and with the second marine 13 of 20 s are left.
    auto* data = record->mutable_production_unit_process()->mutable_process_data();
    data->set_passed_time(7);
    data->set_end_time(0);
    data->set_total_time(20);
    data->set_start_time(uint32_t(mNow - 7));
    // The record's own numbering, in which 1 is the marine.
    record->mutable_production_unit_process()->set_unit_type(game_logic::units::UnitType(1));
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const UnitProducer& producer = port(base, kPortA)->getUnitProducer();
    EXPECT_EQ(producer.getStartTime(), mNow - 7);
    EXPECT_EQ(producer.getProductionCurrentRemainedTime(), 3);
    EXPECT_EQ(producer.getProductionCurrentPercent(), 70);
    EXPECT_EQ(producer.getProductionTotalTime(), 20);
    EXPECT_EQ(producer.getProductionRemainedTime(), 13);
}

TEST_F(StarPortTest, FinishingNowStoresTheQueueAndUsesUpAFreeFinish)
{
    struct Case
    {
        int32_t freeFinishes;
        // 1 means that some price above 0 is asked, 0 that the finish is free. The exact amount is
        // not fixed here.
        int32_t crystals;  // the price asked
    };
    for (const Case c : {Case{0, 1}, Case{2, 0}})
    {
        SCOPED_TRACE(c.freeFinishes);
        mProfile.mutable_player_info()->set_force_unit_counter(uint32_t(c.freeFinishes));
        // The profile lives through both cases, so the buildings are cleared and added again;
        // otherwise the second case would load two sets.
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(2, 1000);
        addBuilding(kPod, btDronPod, 1);
        addStarPort(kPortA, 1, {1}, {}, {{utMarine, 3}});
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        UnitProducer& producer = port(base, kPortA)->getUnitProducer();
        // Read before finishing, while there is still a queue to price.
        const int32_t price = producer.getNumCrystalsForFinishProduction();
        EXPECT_EQ(price > 0 ? 1 : 0, c.crystals);
        const int32_t crystals = base->getCrystals();
        ASSERT_TRUE(producer.finishProduction());
        EXPECT_EQ(base->getCrystals(), crystals - price);
        EXPECT_EQ(producer.getStoredCountOfType(utMarine), 3);
        EXPECT_EQ(producer.getProcess(), nullptr);
        // A finish uses up one free finish and the counter stops at 0: 2 becomes 1, and 0 stays 0.
        EXPECT_EQ(base->getPlayerInfo().getForceUnitCounter(), std::max(c.freeFinishes - 1, 0));
        const std::vector<PostedAction> sent = starPortActions(flushedActions());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, "star_port_production_finish_now");
        EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:46"}}));
    }
}

// ---- Ships ----

TEST_F(StarPortTest, TheFirstShipIsBoughtAtNoPriceCheckButItsConstructionMustStart)
{
    struct Case
    {
        const char* what;
        int32_t titanHeld;
        bool pod;
        bool bought;
    };
    // The first upgrade, from level 0, costs 100 titan, so 50 is too little. The other failing
    // case has the titan but no drone.
    const Case cases[] = {
        {"price and drone", 1000, true, true},
        {"no titan", 50, true, false},
        {"no drone", 1000, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(2, c.titanHeld);
        if (c.pod)
            addBuilding(kPod, btDronPod, 1);
        // A port loaded at level 1 without ships stays without them. The free ship comes only when
        // an upgrade brings the port to level 1.
        addStarPort(kPortA, 1, {});
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        StarPort* starPort = port(base, kPortA);
        // True in all three cases: for the first ship canShipBuild looks at neither titan nor
        // drone. Only starting the construction does, so a true result here does not promise a
        // purchase.
        EXPECT_TRUE(starPort->canShipBuild());
        zyr_test::AssertCapture asserts;
        // When the upgrade cannot start, no ship of level 0 is left behind, nothing is paid and no
        // action is sent.
        EXPECT_EQ(starPort->startShipUpgrade(-1), c.bought);
        EXPECT_EQ(starPort->getNumShips(), c.bought ? 1 : 0);
        EXPECT_EQ(titan(base), c.bought ? c.titanHeld - 100 : c.titanHeld);
        const std::vector<PostedAction> sent = starPortActions(flushedActions());
        ASSERT_EQ(sent.size(), c.bought ? 1u : 0u);
        if (!c.bought)
            continue;
        EXPECT_EQ(sent[0].name, "star_ship_upgrade_start");
        // The "type" argument carries the ship's number counted from 1, so index 0 goes out as 1.
        EXPECT_EQ(sent[0].args, (Args{{"objUID", "i:46"}, {"type", "i:1"}}));
        EXPECT_EQ(starPort->getShipLevel(0), 0);
        EXPECT_TRUE(starPort->isShipUpgrading(0));
        EXPECT_EQ(starPort->getUpgradingShipIndex(), 0);
        EXPECT_EQ(starPort->droneUID(), int32_t(kPod));
        EXPECT_EQ(journalOf("Starship"), "onStarshipUpgradeStart 46 0");
        // Within the free minutes the finish costs nothing.
        EXPECT_EQ(starPort->getNumCrystalsForFinishShipUpgrade(0), 0);
        // Finishing brings the ship from level 0 to 1, and the capacity follows at once from 0 to
        // 5 places.
        ASSERT_TRUE(starPort->finishShipUpgrade(0));
        EXPECT_EQ(starPort->getShipLevel(0), 1);
        EXPECT_EQ(starPort->getUnitProducer().getTotalCapacity(), kShipPlaces[1]);
        EXPECT_EQ(journalOf("Starship"), "onStarshipUpgradeComplete 46 0");
        EXPECT_EQ(starPortActions(flushedActions())[0].name, "star_ship_upgrade_finish_now");
        EXPECT_TRUE(starPort->canShipBuild());  // a level-1 port holds two; the second is paid
        // -1 says that no upgrade is running, as opposed to the 0 of a free finish above. A caller
        // has to tell the two apart.
        EXPECT_EQ(starPort->getNumCrystalsForFinishShipUpgrade(0), -1);
    }
}

TEST_F(StarPortTest, CancellingABoughtShipRemovesItAndAHigherOneKeepsItsLevel)
{
    addStarPort(kPortA, 3, {3, 1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    StarPort* starPort = port(base, kPortA);
    // The ships' places add up: 20 + 5 = 25.
    EXPECT_EQ(starPort->getUnitProducer().getTotalCapacity(), kShipPlaces[3] + kShipPlaces[1]);
    const int32_t held = titan(base);

    ASSERT_TRUE(starPort->startShipUpgrade(-1));  // the third ship, index 2
    EXPECT_FALSE(starPort->canShipUpgrade(1));    // one upgrade at a time
    // A level-3 port may hold four ships and has three, so it is the running upgrade that stands
    // in the way and not the count.
    EXPECT_FALSE(starPort->canShipBuild());
    // The new ship is still at level 0, so cancelling takes it off the port altogether. A ship
    // that already has a level stays, as the next cancel shows.
    ASSERT_TRUE(starPort->cancelShipUpgrade(2));
    EXPECT_EQ(starPort->getNumShips(), 2);
    EXPECT_EQ(titan(base), held - 100 + 50);  // half of the level-0 price back

    // Ship 1 is at level 1, so the price is 100 * 2 = 200 titan and the time "10m", or 600 s. Half
    // of the price comes back on cancelling.
    ASSERT_TRUE(starPort->startShipUpgrade(1));
    EXPECT_EQ(starPort->getShipUpgradeTime(1), 600);
    ASSERT_TRUE(starPort->cancelShipUpgrade(1));
    EXPECT_EQ(starPort->getShipLevel(1), 1);
    // The two cancelled upgrades cost 50 + 100 = 150 titan in the end.
    EXPECT_EQ(titan(base), held - 100 + 50 - 200 + 100);
    EXPECT_FALSE(starPort->isAnyShipUpgrading());

    const std::vector<PostedAction> sent = starPortActions(flushedActions());
    std::vector<std::string> lines;
    // args[1] is the ship's number from 1: the new ship at index 2 appears as 3, the ship at index
    // 1 as 2. A start and its cancel are both sent, in the order they were made.
    for (const PostedAction& action : sent)
        lines.push_back(action.name + " " + action.args[1].second);
    EXPECT_EQ(lines, (std::vector<std::string>{"star_ship_upgrade_start i:3", "star_ship_upgrade_cancel i:3",
                                               "star_ship_upgrade_start i:2", "star_ship_upgrade_cancel i:2"}));
}

TEST_F(StarPortTest, AShipUpgradeNeedsThePortLevelAndStopsAtTheTopLevel)
{
    addStarPort(kPortA, 2, {3, 2, 1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    StarPort* starPort = port(base, kPortA);
    struct Case
    {
        int32_t index;
        bool can;
    };
    // Ship 0 is at the top level; ship 1 (level 2) needs a port of level 2;
    // ship 2 (level 1) can.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}})
        EXPECT_EQ(starPort->canShipUpgrade(c.index), c.can) << c.index;
    // Opened after the loop, so the counts below come only from the calls that follow.
    zyr_test::AssertCapture asserts;
    // An index past the ships is reported, unlike the top-level ship 0 above, for which
    // canShipUpgrade simply says no.
    EXPECT_FALSE(starPort->canShipUpgrade(3));
    // startShipUpgrade does report when canShipUpgrade refuses. Callers are expected to ask first.
    EXPECT_FALSE(starPort->startShipUpgrade(0));
    EXPECT_EQ(starPort->getShipLevel(3), -1);
    EXPECT_EQ(starPort->getShipLevel(-1), -1);
    EXPECT_EQ(asserts.countExpression("(uint)index < mShips.size()"), 1);
    EXPECT_EQ(asserts.countExpression("canShipUpgrade(index)"), 1);
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < (int)mShips.size()"), 2);
    // With nothing being upgraded the index is -1, while percent and remaining time are 0.
    EXPECT_EQ(starPort->getUpgradingShipIndex(), -1);
    EXPECT_EQ(starPort->getAnyShipUpgradePercent(), 0);
    EXPECT_EQ(starPort->getAnyShipUpgradeRemainedTime(), 0);
}

TEST_F(StarPortTest, ARecordWithMoreShipsThanTheLevelAllowsLoadsTheAllowedAndFails)
{
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // A copy, so the record can be loaded by hand into a separate building after the base itself
    // has been loaded.
    game_logic::builds::Build record = *addStarPort(kPortA, 0, {1, 2, 3});
    zyr_test::AssertCapture asserts;
    // Made outside the base's own load, so the result of load can be checked directly. The test
    // removes the building itself.
    Building* building = Building::create(btStarPort, 0, base);
    EXPECT_FALSE(building->load(&record));
    // A level-0 port may hold one ship. The record has two too many, yet there is one report.
    EXPECT_EQ(asserts.countExpression("getNumShips() < maxNumShips"), 1);
    EXPECT_EQ(static_cast<StarPort*>(building)->getNumShips(), 1);
    // The capacity is worked out even though the load failed, from the one ship that was kept.
    EXPECT_EQ(static_cast<StarPort*>(building)->getUnitProducer().getTotalCapacity(), kShipPlaces[1]);
    building->removeAndDelete();

    // An upgrade naming a ship that does not exist fails and stays unattached.
    record = *addStarPort(kPortB, 1, {1});
    // Ids count from 1, so 2 would be the ship at index 1, and this port has only index 0.
    record.mutable_upgrade_star_ship_process()->set_star_ship_id(2);
    record.mutable_upgrade_star_ship_process()->mutable_process_data()->set_total_time(60);
    record.mutable_upgrade_star_ship_process()->mutable_process_data()->set_passed_time(0);
    record.mutable_upgrade_star_ship_process()->mutable_process_data()->set_end_time(0);
    building = Building::create(btStarPort, 0, base);
    EXPECT_FALSE(building->load(&record));
    EXPECT_FALSE(static_cast<StarPort*>(building)->isAnyShipUpgrading());
    building->removeAndDelete();
}

TEST_F(StarPortTest, APortReachingLevelOneWithoutShipsGetsAFreeShip)
{
    game_logic::builds::Build* record = addStarPort(kPortA, 0, {});
    // An upgrade of the port itself from level 0 to 1, with 60 s to go and the pod's drone at
    // work.
    auto* data = record->mutable_upgrade_process()->mutable_process_data();
    data->set_passed_time(0);
    data->set_end_time(0);
    data->set_total_time(60);
    data->set_drone_uid(kPod);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const int32_t held = titan(base);
    run(61);
    StarPort* starPort = port(base, kPortA);
    EXPECT_EQ(starPort->getLevel(), 1);
    ASSERT_EQ(starPort->getNumShips(), 1);
    // The ship arrives at level 1 at once, without a construction of its own, and its 5 places
    // count immediately.
    EXPECT_EQ(starPort->getShipLevel(0), 1);
    EXPECT_EQ(titan(base), held);
    EXPECT_EQ(starPort->getUnitProducer().getTotalCapacity(), kShipPlaces[1]);
}

// ---- The mercenaries' cooldown ----

TEST_F(StarPortTest, TheCooldownIsRestoredFromTheServerEndTimeWithinTheConfiguredLength)
{
    struct Case
    {
        int32_t endsIn;   // seconds after now
        float remaining;  // -1: no cooldown
    };
    // An end 120 s away is kept, one 7200 s away is cut to the configured 3600, and an end in the
    // past or exactly now leaves no cooldown at all.
    const Case cases[] = {{120, 120}, {2 * kCooldown, float(kCooldown)}, {-50, -1}, {0, -1}};
    // The four ports take uids 46 to 49, so the command centre and the corporation headquarters
    // cannot be used in this test.
    uint32_t uid = kPortA;
    for (const Case& c : cases)
        addStarPort(uid++, 1, {1})->set_mercenaries_end_time(uint32_t(mNow + c.endsIn));
    addBuilding(kCavalry, btAtomicCavalry, 1, 60, 60);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The load itself read the server clock, which may have moved on since.
    const int32_t moved = int32_t(GSProtocol::getServerTimeCurrent()) - mNow;
    uid = kPortA;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.endsIn);
        StarPort* starPort = port(base, uid++);
        // Seconds that the clock moved during the load are taken off before the cap is applied, as
        // the cooldown was set against the later time.
        const float remaining = c.remaining < 0 ? -1.0f : std::min(float(c.endsIn - moved), float(kCooldown));
        // The server clock may step a whole second between the load and the reading of `moved`.
        if (c.remaining < 0 || c.endsIn - moved > kCooldown)
            EXPECT_EQ(starPort->getRemainedMercenariesProcessTime(), remaining);
        else
            EXPECT_NEAR(starPort->getRemainedMercenariesProcessTime(), remaining, 1.0f);
        // The total is the full configured length even when only 120 s remain, so progress is
        // measured against the whole hour.
        EXPECT_EQ(starPort->getTotalMercenariesProcessTime(), c.remaining < 0 ? -1.0f : float(kCooldown));
    }
    // Long enough for the 120 s cooldown to end, while the capped one on port 47 still has most of
    // its hour.
    run(121 - float(moved));
    EXPECT_EQ(journalOf("Mercenaries"), "onMercenariesCooldownExpired 46");
    EXPECT_FALSE(port(base, kPortA)->hasMercenariesProcess());
    EXPECT_TRUE(port(base, kPortB)->hasMercenariesProcess());
}

TEST_F(StarPortTest, APastEndTimeLeavesNothingAndTheCountdownEndsAtItsLastMillisecond)
{
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // A port that the base does not list, used only as the owner of the process.
    Building* owner = Building::create(btStarPort, 0, base);
    auto* cooldown = static_cast<gameAPI::MercenariesTimeProcess*>(Process::create(Process::ptMercTime, base, owner));
    ASSERT_NE(cooldown, nullptr);
    // Against the server time now: waiting for the base's answer moved it on.
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // An end in the past counts as 0 s left and not as a negative time.
    cooldown->setFinishTimestamp(uint32_t(now - 50));
    EXPECT_EQ(cooldown->getRemainedTime(), 0);
    cooldown->setFinishTimestamp(uint32_t(now + 10));
    // 10 - 9.998 leaves 0.002 s, so the countdown goes on. update returns false once it has ended,
    // which happens below at 0.0005 s: less than a millisecond counts as done.
    EXPECT_TRUE(cooldown->update(9.998f));
    EXPECT_FALSE(cooldown->update(0.0015f));  // 0.0005 left: ended
    // A cooldown cannot be cancelled; cancel refuses.
    EXPECT_FALSE(cooldown->cancel());
    // The process goes before its owner, so it does not outlive the port it belongs to.
    Process::destroy(cooldown);
    owner->removeAndDelete();
}

TEST_F(StarPortTest, AMercenaryBuildingsFinishedUpgradeEndsEveryCooldown)
{
    // Both cooldowns last far beyond the 31 s run below, so only the upgrade's end at 30 s can
    // have stopped them.
    addStarPort(kPortA, 1, {1})->set_mercenaries_end_time(uint32_t(mNow + 600));
    addStarPort(kPortB, 1, {1})->set_mercenaries_end_time(uint32_t(mNow + 900));
    game_logic::builds::Build* cavalry = addBuilding(kCavalry, btAtomicCavalry, 1, 60, 60);
    auto* data = cavalry->mutable_upgrade_process()->mutable_process_data();
    data->set_passed_time(0);
    data->set_end_time(0);
    data->set_total_time(30);
    data->set_drone_uid(kPod);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    run(31);
    EXPECT_FALSE(port(base, kPortA)->hasMercenariesProcess());
    EXPECT_FALSE(port(base, kPortB)->hasMercenariesProcess());
    EXPECT_EQ(journalOf("Mercenaries"), "onMercenariesCooldownExpired 46; onMercenariesCooldownExpired 47");
    auto* building = static_cast<gameAPI::MercenariesBuildingBase*>(base->getBuildingByUID(kCavalry));
    // Type and count come from the buildings_mercenary config.
    EXPECT_EQ(building->getUnitType(), utRider);
    EXPECT_EQ(building->getUnitCount(), 6);
}

TEST_F(StarPortTest, TheLastMercenaryBuildingExpiringEndsTheCooldownsUnlessAHelicopterPlatformStands)
{
    addConfig("buildings_limited_time",
              [](plist::Elem root) { plist::addString(plist::addDict(root, "atomic_cavalry"), "active_time", "30s"); });
    // Both rounds start from a cleared set of buildings. In the second a helicopter platform
    // stands beside the cavalry.
    for (bool helipad : {false, true})
    {
        SCOPED_TRACE(helipad);
        mProfile.mutable_star_base()->clear_buildings();
        addHeadquarters(2, 1000);
        addBuilding(kPod, btDronPod, 1);
        addStarPort(kPortA, 1, {1})->set_mercenaries_end_time(uint32_t(mNow + 600));
        auto* life =
            addBuilding(kCavalry, btAtomicCavalry, 1, 60, 60)->mutable_limited_time_process()->mutable_process_data();
        // The cavalry's own lifetime is 30 s, against 600 s of cooldown, so it is gone after the
        // run while the cooldown would still be counting.
        life->set_passed_time(0);
        life->set_total_time(30);
        life->set_end_time(0);
        if (helipad)
            addBuilding(kHelipad, btHelicopterPlatform, 1, 70, 60);
        StarBase* base = loadStarted();
        ASSERT_NE(base, nullptr);
        EXPECT_TRUE(base->hasMercenariesBuildings());
        run(31);
        ASSERT_EQ(base->getBuildingByUID(kCavalry), nullptr);
        // The platform counts as a mercenary building, so with it the cavalry was not the last one
        // and the cooldown goes on.
        EXPECT_EQ(port(base, kPortA)->hasMercenariesProcess(), helipad);
        if (!helipad)
            continue;
        // The platform's removal, now the last one, ends it.
        ASSERT_TRUE(base->getBuildingByUID(kHelipad)->removeSelf());
        EXPECT_FALSE(base->hasMercenariesBuildings());
        EXPECT_FALSE(port(base, kPortA)->hasMercenariesProcess());
    }
}

// ---- The command centre ----

TEST_F(StarPortTest, TheCommandCentreSpeedDividesProductionTimesAndItsUpgradeReTimesTheQueue)
{
    // The centre is loaded at level 1 in the middle of its upgrade to level 2, so the queue is
    // first timed at speed 1 and can be seen to change.
    game_logic::builds::Build* center = addBuilding(kCommandCenter, btCommandCenter, 1, 60, 20);
    auto* data = center->mutable_upgrade_process()->mutable_process_data();
    data->set_passed_time(0);
    data->set_end_time(0);
    data->set_total_time(30);
    data->set_drone_uid(kPod);
    addStarPort(kPortA, 1, {1}, {}, {{utMarine, 4}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    // The speeds come from the configs the base's answer brought.
    EXPECT_EQ(CommandCenter::getProductionSpeedCoef(2), 2.0f);
    {
        zyr_test::AssertCapture asserts;
        // A level without an entry is reported and gives 1, which leaves the times as they are.
        EXPECT_EQ(CommandCenter::getProductionSpeedCoef(9), 1.0f);
        EXPECT_EQ(asserts.countExpression("params.isValid()"), 1);
    }
    EXPECT_EQ(base->getUnitProductionTime(utMarine, 1), kMarineTime);
    EXPECT_EQ(base->convertToUnitsProductionTimeWithCommandCenter(100), 100);
    const UnitProducer& producer = port(base, kPortA)->getUnitProducer();
    // Speed 1 at level 1: four marines take 40 s.
    EXPECT_EQ(producer.getProductionRemainedTime(), 4 * kMarineTime);
    // The upgrade to level 2, free within the free minutes, re-times the queue.
    ASSERT_TRUE(base->getBuildingByUID(kCommandCenter)->finishUpgrade());
    // The queue already running is timed again as well: 40 / 2 = 20 s, not just orders placed
    // later.
    EXPECT_EQ(producer.getProductionRemainedTime(), 4 * kMarineTime / 2);
    EXPECT_EQ(base->getUnitProductionTime(utMarine, 1), kMarineTime / 2);
    // The time used for the crystal price leaves the centre's speed out, so a faster centre does
    // not make an order cheaper to finish.
    EXPECT_EQ(base->getUnitProductionTimeForCrystalsCost(utMarine, 1), kMarineTime);
    EXPECT_EQ(base->convertToUnitsProductionTimeWithCommandCenter(100), 50);
    // The opposite of the conversion above: here the 40 is multiplied by the speed, there 100 was
    // divided by it.
    EXPECT_EQ(base->applyProductionSpeedUp(40), 80);
}

TEST_F(StarPortTest, TheCommandCentreResearchesHeroGradesOnly)
{
    addBuilding(kCommandCenter, btCommandCenter, 1, 60, 20);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    auto* center = static_cast<CommandCenter*>(base->getBuildingByUID(kCommandCenter));
    const gameAPI::UnlockResearcher& researcher = center->getUnlockResearcher();
    for (int32_t researchType : {1, 2, 4})
    {
        EXPECT_FALSE(researcher.isResearchAvailable(researchType, 0)) << researchType;
        EXPECT_FALSE(researcher.canResearch(researchType, 0)) << researchType;
    }
    // With no research going on, the type still reads 5, so the target of -1 is what tells that
    // the researcher is idle.
    EXPECT_EQ(researcher.getResearchingUnlockType(), 5);
    EXPECT_EQ(researcher.getResearchingTargetType(), -1);
    EXPECT_FALSE(center->hasDrone());
}

// ---- Reinforcements and the star base's star ports ----

TEST_F(StarPortTest, ReinforcementsOfOneTypeAndLevelMergeWithinThePlaces)
{
    addBuilding(kCorporateHQ, btCorporateHQ, 2, 60, 30);
    // The first two records share type and level and become one entry of 3 + 2 = 5. The marine of
    // level 2 stays apart, so four records give three entries.
    for (auto [type, level, count] : {std::tuple{utMarine, 1u, 3u}, std::tuple{utMarine, 1u, 2u},
                                      std::tuple{utMarine, 2u, 1u}, std::tuple{utRider, 1u, 4u}})
    {
        auto* units = mProfile.add_corporate_hq_units();
        units->set_type(game_logic::units::UnitType(gameAPI::units::typeToProto(type)));
        units->set_level(level);
        units->set_count(count);
    }
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    CorporateHQ* hq = base->getCorporateHQ();
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->getCapacity(), 40);
    ASSERT_EQ(hq->getReinforcementsCount(), 3);
    EXPECT_EQ(hq->getReinforcementUnitCount(0), 5);
    EXPECT_EQ(hq->getReinforcementUnitLevel(1), 2);
    EXPECT_EQ(hq->getReinforcementUnitType(2), utRider);
    // Five marines and one of the other level take a place each, four raiders take two: 14 of the
    // 40 places.
    EXPECT_EQ(hq->getUsedPlaces(), 5 + 1 + 4 * 2);
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(hq->canAddReinforcement(utMarine, 1, 0));
    EXPECT_EQ(asserts.countExpression("count > 0"), 1);
    EXPECT_FALSE(hq->addReinforcement(utRider, 1, 14));  // 28 places; 26 are left
    // An index past the entries gives 10 as type and -1 as count, with a report from each getter.
    EXPECT_EQ(hq->getReinforcementUnitType(3), 10);
    EXPECT_EQ(hq->getReinforcementUnitCount(3), -1);
    EXPECT_EQ(asserts.countExpression("(uint)index < mReinforcements.size()"), 2);
}

TEST_F(StarPortTest, AThirtyThirdReinforcementPairIsRefused)
{
    addBuilding(kCorporateHQ, btCorporateHQ, 2, 60, 30);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    CorporateHQ* hq = base->getCorporateHQ();
    zyr_test::AssertCapture asserts;
    // Levels without an entry take no places, so only the count of pairs limits.
    for (int32_t level = 0; level < 32; ++level)
        ASSERT_TRUE(hq->addReinforcement(utHelicopter, level, 1)) << level;
    EXPECT_FALSE(hq->addReinforcement(utHelicopter, 32, 1));
    EXPECT_EQ(asserts.countExpression("mReinforcements.canAdd()"), 1);
    EXPECT_EQ(hq->getReinforcementsCount(), 32);
}

TEST_F(StarPortTest, StarPortsAreListedByUIDAndGiveUpTheirReinforcementsWithAnAction)
{
    // Added in the order 47, 46, 30, so the listing below can come only from sorting by uid.
    addStarPort(kPortB, 1, {1}, {{utMarine, 5}});
    addStarPort(kPortA, 1, {1});
    addStarPort(30, 1, {1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getStarportsCount(), 3);
    EXPECT_EQ(base->getStarportAtIndex(0)->getUID(), 30u);
    EXPECT_EQ(base->getStarportAtIndex(1)->getUID(), kPortA);
    EXPECT_EQ(base->getStarportAtIndex(2)->getUID(), kPortB);
    // One past the last port gives null, so a loop can stop on it.
    EXPECT_EQ(base->getStarportAtIndex(3), nullptr);

    ASSERT_TRUE(base->removeReinforcementsFromStarport(kPortB, utMarine, 2));
    EXPECT_EQ(port(base, kPortB)->getUnitProducer().getStoredCountOfType(utMarine), 3);
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(base->removeReinforcementsFromStarport(kPortB, utMarine, 0));
    // 10 is not a unit type. This call and the one with count 0 are refused without the "starport"
    // report; only the uid of the drone pod, which is no star port, raises it.
    EXPECT_FALSE(base->removeReinforcementsFromStarport(kPortB, 10, 1));
    EXPECT_FALSE(base->removeReinforcementsFromStarport(kPod, utMarine, 1));
    EXPECT_EQ(asserts.countExpression("starport"), 1);
    const std::vector<PostedAction> sent = starPortActions(flushedActions());
    // Only the removal that succeeded is sent.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "remove_reinforcements_from_starport");
    EXPECT_EQ(sent[0].args, (Args{{"star_port_id", "i:47"}, {"unit_type", "i:1"}, {"count", "i:2"}}));

    // Level 2 costs 100 * 3 = 300 titan and takes "1h", or 3600 s. Levels run from 0 to 3, so 4
    // and -1 both give -1 and a report each.
    EXPECT_EQ(base->getStarPortShipUpgradeCost(2), 300);
    EXPECT_EQ(base->getStarPortShipUpgradeTime(2), 3600);
    EXPECT_EQ(base->getStarPortShipUpgradeTime(4), -1);
    EXPECT_EQ(base->getStarPortShipUpgradeCost(-1), -1);
    EXPECT_EQ(asserts.countExpression("level >= 0 && level <= StarPort::getInfo_shipMaxLevel()"), 2);
}

TEST_F(StarPortTest, ThePortWhoseTurnIsNextIsForgottenWhenItGoes)
{
    addStarPort(kPortA, 1, {1}, {}, {{utMarine, 1}});
    addStarPort(kPortB, 1, {1}, {}, {{utMarine, 1}});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    run(1);  // the first port produces, the second waits
    ASSERT_TRUE(port(base, kPortA)->getUnitProducer().isProductionInProgress());
    // The turn is handed over by hand while the first port still has work, which makes the second
    // port the one remembered.
    port(base, kPortA)->getUnitProducer().getProcess()->passTurnToNextStarPort();
    EXPECT_EQ(ProductionUnitProcess::getProductionStarPort(), port(base, kPortB));
    // The turn is kept as a static pointer to a port. If the removal did not clear it, it would go
    // on pointing to a deleted building.
    port(base, kPortB)->removeAndDelete();
    EXPECT_EQ(ProductionUnitProcess::getProductionStarPort(), nullptr);
}
}  // namespace

namespace
{
TEST_F(StarPortTest, TheCapacityBoostAddsItsPlacesUntilTheScriptsReportItsEnd)
{
    addConfig("mini_boosts", [](plist::Elem root) {
        plist::Elem boost = plist::addDict(plist::addDict(root, "boosts"), "ADDITIONAL_UNIT_PLACES");
        plist::addString(boost, "duration", "1h");
        plist::Elem level = plist::addDict(plist::addArray(boost, "level_info"), nullptr);
        // Differs from the 7 in the loaded record, so the checks can tell which of the two was
        // used.
        plist::addInt(level, "value", 12);
        plist::addInt(level, "crystals_price", 0);
    });
    addStarPort(kPortA, 1, {1}, {});
    auto* loaded = mProfile.add_mini_boosts();
    loaded->set_mini_boost_type(game_logic::mini_boosts::ADDITIONAL_UNIT_PLACES);
    loaded->set_level(0);
    loaded->set_value(7);
    // Ahead of the server clock at the load, so the boost is still active then; the sync to 3001
    // puts it in the past.
    loaded->set_end_time(3000);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    UnitProducer& store = port(base, kPortA)->getUnitProducer();
    // A loaded boost counts with its own value: 5 + 7 = 12 places, not 5 + 12.
    EXPECT_EQ(store.getTotalCapacity(), kShipPlaces[1] + 7);
    // Over: the boost goes, the places stay until the scripts answer.
    GSProtocol::syncServerTime(3001, 0);
    base->getMiniBoosts().update();
    EXPECT_EQ(base->getMiniBoosts().findActiveBoost({gameAPI::MiniBoost::mbpCapacity, -1}), nullptr);
    EXPECT_EQ(store.getTotalCapacity(), kShipPlaces[1] + 7);
    // The end of another kind of boost leaves the capacity alone.
    base->getMiniBoosts().onFinish(gameAPI::MiniBoost::mbpDamageUnit);
    EXPECT_EQ(store.getTotalCapacity(), kShipPlaces[1] + 7);
    base->getMiniBoosts().onFinish(gameAPI::MiniBoost::mbpCapacity);
    // Only the report for the capacity boost makes the port work out its places again, now without
    // the 7.
    EXPECT_EQ(store.getTotalCapacity(), kShipPlaces[1]);
    // A bought one counts at once.
    base->getMiniBoosts().buy({gameAPI::MiniBoost::mbpCapacity, -1}, true);
    // A bought boost takes the config's value: 5 + 12 = 17.
    EXPECT_EQ(store.getTotalCapacity(), kShipPlaces[1] + 12);
}

TEST_F(StarPortTest, AHelicopterPlatformsFinishedUpgradeBuysTheHelicoptersBoost)
{
    addConfig("mini_boosts", [](plist::Elem root) {
        plist::Elem boost = plist::addDict(plist::addDict(root, "boosts"), "UNITS_HELICOPTER");
        plist::addString(boost, "duration", "2h");
        plist::Elem level = plist::addDict(plist::addArray(boost, "level_info"), nullptr);
        plist::addInt(level, "value", 1);
        plist::addInt(level, "crystals_price", 15);
    });
    game_logic::builds::Build* platform = addBuilding(90, btHelicopterPlatform, 1, 70, 60);
    auto* data = platform->mutable_upgrade_process()->mutable_process_data();
    data->set_passed_time(0);
    data->set_end_time(0);
    data->set_total_time(30);
    data->set_drone_uid(kPod);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const int32_t crystals = base->getCrystals();
    auto* helipad = static_cast<gameAPI::HelicopterPlatform*>(base->getBuildingByUID(90));
    EXPECT_EQ(helipad->getBoostLimitedTime(), 0);
    run(31);
    // The finished upgrade pays the config's price of 15 crystals without being asked.
    EXPECT_EQ(base->getCrystals(), crystals - 15);
    // The boost runs for 7200 s. The bound is lower so that a few seconds passing on the clock do
    // not fail the test.
    EXPECT_GT(helipad->getBoostLimitedTime(), 7100);
    EXPECT_EQ(gameAPI::HelicopterPlatform::getBoostTotalTime(), 7200);
    // Paid, yet no boost action: the server is not told.
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(settle());
    // The whole list is searched here. starPortActions would drop "mini_boost_buy" by its name,
    // and the check could not fail.
    for (const PostedAction& action : postedActions())
        EXPECT_NE(action.name, "mini_boost_buy");
}

TEST_F(StarPortTest, TheDronesOfTheBaseDiscountTheShipUpgradeThePortPays)
{
    addDroneBonuses();
    addStarPort(kPortA, 3, {3, 1});
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    const int32_t drones = base->getDrones().getDronsCount();
    // With no drones the discount would be 0 and the checks below would prove nothing.
    ASSERT_GE(drones, 1);
    StarPort* starPort = port(base, kPortA);
    const int32_t held = titan(base);
    // Ship 1 at level 1: 200 titan and ten minutes before the discount.
    ASSERT_TRUE(starPort->startShipUpgrade(1));
    // Each drone takes 10 percent off the price and 20 percent off the time. With one drone that
    // is 180 titan and 480 s.
    EXPECT_EQ(titan(base), held - lessPercent(200, 10 * drones));
    EXPECT_EQ(starPort->getShipUpgradeTime(1), lessPercent(600, 20 * drones));
}
}  // namespace
