/*
 * Drives the action channel through its public functions and compares what the fixture recorded:
 * posted batches and paths in gPosted and gPostedPaths, error codes in gNetworkErrors, and calls
 * seen by the test server mServer. A test usually starts the channel in some mode, queues actions,
 * then either forces a flush or pumps time until the timer posts. The channel's state is
 * file-level, so a second start within one test carries the batch counts and a batch in flight
 * along. The closing test needs no channel and only reads the name table.
 */
#include "gameAPI/protocol/protocol.h"

#include "gameAPI/profile/GameAPITestFixture.h"

#include <string>
#include <vector>

namespace
{
using gameAPI::StarBase;
using namespace qor_test;
namespace channel = gameAPI::protocol;

// Adds nothing to the fixture; TEST_F names a suite after its fixture class, so this gives the
// channel tests a suite of their own.
class ChannelTest : public GameAPITest
{
};

TEST_F(ChannelTest, ActionsOfTheOwnBaseArePostedInTimedBatchesNumberedFromTheProfile)
{
    // Loading the profile starts the channel as a side effect, which is where the mode, the path,
    // the 2000 ms interval and the first action number 7 checked below come from.
    ASSERT_TRUE(loadOwnBase());
    EXPECT_EQ(channel::getMode(), StarBase::modeOwn);
    EXPECT_STREQ(channel::getActionsUrl(), kApply);
    EXPECT_EQ(channel::getSendIntervalMs(), 2000);

    using P = gameAPI::protocol::NamedUniParam;
    EXPECT_TRUE(channel::sendStarBaseAction(channel::sbaBuildingSetPosition,
                                            {P("objUID", 5u), P("x", int32_t(3)), P("y", int32_t(-4))}));
    EXPECT_TRUE(channel::sendStarBaseAction(channel::sbaMineCollectResources, {P("objUID", 6u)}));
    EXPECT_TRUE(gPosted.empty());  // queued only

    // The flush tick posts once the interval has gathered on the game-API queue.
    ASSERT_TRUE(pumpUntil([] { return !gPosted.empty(); }));
    // The accepted count further down needs the server's answer, not just the post.
    ASSERT_TRUE(settle());
    ASSERT_EQ(gPosted.size(), 1u);
    EXPECT_EQ(gPostedPaths[0], kApply);
    const std::vector<PostedAction>& batch = gPosted[0];
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].name, "building_set_position");
    EXPECT_EQ(batch[0].number, 7u);
    EXPECT_EQ(batch[1].name, "mine_collect_resources");
    EXPECT_EQ(batch[1].number, 8u);
    // Recorded arguments carry a type prefix: the unsigned 5u and the signed -4 both show as "i:",
    // while floats elsewhere show as "f:". The order is that of the sender's list.
    const std::vector<std::pair<std::string, std::string>> args = {{"objUID", "i:5"}, {"x", "i:3"}, {"y", "i:-4"}};
    EXPECT_EQ(batch[0].args, args);
    EXPECT_GE(batch[0].time, 1000u);  // the server's time

    // The server saw the same batch, and took it.
    EXPECT_EQ(mServer.callCount(kApply), 1u);
    const channel::BatchCounts counts = channel::getBatchCounts();
    EXPECT_EQ(counts.posted, 1u);
    EXPECT_EQ(counts.accepted, 1u);
    EXPECT_EQ(counts.failed, 0u);

    // An empty batch posts nothing; stopping keeps the counter.
    channel::flushActions(true);
    EXPECT_EQ(gPosted.size(), 1u);
    channel::stop();
    // The counter holds the number the next action would get: 7 and 8 were used, so 9.
    EXPECT_EQ(channel::getActionCounter(), 9u);
    EXPECT_FALSE(channel::isStarted());

    // A restart inits the channel again: its own counts start anew, the
    // process's keep the earlier run's batch.
    channel::shutdown();
    channel::init();
    EXPECT_EQ(channel::getBatchCounts().posted, 0u);
    // This batch was answered before the shutdown, which is why it counts here; of an earlier run,
    // unanswered batches are left out.
    EXPECT_EQ(channel::getProcessBatchCounts().posted, 1u);
    EXPECT_EQ(channel::getProcessBatchCounts().accepted, 1u);
}

TEST_F(ChannelTest, StarPortOrdersFoldUntilAnotherOrderOrActionComesBetween)
{
    // Started directly, without a loaded base, so the mode is known and numbering begins at 0.
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    // The first two orders share port and unit type and fold into 3 + 2 = 5. Folding reaches only
    // the order still pending, so the later order of 4 for the same type stays separate instead of
    // raising that 5 to 9.
    channel::sendStarPortProductionAddUnit(3, 1, 3);
    channel::sendStarPortProductionAddUnit(3, 1, 2);
    channel::sendStarPortProductionAddUnit(3, 2, 1);  // another unit type: the pending order goes first
    channel::sendStarPortProductionAddUnit(3, 1, 4);
    channel::sendStarBaseAction(channel::sbaBuildingUpgradeStart);  // flushes the pending order before itself
    channel::sendStarPortProductionAddUnit(3, 1, 0);                // nothing
    channel::flushActions(true);
    ASSERT_EQ(gPosted.size(), 1u);
    const std::vector<PostedAction>& batch = gPosted[0];
    ASSERT_EQ(names(batch), (std::vector<std::string>{"star_port_production_add_unit", "star_port_production_add_unit",
                                                      "star_port_production_add_unit", "building_upgrade_start"}));
    using Args = std::vector<std::pair<std::string, std::string>>;
    // The type goes out one higher than it was passed: unit type 1 is sent as 2, and 2 as 3.
    EXPECT_EQ(batch[0].args, (Args{{"objUID", "i:3"}, {"type", "i:2"}, {"value", "i:5"}}));
    EXPECT_EQ(batch[1].args, (Args{{"objUID", "i:3"}, {"type", "i:3"}, {"value", "i:1"}}));
    EXPECT_EQ(batch[2].args, (Args{{"objUID", "i:3"}, {"type", "i:2"}, {"value", "i:4"}}));

    zyr_test::AssertCapture asserts;
    // Port 0 breaks one half of the checked condition and unit type 10 the other; both calls
    // report the same expression, hence a count of 2.
    EXPECT_FALSE(channel::sendStarPortProductionAddUnit(0, 1, 1));
    EXPECT_FALSE(channel::sendStarPortProductionAddUnit(3, 10, 1));
    EXPECT_EQ(asserts.countExpression("unitType < units::numUnitTypes && starPortUID > 0"), 2);
}

TEST_F(ChannelTest, BattleHitsAreFoldedPerBuildingInTheOrderOfTheirFirstHit)
{
    // Building 11 is hit, then 12, then 11 again. The second hit on 11 adds to its existing entry,
    // 1.5 + 3.0 = 4.5, and does not move it behind 12.
    channel::start(StarBase::modeAttack, true, kApply, 1000, 0);
    channel::addBuildingHit(11, 1.5);
    channel::addBuildingHit(12, 2.0);
    channel::addBuildingHit(11, 3.0);
    // Loot joins the entry that a hit has already opened for the building.
    EXPECT_TRUE(channel::addBuildingLoot(11, 1, 5));
    EXPECT_TRUE(channel::addBuildingLoot(11, 2, 0));  // a grab of 0 is not sent
    {
        zyr_test::AssertCapture asserts;
        // Each call trips one check only: building 99 has no hit to attach to although resource
        // type 0 is valid, and building 11 has one but type 3 is out of range.
        EXPECT_FALSE(channel::addBuildingLoot(99, 0, 1));
        EXPECT_FALSE(channel::addBuildingLoot(11, 3, 1));
        EXPECT_EQ(asserts.countExpression("!\"wtf?\""), 1);
        EXPECT_EQ(asserts.countExpression("type < resources::ResourceType::numResourceTypes"), 1);
        // The index is within the attack group, yet the general sender refuses it: hits must go
        // through addBuildingHit, or they would bypass the folding.
        EXPECT_FALSE(channel::sendAttackAction(channel::aaBuildingHit));
        EXPECT_EQ(asserts.countExpression("action < numAttackActions && action != aaBuildingHit"), 1);
    }
    channel::flushActions(true);
    ASSERT_EQ(gPosted.size(), 1u);
    using Args = std::vector<std::pair<std::string, std::string>>;
    const std::vector<PostedAction>& batch = gPosted[0];
    ASSERT_EQ(names(batch), (std::vector<std::string>{"building_hit", "building_hit"}));
    // The loot amount was an integer but is sent as a float. Its key depends on the resource type,
    // here 1; type 2, grabbed with amount 0, leaves no key.
    EXPECT_EQ(batch[0].args, (Args{{"buildingUID", "i:11"},
                                   {"damage", "f:" + std::to_string(4.5f)},
                                   {"energy_grab_count", "f:" + std::to_string(5.0f)}}));
    EXPECT_EQ(batch[1].args, (Args{{"buildingUID", "i:12"}, {"damage", "f:" + std::to_string(2.0f)}}));
}

TEST_F(ChannelTest, SendersCheckTheirModeAndIndexAsTabled)
{
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    zyr_test::AssertCapture asserts;
    // One row per sender call. The lambdas capture nothing, so they convert to plain function
    // pointers.
    struct Case
    {
        const char* what;
        bool (*send)();
        bool result;
        const char* report;  // nullptr: none
    };
    // True does not mean queued. A developer or editor action in own mode is reported and ignored,
    // an attack action is ignored silently, and both answer true. A bad index is refused with a
    // report, seven arguments are refused without one.
    const Case cases[] = {
        {"last star-base index", [] { return channel::sendStarBaseAction(145); }, true, nullptr},
        {"one past", [] { return channel::sendStarBaseAction(146); }, false, "action < numStarBaseActions"},
        {"developer in own mode", [] { return channel::sendDeveloperAction(0); }, true,
         "gMode == StarBase::modeDeveloper"},
        {"editor in own mode", [] { return channel::sendEditorAction(0); }, true, "gMode == StarBase::modeEditor"},
        {"attack in own mode", [] { return channel::sendAttackAction(0); }, true, nullptr},
        {"misc", [] { return channel::sendMiscAction(2); }, true, nullptr},
        {"misc index", [] { return channel::sendMiscAction(4); }, false, "action < numMiscellaneousActions"},
        {"seven params",
         [] {
             using P = gameAPI::protocol::NamedUniParam;
             return channel::sendStarBaseAction(
                 0, {P("a", 1), P("b", 1), P("c", 1), P("d", 1), P("e", 1), P("f", 1), P("g", 1)});
         },
         false, nullptr},
    };
    for (const Case& c : cases)
    {
        // Reports add up in the capture, so it is emptied for each row to count only its own.
        asserts.clear();
        EXPECT_EQ(c.send(), c.result) << c.what;
        // A row without a report looks up "never" and expects 0, which keeps a null pointer out of
        // countExpression.
        EXPECT_EQ(asserts.countExpression(c.report ? c.report : "never"), c.report ? 1 : 0) << c.what;
    }
    channel::flushActions(true);
    ASSERT_EQ(gPosted.size(), 1u);
    // Of the eight rows only star-base index 145 and misc index 2 reach the batch.
    EXPECT_EQ(names(gPosted[0]), (std::vector<std::string>{"downgrade_defense_progress", "set_country_code"}));

    // In attack mode the misc sender answers false and the star-base one true.
    channel::start(StarBase::modeAttack, true, kApply, 1000, 0);
    EXPECT_FALSE(channel::sendMiscAction(0));
    EXPECT_TRUE(channel::sendStarBaseAction(0));
}

TEST_F(ChannelTest, TheTutorialAttackActionGoesOutInAnAttackOnly)
{
    using P = gameAPI::protocol::NamedUniParam;
    const P params[] = {P("theme", 3), P("step", 1)};
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    EXPECT_TRUE(channel::sendTutorialAttackAction(0, params, 2));  // ignored
    channel::flushActions(true);
    EXPECT_TRUE(postedActions().empty());

    channel::start(StarBase::modeAttack, true, kApply, 1000, 0);
    {
        zyr_test::AssertCapture asserts;
        // The group has a single action, index 0, so 1 is already past its end.
        EXPECT_FALSE(channel::sendTutorialAttackAction(1, params, 2));
        EXPECT_EQ(asserts.countExpression("action < numTutorialAttackActions"), 1);
    }
    // The array form carries more than six arguments, up to its own bound.
    std::vector<P> many(channel::kMaxArrayActionParams + 1, P("a", 1));
    // 64 + 1 = 65 arguments, one more than the bound, are refused as a whole rather than cut
    // short.
    EXPECT_FALSE(channel::sendTutorialAttackAction(0, many.data(), uint32_t(many.size())));
    EXPECT_TRUE(channel::sendTutorialAttackAction(0, params, 2));
    channel::flushActions(true);
    const std::vector<PostedAction> posted = postedActions();
    // One entry remains from four calls: the one in own mode, the bad index and the oversized
    // array left nothing behind.
    ASSERT_EQ(names(posted), (std::vector<std::string>{"set_tutorial_info"}));
    using Args = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(posted[0].args, (Args{{"theme", "i:3"}, {"step", "i:1"}}));
}

TEST_F(ChannelTest, DisabledActionsStillLetTheOnlinePingThrough)
{
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    channel::setActionsDisabled(true);
    // Dropped rather than held back: it must not show up beside the ping below.
    channel::sendStarBaseAction(channel::sbaBuildingSetPosition);
    // The ping is due after "game.send_online_status_time" (60 s by default).
    ASSERT_TRUE(pumpUntil([] { return !postedActions().empty(); }, 0.25f));
    EXPECT_EQ(names(postedActions()), (std::vector<std::string>{"is_online"}));
}

TEST_F(ChannelTest, AStartedOwnBaseWithoutPlayerActionsExpiresTheSessionOnce)
{
    ASSERT_TRUE(loadOwnBase());
    // Starts the base itself on top of loading it; the expiry is tested for a base in play.
    ASSERT_TRUE(gameAPI::profile::getStarBaseRef().start());
    ASSERT_TRUE(pumpUntil([] { return !gNetworkErrors.empty(); }, 0.25f));
    EXPECT_EQ(gNetworkErrors, (std::vector<int32_t>{channel::kErrorSessionExpired}));
    EXPECT_TRUE(channel::isSessionExpired());
    // From now on nothing reaches a batch, not even the ping.
    channel::flushActions(true);  // what was queued before the expiry
    // Taken after the flush, because actions queued before the expiry may still be posted and
    // would otherwise be mistaken for new ones.
    const size_t actionsBefore = postedActions().size();
    channel::sendStarBaseAction(channel::sbaBuildingSetPosition);
    // 400 steps of 0.25 s make 100 s, well past the 60 s default of the ping, so a ping that still
    // ran would be seen. The app and the test clock advance by the same step to stay together.
    for (int i = 0; i < 400; ++i)
    {
        app::update(0.25f);
        mClock.advanceSeconds(0.25f);
    }
    channel::flushActions(true);
    EXPECT_EQ(postedActions().size(), actionsBefore);
    // The expiry is reported once; the further idle time adds no second error.
    EXPECT_EQ(gNetworkErrors.size(), 1u);
}

// Leaving a base flushes its last actions; that batch's answer still counts,
// and the next base's first batch waits for it.
TEST_F(ChannelTest, TheBatchFlushedByTheStopIsStillAnsweredAndCounted)
{
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    channel::sendStarBaseAction(channel::sbaBuildingSetPosition);
    // The stop posts the pending action without waiting for the interval, and the answer is still
    // outstanding when the next base starts.
    channel::stop();
    EXPECT_EQ(channel::getBatchCounts().posted, 1u);
    EXPECT_TRUE(channel::isActionRequestInFlight());
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    channel::sendStarBaseAction(channel::sbaMineCollectResources);
    // An unforced flush gives way to the batch in flight and keeps its action pending; a forced
    // one would not wait.
    channel::flushActions(false);
    EXPECT_EQ(channel::getBatchCounts().posted, 1u);  // behind the one in flight
    // The first answer clears the way, after which the flush timer posts the second batch with no
    // further call from the test.
    ASSERT_TRUE(pumpUntil([] { return channel::getBatchCounts().accepted == 1; }));
    ASSERT_TRUE(pumpUntil([] { return channel::getBatchCounts().accepted == 2; }));
    EXPECT_EQ(channel::getBatchCounts().posted, 2u);
    EXPECT_EQ(mServer.callCount(kApply), 2u);
}

TEST_F(ChannelTest, AFailedBatchIsReportedWithItsErrorAndRequestsGoAfterThePendingActions)
{
    // Only the actions path fails; the other request keeps the server's default handling.
    mServer.setHandler(kApply, [](const Call&) { return Reply::error(4100, "BAD_ACTION", "no such building"); });
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    channel::sendStarBaseAction(channel::sbaBuildingSetPosition);
    gs_protocol::KeyValues none;
    // The pending action is not flushed by the test: makeRequest posts it first, so the server
    // handles the player's changes before a request that may depend on them.
    const GSProtocol::Handle other =
        channel::makeRequest("proto_gs_api/other", none, gameAPI::profile::getGameAPIQueue());
    ASSERT_NE(other, GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(pumpUntil([] { return !gNetworkErrors.empty(); }));
    EXPECT_EQ(gNetworkErrors, (std::vector<int32_t>{4100}));
    // Named by its number: its handle, an address, would differ from run to run.
    EXPECT_TRUE(mLogLines.contains("Action batch 1 failed: BAD_ACTION (no such building)!"));
    const channel::BatchCounts counts = channel::getBatchCounts();
    EXPECT_EQ(counts.posted, 1u);
    EXPECT_EQ(counts.accepted, 0u);
    EXPECT_EQ(counts.failed, 1u);
    // The failed batch does not hold back the request behind it.
    EXPECT_EQ(gPostedPaths, (std::vector<std::string>{kApply, "proto_gs_api/other"}));
    ASSERT_TRUE(pumpUntil([this] { return mServer.callCount("proto_gs_api/other") == 1; }));
    const std::vector<Call> calls = mServer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, kApply);
}

TEST_F(ChannelTest, AScriptActionTakesSixParametersAndGoesAsAStarBaseAction)
{
    channel::start(StarBase::modeOwn, true, kApply, 1000, 0);
    channel::Action empty("ui_action");
    empty.go();
    channel::Action full("quest_set_progress");
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(full.addParam(("p" + std::to_string(i)).c_str(), int32_t(i)));
    zyr_test::AssertCapture asserts;
    // The seventh parameter is refused and reported, but the six already stored stay, so the
    // action can still be sent.
    EXPECT_FALSE(full.addParam("p6", true));
    EXPECT_EQ(asserts.countExpression("canAdd()"), 1);
    full.go();
    channel::flushActions(true);
    ASSERT_EQ(gPosted.size(), 1u);
    ASSERT_EQ(names(gPosted[0]), (std::vector<std::string>{"ui_action", "quest_set_progress"}));
    EXPECT_TRUE(gPosted[0][0].args.empty());
    EXPECT_EQ(gPosted[0][1].args.size(), 6u);
}

// A plain TEST, since the table is static data and needs neither the server nor a started channel.
TEST(ActionNames, GroupsFollowEachOtherAtTheirFixedPositions)
{
    using namespace gameAPI::protocol;
    // A name is found at its group's start plus its index within the group. A name inserted
    // without moving the later starts would make those groups send a neighbour's name.
    EXPECT_STREQ(gActionNames[kStarBaseActionsStart + sbaDowngradeDefenseProgress], "downgrade_defense_progress");
    // The limit that the sender table above relies on with its literal 145 and 146.
    EXPECT_EQ(sbaDowngradeDefenseProgress, 145u);
    EXPECT_STREQ(gActionNames[kDeveloperActionsStart + sbdaAddBuilding], "add_building");
    // The same text also stands in the star-base group; names are unique only by position, not
    // across groups.
    EXPECT_STREQ(gActionNames[kEditorActionsStart], "building_set_position");
    EXPECT_STREQ(gActionNames[kAttackActionsStart + aaBuildingHit], "building_hit");
    EXPECT_STREQ(gActionNames[kMiscActionsStart + maCollectCorporationJoinReward], "collect_corporation_join_reward");
    // Grab keys are indexed by resource type, so 2 is the key left out for the zero grab in the
    // battle test.
    EXPECT_STREQ(gActionNames[kResourceGrabKeysStart + 2], "antimatter_grab_count");
    EXPECT_EQ(gActionNames[212], nullptr);
}
}  // namespace
