// The player and the corporation massacre against the loopback server: their
// three requests, the state answers of every status, the ten bases of an
// attack profile, the VIP bonus on the rewards and the index guards.
#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"

#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameplay/game/GameInitedForTests.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "corp_massacre.pb.h"
#include "massacre.pb.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::BaseMassacre;
using gameAPI::CorpMassacre;
using gameAPI::PlayerMassacre;

// The handlers in SetUp are registered under these paths, and the tests compare them with the
// paths the loopback server has recorded.
constexpr const char* kPlayerStart = "proto_gs_api/massacre/start_massacre";
constexpr const char* kPlayerState = "proto_gs_api/massacre/massacre_state";
constexpr const char* kCorpStart = "proto_gs_api/corporation_massacre/start_massacre";
constexpr const char* kCorpState = "proto_gs_api/corporation_massacre/massacre_state";
constexpr const char* kCorpRating = "proto_gs_api/corporation_massacre/massacre_rating";
// The time each successful answer is given. The states' finish, join and reset times are offsets
// from it, while the expected timers subtract the current server time.
constexpr int32_t kServerNow = 2000000;

// VIP level 1 raises blue credits by 25 percent.
void fillVip(plist::Elem root)
{
    // Two levels, reached at 0 and at 100 experience, so that level 1 exists.
    plist::Elem levels = plist::addArray(root, "levels");
    for (int32_t exp : {0, 100})
        plist::addInt(plist::addDict(levels, nullptr), "exp_required", exp);
    // The bonuses go by position: the empty dictionary belongs to level 0 and the second one to
    // level 1, the level SetUp gives the profile.
    plist::Elem bonuses = plist::addArray(root, "bonuses");
    plist::addDict(bonuses, nullptr);
    plist::addFloat(plist::addDict(bonuses, nullptr), "receiving_blue_credits", 25);
}

// Runs both massacres against queued answers. A test queues a reply with answerPlayer() or
// answerCorp(), sends the request, waits with settled() and then reads the massacre and the
// journal of script events. Each massacre has one queue for its start and its state path, so
// replies go out in the order they were queued, whichever of the two is asked.
class MassacreTest : public ConstructionScriptTest
{
protected:
    // The configs and the profile have to stand before a test loads its star base, since loading
    // reads the profile. Tests may still change mProfile before they call load().
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addHeadquarters(3);
        addConfig("vip", fillVip);
        addConfig("massacre", [](plist::Elem root) {
            plist::addInt(root, "hq_required", 3);
            plist::Elem coeffs = plist::addDict(root, "reward_coeff_from_place");
            // One coefficient above 1, one below and one with half a percent to round; place 4 is
            // left out for the fallback.
            plist::addFloat(coeffs, "1", 1.25f);
            plist::addFloat(coeffs, "2", 0.9f);
            plist::addFloat(coeffs, "3", 1.005f);
        });
        // One level more than the player massacre asks for, so that the same headquarters can be
        // enough for one and too low for the other.
        addConfig("corp_massacre", [](plist::Elem root) { plist::addInt(root, "hq_required", 4); });
        // Level 1 is what brings the 25 percent on blue credits that the expected rewards include.
        mProfile.mutable_vip_level()->set_level(1);
        mProfile.set_corporation_id("corp7");
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name("Wolves");
        corp->set_level(1);
        corp->set_trophies(0);
        corp->set_player_position("officer");
        // Start and state share a handler because a start request is answered with a state as
        // well.
        for (const char* path : {kPlayerStart, kPlayerState})
            mServer.setHandler(path, [this](const Call&) { return nextAnswer(mPlayerAnswers); });
        for (const char* path : {kCorpStart, kCorpState})
            mServer.setHandler(path, [this](const Call&) { return nextAnswer(mCorpAnswers); });
        // The rating is a property list and not a protobuf message, and its fixed reply takes
        // nothing from mCorpAnswers.
        mServer.setHandler(kCorpRating, [](const Call&) {
            return Reply::success("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                  "<key>top</key><string>Wolves</string></dict></plist>",
                                  kServerNow);
        });
        // The event handler is only told of answers while the game counts as inited; one test
        // switches this off to check that.
        game::setInitedForTests(true);
    }
    void TearDown() override
    {
        // The flag belongs to the game and not to the fixture, so it has to be put back or it
        // would still be set for the next test.
        game::setInitedForTests(false);
        ConstructionScriptTest::TearDown();
    }

    // Hands out the oldest queued reply. With none left it answers an error 500, so a request the
    // test did not plan for cannot pass as a repeated state.
    Reply nextAnswer(std::vector<Reply>& answers)
    {
        std::lock_guard<std::mutex> guard(mAnswersLock);
        if (answers.empty())
            return Reply::error(500, "NO_ANSWER", "none left");
        // Copied before the erase, which invalidates references to the front element.
        Reply reply = answers.front();
        answers.erase(answers.begin());
        return reply;
    }
    // Has to come before the request it is meant for, otherwise the handler finds the list empty
    // and answers the error.
    void answerPlayer(const Reply& reply)
    {
        std::lock_guard<std::mutex> guard(mAnswersLock);
        mPlayerAnswers.push_back(reply);
    }
    void answerCorp(const Reply& reply)
    {
        std::lock_guard<std::mutex> guard(mAnswersLock);
        mCorpAnswers.push_back(reply);
    }
    // Takes the common protobuf base class, so that the states of both massacres can be passed.
    static Reply ok(const google::protobuf::MessageLite& message)
    {
        return Reply::success(message.SerializeAsString(), kServerNow);
    }
    // Pumps until none of the three requests is in flight. Tests assert the result before they
    // read the massacre, as the answer is taken over only during the pumping.
    bool settled(const BaseMassacre& massacre)
    {
        return pumpUntil([&] {
            return !massacre.isStartRequesting() && !massacre.isStatusRequesting() && !massacre.isRatingRequesting();
        });
    }
    // Builds a state whose values follow from the member's number: member 3, at index 2, has a
    // damage of 300, the name "Raider 3" and the id "r3".
    static game_logic::massacre::MassacreState playerState(int32_t status, uint32_t members)
    {
        game_logic::massacre::MassacreState state;
        // The player message uses the status enum of the corporation massacre, hence the cast to a
        // type of the other package.
        state.set_status(game_logic::corp_massacre::CorporationMassacreStatus(status));
        state.set_finish_time(kServerNow + 3600);
        for (uint32_t i = 1; i <= members; ++i)
        {
            auto* member = state.add_members();
            member->set_total_damage(100 * i);
            // Appended rather than "Raider " + ...: g++ 12 at -O3 takes the
            // insert at the front of a temporary for an overlapping copy.
            member->set_player_name(std::string("Raider ").append(std::to_string(i)));
            member->set_player_id(std::string("r").append(std::to_string(i)));
            // Member 3 gets grade 10 * (3 + 1) = 40, which the first test expects to read back as
            // rank 3.
            member->mutable_player_rating_info()->set_grade(game_logic::ratings::Grade(10 * (i + 1)));
        }
        // One result more than the massacre keeps, so the closing 5 has to be dropped.
        for (uint32_t result : {3u, 1u, 2u, 5u})
            state.add_last_war_results(result);
        state.set_current_blue_credits(400);
        state.set_reset_progress_timestamp(kServerNow + 1800);
        return state;
    }
    // The counterpart for corporations: number i has a damage of 1000 * i, the background i and 10
    // + i members.
    static game_logic::corp_massacre::CorporationMassacreState corpState(int32_t status, uint32_t corporations)
    {
        game_logic::corp_massacre::CorporationMassacreState state;
        state.set_status(game_logic::corp_massacre::CorporationMassacreStatus(status));
        state.set_finish_time(kServerNow + 5400);
        for (uint32_t i = 1; i <= corporations; ++i)
        {
            auto* corporation = state.add_corporations();
            corporation->set_total_damage(1000 * i);
            corporation->set_corporation_name("C" + std::to_string(i));
            corporation->mutable_logo()->set_bg(i);
            corporation->mutable_logo()->set_fg_color("#0" + std::to_string(i));
            // The second corporation carries the id of the profile's own one, so getMembersCount()
            // has to find 10 + 2 = 12 through it.
            corporation->set_corporation_id(i == 2 ? "corp7" : "c" + std::to_string(i));
            corporation->set_members_count(10 + i);
        }
        for (uint32_t result : {4u, 2u})
            state.add_last_war_results(result);
        // Joining is closed until ten minutes after kServerNow; the test reads both the flag and
        // the timer.
        state.set_can_join_war(false);
        state.set_cant_join_time(kServerNow + 600);
        auto* army = state.mutable_available_army();
        // Types on the wire are one higher than the script enums, so each is sent with 1 added and
        // has to come back as the plain enum value.
        army->add_units(game_logic::units::UnitType(gameAPI::units::utRider + 1));
        army->add_technologies(game_logic::technology::TechnologyType(gameAPI::techs::ttFury + 1));
        army->add_heroes(game_logic::heroes::HeroType(gameAPI::heroes::healer + 1));
        state.set_current_destroy_percent(135);
        state.set_current_blue_credits(200);
        state.set_reset_progress_timestamp(kServerNow + 60);
        return state;
    }

    // Guards both answer lists, which the test fills and the server's handlers empty.
    std::mutex mAnswersLock;
    std::vector<Reply> mPlayerAnswers;  // under mAnswersLock
    // Also under mAnswersLock. A list of its own lets both massacres have a request in flight
    // without taking each other's replies.
    std::vector<Reply> mCorpAnswers;
    // Records soft assertions, which the tests count by the text of their expression; it is
    // cleared where one test counts for several cases.
    zyr_test::AssertCapture mAsserts;
};

TEST_F(MassacreTest, ThePlayerMassacreTakesSixMembersItsResultsOnlyWhenOverAndRaisesTheCredits)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    PlayerMassacre& massacre = gameAPI::getPlayerMassacre(*base);
    // Before the first answer the status is the end value of the enum, neither active nor over.
    EXPECT_EQ(massacre.getStatus(), BaseMassacre::STATUS_NUM);

    // Active with a seventh member: six are kept and the rest asserted.
    answerPlayer(ok(playerState(BaseMassacre::ACTIVE, 7)));
    massacre.requestWarStatus(1);
    massacre.requestWarStatus(0);  // the first is still in flight
    ASSERT_TRUE(settled(massacre));
    const std::vector<Call> calls = mServer.calls();
    // A single call shows that the second request was not sent while the first was pending.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, kPlayerState);
    // The flag travels as four bytes with the lowest first. The length is given because the text
    // contains zero bytes, at which a plain literal would end.
    EXPECT_EQ(calls[0].arg("reset_progress"), std::string("\1\0\0\0", 4));
    EXPECT_EQ(mAsserts.countExpression("!\"WTF!? too much elems!\""), 1);
    EXPECT_EQ(massacre.getStatus(), BaseMassacre::ACTIVE);
    EXPECT_EQ(massacre.playersCount(), 6);
    EXPECT_STREQ(massacre.getPlayerName(5), "Raider 6");
    EXPECT_STREQ(massacre.getPlayerId(0), "r1");
    EXPECT_EQ(massacre.totalDamage(2), 300u);
    EXPECT_EQ(massacre.getPlayerRank(2), 3);  // grade 40
    // The answer carried four results, but an active massacre does not take them.
    EXPECT_EQ(massacre.getLastWarResultsCount(), 0);
    EXPECT_EQ(massacre.getCurrentBlueCredits(), 500u);  // 400 and 25 percent
    // Compared with the running server clock, as the remaining time shrinks while the test runs.
    EXPECT_EQ(massacre.getResetProgressRemainedTime(),
              uint32_t(kServerNow + 1800 - GSProtocol::getServerTimeCurrent()));
    EXPECT_EQ(journal(), "onPlayerMassacreLoaded");

    // Over: the first three results; the start answer is a state too.
    answerPlayer(ok(playerState(BaseMassacre::NO_ACTIVE, 2)));
    massacre.requestStartWar();
    ASSERT_TRUE(settled(massacre));
    EXPECT_EQ(massacre.getStatus(), BaseMassacre::NO_ACTIVE);
    // The new answer replaces the six earlier members instead of adding to them.
    EXPECT_EQ(massacre.playersCount(), 2);
    EXPECT_EQ(massacre.getLastWarResultsCount(), 3);
    EXPECT_EQ(massacre.getLastWarResult(2), 2);
    // Index 3 would be the dropped fourth result; past the kept ones the answer is 0.
    EXPECT_EQ(massacre.getLastWarResult(3), 0);
    EXPECT_EQ(journal(), "onPlayerMassacreLoaded");
}

// Loads a good state of three members first, so that each bad answer has something it could
// damage.
TEST_F(MassacreTest, AnAnswerThatDoesNotParseStillTellsTheScriptsAFailedOneDoesNot)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    answerPlayer(ok(playerState(BaseMassacre::ACTIVE, 3)));
    gameAPI::getPlayerMassacre(*base).requestWarStatus(0);
    ASSERT_TRUE(settled(gameAPI::getPlayerMassacre(*base)));
    // Reading the journal also empties it, so the cases below see only their own events.
    journal();

    // The first reply completes but its bytes are no whole message, so loadState() fails and the
    // scripts are told anyway. The second fails as a request, and onEvent() returns before it gets
    // to loadState() or the handler.
    struct Case
    {
        Reply reply;
        const char* journal;
    } cases[] = {
        {Reply::success(std::string("\x0a\xff\xff", 3), kServerNow), "onPlayerMassacreLoaded"},
        {Reply::error(500, "BROKEN", "no"), ""},
    };
    for (const Case& c : cases)
    {
        answerPlayer(c.reply);
        gameAPI::getPlayerMassacre(*base).requestWarStatus(0);
        ASSERT_TRUE(settled(gameAPI::getPlayerMassacre(*base)));
        EXPECT_EQ(journal(), c.journal);
        // The earlier state stands.
        EXPECT_EQ(gameAPI::getPlayerMassacre(*base).playersCount(), 3);
        // The status holds too, because the answer is parsed into a message of its own before a
        // field of the massacre is written.
        EXPECT_EQ(gameAPI::getPlayerMassacre(*base).getStatus(), BaseMassacre::ACTIVE);
    }
    // Before the game runs nothing is told.
    game::setInitedForTests(false);
    // The state itself is still taken over, which the count of one player shows; only the event
    // stays out.
    answerPlayer(ok(playerState(BaseMassacre::ACTIVE, 1)));
    gameAPI::getPlayerMassacre(*base).requestWarStatus(0);
    ASSERT_TRUE(settled(gameAPI::getPlayerMassacre(*base)));
    EXPECT_EQ(gameAPI::getPlayerMassacre(*base).playersCount(), 1);
    EXPECT_EQ(journal(), "");
}

// Sends one state per status through the same massacre, then reads all fields from the last one.
TEST_F(MassacreTest, TheCorporationMassacreKeepsResultsWhileWaitingAndReadsItsArmyAndCorporations)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    CorpMassacre& massacre = gameAPI::getCorpMassacre(*base);
    // The own corporation and the position in it come from the profile, so they are known before
    // the first request.
    EXPECT_STREQ(massacre.playerCorporationId(), "corp7");
    EXPECT_STREQ(massacre.getPlayerRole(), "officer");

    // ACTIVE comes first, while no earlier answer has left results behind; the other two statuses
    // both keep the two results sent.
    const struct
    {
        int32_t status;
        uint32_t corporations;
        int32_t results;  // kept last results
        int32_t count;    // kept corporations
    } cases[] = {
        {BaseMassacre::ACTIVE, 3, 0, 3},
        {BaseMassacre::WAITING_RESULTS, 7, 2, 6},  // a seventh is dropped
        {BaseMassacre::NO_ACTIVE, 2, 2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        answerCorp(ok(corpState(c.status, c.corporations)));
        massacre.requestWarStatus(0);
        ASSERT_TRUE(settled(massacre));
        EXPECT_EQ(journal(), "onCorpMassacreLoaded");
        EXPECT_EQ(massacre.getStatus(), c.status);
        EXPECT_EQ(massacre.corporationsCount(), c.count);
        EXPECT_EQ(massacre.getLastWarResultsCount(), c.results);
    }
    // The last case left two corporations. Index 1 is number 2 of corpState(), hence "C2", 1000 *
    // 2 damage and background 2.
    EXPECT_STREQ(massacre.getCorporationName(1), "C2");
    EXPECT_EQ(massacre.totalDamage(1), 2000u);
    EXPECT_EQ(massacre.getLogo(1)->bg, 2u);
    EXPECT_STREQ(massacre.getLogo(1)->fgColor.c_str(), "#02");
    EXPECT_EQ(massacre.getMembersCount(), 12u);  // the entry of "corp7"
    EXPECT_EQ(massacre.getCurrentDestroyPercent(), 135u);
    // The 200 credits sent plus the VIP bonus of 25 percent, which is 50.
    EXPECT_EQ(massacre.getCurrentBlueCredits(), 250u);
    EXPECT_FALSE(massacre.canJoinWar());
    EXPECT_EQ(massacre.getCantJoinTimer(), int32_t(kServerNow + 600 - GSProtocol::getServerTimeCurrent()));
    // Only the rider, the fury technology and the healer were sent; whatever is not in the
    // available army has to be refused.
    EXPECT_TRUE(massacre.isUnitAvailable(gameAPI::units::utRider));
    EXPECT_FALSE(massacre.isUnitAvailable(gameAPI::units::utMarine));
    EXPECT_TRUE(massacre.isTechAvailable(gameAPI::techs::ttFury));
    EXPECT_TRUE(massacre.isHeroAvailable(gameAPI::heroes::healer));
    EXPECT_FALSE(massacre.isHeroAvailable(gameAPI::heroes::tank));

    // The rating goes to the scripts with its property list.
    massacre.requestMassacreRating("corp7");
    ASSERT_TRUE(settled(massacre));
    EXPECT_EQ(mServer.calls().back().arg("corporation_id"), "corp7");
    // Finding the text at position 0 checks the start only; the property list that follows the
    // event's name is not compared.
    EXPECT_EQ(journal().rfind("onMassacreRatingLoaded ", 0), 0u);
}

// Loads an attack profile with more, fewer and no bases, as both massacres read their bases
// through the same base class.
TEST_F(MassacreTest, AnAttackProfileGivesTheTenBasesWithTheLastMarkedSelectedAndTheArmy)
{
    struct Case
    {
        uint32_t count;
        int32_t selected;  // expected
        int32_t asserts;
    };
    // Exactly ten bases and none at all load quietly, while twelve and nine each raise an
    // assertion. Without bases nothing is selected, which is -1.
    for (const Case& c : {Case{10, 7, 0}, Case{12, 7, 1}, Case{9, 7, 1}, Case{0, -1, 0}})
    {
        SCOPED_TRACE(c.count);
        mProfile.set_mode(game_logic::profile_data::MODE_ATTACK);
        auto* attack = mProfile.mutable_attack_mode_data();
        *attack->mutable_player_info() = mProfile.player_info();
        attack->set_hq_level(1);
        // The profile lives through all cases, so the bases of the case before have to go;
        // otherwise the second one would load 22 instead of 12.
        attack->clear_massacre_data();
        attack->clear_corp_massacre_data();
        for (uint32_t i = 0; i < c.count; ++i)
        {
            // The generic parameter lets one lambda fill the base messages of both massacres,
            // which are separate types.
            auto fill = [&](auto* base) {
                base->set_destroy_percent(i * 10);
                // Bases 2 and 7 are both marked and the later one has to win. Index 11 exists only
                // in the case of twelve and must not be chosen.
                base->set_selected(i == 2 || i == 7 || i == 11);  // the 12th is past the ten
                base->set_prev_reward(100 + i);
                base->set_max_reward(200 + i);
                base->set_base_number(i + 1);
            };
            fill(attack->mutable_massacre_data()->add_star_bases());
            fill(attack->mutable_corp_massacre_data()->add_star_bases());
        }
        attack->mutable_corp_massacre_data()->mutable_available_army()->add_units(
            game_logic::units::UnitType(gameAPI::units::utBuggy + 1));
        // Drops what was recorded for the previous case, so that the count below is that of this
        // load alone.
        mAsserts.clear();
        gameAPI::StarBase* base = load(game_logic::profile_data::MODE_ATTACK);
        ASSERT_NE(base, nullptr);
        // Each of the two massacres checks its own list, so one wrong count is reported twice.
        EXPECT_EQ(mAsserts.countExpression("baseCount == MASSACRE_BASE_COUNT"), 2 * c.asserts);
        for (const BaseMassacre* massacre : std::initializer_list<const BaseMassacre*>{
                 &gameAPI::getPlayerMassacre(*base), &gameAPI::getCorpMassacre(*base)})
        {
            EXPECT_EQ(massacre->selectedBase(), c.selected);
            const uint32_t read = std::min(c.count, 10u);
            // The sum of 0, 10, 20 and so on over the bases read: 10 * 10 * 9 / 2 = 450 for ten,
            // 360 for nine and 0 for none. With twelve sent, the last two must not add to it.
            EXPECT_EQ(massacre->getTotalDestroyPercent(), 10 * read * (read - (read ? 1 : 0)) / 2);
        }
        EXPECT_TRUE(gameAPI::getCorpMassacre(*base).isUnitAvailable(gameAPI::units::utBuggy));
    }
}

// Uses ten bases with different percents and numbers but equal rewards, so a wrong index shows in
// the former and a wrong bonus in the latter.
TEST_F(MassacreTest, TheBaseGettersGuardTheirIndexAndOnlyTheRewardsCarryTheVipBonus)
{
    mProfile.set_mode(game_logic::profile_data::MODE_ATTACK);
    for (uint32_t i = 0; i < 10; ++i)
    {
        *mProfile.mutable_attack_mode_data()->mutable_player_info() = mProfile.player_info();
        mProfile.mutable_attack_mode_data()->set_hq_level(1);
        auto* entry = mProfile.mutable_attack_mode_data()->mutable_massacre_data()->add_star_bases();
        // The percents run from 5 to 14, which adds up to the 95 expected below.
        entry->set_destroy_percent(5 + i);
        entry->set_selected(i == 4);
        entry->set_prev_reward(100);
        entry->set_max_reward(400);
        entry->set_base_number(20 + i);
    }
    gameAPI::StarBase* base = load(game_logic::profile_data::MODE_ATTACK);
    ASSERT_NE(base, nullptr);
    PlayerMassacre& massacre = gameAPI::getPlayerMassacre(*base);
    // The rewards of 100 and 400 come back as 125 and 500 with the VIP bonus, while percent and
    // number stay as sent. Indices 10 and -1 are the first ones outside on either side.
    const struct
    {
        int32_t index;
        uint32_t destroy, prev, max, number;
    } cases[] = {
        {0, 5, 125, 500, 20},
        {9, 14, 125, 500, 29},
        {10, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        mLogLines.clear();
        EXPECT_EQ(massacre.getDestroyPercent(c.index), c.destroy);
        EXPECT_EQ(massacre.getPrevReward(c.index), c.prev);
        EXPECT_EQ(massacre.getMaxReward(c.index), c.max);
        EXPECT_EQ(massacre.getBaseNumber(c.index), c.number);
        // An index outside the ten logs one line in each getter, and a valid one logs none.
        const int lines = c.index >= 0 && c.index < 10 ? 0 : 1;
        for (const char* what : {"getDestroyPercent", "getPrevReward", "getMaxReward", "getBaseNumber"})
            EXPECT_EQ(mLogLines.count(std::string(what) + "():index > base count."), lines) << what;
    }
    EXPECT_EQ(massacre.getTotalDestroyPercent(), 95u);
    // The selection starts at base 4. The two indices outside are refused and only the last one,
    // 3, takes effect.
    for (int32_t index : {10, -1, 3})
        massacre.selectBaseForAttack(index);
    EXPECT_EQ(massacre.selectedBase(), 3);
    // A refused index keeps the earlier choice and does not clear it.
    massacre.selectBaseForAttack(10);
    EXPECT_EQ(massacre.selectedBase(), 3);
}

// Both lists hold three entries here, so 3 is the first index past the end and 2 the last valid
// one.
TEST_F(MassacreTest, MemberAndCorporationIndicesAnswerTheEmptyEntryAtMinusOneAndNothingPastTheList)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    answerPlayer(ok(playerState(BaseMassacre::ACTIVE, 3)));
    gameAPI::getPlayerMassacre(*base).requestWarStatus(0);
    answerCorp(ok(corpState(BaseMassacre::ACTIVE, 3)));
    gameAPI::getCorpMassacre(*base).requestWarStatus(0);
    // Both requests were sent before this wait, so each massacre has to settle before its list is
    // read.
    ASSERT_TRUE(settled(gameAPI::getPlayerMassacre(*base)) && settled(gameAPI::getCorpMassacre(*base)));
    const PlayerMassacre& player = gameAPI::getPlayerMassacre(*base);
    const CorpMassacre& corp = gameAPI::getCorpMassacre(*base);
    EXPECT_STREQ(player.getPlayerId(-1), "");
    EXPECT_EQ(player.getPlayerRank(-1), 0);
    // Past the list a text is null, whereas the entry at -1 gives an empty text; callers can tell
    // the two apart.
    EXPECT_EQ(player.getPlayerName(3), nullptr);
    EXPECT_EQ(player.getPlayerRank(5), 20);
    EXPECT_EQ(player.totalDamage(3), 0u);
    EXPECT_STREQ(corp.getCorporationName(-1), "");
    EXPECT_EQ(corp.getLogo(-1)->bg, 0u);
    EXPECT_EQ(corp.getCorporationName(7), nullptr);
    EXPECT_EQ(corp.getLogo(3), nullptr);
    // Other negative indices are refused with a soft assertion.
    mAsserts.clear();
    // A refused index ends like one past the list, so the rank is again 20.
    EXPECT_EQ(player.getPlayerRank(-2), 20);
    EXPECT_EQ(corp.getCorporationId(-5), nullptr);
    // One assertion from each massacre, since both check the index with the same expression.
    EXPECT_EQ(mAsserts.countExpression("index >= -1"), 2);
}

// Checks the conditions that close a massacre and the percent shown for a place, none of which
// needs a server answer.
TEST_F(MassacreTest, DisabledByHeadquartersAndCorporationAndTheRewardBonusOfAPlace)
{
    struct Case
    {
        const char* corporation;
        bool playerDisabled, corpNeedHQ, corpDisabled;
    } cases[] = {{"corp7", false, true, true}, {"", false, true, true}};
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    for (const Case& c : cases)
    {
        // Changes the corporation on the loaded base, so the answers must come from its current
        // value and not from one kept at load.
        base->getCorporationInfo().setId(c.corporation);
        // Expected to be the same in both cases, since the player massacre looks only at the
        // headquarters.
        EXPECT_EQ(gameAPI::getPlayerMassacre(*base).isDisabled(), c.playerDisabled);
        EXPECT_EQ(gameAPI::getCorpMassacre(*base).isNeedUpgradeHQ(), c.corpNeedHQ);
        EXPECT_EQ(gameAPI::getCorpMassacre(*base).isDisabled(), c.corpDisabled);
        EXPECT_EQ(gameAPI::getCorpMassacre(*base).isNeedCorp(), !*c.corporation);
    }
    EXPECT_EQ(BaseMassacre::minHQLevel("massacre"), 3);
    // A config that does not exist answers the fallback level of 15.
    EXPECT_EQ(BaseMassacre::minHQLevel("no_such_config"), 15);
    // The bonus is the coefficient's distance from 1 in percent: 1.25 gives 25, 0.9 gives -10 and
    // 1.005 comes out as 1. Place 4 has no entry, so its coefficient of 1 gives 0.
    const struct
    {
        int32_t place;
        int32_t bonus;
    } bonuses[] = {{1, 25}, {2, -10}, {3, 1}, {4, 0}};
    for (const auto& b : bonuses)
        EXPECT_EQ(BaseMassacre::rewardBonus("massacre", b.place), b.bonus) << b.place;
}

// Fills the queue until it refuses a request, then checks that a start refused in this way does
// not count as pending.
TEST_F(MassacreTest, ARefusedPostIsReportedAndLeavesTheKindFree)
{
    gameAPI::StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // A full default queue refuses the post.
    GSProtocol::Queue* queue = GSProtocol::getDefaultQueue();
    // The bound keeps the loop finite should the queue take everything, and the assertion after it
    // makes sure that a refusal really happened.
    int held = 0;
    while (held < 1000 && GSProtocol::makeRequest("proto_gs_api/test/hold", gs_protocol::KeyValues(), queue))
        ++held;
    ASSERT_LT(held, 1000);
    // Only lines logged by the refused start are to be counted.
    mLogLines.clear();
    gameAPI::getCorpMassacre(*base).requestStartWar();
    EXPECT_FALSE(gameAPI::getCorpMassacre(*base).isStartRequesting());
    EXPECT_EQ(mAsserts.countExpression("mStartWarHandle != GS_HANDLE_INVALID"), 1);
    EXPECT_EQ(
        mLogLines.count("requestStartWar():error in request \"/proto_gs_api/corporation_massacre/start_massacre\"."),
        1);
    // Once there is room the next call posts.
    GSProtocol::cancelQueue(queue);
    // Had the refused attempt been left marked as pending, this call would not post.
    gameAPI::getCorpMassacre(*base).requestStartWar();
    EXPECT_TRUE(gameAPI::getCorpMassacre(*base).isStartRequesting());
}
}  // namespace
