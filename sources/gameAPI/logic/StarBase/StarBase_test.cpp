/*
 * Checks how a StarBase is built from a profile, how it runs on the update queue and what it owns.
 * profileOfMode() supplies a nearly empty profile whose mode decides the flags and the reports
 * expected. The fixture gives each test the game-API queue, a virtual clock and a capture of
 * failed checks, so time passes only when a test moves it and a report can be counted. Ownership
 * is tested by comparing the numbers of live managers before, during and after the life of one or
 * two bases.
 */
#include "gameAPI/logic/StarBase/StarBase.h"

#include "common/content/Content.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/Settings/StarBaseAccountRecords.h"
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"
#include "gameAPI/logic/attack/AttackInfoAdsHelper.h"
#include "core/ClockSource.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/protocol/testing/ProfileFixtures.h"
#include "network/protocol/KeyValues.h"
#include "testing/LogCapture.h"

#include "profile_data.pb.h"
#include "pvp_match.pb.h"
#include "video.pb.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace
{
using game_logic::profile_data::ProfileData;
using gameAPI::StarBase;

ProfileData profileOfMode(game_logic::profile_data::StarBaseMode mode)
{
    ProfileData profile;
    qor_fixture::OwnBaseOptions none;
    // With no buildings, garbage, decorations or matches, a failed check comes from the mode under
    // test and not from placed content.
    none.buildings = none.garbage = none.decorations = none.matches = 0;
    qor_fixture::buildOwnBaseProfile(profile, none);
    // Without the fixture's space part, whose buildings are of ground types.
    profile.clear_space_star_base();
    // Set after the fixture has filled the profile, so nothing it writes can replace the mode.
    profile.set_mode(mode);
    return profile;
}

// The live managers of every base: missions, account records, events,
// special-offer slots, attack ads helpers.
using ManagerCounts = std::array<int32_t, 5>;
// The entries follow the order of liveManagers(). Special offers have one object for each kind
// from 0 to SOT_END - 1, hence SOT_END of them per base; the other managers have one.
constexpr ManagerCounts kOneBase = {1, 1, 1, gameAPI::SpecialOffers::SOT_END, 1};

ManagerCounts liveManagers()
{
    return {gameAPI::StarBaseMissions::live(), gameAPI::StarBaseAccountRecords::live(), gameAPI::StarBaseEvents::live(),
            gameAPI::SpecialOffers::live(), gameAPI::AttackInfoAdsHelper::live()};
}

// Gives the counts expected with that many more bases alive. Starting from 1 of each single
// manager, two more bases make 3 of each, and the offers grow by twice SOT_END. Tests compare
// against a starting count, so they do not rely on it being zero.
ManagerCounts plusBases(ManagerCounts counts, int32_t bases)
{
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] += kOneBase[i] * bases;
    return counts;
}

// The update queues with the game-API queue, on a virtual clock.
class StarBaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The queue system has to be up before a queue can be created in it. The queue must exist
        // because a base enters it when it starts.
        vary::init();
        vary::QueueParams params;
        params.capacity = 4;
        params.minStep = 1.0f;
        params.maxStep = 1.0f;
        params.name = "VARY_GAME_API_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kGameAPI, params));
    }
    // Bases are locals of the test bodies, so they are destroyed before the queues are shut down
    // here.
    void TearDown() override { vary::shutdown(); }

    zyr_time::VirtualClock mClock;
    // Declared after the clock it refers to, so it is destroyed before that clock.
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_test::AssertCapture mAsserts;
};

TEST_F(StarBaseTest, TheProfileModeGivesTheBaseModeAndItsFlags)
{
    using M = game_logic::profile_data::StarBaseMode;
    struct Case
    {
        M profileMode;
        StarBase::Mode mode;
        bool event;
        bool defense;
        const char* report;  // "" when none
    };
    const Case cases[] = {
        {M::MODE_OWN, StarBase::modeOwn, false, false, ""},
        {M::MODE_GUEST, StarBase::modeGuest, false, false, "profileData->has_guest_mode_data()"},
        {M::MODE_GUEST_ALT, StarBase::modeGuest, false, false, "profileData->has_guest_mode_data()"},
        {M::MODE_ATTACK, StarBase::modeAttack, false, false, "profileData->has_attack_mode_data()"},
        {M::MODE_REPLAY, StarBase::modeReplay, false, false, "profileData->has_replay_mode_data()"},
        {M::MODE_DEVELOPER, StarBase::modeDeveloper, false, false, ""},
        // An editor base lays its buildings out from a preset, absent here.
        {M::MODE_EDITOR, StarBase::modeEditor, false, false, "profileData->star_base_presets_size() > 0"},
        {M::MODE_EVENT_OWN, StarBase::modeOwn, true, false, ""},
        {M::MODE_RESERVED, StarBase::modeOwn, false, false, "Unknown star base mode!"},
        // The defense battle's session reads its units from the defense config, absent here.
        {M::MODE_DEFENSE, StarBase::modeAttack, false, true, "unitsElem.isValid()"},
    };
    for (const Case& c : cases)
    {
        // Reports of the previous mode are dropped, so each count belongs to one base.
        mAsserts.clear();
        ProfileData profile = profileOfMode(c.profileMode);
        const StarBase base(profile);
        EXPECT_EQ(base.getMode(), c.mode) << c.profileMode;
        EXPECT_EQ(base.isEventBase(), c.event) << c.profileMode;
        EXPECT_EQ(base.isDefenseBase(), c.defense) << c.profileMode;
        // The event base and the unknown mode both end up as modeOwn, so they can change as well;
        // the defense base counts as an attack and cannot.
        EXPECT_EQ(base.canChange(), c.mode == StarBase::modeOwn) << c.profileMode;
        EXPECT_EQ(base.isDeveloper(), c.mode == StarBase::modeDeveloper) << c.profileMode;
        // A mode with an expected report must give that one exactly once, and other reports are
        // not ruled out. A mode without one must give none at all.
        if (*c.report)
            EXPECT_EQ(mAsserts.countExpression(c.report), 1) << c.profileMode;
        else
            EXPECT_EQ(mAsserts.count(), 0u) << c.profileMode;
    }
    EXPECT_STREQ(StarBase::getModeName(StarBase::modeReplay), "mode_replay");
    // A mode out of range gives an empty name and a report, not null.
    EXPECT_STREQ(StarBase::getModeName(6), "");
    EXPECT_EQ(mAsserts.countExpression("mode < numModes"), 1);
}

// Only the own base tells whether the player is premium; content requests
// then carry the mark.
TEST_F(StarBaseTest, TheOwnBaseSetsThePremiumMarkOfContentRequests)
{
    // Fills the arguments of a content request and looks for the key. Only its presence counts,
    // not its value.
    const auto premiumAsked = [] {
        gs_protocol::KeyValues args;
        content::checkForUpdates(&args);
        for (const auto& pair : args.pairs())
            if (pair.key() == "is_premium")
                return true;
        return false;
    };
    struct Case
    {
        game_logic::profile_data::StarBaseMode mode;
        bool premium;
        bool asked;
    };
    // The order of the rows matters, as the mark outlives the base that set it. The developer base
    // has a profile without premium and still finds the mark of the row before; only the next own
    // base takes it away.
    const Case cases[] = {
        {game_logic::profile_data::MODE_OWN, true, true},
        {game_logic::profile_data::MODE_DEVELOPER, false, true},  // left as the own base set it
        {game_logic::profile_data::MODE_OWN, false, false},
    };
    zyr_test::LogCapture log;
    for (const Case& c : cases)
    {
        ProfileData profile = profileOfMode(c.mode);
        profile.set_is_premium(c.premium);
        const StarBase base(profile);
        EXPECT_EQ(premiumAsked(), c.asked) << c.mode << " " << c.premium;
    }
    // Three bases are built, but the log line appears just once.
    EXPECT_EQ(log.count("is_premium flag received from starbase!"), 1);
    // The mark is not tied to a base, so it is taken back for the tests that follow.
    content::setPremium(false);
}

TEST_F(StarBaseTest, TheOwnerAndRolesComeFromTheProfileAndTheEpicFlagFromThePrefixOnly)
{
    // The first id begins with the prefix and has more after it, the second holds it but not at
    // the start, and the third stops short of it.
    for (const auto& [id, epic] : {std::pair{"EpicBase_7", true}, {"xEpicBase", false}, {"Epic", false}})
    {
        ProfileData profile = profileOfMode(game_logic::profile_data::MODE_OWN);
        profile.set_player_id(id);
        const StarBase base(profile);
        EXPECT_STREQ(base.getPlayerId(), id);
        EXPECT_EQ(base.isEpicBase(), epic) << id;
    }
    ProfileData profile = profileOfMode(game_logic::profile_data::MODE_DEVELOPER);
    // Starts from an empty list, so the two actions added are the only ones granted and managing
    // the own base must come out false.
    profile.clear_available_developer_actions();
    profile.add_available_developer_actions(game_logic::profile_data::MANAGE_OTHER_STAR_BASE);
    profile.add_available_developer_actions(game_logic::profile_data::MANAGE_MISSION);
    profile.mutable_star_base()->set_is_space_base(true);
    const StarBase base(profile);
    EXPECT_FALSE(base.canManageOwnStarBase());
    EXPECT_TRUE(base.canManageOtherStarBase());
    EXPECT_TRUE(base.canManageMission());
    EXPECT_TRUE(base.isSpaceBase());

    // A too long owner id is cut to 63 characters.
    ProfileData longId = profileOfMode(game_logic::profile_data::MODE_OWN);
    longId.set_player_id(std::string(80, 'p'));
    EXPECT_EQ(std::string(StarBase(longId).getPlayerId()), std::string(63, 'p'));
}

TEST_F(StarBaseTest, StartsOnceAndAdvancesOnRealTimeTimesTheQueueSpeed)
{
    ProfileData profile = profileOfMode(game_logic::profile_data::MODE_OWN);
    StarBase base(profile);
    // Stopping a base that is not running is reported and leaves it stopped.
    base.stop();  // never started
    EXPECT_EQ(mAsserts.countExpression("mStarted && inQueue()"), 1);
    EXPECT_FALSE(base.isStarted());

    ASSERT_TRUE(base.start());
    // A second start also answers true, so callers may repeat it.
    EXPECT_TRUE(base.start());
    EXPECT_TRUE(base.inQueue());

    // Real time passes at twice the game speed; the queue's own steps do not matter.
    vary::setQueueSpeed(game_queues::kGameAPI, 2.0f);
    // Three real seconds at speed 2 make 6 game seconds, although the update is given a step of 1.
    // Half a second more adds 1, which makes 7.
    mClock.advanceSeconds(3.0);
    vary::update(1.0f);
    EXPECT_NEAR(base.getElapsedGameTime(), 6.0, 1e-6);
    mClock.advanceSeconds(0.5);
    vary::update(1.0f);
    EXPECT_NEAR(base.getElapsedGameTime(), 7.0, 1e-6);

    base.stop();
    EXPECT_FALSE(base.isStarted());
    EXPECT_FALSE(base.inQueue());
}
TEST_F(StarBaseTest, EveryModeMakesItsManagersWithTheBaseAndTheBaseTakesThemAlong)
{
    using M = game_logic::profile_data::StarBaseMode;
    // Taken before the loop, so managers alive from elsewhere do not spoil the comparison.
    const ManagerCounts before = liveManagers();
    for (M mode : {M::MODE_OWN, M::MODE_EVENT_OWN, M::MODE_DEVELOPER, M::MODE_GUEST, M::MODE_ATTACK})
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ProfileData profile = profileOfMode(mode);
        auto base = std::make_unique<StarBase>(profile);
        // Each of these modes makes the whole set during construction, before a getter is called.
        EXPECT_EQ(liveManagers(), plusBases(before, 1));
        ASSERT_NE(base->getMissionRecords(), nullptr);
        ASSERT_NE(base->getAccountRecords(), nullptr);
        for (int32_t kind = 0; kind < gameAPI::SpecialOffers::SOT_END; ++kind)
        {
            ASSERT_NE(gameAPI::SpecialOffers::of(base.get(), kind), nullptr) << kind;
            EXPECT_EQ(gameAPI::SpecialOffers::of(base.get(), kind)->getType(), kind);
        }
        // Kinds run from 0 to SOT_END - 1; the values just outside on both sides give null.
        EXPECT_EQ(gameAPI::SpecialOffers::of(base.get(), gameAPI::SpecialOffers::SOT_END), nullptr);
        EXPECT_EQ(gameAPI::SpecialOffers::of(base.get(), -1), nullptr);
        // A look at the events after the construction finds the ones it made.
        EXPECT_EQ(&gameAPI::getCorporateWars(*base), &base->getEventRecords().war);
        // Counted again after the lookups: a getter that made a manager of its own on first use
        // would raise the number.
        EXPECT_EQ(liveManagers(), plusBases(before, 1));
        // Destroying the base must bring the counts back to where they began, so no manager
        // outlives it.
        base.reset();
        EXPECT_EQ(liveManagers(), before);
    }
}

TEST_F(StarBaseTest, TwoBasesInOneProcessHoldTwoIndependentSetsOfManagers)
{
    const ManagerCounts before = liveManagers();
    ProfileData first = profileOfMode(game_logic::profile_data::MODE_OWN);
    // The two preview times differ, so an answer shows which profile a base was loaded from.
    first.mutable_periodic_event()->set_preview_timestamp(1000);
    ProfileData second = profileOfMode(game_logic::profile_data::MODE_OWN);
    second.mutable_periodic_event()->set_preview_timestamp(2000);
    auto a = std::make_unique<StarBase>(first);
    auto b = std::make_unique<StarBase>(second);
    EXPECT_EQ(liveManagers(), plusBases(before, 2));

    // Each base answers with its own objects, loaded from its own profile.
    EXPECT_NE(&gameAPI::getMissions(*a), &gameAPI::getMissions(*b));
    EXPECT_NE(&gameAPI::getEventMissions(*a), &gameAPI::getEventMissions(*b));
    EXPECT_NE(&gameAPI::getEventRewards(*a), &gameAPI::getEventRewards(*b));
    EXPECT_NE(&gameAPI::getSettings(*a), &gameAPI::getSettings(*b));
    EXPECT_NE(&gameAPI::getAuthorization(*a), &gameAPI::getAuthorization(*b));
    EXPECT_NE(&gameAPI::getCorporateWars(*a), &gameAPI::getCorporateWars(*b));
    EXPECT_NE(&gameAPI::getCorpMassacre(*a), &gameAPI::getCorpMassacre(*b));
    EXPECT_NE(&gameAPI::getPlayerMassacre(*a), &gameAPI::getPlayerMassacre(*b));
    for (int32_t kind = 0; kind < gameAPI::SpecialOffers::SOT_END; ++kind)
        EXPECT_NE(gameAPI::SpecialOffers::of(a.get(), kind), gameAPI::SpecialOffers::of(b.get(), kind)) << kind;
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*a).getPreviewTimestamp(), 1000u);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*b).getPreviewTimestamp(), 2000u);
    // A change to one base's helper stays its own.
    gameAPI::AttackInfoAdsHelper& adsA = gameAPI::AttackInfoAdsHelper::of(&a->getAttackInfo());
    gameAPI::AttackInfoAdsHelper& adsB = gameAPI::AttackInfoAdsHelper::of(&b->getAttackInfo());
    ASSERT_NE(&adsA, &adsB);
    // Both helpers are reset, so each watch time starts from a known state before one of them is
    // loaded.
    adsA.reset();
    adsB.reset();
    const auto timeOf = [](const gameAPI::AttackInfoAdsHelper& ads) { return ads.getFastConstructionLastWatch(); };
    game_logic::pvp_match::PVPMatch match;
    game_logic::video::VideoInfo* video = match.mutable_player_video()->add_videos();
    video->set_video_type(game_logic::video::VideoType(gameAPI::AttackInfoAdsHelper::bvtFastConstruction));
    video->set_last_watch_time(4321);
    // Only the first helper loads the match, so 4321 must show there while the second still
    // answers 0.
    adsA.loadLastVideos(match);
    EXPECT_EQ(timeOf(adsA), 4321u);
    EXPECT_EQ(timeOf(adsB), 0u);

    // The first base goes with its set; the second keeps its own, as it was.
    gameAPI::Missions* missionsB = &gameAPI::getMissions(*b);
    gameAPI::SpecialOffers* offerB = gameAPI::SpecialOffers::of(b.get(), gameAPI::SpecialOffers::SOT_MONETIZER);
    gameAPI::CorporateWars* warB = &gameAPI::getCorporateWars(*b);
    a.reset();
    // One set has gone and one remains. The checks that follow read the second base's values again
    // to show that they were left untouched.
    EXPECT_EQ(liveManagers(), plusBases(before, 1));
    EXPECT_EQ(&gameAPI::getMissions(*b), missionsB);
    EXPECT_EQ(gameAPI::SpecialOffers::of(b.get(), gameAPI::SpecialOffers::SOT_MONETIZER), offerB);
    EXPECT_EQ(&gameAPI::getCorporateWars(*b), warB);
    EXPECT_EQ(gameAPI::getPeriodicalEvent(*b).getPreviewTimestamp(), 2000u);
    EXPECT_EQ(timeOf(gameAPI::AttackInfoAdsHelper::of(&b->getAttackInfo())), 0u);
    b.reset();
    EXPECT_EQ(liveManagers(), before);
    // Neither building two bases side by side nor destroying them one after the other may trigger
    // a report.
    EXPECT_EQ(mAsserts.count(), 0u);
}
}  // namespace
