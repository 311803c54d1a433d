/*
 * Exercises decorations through a star base loaded from a test profile, plus the static type table
 * on its own. Most cases fill the profile, load the base, act on it and then compare three traces:
 * the crystals and counts of the base, the action lines meant for the server and the journal of
 * script and map events. Reading the action lines or the journal also empties them, so a test
 * reads them once beforehand to drop what loading left. Reports are counted by their text, which
 * tells which check refused.
 */
#include "gameAPI/logic/Decoration/Decoration.h"

#include "gameAPI/logic/Garbage/testing/PlacedObjectsFixture.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using gameAPI::Decoration;
using gameAPI::StarBase;
using namespace gameAPI::buildings;
using game_logic::profile_data::StarBaseMode;

class DecorationTest : public qor_test::PlacedObjectsTest
{
protected:
    // Answers null when loading fails, so each caller asserts on the result. The headquarters goes
    // into the profile first because the load reads it from there.
    StarBase* loadOwn(uint32_t hqLevel = 1, StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        addHeadquarters(hqLevel);
        StarBase* base = load(mode);
        // Connects the base to the scripts, so that events such as a sale reach the journal.
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }
};

TEST_F(DecorationTest, TheLimitReadsTheLevelsEntryAndTheLastOnePastTheEnd)
{
    ASSERT_NE(loadOwn(), nullptr);
    zyr_test::AssertCapture asserts;
    struct Case
    {
        int32_t type;
        int32_t level;
        int32_t expected;
        bool reported;
    };
    // The Russian flag allows 3 at level 3 and 5 at level 4; levels 5 and 9 give 5 again because
    // the index stops at the last entry. Level 0 reads a real entry, yet is reported.
    const Case cases[] = {
        {Decoration::dtFlagRus, 3, 3, false},
        {Decoration::dtFlagRus, 4, 5, false},
        {Decoration::dtFlagRus, 5, 5, false},
        {Decoration::dtFlagRus, 9, 5, false},
        {Decoration::dtFlagRus, 1, 1, false},
        {Decoration::dtFlagRus, 0, 0, true},
        {Decoration::dtBones, 7, 1, false},
        // Below 0 nothing of the array is read.
        {Decoration::dtFlagRus, -1, 0, true},
        {Decoration::dtFlagRus, -100, 0, true},
        {Decoration::dtAtomium, 2, 0, true},  // no entry
    };
    for (const Case& c : cases)
    {
        // Cleared for every case, so that the count below belongs to this one alone.
        asserts.clear();
        EXPECT_EQ(Decoration::getMaxCount(c.type, c.level), c.expected) << c.type << " at " << c.level;
        EXPECT_EQ(asserts.countExpression("limitElem.isValid() && (headquartersLevel >= 1)"), c.reported ? 1 : 0)
            << c.type << " at " << c.level;
    }
}

TEST(DecorationTypes, NamesSizesAndProtocolTypes)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Decoration::getTypeByName("dec_bones"), Decoration::dtBones);
    EXPECT_EQ(Decoration::dtFlagUSA, 18);
    EXPECT_STREQ(Decoration::getTypeName(Decoration::dtOldSpaceship), "dec_old_spaceship");
    // The numbers are raw enum values on both sides of the size changes: 24 is the last idol, 25
    // the atomium, 26 the bones and 27 the spaceship.
    for (auto [type, size] : {std::pair{24, 2}, std::pair{25, 6}, std::pair{26, 6}, std::pair{27, 8}, std::pair{0, 2}})
        EXPECT_EQ(Decoration::getSize(type), size) << type;
    EXPECT_EQ(Decoration::toProtocolType(Decoration::dtBones), 27);
    EXPECT_EQ(Decoration::fromProtocolType(27), Decoration::dtBones);
    // Everything up to here was valid input and must not have reported anything; the bad input
    // starts below.
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(Decoration::getTypeByName("flag_xyz"), Decoration::numDecorationTypes);
    EXPECT_EQ(asserts.countExpression("!\"Unknown decoration type name!\""), 1);
    EXPECT_EQ(Decoration::getSize(28), 0);
    EXPECT_STREQ(Decoration::getTypeName(28), "");
    // One, not two: getSize(28) reports under the text "false", so only getTypeName(28) counts
    // here.
    EXPECT_EQ(asserts.countExpression("type < numDecorationTypes"), 1);
}

// A script's cell may be infinite or not a number: a move there reaches the
// server as whole cells far off the map.
TEST_F(DecorationTest, ACellNoIntHoldsReachesTheServerAsAWholeCellOffTheMap)
{
    addDecoration(301, Decoration::dtFlagRus, 8, 8);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->getDecoration(0), nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity differs from the loaded cell and NaN from everything, so the move is not taken for
    // one within the same cell.
    EXPECT_TRUE(base->getDecoration(0)->setPosition(Vec2(inf, std::nanf(""))));
    // Infinity is sent as 1048576 and NaN as -1, both whole numbers outside the map.
    EXPECT_EQ(actionLines(), std::vector<std::string>{"decoration_set_position objUID=301 x=1048576 y=-1"});
}

// The map is asked before anything is spent or sent: a decoration whose
// footprint of its type is not free and inside the buildable cells is
// refused with the base as it was, and nothing is sent.
TEST_F(DecorationTest, ADecorationThatCannotStandAtItsCellCostsNothingAndIsNotSent)
{
    // Enough for the one flag this test buys, so neither the price nor the limit can be the reason
    // for a refusal.
    mProfile.mutable_player_info()->set_crystals(100);
    StarBase* base = loadOwn(3);  // three Russian flags allowed
    ASSERT_NE(base, nullptr);
    // Cell 40, 40 is taken.
    GameLuaObject* rock = map::createGameObject("rock");
    ASSERT_NE(rock, nullptr);
    map::fillCellsWithObject(Vec2(40, 40), 1, rock);
    // Both reads drop what the load and the rock left, so the first case starts with empty traces.
    journal();
    actionLines();

    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* where;
        bool tutorial;
        int32_t type;
        Vec2 cell;
        bool stands;
    };
    // A footprint grows from its cell towards higher numbers. A flag of side 2 at 39, 39 covers 39
    // to 40 and hits the rock, while at 38, 40 it covers x 38 to 39 and fits. Bones of side 6 at
    // 35, 35 reach 40; at 34, 34 they end at 39, which also clears the flag placed at 38, 40
    // earlier in the list.
    const Case cases[] = {
        {"on the taken cell", false, Decoration::dtFlagRus, Vec2(40.5f, 40.5f), false},
        {"the far corner on the taken cell", false, Decoration::dtFlagRus, Vec2(39, 39), false},
        {"beside the taken cell", false, Decoration::dtFlagRus, Vec2(38, 40), true},
        {"before the first buildable cell", false, Decoration::dtFlagRus, Vec2(5, 40), false},
        {"past the last buildable cell", false, Decoration::dtFlagRus, Vec2(40, 77), false},
        {"at a cell no int holds", false, Decoration::dtFlagRus, Vec2(inf, std::nanf("")), false},
        {"on the taken cell", true, Decoration::dtFlagRus, Vec2(40, 40), false},
        {"off the map", true, Decoration::dtFlagRus, Vec2(-3, 90), false},
        {"the bones' far corner on the taken cell", true, Decoration::dtBones, Vec2(35, 35), false},
        {"beside the taken cell", true, Decoration::dtBones, Vec2(34, 34), true},
    };
    // The cases share one base and run in order: what one case places stays for the next. Hence
    // the crystals and the count are taken afresh each time.
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.tutorial ? "tutorial, " : "bought, ") + c.where;
        const int32_t crystals = base->getCrystals();
        const int32_t count = base->getDecorationsCount();
        zyr_test::LogCapture log;
        Decoration* decoration =
            c.tutorial ? base->tutorCreateDecoration(c.type, c.cell) : base->createDecoration(c.type, c.cell);
        // Read for refused cases too, since reading empties the lists for the next one.
        const std::vector<std::string> lines = actionLines();
        const std::string events = journal();
        if (!c.stands)
        {
            EXPECT_EQ(decoration, nullptr) << label;
            EXPECT_EQ(base->getCrystals(), crystals) << label;
            EXPECT_EQ(base->getDecorationsCount(), count) << label;
            EXPECT_TRUE(lines.empty()) << label << ": " << (lines.empty() ? "" : lines[0]);
            EXPECT_EQ(events, "") << label;
            // The refusal is explained by exactly one log line that begins with the type's name.
            EXPECT_EQ(log.count(std::string(Decoration::getTypeName(c.type)) + " cannot establish ("), 1)
                << label << ": " << log.text();
            continue;
        }
        ASSERT_NE(decoration, nullptr) << label;
        EXPECT_EQ(base->getCrystals(), crystals - (c.tutorial ? 0 : Decoration::getCostCrystals(c.type))) << label;
        EXPECT_EQ(base->getDecorationsCount(), count + 1) << label;
        ASSERT_EQ(lines.size(), 1u) << label;
        // rfind from position 0 tests for a prefix. The blank after the name makes it match the
        // whole action name.
        EXPECT_EQ(lines[0].rfind(c.tutorial ? "decoration_set " : "decoration_buy ", 0), 0u) << lines[0];
        EXPECT_NE(events.find("establishHere"), std::string::npos) << label << ": " << events;
        EXPECT_FALSE(log.contains("cannot establish")) << label << ": " << log.text();
    }
}

// The crystals run 40, 25, 10: two flags at 15 each are paid, and the two refused purchases take
// nothing.
TEST_F(DecorationTest, BuyingChecksTheLimitAndTheCrystalsBeforeItSpendsAndTellsTheServerInServerCells)
{
    mProfile.mutable_player_info()->set_crystals(40);
    StarBase* base = loadOwn(2);  // two Russian flags allowed
    ASSERT_NE(base, nullptr);
    journal();
    Decoration* first = base->createDecoration(Decoration::dtFlagRus, Vec2(30.6f, 40.2f));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(base->getCrystals(), 25);
    EXPECT_EQ(base->getDecorationsCountOfType(Decoration::dtFlagRus), 1);
    const std::string uid = std::to_string(first->getUID());
    // The cell 30.6, 40.2 loses its fraction and moves to server numbering as 28, 38. The type
    // goes out as 1 because the server counts types from 1.
    EXPECT_EQ(actionLines(), std::vector<std::string>{"decoration_buy objUID=" + uid + " decoration_type=1 x=28 y=38"});
    // One search over both events also fixes their order: the crystals are spent before the map
    // object is set up.
    EXPECT_NE(journal().find("onCrystalsChange -15 Decor buy; map flag_rus setStarbaseObjectAPI"), std::string::npos);

    zyr_test::AssertCapture asserts;
    // 25 crystals cannot pay the bones' 40.
    EXPECT_EQ(base->createDecoration(Decoration::dtBones, Vec2(50, 50)), nullptr);
    // The limit is checked before the price, so this report also shows that level 2 allows the
    // bones.
    EXPECT_EQ(asserts.countExpression("!\"Can't buy decoration! Not enough crystals!\""), 1);
    ASSERT_NE(base->createDecoration(Decoration::dtFlagRus, Vec2(34, 40)), nullptr);
    EXPECT_EQ(base->createDecoration(Decoration::dtFlagRus, Vec2(38, 40)), nullptr);
    // The 10 crystals left would not pay for a third flag either. The limit report shows that the
    // limit is checked first.
    EXPECT_EQ(asserts.countExpression("!\"Can't buy decoration! Limit reached!\""), 1);
    EXPECT_EQ(base->getCrystals(), 10);
    EXPECT_EQ(base->getDecorationsCount(), 2);
    // The first purchase was read above, so only the second flag's line remains; the refusals sent
    // none.
    EXPECT_EQ(actionLines().size(), 1u);
}

TEST_F(DecorationTest, TheTutorialsDecorationIsFreeAndUnlimited)
{
    // Without crystals a purchase of the bones, which cost 40, would be refused, so success proves
    // that the tutorial's path skips the price.
    mProfile.mutable_player_info()->set_crystals(0);
    StarBase* base = loadOwn(0);
    ASSERT_NE(base, nullptr);
    Decoration* decoration = base->tutorCreateDecoration(Decoration::dtBones, Vec2(20, 20));
    ASSERT_NE(decoration, nullptr);
    EXPECT_EQ(base->getCrystals(), 0);
    // Bones are type 26 here and 27 for the server; cell 20, 20 is sent as 18, 18.
    EXPECT_EQ(actionLines(), std::vector<std::string>{"decoration_set objUID=" + std::to_string(decoration->getUID()) +
                                                      " decoration_type=27 x=18 y=18"});
}

TEST_F(DecorationTest, OutsideTheOwnBaseNoDecorationIsMadeAndAFull64IsRefusedFirst)
{
    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    // The guest's base has its own player info, copied above from the profile's.
    StarBase* guest = loadOwn(3, game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(guest->createDecoration(Decoration::dtFlagUSA, Vec2(20, 20)), nullptr);
    EXPECT_EQ(guest->tutorCreateDecoration(Decoration::dtFlagUSA, Vec2(20, 20)), nullptr);
    // One report for each of the two ways to create, so both are closed on a guest's base.
    EXPECT_EQ(asserts.countExpression("canChange()"), 2);

    mProfile.clear_guest_mode_data();
    // Eight columns and eight rows, 8 cells apart, from 6 to 62 on both axes, so the 64 flags of
    // side 2 do not overlap.
    for (uint32_t i = 0; i < 64; ++i)
        addDecoration(300 + i, Decoration::dtFlagUSA, 6 + int32_t(i % 8) * 8, 6 + int32_t(i / 8) * 8);
    StarBase* base = loadOwn(3);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getDecorationsCount(), 64);
    // Drops the reports of the guest's attempts and of the load, so the counts below belong to the
    // one purchase.
    asserts.clear();
    EXPECT_EQ(base->createDecoration(Decoration::dtFlagUSA, Vec2(20, 20)), nullptr);
    EXPECT_EQ(asserts.countExpression("mDecorations.canAdd()"), 1);
    // No limit report means the full registry refused before buy compared the type's count.
    EXPECT_EQ(asserts.countExpression("!\"Can't buy decoration! Limit reached!\""), 0);
    // Covers the guest's attempts as well, since the lines have not been read since then.
    EXPECT_TRUE(actionLines().empty());
}

TEST_F(DecorationTest, MovingWithinTheSameWholeCellChangesNothing)
{
    addDecoration(301, Decoration::dtFlagRus, 8, 8);  // cell 10, 10
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    Decoration* decoration = base->getDecoration(0);
    ASSERT_NE(decoration, nullptr);
    // Both coordinates truncate to 10, the cell the flag already stands in.
    EXPECT_FALSE(decoration->setPosition(Vec2(10.8f, 10.2f)));
    EXPECT_TRUE(actionLines().empty());
    EXPECT_TRUE(decoration->setPosition(Vec2(12.5f, 10)));
    // The object keeps the half cell, while the action below carries only 12 in server numbering,
    // which is 10.
    EXPECT_EQ(decoration->getPosition().x, 12.5f);
    EXPECT_EQ(actionLines(), std::vector<std::string>{"decoration_set_position objUID=301 x=10 y=8"});
}

TEST_F(DecorationTest, SellingRefundsTheTruncatedShareAndTheTutorialsRemovalNothing)
{
    struct Case
    {
        int32_t percent;
        int32_t refund;  // of the flag's 15
    };
    // Of 15 crystals, 50 percent is 7.5 and gives 7, and 33 percent is 4.95 and gives 4: the share
    // is cut, not rounded.
    for (const Case& c : {Case{0, 0}, Case{50, 7}, Case{100, 15}, Case{33, 4}})
    {
        // The profile outlives each pass. Without clearing, the two flags and the headquarters
        // would be added again every time.
        mProfile.mutable_star_base()->clear_decorations();
        mProfile.mutable_star_base()->clear_buildings();
        setRefundPercent(c.percent);
        addDecoration(301, Decoration::dtFlagRus, 8, 8);
        addDecoration(302, Decoration::dtFlagRus, 12, 8);
        StarBase* base = loadOwn();
        ASSERT_NE(base, nullptr);
        const int32_t crystals = base->getCrystals();
        journal();
        EXPECT_TRUE(base->getDecoration(0)->sell());
        EXPECT_EQ(base->getCrystals(), crystals + c.refund) << c.percent;
        // Index 0 again: the sale removed flag 301 from the registry, so flag 302 has moved to the
        // front.
        EXPECT_TRUE(base->getDecoration(0)->tutorSell());
        // Still only the first refund, because the tutorial's removal pays nothing.
        EXPECT_EQ(base->getCrystals(), crystals + c.refund) << c.percent;
        EXPECT_EQ(base->getDecorationsCount(), 0);
        EXPECT_EQ(actionLines(),
                  (std::vector<std::string>{"decoration_sell objUID=301", "decoration_remove objUID=302"}));
        const std::string events = journal();
        EXPECT_NE(events.find("onDecorationSold 301"), std::string::npos) << events;
        EXPECT_NE(events.find("onDecorationSold 302"), std::string::npos) << events;
    }
}

TEST_F(DecorationTest, ABadRecordIsLeftOutAndTheRestLoadAtTheirCells)
{
    addDecoration(301, Decoration::dtOldSpaceship, 30, 40);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getDecorationsCount(), 1);
    EXPECT_EQ(base->getDecoration(0)->getDecorationType(), Decoration::dtOldSpaceship);
    // The record holds 30, 40; the map's numbering is 2 higher on both axes.
    EXPECT_EQ(base->getDecoration(0)->getPosition().x, 32);
    EXPECT_EQ(base->getDecoration(0)->getPosition().y, 42);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Decoration::createFromInfo(nullptr, base), nullptr);
    EXPECT_EQ(asserts.countExpression("starBase && info"), 1);
    // The failed creation left the registry as it was, so index 1 is past its end and is reported.
    EXPECT_EQ(base->getDecoration(1), nullptr);
    EXPECT_EQ(asserts.countExpression("(uint)index < mDecorations.size()"), 1);
}
}  // namespace
