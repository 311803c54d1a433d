// The one-step mover: what it refuses, the order of establishing moved
// buildings so that none lands on another's old cells, and the swap that no
// order can serve.
#include "gameplay/pathfinder/OneStepMover.h"

#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"

namespace
{
using namespace qor_test;

class OneStepMoverTest : public MapTest
{
protected:
    // Gives the object building logic, which add() requires, and sets its size and position before
    // returning, so that an add() straight afterwards records this footprint as the old one.
    GameLuaObject* building(const std::string& name, const Vec2& at, int32_t size)
    {
        GameLuaObject* object = create(name);
        object->setLogic(BuildingUpdateLogic::create(object->getGamePosition()));
        object->getGamePosition()->setSize(size);
        object->getGamePosition()->setPosition(at);
        return object;
    }
    // Reduces the recorded calls to the names of the objects established, in call order:
    // "b:establishHere|a:establishHere" becomes "b a".
    static std::string establishes()
    {
        std::string out;
        for (const std::string& call : split(takeCalls()))
            if (call.find(":establishHere") != std::string::npos)
                out += (out.empty() ? "" : " ") + call.substr(0, call.find(':'));
        return out;
    }
    static std::vector<std::string> split(const std::string& text)
    {
        std::vector<std::string> parts;
        size_t from = 0;
        // The <= lets a text ending in a bar yield a last empty part, and an empty text one empty
        // part.
        while (from <= text.size())
        {
            const size_t bar = text.find('|', from);
            parts.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        return parts;
    }
    // Empty when nothing was reported, so a comparison fails instead of reading back() of an empty
    // list.
    std::string lastAssert() const { return mAsserts.count() ? mAsserts.reports().back().expression : ""; }
};

TEST_F(OneStepMoverTest, OnlyBuildingsOnceEach)
{
    GameLuaObject* plain = create("plain");
    EXPECT_FALSE(one_step_mover::add(plain));
    EXPECT_EQ(lastAssert(), "Invalid object for use with one step mover!");
    EXPECT_FALSE(one_step_mover::add(nullptr));
    // The platform gets building logic as well, so its being a space platform is the one reason
    // left to refuse it.
    GameLuaObject* platform = create("platform", "{isProxy = true, getType = 'space_platform'}");
    platform->setLogic(BuildingUpdateLogic::create(platform->getGamePosition()));
    EXPECT_FALSE(one_step_mover::add(platform));
    EXPECT_EQ(lastAssert(), "Invalid object for use with one step mover!");
    GameLuaObject* a = building("a", Vec2(10, 10), 2);
    EXPECT_TRUE(one_step_mover::add(a));
    EXPECT_FALSE(one_step_mover::add(a));
    EXPECT_EQ(lastAssert(), "Duplicate object found in one step mover!");
    EXPECT_EQ(one_step_mover::getCount(), 1);
    // The list outlives the test, so the entry left in it is cleared here for the tests that
    // follow.
    one_step_mover::clear();
    EXPECT_EQ(one_step_mover::getCount(), 0);
}

// In the first pass a is held back by b's old cells and c by a's, so only b leaves. In the second
// pass a leaves, and c follows at once because a's old footprint has just gone. An order taken
// from the list alone would read "a b c".
TEST_F(OneStepMoverTest, ABuildingGoesOnlyOnceNoOldFootprintIsInItsWay)
{
    // A moves onto B's old cells, B moves elsewhere: B first, then A.
    GameLuaObject* a = building("a", Vec2(10, 10), 2);
    GameLuaObject* b = building("b", Vec2(20, 10), 2);
    GameLuaObject* c = building("c", Vec2(30, 10), 1);
    ASSERT_TRUE(one_step_mover::add(a));
    ASSERT_TRUE(one_step_mover::add(b));
    ASSERT_TRUE(one_step_mover::add(c));
    a->getGamePosition()->setPosition(Vec2(21, 11));  // overlaps B's old 20..21
    b->getGamePosition()->setPosition(Vec2(40, 40));
    c->getGamePosition()->setPosition(Vec2(11, 11));  // on A's old cells
    // The result is dropped so that the check below concerns the calls made by establish().
    takeCalls();
    one_step_mover::establish();
    EXPECT_EQ(establishes(), "b a c");
    EXPECT_EQ(one_step_mover::getCount(), 0);
}

// Each building now stands exactly on the other's old cells, so the first pass frees neither. The
// fallback then keeps the order of adding, logs one warning that counts both, and still
// establishes both.
TEST_F(OneStepMoverTest, ASwapIsEstablishedInListOrderWithOneLine)
{
    GameLuaObject* a = building("a", Vec2(10, 10), 2);
    GameLuaObject* b = building("b", Vec2(20, 10), 2);
    ASSERT_TRUE(one_step_mover::add(a));
    ASSERT_TRUE(one_step_mover::add(b));
    a->getGamePosition()->setPosition(Vec2(20, 10));
    b->getGamePosition()->setPosition(Vec2(10, 10));
    takeCalls();
    mLogs.clear();
    one_step_mover::establish();
    EXPECT_EQ(establishes(), "a b");
    EXPECT_EQ(mLogs.count("Couldn't order 2 buildings of the one step mover"), 1);
}
}  // namespace
