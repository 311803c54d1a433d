/*
 * Exercises hero pads from load to battle: which heroes a pad takes from the headquarters' record,
 * what is sent when a defender is set or removed, and when pads are emptied. A test writes
 * buildings and heroes into the shared profile, loads a base from it, then reads the outcome from
 * the pad and from the pad UID kept by the heroes themselves. Log and assert captures are opened
 * before the call whose reports they count. Posted actions gather in gPosted, which is cleared
 * once earlier traffic has settled.
 */
#include "gameAPI/logic/buildings/HeroPad.h"

#include "gameAPI/logic/heroes/HeroesFixture.h"
#include "testing/LogCapture.h"

#include "pvp_match.pb.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::Hero;
using gameAPI::HeroPad;
using gameAPI::StarBase;
namespace buildings = gameAPI::buildings;

using Args = std::vector<std::pair<std::string, std::string>>;

class HeroPadTest : public HeroesTest
{
protected:
    void SetUp() override
    {
        HeroesTest::SetUp();
        dropConfig("buildings");
        addConfig("buildings", [](plist::Elem root) {
            for (const char* name : {"headquarters", "dron_pod", "hero_pad", "space_sb_hero_pad"})
            {
                plist::Elem levels = plist::addArray(root, name);
                for (int32_t level = 0; level < 3; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "health", 100);
                    // Radii exist at two places only: 7.5 at level 0 and 8.5 at level 1 of
                    // "hero_pad". Level 2 and the whole space pad go without, and the detection
                    // radius test relies on those gaps.
                    if (level < 2 && strcmp(name, "hero_pad") == 0)
                        plist::addFloat(entry, "detection_radius", 7.5f + float(level));
                }
            }
        });
    }
    // The cast is unchecked, so the UID has to belong to a pad; an unknown UID that yields null
    // stays null.
    static HeroPad* pad(StarBase* base, uint32_t uid = kPad)
    {
        return static_cast<HeroPad*>(base->getBuildingByUID(uid));
    }
    // One entry for each clone of the type, in inventory order. The false asks for the ground
    // pad's UID, and 0 stands for a clone on no pad.
    static std::vector<uint32_t> padUIDs(StarBase* base, int32_t type)
    {
        std::vector<uint32_t> uids;
        for (const auto& hero : base->getHeroesInventory().getHeroesByType(type))
            uids.push_back(hero->getHeroPadUID(false));
        return uids;
    }
};

TEST_F(HeroPadTest, APadLoadsTheDefenderCreatedByTheHeadquarters)
{
    game_logic::builds::Build* record = addHQ();
    // Type 1, level 2, grade 1 with three clones; the pad below must repeat these numbers.
    addHero(record, 1, 2, 1, {{0}, {1}, {2}});
    addPad(kPad, 1);
    // The type -1 gives pad 4 no defender. It accounts for the single "has_hero_defender" line
    // expected at the end, while the pad with a hero logs none.
    addPad(4, -1);
    zyr_test::LogCapture log;
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    HeroPad* loaded = pad(base);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getBuildingType(), buildings::btHeroPad);
    EXPECT_EQ(loaded->getHeroesSize(), 3);
    EXPECT_EQ(loaded->getHeroType(), 1);
    EXPECT_EQ(loaded->getHeroLevel(), 2);
    EXPECT_EQ(loaded->getHeroGrade(), 1);
    EXPECT_EQ(padUIDs(base, 1), (std::vector<uint32_t>{kPad, kPad, kPad}));
    EXPECT_TRUE(heroes(base).getHeroByType(1)->isEnabledForDefense());
    EXPECT_EQ(pad(base, 4)->getHeroesSize(), 0);
    EXPECT_EQ(log.count("heroInfo.has_hero_defender = false"), 1);
}

TEST_F(HeroPadTest, AMissingDefenderIsReportedAndLeavesThePadEmpty)
{
    game_logic::builds::Build* record = addHQ();
    // The headquarters knows type 0 alone, but the pad's record asks for type 2, so the lookup
    // during the load fails.
    addHero(record, 0, 1, 1, {{0}});
    addPad(kPad, 2);
    {
        zyr_test::LogCapture log;
        zyr_test::AssertCapture asserts;
        StarBase* base = load();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(asserts.countExpression("!\"There is no loaded hero!\""), 1);
        EXPECT_EQ(log.count("set hero DEFENDER failed, hero isn't valide or not loaded( type = 2)"), 1);
        EXPECT_EQ(pad(base)->getHeroesSize(), 0);
        // An empty pad answers numTypes, one past the valid types, together with level 0 and a
        // null hero.
        EXPECT_EQ(pad(base)->getHeroType(), Hero::numTypes);
        EXPECT_EQ(pad(base)->getHeroLevel(), 0);
        EXPECT_EQ(pad(base)->getHero(), nullptr);
    }
}

TEST_F(HeroPadTest, SetHeroMarksEveryCloneAndSendsTheDefenceAtOnce)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 1, 1, {{0}});
    addHero(record, 2, 3, 1, {{0}, {1}, {2}});
    addPad(kPad, 0);
    StarBase* base = loadStarted();
    ASSERT_NE(base, nullptr);
    HeroPad* loaded = pad(base);
    settle();
    // Whatever the start of the base posted has arrived by now and is dropped, so the next count
    // covers setHero alone.
    gPosted.clear();
    zyr_test::LogCapture log;
    ASSERT_TRUE(loaded->setHero(2));
    EXPECT_EQ(log.count("set hero to HeroPad( type = 2)"), 1);
    EXPECT_EQ(padUIDs(base, 2), (std::vector<uint32_t>{kPad, kPad, kPad}));
    // The tank that stood there keeps its pad.
    EXPECT_EQ(padUIDs(base, 0), (std::vector<uint32_t>{kPad}));
    settle();
    std::vector<PostedAction> sent = postedActions();
    gPosted.clear();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "hero_enable_to_defense");
    // Hero type 2 travels as 3: the number sent is not the inner type.
    EXPECT_EQ(sent[0].args[0], (std::pair<std::string, std::string>{"hero_type", "i:3"}));
    EXPECT_EQ(sent[0].args[1].first, "build_id");

    // The first removal sets all three clones back to pad 0. The second removal and the defence
    // request find an empty pad and return false without sending, which leaves one disable action
    // in total.
    ASSERT_TRUE(loaded->removeHero());
    EXPECT_EQ(padUIDs(base, 2), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_FALSE(loaded->removeHero());
    EXPECT_FALSE(loaded->setHeroToDefence());
    sent = heroActions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "hero_disable_to_defense");
    EXPECT_EQ(sent[0].args.size(), 1u);

    // A type without heroes empties the pad; nothing to defend, nothing sent.
    ASSERT_TRUE(loaded->setHero(1));
    EXPECT_EQ(loaded->getHeroesSize(), 0);
    EXPECT_TRUE(heroActions().empty());
    ASSERT_TRUE(loaded->setHero(0));
    // Unlike removeHero, clearHeroes takes the clone off the pad without a disable action: the
    // list below holds just the enable sent by setHero.
    loaded->clearHeroes();
    EXPECT_EQ(padUIDs(base, 0), (std::vector<uint32_t>{0}));
    EXPECT_EQ(names(heroActions()), (std::vector<std::string>{"hero_enable_to_defense"}));
}

TEST_F(HeroPadTest, DetectionRadiusOfALevelWithADefault)
{
    struct Case
    {
        int32_t type, level;
        float radius;
        const char* report;
    };
    // Two ways to reach the default of 50: level 2 has an entry without a radius and reports the
    // attribute, whereas level 9 lies past the three entries and reports the entry itself.
    const Case cases[] = {
        {buildings::btHeroPad, 0, 7.5f, nullptr},
        {buildings::btHeroPad, 1, 8.5f, nullptr},
        {buildings::btHeroPad, 2, 50.0f, "speedAttr.isValid()"},
        {buildings::btHeroPad, 9, 50.0f, "params.isValid()"},
        {buildings::btSpaceHeroPad, 0, 50.0f, "speedAttr.isValid()"},
    };
    addHQ();
    ASSERT_NE(load(), nullptr);
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_FLOAT_EQ(HeroPad::getDetectionRadius(c.type, c.level), c.radius) << c.level;
        EXPECT_EQ(asserts.countExpression(c.report ? c.report : ""), c.report ? 1 : 0) << c.level;
    }
}

TEST_F(HeroPadTest, PadsWhoseFirstHeroIsBeatenAreEmptiedForARevenge)
{
    game_logic::builds::Build* record = addHQ();
    // The second number of the first clone decides. Pad kPad is emptied at 100 although its other
    // clone has 0; pad 4 keeps its hero at 99; pad 5 starts with 0 and keeps both, whatever the
    // 250 behind it.
    addHero(record, 0, 1, 1, {{0, 100}, {1, 0}});
    addHero(record, 1, 1, 1, {{0, 99}});
    addHero(record, 2, 1, 1, {{0, 0}, {1, 250}});
    addPad(kPad, 0);
    addPad(4, 1);
    addPad(5, 2);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    base->emptyBeatenHeroPads();
    EXPECT_EQ(pad(base)->getHeroesSize(), 0);
    EXPECT_EQ(padUIDs(base, 0), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(pad(base, 4)->getHeroesSize(), 1);
    EXPECT_EQ(pad(base, 5)->getHeroesSize(), 2);
    EXPECT_TRUE(heroActions().empty());
}

TEST_F(HeroPadTest, TheReplayOfARevengeEmptiesTheBeatenPadsAndOtherReplaysKeepThem)
{
    game_logic::builds::Build* record = addHQ();
    addHero(record, 0, 1, 1, {{0, 100}});
    addPad(kPad, 0);
    auto* attacker = mProfile.mutable_attack_mode_data();
    attacker->set_hq_level(1);
    auto* player = attacker->mutable_player_info();
    player->set_name("a");
    player->set_exp(0);
    player->set_rank(1);
    player->set_trophies(0);
    player->set_is_tutorial(false);
    struct Case
    {
        game_logic::pvp_match::MatchType type;
        int32_t heroesLeft;
    };
    // The same profile is loaded three times with nothing but the match type changed, so a
    // different hero count can come from the type alone.
    for (const Case& c : {Case{game_logic::pvp_match::MATCH_REVENGE, 0}, Case{game_logic::pvp_match::MATCH_BASE, 1},
                          Case{game_logic::pvp_match::MATCH_WAR, 1}})
    {
        SCOPED_TRACE(c.type);
        auto* replay = mProfile.mutable_replay_mode_data();
        // The length is passed because the data holds zero bytes; built from the literal alone,
        // the string would end after its first byte.
        replay->set_replay_data(std::string("\x12\0\0\x34\x43\x0c", 6));
        replay->set_match_type(c.type);
        StarBase* base = load(game_logic::profile_data::MODE_REPLAY);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->getMode(), StarBase::modeReplay);
        EXPECT_EQ(base->getReplayType(), int32_t(c.type));
        EXPECT_EQ(pad(base)->getHeroesSize(), c.heroesLeft);
    }
}

TEST_F(HeroPadTest, ASpacePadDefendsWithTheSpacePadUID)
{
    addHQ();
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Hero* hero = heroes(base).addHero(0);
    auto* spacePad = static_cast<HeroPad*>(gameAPI::Building::create(buildings::btSpaceHeroPad, 9, base));
    ASSERT_NE(spacePad, nullptr);
    EXPECT_EQ(spacePad->getBuildingType(), buildings::btSpaceHeroPad);
    ASSERT_TRUE(spacePad->setHero(0));
    // A hero keeps separate UIDs for the space pad (true) and the ground pad (false). Setting one
    // to 9 leaves the other at 0.
    EXPECT_EQ(hero->getHeroPadUID(true), 9u);
    EXPECT_EQ(hero->getHeroPadUID(false), 0u);
    EXPECT_FALSE(hero->isEnabledForDefense());  // the ground base is in view
}
}  // namespace
