// Defender heroes: the pad logics' counts and list, the spawn pacing's
// maximum, passes, start count and the fallen defender's room, the pads
// that answer no, and that nothing is registered outside an attack.
#include "gameplay/update_logic/heroes_logic/HeroSpawnUpdateLogic.h"

#include "gameplay/update_logic/heroes_logic/HeroLogicFixture.h"
#include "gameplay/update_logic/heroes_logic/HeropadUpdateLogic.h"

#include <functional>
#include <utility>
#include <string>

namespace
{
using namespace qor_test;
using gameAPI::AttackInfo;
namespace buildings = gameAPI::buildings;

// The first two pads get a defender in SetUp; the third stays without one.
constexpr uint32_t kTankPad = 20, kKillerPad = 21, kEmptyPad = 22;

// Sets up a defender with two hero types of three clones each and three pads, and gives the tests
// a way to create pad logics and run frames. The profile is only prepared here; each test loads it
// itself and then calls init.
class HeroSpawnTest : public HeroLogicTest
{
protected:
    void SetUp() override
    {
        HeroLogicTest::SetUp();
        game_logic::builds::Build* hq = nullptr;
        for (auto& build : *mProfile.mutable_star_base()->mutable_buildings())
            if (build.uid() == kEnemyHQ)
                hq = &build;
        ASSERT_NE(hq, nullptr);
        // Three clones of the tank and three of the killer defend.
        for (int32_t type : {0, 1})
        {
            game_logic::heroes::Hero* hero = hq->add_heroes();
            // The stored hero type is one above the type the logic uses: the tank is 0 in the game
            // and 1 in the profile, the killer 1 and 2.
            hero->set_hero_type(game_logic::heroes::HeroType(type + 1));
            hero->set_level(1);
            hero->set_grade(1);
            for (uint32_t uid : {0u, 2u, 3u})
            {
                auto* clone = hero->add_clones();
                clone->set_clone_uid(uid);
                clone->set_hero_type(game_logic::heroes::HeroType(type + 1));
            }
        }
        // The -1 marks the pad that gets no defender; the others use the same shift by one as the
        // heroes above.
        const std::pair<uint32_t, int32_t> pads[] = {{kTankPad, 0}, {kKillerPad, 1}, {kEmptyPad, -1}};
        for (auto [uid, type] : pads)
        {
            game_logic::builds::Build* pad = addBuilding(uid, buildings::btHeroPad, 1, 60, int32_t(uid));
            if (type >= 0)
                pad->mutable_hero_defender()->set_hero_type(game_logic::heroes::HeroType(type + 1));
        }
    }
    void TearDown() override
    {
        // The callbacks go first, while the pads they walk through still exist; the pads go before
        // the fixture they were built on.
        HeroSpawnUpdateLogic::shutdown();
        mPads.clear();
        HeroLogicTest::TearDown();
    }
    // Creates a pad logic whose script gives the answers in the table. The script object is named
    // after the uid, so a call from pad 20 shows up as "pad20:spawnHero".
    HeropadUpdateLogic* pad(uint32_t uid, const std::string& answers = "{spawnHero = true}")
    {
        mPositions.emplace_back();
        mPositions.back().setSize(3);
        mPads.push_back(HeropadUpdateLogic::create(&mPositions.back()));
        mPads.back()->setLuaObj(scriptObject("pad" + std::to_string(uid), answers));
        mPads.back()->setBuildingUID(uid);
        return mPads.back().get();
    }
    // Spawn calls in frames of `dt` for `seconds`.
    std::string run(float seconds, float dt = 0.25f)
    {
        // The small margin keeps rounding from adding a frame: one second at 0.25 is four frames,
        // at t = 0, 0.25, 0.5 and 0.75.
        for (float t = 0; t < seconds - 0.001f; t += dt)
        {
            mClock.advanceSeconds(dt);
            vary::update(dt);
        }
        return takeCalls();
    }

    // Owns the pad logics; erasing an entry destroys its logic, which also takes it off the static
    // pad list.
    std::vector<std::unique_ptr<HeropadUpdateLogic>> mPads;
};

TEST_F(HeroSpawnTest, PadsCountTheHeroStandingOnThemAndAreFoundByHeroType)
{
    ASSERT_NE(loadAttack(), nullptr);
    HeropadUpdateLogic* tank = pad(kTankPad);
    HeropadUpdateLogic* killer = pad(kKillerPad, "{spawnHero = false}");
    HeropadUpdateLogic* empty = pad(kEmptyPad);
    EXPECT_EQ(tank->getSpawnedCount(), 1);
    EXPECT_EQ(killer->getSpawnedCount(), 1);
    EXPECT_EQ(empty->getSpawnedCount(), 0);
    EXPECT_EQ(HeropadUpdateLogic::getHeroPadsCount(), 3);
    EXPECT_EQ(HeropadUpdateLogic::getHeroPad(1), killer);
    // With three pads the last index is 2, so 3 trips the check and gives null.
    EXPECT_EQ(HeropadUpdateLogic::getHeroPad(3), nullptr);
    EXPECT_EQ(lastAssert(), "index >= 0 && index < (int)msHeroPads.size()");
    // The killer is type 1 here although the profile holds 2; no pad has type 2.
    EXPECT_EQ(HeropadUpdateLogic::findByHeroType(1), killer);
    EXPECT_EQ(HeropadUpdateLogic::findByHeroType(2), nullptr);
    // The script's answer counts; a no leaves the count.
    EXPECT_TRUE(tank->spawnHero());
    EXPECT_FALSE(killer->spawnHero());
    EXPECT_EQ(tank->getSpawnedCount(), 2);
    EXPECT_EQ(killer->getSpawnedCount(), 1);
    EXPECT_FALSE(tank->isEmpBlocking() || tank->isHacking() || tank->canUseDurabilityArtifact());
    // Destroys the tank's logic, so the pointer tank must not be used after this line.
    mPads.erase(mPads.begin());
    EXPECT_EQ(HeropadUpdateLogic::getHeroPadsCount(), 2);
    EXPECT_EQ(HeropadUpdateLogic::findByHeroType(0), nullptr);
}

// {"max_heroes_in_defend", the maximum}; the defender holds six heroes.
class HeroSpawnMaximumTest : public HeroSpawnTest, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
protected:
    void SetUp() override
    {
        HeroSpawnTest::SetUp();
        // The setting has to be in place before init reads it. The delay of 2.5 differs from the
        // default of 1, which shows that it comes from the config.
        addHeroesWithAbilities(GetParam().first, 2.5f);
    }
};

TEST_P(HeroSpawnMaximumTest, TheMaximumIsTheSettingOrTheInventoryWhicheverIsSmaller)
{
    ASSERT_NE(loadAttack(), nullptr);
    HeroSpawnUpdateLogic::init();
    EXPECT_EQ(HeroSpawnUpdateLogic::getMaximum(), GetParam().second);
    EXPECT_FLOAT_EQ(HeroSpawnUpdateLogic::getDelay(), 2.5f);
    EXPECT_TRUE(HeroSpawnUpdateLogic::isRegistered());
    // TearDown calls shutdown once more, which does nothing after this one.
    HeroSpawnUpdateLogic::shutdown();
    EXPECT_FALSE(HeroSpawnUpdateLogic::isRegistered());
    EXPECT_EQ(HeroSpawnUpdateLogic::getStarBase(), nullptr);
}

// The three cases are a setting below the six heroes, one above them, and zero, which allows no
// defender.
INSTANTIATE_TEST_SUITE_P(Settings, HeroSpawnMaximumTest,
                         ::testing::Values(std::pair{4, 4}, std::pair{10, 6}, std::pair{0, 0}));

// Follows the count through a whole battle. Each pad has three clones and one stands outside at
// the start, so each can send two more; the limit of 4 holds some of them back until a defender
// falls.
TEST_F(HeroSpawnTest, DefendersComeOutOnePerPadPerPassUpToTheLimitAndAFallenOneMakesRoom)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    pad(kTankPad);
    pad(kKillerPad);
    pad(kEmptyPad);
    HeroSpawnUpdateLogic::init();
    ASSERT_TRUE(HeroSpawnUpdateLogic::isRegistered());
    EXPECT_EQ(HeroSpawnUpdateLogic::getMaximum(), 4);
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(info.startPreview());
    // Nothing before the battle.
    EXPECT_EQ(run(3.0f), "");
    ASSERT_TRUE(toBattle(info));
    // Drops the calls made on the way into the battle, so that the first step sees only its own.
    takeCalls();
    // The heroes on the pads count once the start is confirmed.
    EXPECT_EQ(HeroSpawnUpdateLogic::getSpawned(), 2);
    // One stage of the battle: what happens before the frames, how long they run, and the calls
    // and count expected after them.
    struct Step
    {
        const char* name;
        std::function<void()> before;
        float seconds;
        const char* calls;
        int32_t spawned;
    };
    // The steps share one battle and must stay in this order. The tank's pad uses its three clones
    // as one at the start, one in the first pass and one after the first fall; the killer's pad
    // sends its third after the second fall. After the third fall the count is 3, with room but no
    // clone left.
    const Step steps[] = {
        {"one pass after the delay, one hero per pad", [] {}, 1.0f, "pad20:spawnHero|pad21:spawnHero", 4},
        {"at the limit no pass", [] {}, 3.0f, "", 4},
        {"a fallen defender lets one out at the next frame", [] { HeroSpawnUpdateLogic::onDefenderKilled(); }, 0.25f,
         "pad20:spawnHero", 4},
        // The tank pad has sent its three clones.
        {"a pad out of clones is passed over", [] { HeroSpawnUpdateLogic::onDefenderKilled(); }, 0.25f,
         "pad21:spawnHero", 4},
        {"with every clone out nobody comes", [] { HeroSpawnUpdateLogic::onDefenderKilled(); }, 1.0f, "", 3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.before();
        EXPECT_EQ(run(step.seconds), step.calls);
        EXPECT_EQ(HeroSpawnUpdateLogic::getSpawned(), step.spawned);
    }
}

TEST_F(HeroSpawnTest, APadThatSaysNoIsAskedAgainInTheNextPass)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    pad(kTankPad, "{spawnHero = false}");
    HeroSpawnUpdateLogic::init();
    ASSERT_TRUE(toBattle(base->getAttackInfo()));
    takeCalls();
    EXPECT_EQ(HeroSpawnUpdateLogic::getSpawned(), 1);
    // Two seconds hold two passes, and each asks the pad once. A refusal does not raise the count,
    // so the pad is not skipped the second time.
    EXPECT_EQ(run(2.0f), "pad20:spawnHero|pad20:spawnHero");
    EXPECT_EQ(HeroSpawnUpdateLogic::getSpawned(), 1);
}

TEST_F(HeroSpawnTest, OutsideAnAttackNothingIsRegistered)
{
    mProfile.set_mode(game_logic::profile_data::MODE_OWN);
    ASSERT_NE(load(), nullptr);
    pad(kTankPad);
    HeroSpawnUpdateLogic::init();
    EXPECT_FALSE(HeroSpawnUpdateLogic::isRegistered());
    // The base is kept even without registration.
    EXPECT_NE(HeroSpawnUpdateLogic::getStarBase(), nullptr);
    EXPECT_EQ(run(3.0f), "");
    // The pad holds one standing hero, so a registered callback would have set the count to 1.
    event::fireEvent(EVENT_BATTLE_START_CONFIRMED, nullptr);
    EXPECT_EQ(HeroSpawnUpdateLogic::getSpawned(), 0);
}

// The session's hit of a defending hero below one percent lowers the count.
TEST_F(HeroSpawnTest, TheSessionsHitOfAFallenDefenderMakesRoom)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    pad(kTankPad);
    pad(kKillerPad);
    HeroSpawnUpdateLogic::init();
    AttackInfo& info = base->getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    run(1.0f);
    // Two heroes stood on the pads at the start and one pass added one from each.
    ASSERT_EQ(HeroSpawnUpdateLogic::getSpawned(), 4);
    // Worked out before the spawn from the units spawned so far; it is the uid the new defender is
    // hit by below.
    const int32_t uid = info.getBaseObjectIdOffset() + info.getNumSpawnedUnits();
    ASSERT_TRUE(info.defenderSpawn(Vec2(60, 20), 0, 1, 1, 2));
    struct Row
    {
        int32_t percent;
        int32_t spawned;
    };
    // At 50 and 1 percent the hero still stands and the count keeps its 4; at 0 it has fallen and
    // the count drops to 3.
    for (const Row& row : {Row{50, 4}, Row{1, 4}, Row{0, 3}})
    {
        SCOPED_TRACE(row.percent);
        EXPECT_TRUE(info.hitHero(0, uid, row.percent));
        EXPECT_EQ(HeroSpawnUpdateLogic::getSpawned(), row.spawned);
    }
}
}  // namespace
