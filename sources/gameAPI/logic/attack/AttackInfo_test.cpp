// The attack session on the loopback server: its set-up from the attack
// data, the preview and the start handshake, the battle timer, the finish
// with its match log, and the battle's accounting as attack actions.
#include "gameAPI/logic/attack/AttackInfo.h"

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/SpaceMap/SpaceMap.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameplay/game/Game.h"

#include "gameAPI/logic/attack/AttackLogCodes.h"

#include "mini_boosts.pb.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;
namespace profile = gameAPI::profile;
namespace units = gameAPI::units;

using Actions = std::vector<PostedAction>;
using Args = std::vector<std::pair<std::string, std::string>>;

// Writes a space after each argument, the last one included, so expected texts with arguments end
// in a space.
std::string argsText(const Args& args)
{
    std::string text;
    for (const auto& [name, value] : args)
        text += name + "=" + value + " ";
    return text;
}

// "name a=v ..." per action, joined with "; ".
std::string describe(const Actions& actions)
{
    // An action without arguments gets no trailing space, as in "merc_spawn", while one with them
    // reads "unit_spawn type=i:3 ". No actions give an empty text, which the tests use to state
    // that nothing was sent.
    std::string text;
    for (const PostedAction& action : actions)
        text += (text.empty() ? "" : "; ") + action.name + (action.args.empty() ? "" : " ") + argsText(action.args);
    return text;
}

// Adds nothing of its own: the profile, the match and the loopback server come from AttackTest.
// Tests change those messages first, then load, since a session is set up from them at load.
class AttackInfoTest : public AttackTest
{
};

// ---- Set-up ----

TEST_F(AttackInfoTest, TheAttackDataSetsUpPortsArmiesTechnologiesHeroesAndTheFlags)
{
    attack()->set_battle_start_time(uint32_t(mNow));
    attack()->set_battle_end_time(uint32_t(mNow + 90));
    attack()->set_timer_enabled(true);
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    EXPECT_EQ(info.getStatus(), AttackInfo::sInited);
    ASSERT_EQ(info.getNumStarports(), 5);
    EXPECT_EQ(info.getStarPortUID(4), 104u);
    // Port 1 is the empty one, which makes its later selection a test of the allowance.
    EXPECT_EQ(info.getStarPortUnitsCapacity(1), 0);
    // The first of the largest capacity, the riders' port 102 with its
    // cooldown: the heroes allow empty ports only after the default.
    EXPECT_EQ(info.getSelectedStarPortIndex(), 2);
    // The tolerance of a second allows for the clock moving between the load and this check.
    EXPECT_NEAR(info.getMercenariesCooldown(), 120, 1);
    // The default choice is remembered as well, although no selectStartPort call was made here.
    EXPECT_EQ(AttackInfo::getRememberedStarPort(), 2);
    ASSERT_EQ(info.getNumUnitGroups(AttackInfo::atMain), 1);
    EXPECT_EQ(info.getUnitGroupType(0, 0), units::utRider);
    // Army 0 becomes the chosen port's army: the grenadiers of port 103.
    ASSERT_TRUE(info.selectStartPort(3));
    EXPECT_EQ(info.getUnitGroupType(0, 0), units::utGrenadier);
    EXPECT_EQ(info.getUnitGroupCount(0, 0), 5);
    EXPECT_EQ(info.getUnitGroupLevel(0, 0), 2);
    // The cooldown reported is that of the chosen port: 120 s at port 2, none at port 3.
    EXPECT_EQ(info.getMercenariesCooldown(), 0);
    // The allowance lets the scripts take the empty port themselves.
    ASSERT_TRUE(info.selectStartPort(1));
    // An empty port leaves the main army without groups, while the reinforcements and the
    // mercenaries stay, as they do not belong to a port.
    EXPECT_EQ(info.getNumUnitGroups(AttackInfo::atMain), 0);
    EXPECT_EQ(info.getNumUnitGroups(AttackInfo::atReinforcements), 1);
    EXPECT_EQ(info.getNumUnitGroups(AttackInfo::atMercenaries), 2);
    EXPECT_EQ(info.getUnitGroupType(AttackInfo::atDaily, 0), units::utHeavyRobot);
    EXPECT_EQ(info.getTechGroupSize(0, 0), 2);
    EXPECT_EQ(info.getNumTechGroups(1), 0);
    // The tank's clone in repair stays at home.
    EXPECT_EQ(info.getAvailableHeroesSizeByType(0), 2);
    EXPECT_EQ(info.getHeroTypeCount(0).total, 2);
    EXPECT_EQ(info.getAvailableHeroesSizeByType(1), 1);
    EXPECT_EQ(info.getAvailableHeroesSizeByType(2), 0);
    EXPECT_EQ(info.getHeroLevelByType(0), 2);
    EXPECT_STREQ(info.getQuerySession(), "qs-1");
    EXPECT_EQ(info.getHQLevel(), 6);
    EXPECT_EQ(info.getStorageGrabPercent(), 50);
    EXPECT_EQ(info.getMineGrabPercent(), 30);
    EXPECT_EQ(info.getTrophiesForStars(3), 30);
    EXPECT_TRUE(info.getAllowEmptyStarPort());  // it brings heroes
    EXPECT_TRUE(info.getHasNext());
    EXPECT_FLOAT_EQ(info.getLootCoef(), 1.0f);
}

TEST_F(AttackInfoTest, TwoSpaceAttacksInOneProcessEachKeepTheirOwnGalaxyMap)
{
    // The bases read this one shared profile when they are built. Rewriting it for the next base
    // must therefore leave the maps of earlier bases alone.
    const auto listOn = [this](bool space, std::initializer_list<const char*> ids) {
        mProfile.mutable_star_base()->set_is_space_base(space);
        mProfile.clear_space_maps();
        for (const char* id : ids)
            mProfile.add_space_maps()->set_player_id(id);
    };
    listOn(true, {"orion", "vega"});
    StarBase* a = loadAttack();
    ASSERT_NE(a, nullptr);
    const gameAPI::SpaceMap* mapA = a->getAttackInfo().getAttackerSpaceMap();
    ASSERT_NE(mapA, nullptr);
    // A second space attack and a ground one beside the first.
    listOn(true, {"lyra"});
    // This base is built directly instead of through loadAttack, so it lives beside the first one
    // and can be destroyed while the first is still in use.
    auto b = std::make_unique<StarBase>(mProfile);
    listOn(false, {"deneb"});
    const StarBase onGround(mProfile);
    const gameAPI::SpaceMap* mapB = b->getAttackInfo().getAttackerSpaceMap();
    ASSERT_NE(mapB, nullptr);
    EXPECT_NE(mapA, mapB);
    EXPECT_EQ(onGround.getAttackInfo().getAttackerSpaceMap(), nullptr);
    // The first session is asked again after two more were built, since a map kept in one shared
    // place would by now be replaced or cleared.
    ASSERT_EQ(a->getAttackInfo().getAttackerSpaceMap(), mapA);
    ASSERT_EQ(mapA->getItemsCount(), 2);
    EXPECT_STREQ(mapA->getPlayerId(1), "vega");
    ASSERT_EQ(mapB->getItemsCount(), 1);
    EXPECT_STREQ(mapB->getPlayerId(0), "lyra");
    // The lists decide this: two players leave the first session a next one, a single player
    // leaves the second session none.
    EXPECT_TRUE(a->getAttackInfo().getHasNext());
    EXPECT_FALSE(b->getAttackInfo().getHasNext());
    // The second attack's end leaves the first's map as it was.
    b.reset();
    ASSERT_EQ(a->getAttackInfo().getAttackerSpaceMap(), mapA);
    ASSERT_EQ(mapA->getItemsCount(), 2);
    EXPECT_STREQ(mapA->getPlayerId(0), "orion");
}

TEST_F(AttackInfoTest, TheDefaultStarPortFollowsCapacitiesTheEmptyRuleAndTheRememberedIndex)
{
    struct Case
    {
        std::vector<int32_t> capacities;
        bool heroes;         // heroes allow empty ports
        bool allowField;     // field 33
        int32_t remembered;  // -1 none
        int32_t expected;
        bool emptyAllowed;  // the allowance once set up
    };
    // The allowance is set after the default is chosen: the default never
    // falls on an empty port, and the allowance opens the scripts' choice.
    const Case cases[] = {
        {{20, 30, 30, 10}, false, false, -1, 1, false},  // the first of the largest
        {{20, 30, 30, 10}, true, false, -1, 1, true},    // heroes: still the first
        {{0, 0, 0}, false, false, -1, -1, false},        // nothing usable
        {{0, 0, 0}, false, true, -1, -1, true},          // allowed: still none by default
        {{20, 30, 5}, false, false, 2, 2, false},        // the remembered port while usable
        {{20, 30, 0}, false, false, 2, 1, false},        // not with capacity 0
        {{20, 30, 0}, true, false, 2, 1, true},          // nor with heroes
        {{20, 30}, false, false, 4, 1, false},           // nor past the ports
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "remembered " << c.remembered << " heroes " << c.heroes);
        // The attack message is shared by the cases, so the previous row's ports, units and heroes
        // are removed before this row's are added.
        auto* a = attack();
        a->clear_star_ports();
        a->clear_units();
        a->clear_heroes();
        for (size_t i = 0; i < c.capacities.size(); ++i)
        {
            auto* port = a->add_star_ports();
            port->set_star_port_uid(uint32_t(200 + i));
            port->set_units_capacity(uint32_t(c.capacities[i]));
            // Port i receives i + 1 marines, so the size of the main army's first group tells
            // which port was really taken: port 2 gives 3.
            addUnits(a->mutable_units(), units::utMarine, uint32_t(i + 1), 1, uint32_t(200 + i));
        }
        if (c.heroes)
            a->add_heroes()->set_hero_type(game_logic::heroes::HeroType(1));
        a->set_allow_empty_star_port(c.allowField);
        // The remembered index is static and outlives a session. Without this call a row's choice
        // would decide the default of the next row.
        AttackInfo::clearRememberedStarPort();
        if (c.remembered >= 0)
        {
            // The remembered index comes from an earlier attack's choice.
            StarBase* first = loadAttack();
            ASSERT_NE(first, nullptr);
            a->clear_star_ports();
            // One port more than the remembered index makes that index exist, and capacity 1 makes
            // it usable. For index 4 this adds five ports.
            for (int32_t i = 0; i <= c.remembered; ++i)
            {
                auto* port = a->add_star_ports();
                port->set_star_port_uid(uint32_t(300 + i));
                port->set_units_capacity(1);
            }
            // Ports are read at load, so the new list needs another load before one of them can be
            // chosen. The choice is then made on the current base.
            ASSERT_NE(loadAttack(), nullptr);
            ASSERT_TRUE(profile::getStarBaseRef().getAttackInfo().selectStartPort(c.remembered));
            // The row's own ports return with the uids 200 and up that its units still refer to.
            // The remembered index is now in place for the load that is checked.
            a->clear_star_ports();
            for (size_t i = 0; i < c.capacities.size(); ++i)
            {
                auto* port = a->add_star_ports();
                port->set_star_port_uid(uint32_t(200 + i));
                port->set_units_capacity(uint32_t(c.capacities[i]));
            }
        }
        StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        const AttackInfo& info = base->getAttackInfo();
        EXPECT_EQ(info.getSelectedStarPortIndex(), c.expected);
        // The army is checked along with the index, since a right index with another port's units
        // would still be wrong.
        if (c.expected >= 0)
            EXPECT_EQ(info.getUnitGroupCount(0, 0), c.expected + 1);
        else
            EXPECT_EQ(info.getNumUnitGroups(0), 0);
        EXPECT_EQ(info.getAllowEmptyStarPort(), c.emptyAllowed);
        // The last port, empty or not, can be chosen exactly when allowed or usable.
        const int32_t last = int32_t(c.capacities.size()) - 1;
        // This check comes last because a successful call changes the selection. For capacities
        // 20, 30, 0 the last port is refused without heroes and accepted with them.
        EXPECT_EQ(base->getAttackInfo().selectStartPort(last), c.emptyAllowed || c.capacities[size_t(last)] > 0);
    }
}

TEST_F(AttackInfoTest, OutsideDataIsCutOrDroppedAndAnOwnBaseRequestForgetsThePort)
{
    // 600 characters are longer than the session keeps: 511 of them remain, and the rest is cut
    // off without refusing the set-up.
    const std::string session(600, 'q');
    attack()->set_query_session(session);
    auto* sixth = attack()->add_star_ports();
    // The fixture already has five ports, so this one has index 5. It is dropped at load: the
    // count stays 5 and selecting index 5 is refused below.
    sixth->set_star_port_uid(999);
    sixth->set_units_capacity(90);
    // A cooldown far past the configured one is capped at it.
    attack()->mutable_star_ports(0)->set_mercenaries_cooldown_end_time(uint32_t(mNow + 90000));
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    const AttackInfo& info = base->getAttackInfo();
    EXPECT_EQ(std::string(info.getQuerySession()), session.substr(0, 511));
    EXPECT_EQ(info.getNumStarports(), 5);
    EXPECT_EQ(info.getSelectedStarPortIndex(), 2);
    ASSERT_TRUE(base->getAttackInfo().selectStartPort(0));
    // Port 0 has to be selected first, as the cooldown belongs to the chosen port. Its 90000 s
    // come out as the configured 600, and no tolerance is needed because the excess dwarfs any
    // clock drift.
    EXPECT_EQ(info.getMercenariesCooldown(), 600);
    // A bad port index is refused and changes nothing.
    EXPECT_FALSE(base->getAttackInfo().selectStartPort(5));
    EXPECT_EQ(info.getSelectedStarPortIndex(), 0);

    mServer.setHandler(qor_test::kEnter, [this](const Call&) {
        game_logic::profile_data::ProfileData own = ownProfile();
        return Reply::success(own.SerializeAsString(), mNow);
    });
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    // No frame is pumped between the request and this check, so sending the request is what
    // forgets the port, not its answer.
    EXPECT_EQ(AttackInfo::getRememberedStarPort(), -1);
}

TEST_F(AttackInfoTest, AnArmyGroupOutsideTheUnitTablesRefusesTheWholeSetUp)
{
    addUnits(attack()->mutable_reinforcement_units(), units::utMarine, 1, 9);  // level 9 does not exist
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    // One bad group in a secondary army is enough: the base still loads, but its attack stays
    // invalid and refuses the preview, instead of going on without that group.
    EXPECT_EQ(base->getAttackInfo().getStatus(), AttackInfo::sInvalid);
    EXPECT_FALSE(base->getAttackInfo().startPreview());
}

// ---- Replays and defense battles ----

TEST_F(AttackInfoTest, AReplaySetsUpFromItsStreamStartsAtOnceAndFinishesAtSpeedOne)
{
    // A recorded battle to replay.
    StarBase* attackBase = loadAttack();
    ASSERT_NE(attackBase, nullptr);
    AttackInfo& recorded = attackBase->getAttackInfo();
    // The recorded battle has to pass through its start and finish, so that the stream holds a
    // complete run with a spawn and a hit.
    ASSERT_TRUE(toBattle(recorded));
    ASSERT_TRUE(recorded.spawnUnit(0, 0, Vec2(2, 2), false));
    // The first unit spawned in a battle gets kFirstBattleObjectId, which is why this uid is known
    // without asking for it.
    ASSERT_TRUE(recorded.hitUnit(AttackInfo::kFirstBattleObjectId, 40));
    ASSERT_TRUE(recorded.finishBattle("done"));
    ASSERT_TRUE(pumpUntil([&] { return recorded.getStatus() == AttackInfo::sFinished; }));
    // The bytes are copied out now because the log belongs to the recorded session, and the replay
    // load below sets up another one.
    const std::string stream(reinterpret_cast<const char*>(recorded.getAttackLog().getData()),
                             recorded.getAttackLog().getDataSize());
    ASSERT_FALSE(stream.empty());

    auto* replay = mProfile.mutable_replay_mode_data();
    replay->set_replay_data(stream);
    replay->set_match_type(game_logic::pvp_match::MATCH_REVENGE);
    // Both usual reasons for allowing an empty port, the field and the heroes, are removed. The
    // allowance seen below can then come only from the replay mode.
    attack()->set_allow_empty_star_port(false);
    attack()->clear_heroes();
    StarBase* base = load(game_logic::profile_data::MODE_REPLAY);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getMode(), StarBase::modeReplay);
    AttackInfo& info = base->getAttackInfo();
    EXPECT_EQ(info.getStatus(), AttackInfo::sInited);
    EXPECT_EQ(base->getReplayType(), int32_t(game_logic::pvp_match::MATCH_REVENGE));
    EXPECT_EQ(info.getAttackLog().getMode(), gameAPI::AttackLog::modePlayer);
    EXPECT_EQ(info.getSelectedStarPortIndex(), 2);  // the default, then empty ports allowed
    EXPECT_TRUE(info.getAllowEmptyStarPort());
    EXPECT_EQ(info.getNumStarports(), 5);
    EXPECT_STREQ(info.getAttackerInfo().getName(), "Owner");

    ASSERT_TRUE(info.startPreview());
    // No scene, no start request: the battle runs at once on the player's time.
    ASSERT_TRUE(info.goToBattle());
    EXPECT_EQ(info.getStatus(), AttackInfo::sBattle);
    EXPECT_EQ(info.getBaseObjectIdOffset(), AttackInfo::kFirstBattleObjectId);
    EXPECT_EQ(info.getAttackLog().getStatus(), gameAPI::AttackLog::sPlaying);
    EXPECT_FLOAT_EQ(info.getTimer(), info.getAttackLog().getRemainingTime());
    // The timer is compared again after some frames, to show that it keeps following the log
    // rather than having just started equal to it.
    pumpFrames(5);
    EXPECT_FLOAT_EQ(info.getTimer(), info.getAttackLog().getRemainingTime());
    EXPECT_TRUE(callsTo(attack_paths::kEnter).empty());

    // The finish comes at once, with the game's speed back to 1.
    info.getAttackLog().setPlaySpeed(3);
    // The speed is raised first, because a finish at speed 1 could not show that it resets the
    // speed.
    EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 3.0f);
    ASSERT_TRUE(info.finishBattle(""));
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinished);
    EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 1.0f);
    // A finish request sent late would need frames to reach the server, so some are pumped before
    // its absence is checked.
    pumpFrames(5);
    EXPECT_TRUE(callsTo(attack_paths::kFinish).empty());
}

TEST_F(AttackInfoTest, ADefenseBattleTakesItsGroupsHeroesAndTechsAndFinishesAtOnce)
{
    addConfig("defense_mode", [](plist::Elem root) {
        plist::Elem levels = plist::addDict(root, "units_visual_levels");
        // The wave is compared with these limits in turn: 7 is not below 5 but is below 10, which
        // gives level 2. Wave 3 would give level 1.
        plist::addInt(levels, "1", 5);
        plist::addInt(levels, "2", 10);
        plist::addInt(levels, "3", 20);
        plist::Elem unitsInfo = plist::addDict(plist::addArray(root, "units_info"), nullptr);
        plist::addInt(unitsInfo, units::getUnitName(units::utGrenadier), 1);
        // An unknown name is skipped without leaving a gap, so the three entries make two groups
        // and the marines take index 1.
        plist::addInt(unitsInfo, "no_such_unit", 1);
        plist::addInt(unitsInfo, units::getUnitName(units::utMarine), 1);
        plist::Elem heroesInfo = plist::addDict(plist::addArray(root, "heroes_info"), nullptr);
        // The heroes are listed in the opposite order of their types. They are counted by type, so
        // this order has no effect on the checks.
        plist::addInt(heroesInfo, "killer", 1);
        plist::addInt(heroesInfo, "tank", 1);
    });
    mProfile.mutable_defense_mode_data()->set_wave_number(7);
    StarBase* base = load(game_logic::profile_data::MODE_DEFENSE);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->isDefenseBase());
    AttackInfo& info = base->getAttackInfo();
    EXPECT_EQ(info.getStatus(), AttackInfo::sInited);
    EXPECT_TRUE(info.isDefenseMode());
    EXPECT_TRUE(info.getAllowEmptyStarPort());
    // Wave 7: the first level whose threshold lies above it, 2.
    ASSERT_EQ(info.getNumUnitGroups(0), 2);
    EXPECT_EQ(info.getUnitGroupType(0, 0), units::utGrenadier);
    EXPECT_EQ(info.getUnitGroupType(0, 1), units::utMarine);
    EXPECT_EQ(info.getUnitGroupLevel(0, 1), 2);
    EXPECT_EQ(info.getUnitGroupCount(0, 0), 999999);
    EXPECT_EQ(info.getAvailableHeroesSizeByType(0), 1);
    EXPECT_EQ(info.getAvailableHeroesSizeByType(1), 1);
    EXPECT_EQ(info.getAvailableHeroesSizeByType(2), 0);
    ASSERT_EQ(info.getNumTechGroups(0), 3);
    // The config above names no technologies, so these three, with their order, level and size,
    // come from the defense set-up itself.
    const int32_t techOrder[] = {gameAPI::techs::ttAirStrike, gameAPI::techs::ttDurtyBomb, gameAPI::techs::ttNanoHeal};
    for (int32_t g = 0; g < 3; ++g)
    {
        EXPECT_EQ(info.getTechGroupType(0, g), techOrder[g]) << g;
        EXPECT_EQ(info.getTechGroupLevel(0, g), 1);
        EXPECT_EQ(info.getTechGroupSize(0, g), 1);
    }

    // The scene alone starts it: no start request, no recorder.
    ASSERT_TRUE(info.startPreview());
    ASSERT_TRUE(info.goToBattle());
    // The null argument reports a scene that loaded well. The status is checked straight after it,
    // with no frame pumped, so the battle starts inside the event.
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    EXPECT_EQ(info.getStatus(), AttackInfo::sBattle);
    EXPECT_TRUE(callsTo(attack_paths::kEnter).empty());
    EXPECT_NE(info.getAttackLog().getStatus(), gameAPI::AttackLog::sRecording);
    EXPECT_TRUE(info.getTimerEnabled());
    EXPECT_FALSE(info.techUse(0, 0, Vec2(1, 1)));  // the defense mode's own technologies
    // As in the replay test, a changed speed is needed for the finish to have something to reset.
    game::setGameSpeed(2);
    ASSERT_TRUE(info.finishBattle("max_wave_reached"));
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinished);
    EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 1.0f);
    pumpFrames(5);
    EXPECT_TRUE(callsTo(attack_paths::kFinish).empty());
}

// ---- Flow ----

TEST_F(AttackInfoTest, ThePreviewRunsOutIntoTheHandshakeWhichStartsTheBattleOnceBothHaveCome)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    // Emptying the journal here keeps script calls made during the load out of the exact text
    // compared below.
    journal();
    ASSERT_TRUE(info.startPreview());
    EXPECT_EQ(info.getStatus(), AttackInfo::sPreview);
    EXPECT_FLOAT_EQ(info.getTimer(), 30.0f);
    // 29.5 of the 30 s leave 0.5, still a preview. The next second passes zero, and update itself
    // then starts the way to battle without a goToBattle call.
    info.update(29.5f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sPreview);
    info.update(1.0f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sGoingToBattle);
    // The timer is reported at the start and after the first update. The step past zero reports no
    // negative value, only the start of loading.
    EXPECT_EQ(journal(), "onBattleTimerSecondsChanged 30; onBattleTimerSecondsChanged 0.5; onLoadingAttackStart");
    // Nothing goes to the server before the scene is ready.
    pumpFrames(10);
    EXPECT_TRUE(callsTo(attack_paths::kEnter).empty());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    // The scene alone is not enough: the status stays until the server has also answered the start
    // request, which takes the frames pumped below.
    EXPECT_EQ(info.getStatus(), AttackInfo::sGoingToBattle);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    const std::vector<Call> enters = callsTo(attack_paths::kEnter);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].arg("player_id"), "enemy-3");
    int32_t port = 0;
    // The port uid travels as four raw bytes in the machine's own order, not as text. The length
    // is asserted first so that the copy cannot read past the value.
    ASSERT_EQ(enters[0].arg("star_port_build_id").size(), 4u);
    memcpy(&port, enters[0].arg("star_port_build_id").data(), 4);
    // 102 is the uid of the default port at index 2, so the request carries the uid and not the
    // index.
    EXPECT_EQ(port, 102);
    EXPECT_EQ(enters[0].arg("defender_star_base_strength").size(), 8u);
    EXPECT_EQ(info.getBaseObjectIdOffset(), AttackInfo::kFirstBattleObjectId);
    EXPECT_EQ(info.getAllBuildings(), 4);  // walls never count
    EXPECT_FLOAT_EQ(info.getTimer(), 180.0f);
    EXPECT_EQ(info.getAttackLog().getStatus(), gameAPI::AttackLog::sRecording);
    EXPECT_NE(journal().find("onLoadingAttackFinish"), std::string::npos);
}

TEST_F(AttackInfoTest, AFailedSceneOrStartLeavesTheSessionGoingToBattle)
{
    struct Case
    {
        const char* name;
        bool sceneFails;
        bool startFails;
        int32_t expectedEnters;
        int32_t expectedErrors;
    };
    // A cancelled scene stops before the request, so neither a call nor an error appears. A
    // refused start has made its one call and raises one network error.
    const Case cases[] = {
        {"scene cancelled", true, false, 0, 0},
        {"start refused", false, true, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mServer.setHandler(attack_paths::kEnter, [&](const Call&) {
            return c.startFails ? Reply::error(1234, "fail", "no", "", 200) : Reply::success("", 0);
        });
        StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        AttackInfo& info = base->getAttackInfo();
        // The error list is shared by the tests, so an old entry would end the wait below at once
        // and spoil the count.
        gNetworkErrors.clear();
        ASSERT_TRUE(info.startPreview());
        ASSERT_TRUE(info.goToBattle());
        // A non-null argument means the scene failed. The 1 serves just as a marker and points to
        // nothing.
        event::fireEvent(EVENT_LOADING_ENDED, c.sceneFails ? reinterpret_cast<void*>(1) : nullptr);
        // The refused start has an error to wait for. The cancelled scene produces nothing to wait
        // for, so it gets a fixed number of frames in which a wrong request could show up.
        if (c.startFails)
            ASSERT_TRUE(pumpUntil([&] { return !gNetworkErrors.empty(); }));
        else
            pumpFrames(10);
        EXPECT_EQ(int32_t(callsTo(attack_paths::kEnter).size()), c.expectedEnters);
        EXPECT_EQ(int32_t(gNetworkErrors.size()), c.expectedErrors);
        EXPECT_EQ(info.getStatus(), AttackInfo::sGoingToBattle);
        // Without a ready scene a start confirmation alone starts nothing.
        if (c.sceneFails)
        {
            event::fireEvent(EVENT_BATTLE_START_CONFIRMED, nullptr);
            EXPECT_EQ(info.getStatus(), AttackInfo::sGoingToBattle);
        }
        // The handler set above holds a reference to this row. Replacing it with one that captures
        // nothing keeps a later call from reading the row after its iteration.
        mServer.setHandler(attack_paths::kEnter, [](const Call&) { return Reply::success("", 0); });
    }
}

TEST_F(AttackInfoTest, TheTimeOutFinishesWithItsKeysAndTheMatchAnswerFillsTheLog)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    // The finish collects its statistics from these two script functions. One returns percent
    // signs that would break a format string, the other raises an error, and neither may stop the
    // finish.
    ASSERT_TRUE(luaL_dostring(luaZyr::getState(), R"(
        function getBattleAnalyticsString() return "hits=%s%n" end
        function getBattleAliveUnitsString() error("no units") end
    )") == 0);
    ASSERT_TRUE(toBattle(info));
    // The flag set here travels with the finish request as a one-byte argument of value 1.
    info.setFinishFlag();
    info.update(100.0f);
    EXPECT_EQ(info.getBattleTime(), 100);
    // 100 + 80.5 = 180.5 runs past the battle's 180 s, so update finishes the battle on its own.
    // The request reports 180, not the overshoot.
    info.update(80.5f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinishing);
    // Recording stops as the finish begins, before the server has answered, so the stream cannot
    // grow while the request is under way.
    EXPECT_EQ(info.getAttackLog().getStatus(), gameAPI::AttackLog::sStopped);
    // Events after the battle are refused.
    EXPECT_FALSE(info.spawnUnit(0, 0, Vec2(1, 1), false));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    const std::vector<Call> finishes = callsTo(attack_paths::kFinish);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].arg("suka"), std::string(1, '\1'));
    EXPECT_EQ(finishes[0].arg("stats"), "hits=%s%n");  // a value, never a format
    EXPECT_EQ(finishes[0].arg("end_reason"), "time_out");
    int32_t seconds = 0;
    ASSERT_EQ(finishes[0].arg("battle_time").size(), 4u);
    memcpy(&seconds, finishes[0].arg("battle_time").data(), 4);
    EXPECT_EQ(seconds, 180);
    // The failed script's text is left out.
    bool hasSaved = false;
    // The argument names are searched instead of reading the value, as an empty value would not
    // prove that the key was left out.
    for (const auto& pair : finishes[0].request.args())
        hasSaved |= pair.key() == "saved_units";
    EXPECT_FALSE(hasSaved);
    EXPECT_TRUE(info.getMatchLog().isValid());
    EXPECT_STREQ(info.getMatchLog().getMatchId(), "m-77");
    EXPECT_EQ(info.getMatchLog().getDestroyedPersent(), 60);
}

TEST_F(AttackInfoTest, AFinishAnswerWithoutAMatchStillEndsFinished)
{
    // The call succeeds, but its body is no match message. The session must not wait for one: it
    // ends finished, with a match log that says it is invalid.
    mServer.setHandler(attack_paths::kFinish, [](const Call&) { return Reply::success("not a match", 0); });
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    ASSERT_TRUE(info.finishBattle("surrender"));
    // The first finish has already left the battle status, so a second is refused and the reason
    // sent stays "surrender".
    EXPECT_FALSE(info.finishBattle("again"));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    EXPECT_FALSE(info.getMatchLog().isValid());
    EXPECT_EQ(callsTo(attack_paths::kFinish)[0].arg("end_reason"), "surrender");
}

TEST_F(AttackInfoTest, AFinishAnsweredWithAServerErrorStaysFinishingAndRaisesTheNetworkError)
{
    // The error goes to the game root, whose alert restarts the session.
    mServer.setHandler(attack_paths::kFinish, [](const Call&) { return Reply::error(4321, "fail", "no", "", 200); });
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    // Clearing the list makes the wait below end on this finish's own error.
    gNetworkErrors.clear();
    ASSERT_TRUE(info.finishBattle("surrender"));
    ASSERT_TRUE(pumpUntil([&] { return !gNetworkErrors.empty(); }));
    EXPECT_EQ(gNetworkErrors, std::vector<int32_t>{4321});
    // The extra frames give a retry or a late status change time to appear. Neither may: the
    // status stays and the server counts one call.
    pumpFrames(10);
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinishing);
    EXPECT_FALSE(info.getMatchLog().isValid());
    EXPECT_FALSE(info.finishBattle("again"));
    EXPECT_EQ(callsTo(attack_paths::kFinish).size(), 1u);
}

TEST_F(AttackInfoTest, WithTheTimerDisabledNeitherTimersNorCooldownsMove)
{
    attack()->set_timer_enabled(false);
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    // Port 2 is the one with a cooldown of 120 s, so there is a value that could move if the
    // disabled timer were ignored.
    ASSERT_TRUE(info.selectStartPort(2));
    ASSERT_TRUE(info.startPreview());
    info.update(500.0f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sPreview);
    EXPECT_NEAR(info.getMercenariesCooldown(), 120, 1);
    // With the timer off the preview never runs out by itself, so leaving it takes this explicit
    // call.
    ASSERT_TRUE(info.goToBattle());
    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.inBattle(); }));
    // 500 s is far beyond both the 30 s preview and the 180 s battle, so a timer that counted at
    // all would have ended either one.
    info.update(500.0f);
    EXPECT_TRUE(info.inBattle());
    // Without a timer there is no recording either.
    EXPECT_EQ(info.getAttackLog().getStatus(), gameAPI::AttackLog::sInitial);
}

TEST_F(AttackInfoTest, NoOnlinePingGoesOutWhileTheAttacksTimerRuns)
{
    for (bool timer : {true, false})
    {
        SCOPED_TRACE(timer ? "timer" : "no timer");
        attack()->set_timer_enabled(timer);
        ASSERT_NE(loadAttack(), nullptr);
        // 75 s of frames: past the ping's 60 s.
        int32_t frames = 0;
        bool pinged = false;
        // With the timer on, the wait has to run through its 300 frames of 0.25 s to prove that no
        // ping comes. With it off, the first ping ends the wait early.
        pumpUntil(
            [&] {
                // Posted actions are read in portions, one per frame, so the flag gathers them
                // with |= instead of being set afresh.
                for (const PostedAction& action : postedActions())
                    pinged |= action.name == "is_online";
                return pinged || ++frames > 300;
            },
            0.25f);
        EXPECT_EQ(pinged, !timer);
    }
}

TEST_F(AttackInfoTest, AnAttackPreviewOfAWarHoldsThePreviewBelowZero)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.startPreview());
    // The flag is static and not part of the session, so it has to be set back to false below or
    // later attacks would hang in their preview too.
    gameAPI::CorporateWars::setWarAttackPreview(true);
    // 40 s take the 30 s preview to about -10 without leaving it.
    info.update(40.0f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sPreview);
    EXPECT_LT(info.getTimer(), 0.0f);
    gameAPI::CorporateWars::setWarAttackPreview(false);
    // The timer is already below zero, so the smallest step after the flag is cleared is enough to
    // move on.
    info.update(0.1f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sGoingToBattle);
}

TEST_F(AttackInfoTest, AStatusChangeFiresItsEventOnceAndStepsRefuseTheWrongStatus)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    std::vector<unsigned char> seen;
    static std::vector<unsigned char>* sSeen = nullptr;
    // The event system takes a plain function, so the callback cannot capture the local list and
    // reaches it through this static pointer.
    sSeen = &seen;
    auto record = [](unsigned char id, void*) { sSeen->push_back(id); };
    event::regCallback(EVENT_ATTACK_STATUS, record);
    // From sInited both later steps are refused, as are a change to the same status and one past
    // the last status. None of these may fire the event.
    EXPECT_FALSE(info.goToBattle());
    EXPECT_FALSE(info.startBattle());
    EXPECT_FALSE(info.setStatus(AttackInfo::sInited));
    EXPECT_FALSE(info.setStatus(AttackInfo::numStatuses));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(info.startPreview());
    EXPECT_FALSE(info.startPreview());
    EXPECT_EQ(seen.size(), 1u);
    // The callback writes to a list that dies with this test, so it must be removed before the
    // test returns.
    event::unregCallback(EVENT_ATTACK_STATUS, record);
}

// ---- Accounting ----

TEST_F(AttackInfoTest, SpawnsSendTheirArmysActionAndMercenariesOnceAfterTheLast)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    attackActions();
    struct Case
    {
        int32_t army;
        int32_t group;
        bool clone;
        bool result;
        const char* actions;  // what the flush then carries
    };
    // The rows share one session and build on each other, so their order matters. Main units
    // report by type, and reinforcements and daily units as additional ones. Mercenaries stay
    // silent until the third spawn uses up both of their groups, and clones send nothing.
    const Case cases[] = {
        {0, 0, false, true, "unit_spawn type=i:3 "},
        {1, 0, false, true, "additional_units_spawn units_type=i:6 "},
        {3, 0, false, true, "additional_units_spawn units_type=i:10 "},
        {2, 0, false, true, ""},
        {2, 1, false, true, ""},
        {2, 0, false, true, "merc_spawn"},  // the last mercenary
        {2, 0, false, false, ""},           // the group is full
        {3, 0, true, true, ""},             // a clone raises its full group first
        {1, 4, true, false, ""},            // a clone into no group
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "army " << c.army << " group " << c.group);
        // Taking the count before the call shows that a refused spawn leaves no record behind.
        const int32_t before = info.getNumSpawnedUnits();
        EXPECT_EQ(info.spawnUnit(c.army, c.group, Vec2(3, 4), c.clone), c.result);
        EXPECT_EQ(info.getNumSpawnedUnits(), before + (c.result ? 1 : 0));
        EXPECT_EQ(describe(attackActions()), c.actions);
    }
    // The daily group held one unit and was full after the third row, so the clone raised its
    // count to 2 before spawning. A clone sent to a missing group creates none, and its count
    // reads -1.
    EXPECT_EQ(info.getUnitGroupCount(3, 0), 2);
    EXPECT_EQ(info.getUnitGroupNumSpawned(2, 0), 2);
    EXPECT_EQ(info.getUnitGroupCount(1, 4), -1);
    // The rider of level 1.
    const AttackInfo::SpawnedUnit* first = info.getSpawnedUnit(AttackInfo::kFirstBattleObjectId);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->maxHitPoints, float(kUnitHealth[1]));
    // Uids follow the spawn order across the armies: the second spawn, a reinforcement, has the
    // second uid.
    EXPECT_EQ(info.getSpawnedUnitArmyType(AttackInfo::kFirstBattleObjectId + 1), 1);
    EXPECT_TRUE(info.isAnyUnitSpawned(2));
    // The member pointer picks the field that is summed. Here that is the number spawned: the
    // daily robot and its clone.
    EXPECT_EQ(info.sumUnitGroupsOfType(units::utHeavyRobot, &AttackInfo::UnitGroup::spawned, true), 2);
}

// Counts from the server or a script may each be near the int limit: their
// sum over the armies stays at the limit instead of wrapping below zero.
TEST_F(AttackInfoTest, TheSumOfAUnitTypesGroupsHoldsAtTheIntLimit)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t type = units::utHeavyRobot;
    // The sum does not start at zero, because the fixture's daily army already holds heavy robots.
    const int32_t before = info.sumUnitGroupsOfType(type, &AttackInfo::UnitGroup::count, true);
    // This fills the sum to exactly the largest int, with nothing lost. The next group adds as
    // much again, which a plain int addition would carry past the limit.
    ASSERT_TRUE(info.addUnitGroup(AttackInfo::atReinforcements, type, 1, kMax - before));
    EXPECT_EQ(info.sumUnitGroupsOfType(type, &AttackInfo::UnitGroup::count, true), kMax);
    ASSERT_TRUE(info.addUnitGroup(AttackInfo::atDaily, type, 1, kMax));
    EXPECT_EQ(info.sumUnitGroupsOfType(type, &AttackInfo::UnitGroup::count, true), kMax);
    ASSERT_TRUE(info.addUnitGroup(AttackInfo::atMain, type, 1, kMax));
    EXPECT_EQ(info.sumUnitGroupsOfType(type, &AttackInfo::UnitGroup::count, false), kMax);
}

// A script asks for units by any id: one at either end of the int range
// finds none, before the battle's ids are given and after.
TEST_F(AttackInfoTest, AUnitIdAtEitherEndOfTheIntRangeFindsNoUnit)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    const int32_t ends[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (int32_t uid : ends)
        EXPECT_EQ(info.getSpawnedUnit(uid), nullptr) << uid;
    ASSERT_TRUE(toBattle(info));
    ASSERT_TRUE(info.spawnUnit(2, 0, Vec2(3, 4), false));
    // A known uid is found first, so the null answers below come from the uids themselves and not
    // from an empty list of units.
    ASSERT_NE(info.getSpawnedUnit(AttackInfo::kFirstBattleObjectId), nullptr);
    for (int32_t uid : ends)
    {
        EXPECT_EQ(info.getSpawnedUnit(uid), nullptr) << uid;
        // An unknown uid answers 0, which is also the main army's number. A caller has to check
        // getSpawnedUnit to tell the two apart.
        EXPECT_EQ(info.getSpawnedUnitArmyType(uid), 0) << uid;
    }
}

TEST_F(AttackInfoTest, HitsKillHealAndAReversedUnitComesBackWithoutAnAction)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    // Before the battle there is no record to hit.
    EXPECT_FALSE(info.hitUnit(AttackInfo::kFirstBattleObjectId, 10));
    ASSERT_TRUE(toBattle(info));
    ASSERT_TRUE(info.spawnUnit(0, 0, Vec2(1, 1), false));
    const int32_t uid = AttackInfo::kFirstBattleObjectId;
    // The record's pointer is read only up to the killing hit. It is not used after the later
    // spawns, which add records to the same session.
    const AttackInfo::SpawnedUnit* unit = info.getSpawnedUnit(uid);
    // The unit starts at 100: a hit of 25 leaves 75, a hit of -50 brings it to 125, and 125 more
    // bring it to exactly 0, which counts as killed.
    ASSERT_TRUE(info.hitUnit(uid, 25));
    EXPECT_FLOAT_EQ(unit->hitPoints, 75.0f);
    ASSERT_TRUE(info.hitUnit(uid, -50));  // heals past the maximum
    EXPECT_FLOAT_EQ(unit->hitPoints, 125.0f);
    ASSERT_TRUE(info.hitUnit(uid, 125));
    EXPECT_FLOAT_EQ(unit->hitPoints, 0.0f);
    EXPECT_EQ(info.getUnitGroupNumKilled(0, 0), 1);
    EXPECT_FALSE(info.hitUnit(uid, 10));  // the dead take no more hits
    EXPECT_FALSE(info.hitUnit(uid + 5, 10));
    attackActions();
    // The reversal raises the group's count and makes one spawn silent. The spawn after that is an
    // ordinary one again and reports its action.
    ASSERT_TRUE(info.reversibilityUnit(uid));
    EXPECT_EQ(info.getUnitGroupCount(0, 0), 4);
    ASSERT_TRUE(info.spawnUnit(0, 0, Vec2(1, 1), false));
    EXPECT_EQ(describe(attackActions()), "");
    ASSERT_TRUE(info.spawnUnit(0, 0, Vec2(1, 1), false));
    EXPECT_EQ(describe(attackActions()), "unit_spawn type=i:3 ");
    // Every event lands in the replay stream: spawn, hits, reversal and spawns.
    EXPECT_GT(info.getAttackLog().getDataSize(), 20u);
}

TEST_F(AttackInfoTest, HeroesFollowTheLimitTheirClonesAndTheirDamageRule)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    attackActions();
    ASSERT_TRUE(info.spawnHero(0, Vec2(2, 2)));
    // The limit lets two of this type out, the hero and its fit clone, and the third spawn is
    // refused. Their actions differ by clone_uid, 0 for the hero and 3 for the clone.
    ASSERT_TRUE(info.spawnHero(0, Vec2(2, 2)));
    EXPECT_FALSE(info.spawnHero(0, Vec2(2, 2)));  // the clone in repair stays home
    EXPECT_EQ(describe(attackActions()), "hero_clones_spawn hero_type=i:1 clone_uid=i:0 ; "
                                         "hero_clones_spawn hero_type=i:1 clone_uid=i:3 ");
    EXPECT_EQ(info.getHeroTypeCount(0).alive, 2);
    const int32_t first = AttackInfo::kFirstBattleObjectId, second = first + 1;
    // The hero is of level 2, so its maximum is twice the health per level.
    EXPECT_FLOAT_EQ(info.getSpawnedUnit(first)->maxHitPoints, float(2 * kHeroHealthPerLevel));
    // The last argument is the health that remains, in percent, unlike hitUnit's amount of damage.
    // 40 percent of 200 leaves 80, and 0 on the next line means the hero is down.
    ASSERT_TRUE(info.hitHero(0, first, 40));
    ASSERT_TRUE(info.hitHero(0, second, 0));
    // The hero's own damage action leaves out clone_uid, although its spawn action sent it as 0.
    // The clone names its uid in both.
    EXPECT_EQ(describe(attackActions()), "hero_damage hero_type=i:1 hero_health_percent=i:40 ; "
                                         "hero_damage hero_type=i:1 hero_health_percent=i:0 clone_uid=i:3 ");
    EXPECT_FLOAT_EQ(info.getSpawnedUnit(first)->hitPoints, 80.0f);
    EXPECT_EQ(info.getHeroTypeCount(0).killed, 1);
    EXPECT_FALSE(info.hitHero(0, second, 10));  // already down
    // A restored hero is local: the server hears nothing of it.
    ASSERT_TRUE(info.restoreHero(0));
    // One restore permits one more spawn although both heroes had been used. It gets the next uid,
    // and its spawn and damage both stay local.
    ASSERT_TRUE(info.spawnHero(0, Vec2(2, 2)));
    ASSERT_TRUE(info.hitHero(0, second + 1, 50));
    EXPECT_EQ(describe(attackActions()), "");
    EXPECT_TRUE(info.getSpawnedUnit(second + 1)->isLocalHero);
}

TEST_F(AttackInfoTest, WithoutAHeroLimitNoHeroJoinsAnAttack)
{
    // A limit of -1 has to mean no heroes at all and not an unlimited number. The config is
    // rewritten before the load so that the session is set up with it.
    addHeroesConfig(-1);
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    EXPECT_FALSE(info.canSpawnHero(0));
    EXPECT_FALSE(info.spawnHero(1, Vec2(2, 2)));
    // Type 3 is one past the last hero type and is answered with a plain refusal.
    EXPECT_FALSE(info.canSpawnHero(3));
}

TEST_F(AttackInfoTest, TheAttackersActiveAdvisersRaiseTheLootCoefficient)
{
    addConfig("advisor_premium", [](plist::Elem root) {
        for (auto [key, loot] : {std::pair{"level_1", 0.25f}, std::pair{"special_1", 0.5f}})
        {
            plist::Elem entry = plist::addDict(root, key);
            plist::addBool(entry, "exchange_resources", false);
            plist::addFloat(entry, "mining_ratio", 1);
            plist::addFloat(entry, "units_build_time_speedup_percent", 0);
            plist::addFloat(entry, "loot_increase_coeff", loot);
        }
    });
    struct Case
    {
        int32_t premiumEnd;  // -1: no record; 0: no end; else seconds from now
        int32_t specialEnd;
        float coef;
    };
    // The bonuses add up: 1 + 0.25 + 0.5 = 1.75, where multiplying would give 1.875. An end of 0
    // never runs out, and one 600 s in the past adds nothing.
    const Case kCases[] = {
        {-1, -1, 1.0f}, {0, -1, 1.25f}, {600, 600, 1.75f}, {-600, 600, 1.5f}, {600, -600, 1.25f},
    };
    for (const Case& c : kCases)
    {
        attack()->clear_premium_adviser();
        attack()->clear_special_adviser();
        // Calling the mutable accessor would itself create the record, so a row without an adviser
        // must skip the call and pass null.
        const std::pair<int32_t, game_logic::advisers::PremiumAdviser*> records[] = {
            {c.premiumEnd, c.premiumEnd == -1 ? nullptr : attack()->mutable_premium_adviser()},
            {c.specialEnd, c.specialEnd == -1 ? nullptr : attack()->mutable_special_adviser()},
        };
        for (auto [end, record] : records)
        {
            if (!record)
                continue;
            // Each record made here is enabled, so the finish time alone separates active advisers
            // from ended ones.
            record->set_is_enabled(true);
            record->set_id(1);
            record->set_amount(0);
            record->set_level(1);
            record->set_finish_time(end == 0 ? 0u : uint32_t(GSProtocol::getServerTimeCurrent() + end));
        }
        StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        AttackInfo& info = base->getAttackInfo();
        EXPECT_FLOAT_EQ(info.getLootCoef(), c.coef) << c.premiumEnd << " " << c.specialEnd;
        // The loot shown with its bonuses follows the coefficient.
        ASSERT_TRUE(toBattle(info));
        ASSERT_TRUE(info.lootResource(base->getBuildingByUID(kEnemyStorage), resources::titan, 100));
        // The fractions are quarters, so 100 looted units give whole results, such as 175 for
        // 1.75, and rounding plays no part.
        EXPECT_EQ(info.getLootedResourceWithBonuses(resources::titan), int32_t(100 * c.coef));
    }
}

TEST_F(AttackInfoTest, TheAttackersGrabBoostRaisesItsResourcesLootOnly)
{
    using Type = game_logic::mini_boosts::MiniBoostType;
    struct Boost
    {
        Type type;
        uint32_t value;
    };
    struct Case
    {
        const char* name;
        std::vector<Boost> attacker;  // the attack data's boosts
        std::vector<Boost> defender;  // the base's own list
        int32_t titan, energy;        // shown with bonuses for 100 of each
    };
    // The value is a percentage added to that one resource: 30 turns 100 into 130. The row with
    // both uses 5 and 45, so swapped resources would show.
    const Case kCases[] = {
        {"none", {}, {}, 100, 100},
        {"titan 30", {{game_logic::mini_boosts::GRAB_TITAN, 30}}, {}, 130, 100},
        {"energy 20", {{game_logic::mini_boosts::GRAB_ENERGY, 20}}, {}, 100, 120},
        {"both", {{game_logic::mini_boosts::GRAB_TITAN, 5}, {game_logic::mini_boosts::GRAB_ENERGY, 45}}, {}, 105, 145},
        // The defender's own grab boost is its attack set: not the attacker's.
        {"defender's", {}, {{game_logic::mini_boosts::GRAB_TITAN, 50}}, 100, 100},
        // Another attack boost is no grab boost.
        {"damage", {{game_logic::mini_boosts::DAMAGE_GRENADIER, 40}}, {}, 100, 100},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Replaces the whole list, since the messages outlive a row. The end time lies 600 s
        // ahead, so no boost is skipped for having run out.
        auto fill = [this](google::protobuf::RepeatedPtrField<game_logic::mini_boosts::MiniBoost>* list,
                           const std::vector<Boost>& boosts) {
            list->Clear();
            for (const Boost& b : boosts)
            {
                auto* record = list->Add();
                record->set_mini_boost_type(b.type);
                record->set_level(0);
                record->set_value(b.value);
                record->set_end_time(uint32_t(mNow + 600));
            }
        };
        // The two lists come from different places: the attacker's from the attack data, the
        // defender's from the profile of the base under attack.
        fill(attack()->mutable_mini_boosts(), c.attacker);
        fill(mProfile.mutable_mini_boosts(), c.defender);
        StarBase* base = loadAttack();
        ASSERT_NE(base, nullptr);
        AttackInfo& info = base->getAttackInfo();
        ASSERT_TRUE(toBattle(info));
        ASSERT_TRUE(info.lootResource(base->getBuildingByUID(kEnemyStorage), resources::titan, 100));
        ASSERT_TRUE(info.lootResource(base->getBuildingByUID(kEnemyStorage), resources::energy, 100));
        // The plain loot stays at 100 whatever the boost, so the bonus exists only in the values
        // asked for with bonuses.
        EXPECT_EQ(info.getLootedResource(resources::titan), 100);
        EXPECT_EQ(info.getLootedResourceWithBonuses(resources::titan), c.titan);
        EXPECT_EQ(info.getLootedResourceWithBonuses(resources::energy), c.energy);
        // The result with bonuses adds the same amount to the attacker's own.
        EXPECT_EQ(info.getResultResource(resources::titan, true) - info.getResultResource(resources::titan, false),
                  c.titan - 100);
    }
}

TEST_F(AttackInfoTest, EveryOtherBattleEventRecordsItsCodeAndSendsNoAction)
{
    namespace log = gameAPI::attack_log;
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    const gameAPI::Building* tower = base->getBuildingByUID(kEnemyTower);
    ASSERT_NE(tower, nullptr);
    constexpr int32_t u = AttackInfo::kFirstBattleObjectId;  // the unit spawned below
    constexpr int32_t t = int32_t(kEnemyTower);
    struct Case
    {
        const char* name;
        std::function<bool(AttackInfo&)> call;
        uint8_t code;
        bool anyStatus;  // answers true before the battle too
    };
    // The table runs twice over one session, first in the preview and then in battle. Its calls
    // must therefore work on the one unit spawned in between and not depend on a fresh state.
    const Case kCases[] = {
        {"respawnUnit", [](AttackInfo& i) { return i.respawnUnit(u); }, log::lcRespawnUnit, false},
        {"anabiosisUnit", [](AttackInfo& i) { return i.anabiosisUnit(u); }, log::lcAnabiosisUnit, false},
        {"durabilityUnit", [](AttackInfo& i) { return i.durabilityUnit(u, true); }, log::lcDurabilityUnit, false},
        {"absorbDamageUnit", [](AttackInfo& i) { return i.absorbDamageUnit(u); }, log::lcAbsorbDamageUnit, false},
        {"reactivityUnit", [](AttackInfo& i) { return i.reactivityUnit(u, 0.5f); }, log::lcReactivityUnit, false},
        {"unitAttack", [](AttackInfo& i) { return i.unitAttack(u); }, log::lcUnitAttack, false},
        {"unitStartBerserkEffect", [](AttackInfo& i) { return i.unitStartBerserkEffect(u); },
         log::lcUnitStartBerserkEffect, false},
        {"unitTarget", [](AttackInfo& i) { return i.unitTarget(u, 1, t); }, log::lcUnitTarget, false},
        {"unitTargetCrit", [](AttackInfo& i) { return i.unitTargetCrit(u); }, log::lcUnitTargetCrit, false},
        {"unitStartQuantumEffect", [](AttackInfo& i) { return i.unitStartQuantumEffect(u); },
         log::lcUnitStartQuantumEffect, false},
        {"unitReflectDamage", [](AttackInfo& i) { return i.unitReflectDamage(u, 3); }, log::lcUnitReflectDamage, false},
        {"setUnitShield", [](AttackInfo& i) { return i.setUnitShield(u, true); }, log::lcSetUnitShield, false},
        {"towerTarget", [tower](AttackInfo& i) { return i.towerTarget(tower, u, true); }, log::lcTowerTarget, false},
        {"towerResetTarget", [tower](AttackInfo& i) { return i.towerResetTarget(tower); }, log::lcTowerResetTarget,
         false},
        {"durabilityTower", [](AttackInfo& i) { return i.durabilityTower(t, true); }, log::lcDurabilityTower, false},
        {"towerReflectDamage", [](AttackInfo& i) { return i.towerReflectDamage(t, 2); }, log::lcTowerReflectDamage,
         false},
        {"towerTargetCrit", [](AttackInfo& i) { return i.towerTargetCrit(t, 2); }, log::lcTowerTargetCrit, false},
        {"towerStartQuantumEffect", [](AttackInfo& i) { return i.towerStartQuantumEffect(t); },
         log::lcTowerStartQuantumEffect, false},
        {"towerStartBerserkEffect", [](AttackInfo& i) { return i.towerStartBerserkEffect(t); },
         log::lcTowerStartBerserkEffect, true},
        {"heroAbility", [](AttackInfo& i) { return i.heroAbility(u, 1, 1.0f, 2.0f, 3.0f); }, log::lcHeroAbility, true},
        {"hitBuilding", [](AttackInfo& i) { return i.hitBuilding(t, 20); }, log::lcHitBuilding, true},
        {"techFinish", [](AttackInfo& i) { return i.techFinish(u + 50); }, log::lcTechFinish, false},
        {"techAction", [](AttackInfo& i) { return i.techAction(1, u, true); }, log::lcTechAction, false},
        {"techUpdateBuff", [](AttackInfo& i) { return i.techUpdateBuff(1, 2, 3, 4); }, log::lcTechUpdateBuff, false},
        {"heroGoToHeroPad", [](AttackInfo& i) { return i.heroGoToHeroPad(u); }, log::lcHeroGoToHeroPad, false},
        {"healEffect", [](AttackInfo& i) { return i.healEffect(u); }, log::lcHealEffect, false},
        {"restoreHero", [](AttackInfo& i) { return i.restoreHero(0); }, log::lcRestoreHero, false},
        // Last: it appends a defending hero's record.
        {"defenderSpawn", [](AttackInfo& i) { return i.defenderSpawn(Vec2(1, 1), 0, 1, 1, 5); }, log::lcDefenderSpawn,
         false},
    };
    // Before the battle nothing is accepted but the three without a status
    // test, and nothing is written.
    ASSERT_TRUE(info.startPreview());
    // Three rows answer true even here, but the size check below shows that being accepted does
    // not mean being written: the stream stays empty until the battle.
    for (const Case& c : kCases)
        EXPECT_EQ(c.call(info), c.anyStatus) << c.name;
    EXPECT_EQ(info.getAttackLog().getDataSize(), 0u);
    ASSERT_TRUE(toBattle(info));
    // Many rows name the uid u, which belongs to no unit until this spawn. The spawn's own action
    // is discarded next.
    ASSERT_TRUE(info.spawnUnit(0, 0, Vec2(1, 1), false));
    attackActions();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const gameAPI::AttackLog& stream = info.getAttackLog();
        // The size before the call is the offset at which the new event's bytes begin.
        uint32_t at = stream.getDataSize();
        ASSERT_TRUE(c.call(info));
        ASSERT_GT(stream.getDataSize(), at);
        // Past the time since the last action, the event's own code.
        while (stream.getData()[at] == log::lcTimeMinute)
            ++at;
        // The milliseconds entry takes three bytes, its code and two of value, while a minute
        // entry is a single byte that may repeat. After both comes the event's own code.
        if (stream.getData()[at] == log::lcTimeMs)
            at += 3;
        ASSERT_LT(at, stream.getDataSize());
        EXPECT_EQ(int32_t(stream.getData()[at]), int32_t(c.code));
    }
    EXPECT_EQ(info.getNumSpawnedUnits(), 2);             // the unit and the defending hero
    // There were two at load. The restore refused in the preview added nothing, and the one
    // accepted in battle makes three.
    EXPECT_EQ(info.getAvailableHeroesSizeByType(0), 3);  // restored: one more
    EXPECT_EQ(describe(attackActions()), "");
    // An unknown uid is refused and writes nothing.
    const uint32_t size = info.getAttackLog().getDataSize();
    EXPECT_FALSE(info.respawnUnit(u + 99));
    EXPECT_FALSE(info.durabilityUnit(u + 99, false));
    EXPECT_EQ(info.getAttackLog().getDataSize(), size);
}

TEST_F(AttackInfoTest, TechnologiesAreUsedUpAndReportedForTheMainArmyOnly)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    EXPECT_FALSE(info.techUse(0, 0, Vec2(5, 5)));
    ASSERT_TRUE(toBattle(info));
    attackActions();
    // The group holds two uses, so a third is refused below. After the first use the army counts
    // as partly used: "any" is true while "all" is still false.
    EXPECT_TRUE(info.techUse(0, 0, Vec2(5, 5)));
    EXPECT_TRUE(info.isAnyTechUsed(0));
    EXPECT_FALSE(info.isAllTechsUsed(0));
    EXPECT_TRUE(info.techUse(0, 0, Vec2(5, 5)));
    EXPECT_FALSE(info.techUse(0, 0, Vec2(5, 5)));
    EXPECT_FALSE(info.techUse(1, 0, Vec2(5, 5)));
    EXPECT_TRUE(info.isAllTechsUsed(0));
    EXPECT_FALSE(info.isAllTechsUsed(1));  // an empty army
    // Two uses of one technology are sent as two actions and not folded into one. The refused
    // attempts leave no trace.
    EXPECT_EQ(describe(attackActions()),
              "technology_spawn technology_type=i:1 ; technology_spawn technology_type=i:1 ");
}

TEST_F(AttackInfoTest, DestroyedBuildingsMoveThePercentAndHitsAndLootFoldIntoOneActionPerBuilding)
{
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    gameAPI::Building* hq = base->getBuildingByUID(kEnemyHQ);
    gameAPI::Building* storage = base->getBuildingByUID(kEnemyStorage);
    gameAPI::Building* wall = base->getBuildingByUID(kEnemyWallA);
    EXPECT_FALSE(info.buildingHit(hq, 10));
    ASSERT_TRUE(toBattle(info));
    attackActions();
    // The storage is hit twice with another building's hit and some loot in between. Its entry
    // still gathers 100 + 20.5 = 120.5 damage and 40 titan, and comes first because it was hit
    // first.
    ASSERT_TRUE(info.buildingHit(storage, 100));
    ASSERT_TRUE(info.buildingHit(hq, 50));
    ASSERT_TRUE(info.lootResource(storage, resources::titan, 40));
    ASSERT_TRUE(info.buildingHit(storage, 20.5f));
    // Loot of nothing is refused, so it cannot add an empty entry to the action.
    EXPECT_FALSE(info.lootResource(storage, resources::titan, 0));
    EXPECT_EQ(describe(attackActions()),
              "building_hit buildingUID=i:5 damage=f:120.500000 titan_grab_count=f:40.000000 ; "
              "building_hit buildingUID=i:1 damage=f:50.000000 ");
    EXPECT_EQ(info.getLootedResource(resources::titan), 40);
    // Damage alone does not move the percent. A building counts once a hit finds its health at 0.
    EXPECT_EQ(info.getDestroyedPercent(), 0);

    // The test sets the health to 0 itself before each hit below, as this is what makes the hit a
    // destroying one.
    wall->setHealthUnclamped(0);
    ASSERT_TRUE(info.buildingHit(wall, 500));
    storage->setHealthUnclamped(0);
    ASSERT_TRUE(info.buildingHit(storage, 500));
    hq->setHealthUnclamped(0);
    ASSERT_TRUE(info.buildingHit(hq, 500));
    // Four buildings count, so the storage brings 25 percent and the headquarters 50. The wall
    // destroyed before them adds nothing.
    EXPECT_EQ(info.getDestroyedPercent(), 50);
    EXPECT_TRUE(info.isHQDestroyed());
    const std::string actions = describe(attackActions());
    // The text is searched, not compared whole, because the building hits are sent along with the
    // progress. The two steps show that progress is reported once per destroyed building.
    EXPECT_NE(actions.find("attack_progress total_destroyed_persent=i:25 hq_destroyed=i:0 "), std::string::npos);
    EXPECT_NE(actions.find("attack_progress total_destroyed_persent=i:50 hq_destroyed=i:1 "), std::string::npos);
}

TEST_F(AttackInfoTest, BuildingsDestroyedAtLoadCountBeforeTheBattle)
{
    mProfile.set_player_id("EpicBase-1");  // a base shown as the battle left it
    // Index 1 is a building that counts, while index 2 is a wall, so the load finds one destroyed
    // building of the two.
    mProfile.mutable_star_base()->mutable_buildings(1)->set_health_percent(0);
    mProfile.mutable_star_base()->mutable_buildings(2)->set_health_percent(0);  // a wall
    StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    AttackInfo& info = base->getAttackInfo();
    EXPECT_EQ(info.getDestroyedBuildings(), 1);
    ASSERT_TRUE(toBattle(info));
    // One of four counting buildings gives 25 percent, so the start of the battle neither forgets
    // the earlier loss nor counts it twice.
    EXPECT_EQ(info.getDestroyedPercent(), 25);
}
}  // namespace

namespace
{
// ---- The recreation of the lost units ----

TEST_F(AttackInfoTest, AFinishedAttacksLogRecreatesItsUnitsAndAwaitsOnlyTheCrystalForms)
{
    const std::string base = "proto_gs_api/star_base/attack/";
    std::atomic<int32_t> instantCalls{0};
    mServer.setHandler(base + "recreate_spawn_units", [](const Call&) { return Reply::success("", 0); });
    // The first call on this path succeeds and later ones are refused, so one test sees both
    // outcomes of the crystal form.
    mServer.setHandler(base + "recreate_spawn_units_instantly", [&instantCalls](const Call&) {
        return ++instantCalls == 1 ? Reply::success("", 0) : Reply::error(700, "NO", "refused");
    });
    mServer.setHandler(base + "recreate_units_for_corp_crystals", [](const Call&) { return Reply::success("", 0); });
    // The match is filled in before the battle because the finish answer brings these prices and
    // balances. The player can pay 50 of 80 crystals, the corporation's 10 do not reach 50, and
    // the titan price equals the 100 grabbed.
    mMatch.set_units_recreation_cost_crystals(50);
    mMatch.mutable_attacker_player_info()->set_crystals(80);
    mMatch.set_attacker_corp_crystals(10);
    auto* price = mMatch.mutable_units_recreation_resource();
    price->set_type(game_logic::resources::ResourcesType(kProtoTitan));
    price->set_count(100);
    auto* grabbed = mMatch.add_grab_resources();
    grabbed->set_type(game_logic::resources::ResourcesType(kProtoTitan));
    grabbed->set_count(100);
    StarBase* battleBase = loadAttack();
    ASSERT_NE(battleBase, nullptr);
    AttackInfo& info = battleBase->getAttackInfo();
    gameAPI::MatchLog& log = info.getMatchLog();
    // Before the battle is over nothing is offered.
    EXPECT_FALSE(log.canRecreateUnits());
    EXPECT_FALSE(log.canRecreateUnitsForResource());
    ASSERT_TRUE(toBattle(info));
    ASSERT_TRUE(info.finishBattle("done"));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    takeJournal();
    // The battle's own requests are cleared, leaving just the recreation calls to be counted at
    // the end.
    mServer.clearCalls();

    EXPECT_TRUE(log.canRecreateUnitsForCrystals());              // 80 crystals for 50
    EXPECT_FALSE(log.canRecreateUnitsForCorporationCrystals());  // 10 for 50
    EXPECT_TRUE(log.canRecreateUnitsForResource());              // the loot pays the titan
    EXPECT_FALSE(log.recreateUnitsForCorporationCrystals());
    // The resource form goes out unawaited: the scripts hear nothing of it.
    ASSERT_TRUE(log.recreateUnitsForResource());
    EXPECT_FALSE(log.isRecreationAwaited());
    // The resource request sent a moment ago does not block this one. The crystal form does block:
    // until its answer comes, another recreation is neither offered nor accepted.
    ASSERT_TRUE(log.recreateUnitsForCrystals());
    EXPECT_TRUE(log.isRecreationAwaited());
    EXPECT_FALSE(log.canRecreateUnits());
    EXPECT_FALSE(log.recreateUnitsForCrystals());
    ASSERT_TRUE(pumpUntil([&] { return !log.isRecreationAwaited(); }));
    EXPECT_EQ(takeJournal(), "onUnitsRecreationFinish true");
    // A refused answer is still an answer.
    ASSERT_TRUE(log.recreateUnitsForCrystals());
    // The wait ends on a refusal too, so a failed request does not leave the log blocked for good.
    ASSERT_TRUE(pumpUntil([&] { return !log.isRecreationAwaited(); }));
    EXPECT_EQ(takeJournal(), "onUnitsRecreationFinish false");
    // One path is the beginning of the other, so the separate counts of 1 and 2 also show that
    // each form used its own address.
    const auto resource = callsTo(base + "recreate_spawn_units");
    const auto instant = callsTo(base + "recreate_spawn_units_instantly");
    ASSERT_EQ(resource.size(), 1u);
    ASSERT_EQ(instant.size(), 2u);
    EXPECT_EQ(resource[0].arg("match_id"), "m-77");
    EXPECT_EQ(instant[1].arg("match_id"), "m-77");
    // The corporation form was refused for lack of crystals before anything was sent, so the
    // server never heard of it.
    EXPECT_TRUE(callsTo(base + "recreate_units_for_corp_crystals").empty());
}
}  // namespace
