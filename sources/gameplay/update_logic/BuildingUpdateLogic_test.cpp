// Building logics: the registry and its unordered removal, the calls into
// the script and their thresholds, battle damage through the game-state
// building with its hit records, the sprite list, and the timed-events
// updater's end.
#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/update_logic/TimedEventsUpdater.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// A Lua object that notes its calls; `answer` is what "receiveDamage" and
// "update" give back (nil when unset).
const char* const kLogicScript = R"(
logicCalls = {}
function makeLogicObject(answer)
    return {
        receiveDamage = function(self, d) logicCalls[#logicCalls + 1] = 'receiveDamage ' .. d return answer end,
        update = function(self, dt) logicCalls[#logicCalls + 1] = 'update' return answer end,
        externalUpdate = function(self, dt) logicCalls[#logicCalls + 1] = 'externalUpdate' end,
        startDurability = function(self, t) logicCalls[#logicCalls + 1] = 'startDurability ' .. t end,
        replay_onTargetCrit = function(self, uid) logicCalls[#logicCalls + 1] = 'crit ' .. uid end,
    }
end
)";

// Adds script objects and captured asserts and logs to the attack fixture. The script's calls
// gather in the Lua global logicCalls, which takeCalls reads and empties, so a test compares just
// the calls made since the last take.
class BuildingUpdateLogicTest : public AttackTest
{
protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        // Running the script also sets logicCalls to an empty table, so no calls carry over from
        // an earlier test.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kLogicScript), 0);
    }

    // The registry reference of a new script object answering `answer`.
    static int32_t scriptObject(const char* answer)
    {
        lua_State* L = luaZyr::getState();
        // The answer is pasted in as Lua source, so "nil" gives the value nil and not a string.
        EXPECT_EQ(luaL_dostring(L, (std::string("return makeLogicObject(") + answer + ")").c_str()), 0);
        // The reference keeps the table alive once it is popped from the stack.
        const int32_t ref = luaZyr::makeRegistryRef(L, -1);
        lua_pop(L, 1);
        return ref;
    }
    // Joins the calls with a bar, in the order they were made, and starts a new list; with no
    // calls the text is empty.
    static std::string takeCalls()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(logicCalls, '|') logicCalls = {} return t");
        // Copied before the pop, because Lua may free the string once it has left the stack.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // Empty without a report, as back() needs at least one.
    std::string lastAssert() const { return mAsserts.count() ? mAsserts.reports().back().expression : ""; }

    // A member of the fixture, so it outlives the logics a test body creates; they hold only a
    // pointer to it.
    GamePosition mFootprint;
    zyr_test::AssertCapture mAsserts;
    zyr_test::LogCapture mLogs;
};

TEST_F(BuildingUpdateLogicTest, TheRegistryRemovesUnorderedAndFindsByUID)
{
    // Logics may be registered already, so counts and indices are taken relative to this. New
    // logics are appended and start at this index.
    const int32_t before = BuildingUpdateLogic::getCount();
    std::vector<std::unique_ptr<BuildingUpdateLogic>> logics;
    for (int32_t i = 0; i < 4; ++i)
    {
        logics.push_back(BuildingUpdateLogic::create(&mFootprint));
        ASSERT_NE(logics.back(), nullptr);
    }
    ASSERT_EQ(BuildingUpdateLogic::getCount(), before + 4);
    // Two logics share one uid on purpose: the look-up must give the one earlier in the registry,
    // and the other once that one is gone.
    logics[1]->setBuildingUID(kEnemyTower);
    logics[3]->setBuildingUID(kEnemyTower);
    EXPECT_EQ(logics[1]->getBuilding(), nullptr);  // no star base loaded yet
    EXPECT_EQ(BuildingUpdateLogic::getByObjectUID(int32_t(kEnemyTower)), logics[1].get());
    EXPECT_EQ(BuildingUpdateLogic::getByObjectUID(999), nullptr);

    // The second leaves; the last takes its place.
    logics[1].reset();
    EXPECT_EQ(BuildingUpdateLogic::getAt(before + 1), logics[3].get());
    EXPECT_EQ(BuildingUpdateLogic::getByObjectUID(int32_t(kEnemyTower)), logics[3].get());

    // A loop that deletes as it goes visits the moved entry too.
    std::vector<BuildingUpdateLogic*> visited;
    // The index moves on only when the same logic is still in its place. The registry holds logics
    // 0, 3, 2 here: deleting 0 brings 2 to the front, deleting 2 brings 3, so one index sees all
    // three.
    for (int32_t i = before; i < BuildingUpdateLogic::getCount();)
    {
        BuildingUpdateLogic* logic = BuildingUpdateLogic::getAt(i);
        visited.push_back(logic);
        for (auto& owned : logics)
            if (owned.get() == logic)
                owned.reset();
        if (BuildingUpdateLogic::getCount() > i && BuildingUpdateLogic::getAt(i) == logic)
            ++i;
    }
    EXPECT_EQ(visited.size(), 3u);
    EXPECT_EQ(BuildingUpdateLogic::getCount(), before);

    mAsserts.clear();
    // The count is back at its starting value, so this index is one past the last entry.
    EXPECT_EQ(BuildingUpdateLogic::getAt(before), nullptr);
    EXPECT_EQ(BuildingUpdateLogic::getAt(-1), nullptr);
    ASSERT_EQ(mAsserts.count(), 2u);
    EXPECT_NE(lastAssert().find("index >= 0 && index < (int)mBuildings.size()"), std::string::npos);
}

TEST_F(BuildingUpdateLogicTest, AFullRegistryRefusesANewLogic)
{
    std::vector<std::unique_ptr<BuildingUpdateLogic>> logics;
    // Fills up from the count already there. Asking the count and not create for the end keeps the
    // refusal for the checked call below.
    while (BuildingUpdateLogic::getCount() < int32_t(BuildingUpdateLogic::kMaxBuildings))
        logics.push_back(BuildingUpdateLogic::create(&mFootprint));
    mAsserts.clear();
    EXPECT_EQ(BuildingUpdateLogic::create(&mFootprint), nullptr);
    ASSERT_EQ(mAsserts.count(), 1u);
    EXPECT_NE(lastAssert().find("canAdd()"), std::string::npos);
    logics.pop_back();
    // One departure makes room for one. The new logic is a temporary and leaves the registry at
    // the end of the statement.
    EXPECT_NE(BuildingUpdateLogic::create(&mFootprint), nullptr);
}

TEST_F(BuildingUpdateLogicTest, SmallDamageAndHealingReachNoScript)
{
    auto logic = BuildingUpdateLogic::create(&mFootprint);
    logic->setLuaObj(scriptObject("true"));
    struct Case
    {
        bool heal;
        float amount;
        bool answer;
        const char* calls;
    };
    // The limit itself, 0.001, is refused and 0.0011 passes. The float is widened to a double on
    // its way to Lua, which is why the script sees 0.0010999999940395. Healing arrives at the same
    // script function as a negative amount.
    const Case cases[] = {
        {false, 0.001f, false, ""},
        {false, -5.0f, false, ""},
        {false, 0.0011f, true, "receiveDamage 0.0010999999940395"},
        {false, 12.5f, true, "receiveDamage 12.5"},
        {true, 0.001f, false, ""},
        {true, 3.0f, true, "receiveDamage -3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.amount);
        // The base class ignores the attacker's reference, so -1 serves for all cases.
        EXPECT_EQ(c.heal ? logic->heal(c.amount) : logic->receiveDamage(-1, c.amount), c.answer);
        // Taking the calls in each round also clears them for the next case.
        EXPECT_EQ(takeCalls(), c.calls);
    }
    // A script that answers nothing answers false.
    logic->setLuaObj(scriptObject("nil"));
    EXPECT_FALSE(logic->receiveDamage(-1, 10.0f));
    EXPECT_EQ(takeCalls(), "receiveDamage 10");
}

// A Lua error must not escape to the caller: the forms log it, and those with a result give false
// or 0.
TEST_F(BuildingUpdateLogicTest, TheThreeCallFormsLogTheirFailures)
{
    lua_State* L = luaZyr::getState();
    ASSERT_EQ(luaL_dostring(L, R"(
        failing = {
            proc = function() error('proc broke') end,
            func = function() error('func broke') end,
            intFunc = function() error('int func broke') end,
        }
        Globals = { broken = function() error('global broke') end }
    )"),
              0);
    lua_getglobal(L, "failing");
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_pop(L, 1);
    // Any update logic would do, as the call forms come from the shared base; this one needs
    // neither a footprint nor a place in the building registry.
    TimedEventsUpdater logic;
    logic.setLuaObj(ref);
    // Taken after the set-up, so that the comparison at the end covers just the calls under test.
    const int top = lua_gettop(L);

    mLogs.clear();
    logic.callProc("proc");
    // callProc logs the error with a traceback and without the callLuaObjFunc prefix, which tells
    // it apart from the two forms with a result.
    EXPECT_EQ(mLogs.count("proc broke"), 1);
    EXPECT_EQ(mLogs.count("callLuaObjFunc"), 0);
    EXPECT_TRUE(mLogs.contains("traceback"));

    mLogs.clear();
    EXPECT_FALSE(logic.callBool("func"));
    EXPECT_EQ(logic.callInt("intFunc"), 0);
    // One for callBool and one for callInt: different errors are logged separately.
    EXPECT_EQ(mLogs.count("callLuaObjFunc error: "), 2);
    // The same failure again is counted, not logged again.
    mLogs.clear();
    EXPECT_FALSE(logic.callBool("func"));
    EXPECT_EQ(mLogs.count("callLuaObjFunc error: "), 0);
    EXPECT_EQ(mLogs.count("came again"), 1);

    mLogs.clear();
    UpdateLogic::callGlobalProc("Globals", "broken");
    // Looks for the function's name with a blank after it. The error text, "global broke", does
    // not contain that, so the name must come from the log line itself.
    EXPECT_EQ(mLogs.count("broken "), 1);
    EXPECT_TRUE(mLogs.contains("global broke"));
    // Every form leaves the caller's stack as it was.
    EXPECT_EQ(lua_gettop(L), top);
}

// The result of update is the script's answer, and nil counts as false.
TEST_F(BuildingUpdateLogicTest, TheTimedEventsUpdaterEndsUnlessItsScriptAnswersTrue)
{
    struct Case
    {
        const char* answer;
        bool lives;
    };
    for (const Case& c : {Case{"true", true}, Case{"false", false}, Case{"nil", false}})
    {
        SCOPED_TRACE(c.answer);
        TimedEventsUpdater logic;
        logic.setLuaObj(scriptObject(c.answer));
        EXPECT_EQ(logic.update(0.1f), c.lives);
        EXPECT_EQ(takeCalls(), "update");
        EXPECT_EQ(logic.getLogicType(), UpdateLogic::ltTimedEvents);
    }
    lua_State* L = luaZyr::getState();
    // A table without an update function: the call fails, is logged once and ends the updater like
    // an answer of false.
    lua_newtable(L);
    TimedEventsUpdater noUpdate;
    noUpdate.setLuaObj(luaZyr::makeRegistryRef(L, -1));
    lua_pop(L, 1);
    mLogs.clear();
    EXPECT_FALSE(noUpdate.update(0.1f));
    EXPECT_EQ(mLogs.count("callLuaObjFunc error: "), 1);
    // No Lua object: nothing to drive, so it ends too.
    EXPECT_FALSE(TimedEventsUpdater().update(0.1f));
}

// A tower whose durability artifact fires.
class DurableLogic : public BuildingUpdateLogic
{
public:
    // Makes the constructor public, so a test can put the logic on the stack. That goes round
    // create, and a full registry would then be fatal and not a null result.
    explicit DurableLogic(GamePosition* p) : BuildingUpdateLogic(p) {}
    // Willing at any time, so that the health threshold alone decides whether the artifact starts.
    bool canUseDurabilityArtifact() override { return true; }
    // The value the script is expected to receive, seen as "startDurability 5".
    int32_t getDurabilityDuration() override { return 5; }
};

TEST_F(BuildingUpdateLogicTest, MakeDamageRecordsHitsInBattleOnlyByTheirDropOrInterval)
{
    auto logic = BuildingUpdateLogic::create(&mFootprint);
    EXPECT_FALSE(logic->makeDamage(10));  // no building bound

    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    gameAPI::AttackInfo& info = base->getAttackInfo();
    // Bound after loading, because setBuildingUID looks the uid up in the base that is loaded at
    // that moment.
    logic->setBuildingUID(kEnemyTower);
    gameAPI::Building* tower = logic->getBuilding();
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(logic->getBuildingGroup(), tower->getBuildingGroup());
    EXPECT_FALSE(logic->makeDamage(10));  // not in battle: the building refuses
    ASSERT_TRUE(toBattle(info));
    const gameAPI::AttackLog& log = info.getAttackLog();

    // Health 200: 1 hit point is half a percent.
    struct Case
    {
        double damage;
        float waitBefore;
        bool records;
    };
    // The flag says what the interval asks for. The check below also accepts a record when the
    // percent changed, so the cases do not depend on how the percent is rounded.
    const Case cases[] = {
        {20, 0.0f, true},                       // 10 %
        {1, 0.0f, false},                       // no drop, too soon
        {1, 0.5f, false},                       // 200 - 22 = 178 -> 89 %: a drop of 1 % ... recorded below
        {0.4, 0.3f, false}, {0.4, 1.0f, true},  // a second has passed
    };
    uint32_t size = log.getDataSize();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.damage);
        // Used as a clock: the waits add up in the logic until a hit is recorded, which sets its
        // time back to 0.
        logic->update(c.waitBefore);
        const int32_t percentBefore = tower->getHealthPercent();
        EXPECT_TRUE(logic->makeDamage(c.damage));
        const bool dropped = tower->getHealthPercent() != percentBefore;
        // A record shows as growth of the log's data, so the size is taken anew after each hit.
        EXPECT_EQ(log.getDataSize() > size, c.records || dropped);
        size = log.getDataSize();
    }
    EXPECT_FALSE(logic->isStateDestroyed());
    // More than the health left. No time has passed since the last hit, so the record checked
    // below must come from the drop in percent.
    EXPECT_TRUE(logic->makeDamage(1000));
    EXPECT_TRUE(logic->isStateDestroyed());
    EXPECT_GT(log.getDataSize(), size);
}

TEST_F(BuildingUpdateLogicTest, TheDurabilityArtifactRecordsItsEffectAndStartsIt)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(toBattle(base->getAttackInfo()));
    DurableLogic logic(&mFootprint);
    // Without a script object there would be nothing to note the startDurability call.
    logic.setLuaObj(scriptObject("true"));
    logic.setBuildingUID(kEnemyTower);
    ASSERT_NE(logic.getBuilding(), nullptr);
    // Taken just before the hit, so that growth comes from this one.
    const uint32_t size = base->getAttackInfo().getAttackLog().getDataSize();
    // Leaves the building at the threshold: from 200 the damage is 199.9, and what remains is not
    // above 0.1, so the artifact starts.
    EXPECT_TRUE(logic.makeDamage(logic.getBuilding()->getHealth() - 0.1));
    EXPECT_EQ(takeCalls(), "startDurability 5");
    EXPECT_GT(base->getAttackInfo().getAttackLog().getDataSize(), size);
    // Above the threshold nothing starts.
    logic.getBuilding()->setHealthUnclamped(100);
    // 100 less 10 leaves 90, far above 0.1, so the same willing logic stays quiet.
    EXPECT_TRUE(logic.makeDamage(10));
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(BuildingUpdateLogicTest, ThePlatformCheckRefusesOtherBuildings)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    // Both ways to be refused are tried, no building and a building of another type. Each reports
    // once, which gives the two asserts counted below.
    auto logic = BuildingUpdateLogic::create(&mFootprint);
    mAsserts.clear();
    EXPECT_FALSE(logic->canSpacePlatformMove());  // no building
    logic->setBuildingUID(kEnemyTower);
    EXPECT_FALSE(logic->canSpacePlatformMove());
    ASSERT_EQ(mAsserts.count(), 2u);
    EXPECT_NE(lastAssert().find("Invalid building type for check moving!"), std::string::npos);
}

// Sprites of a material of the test's own, destroyed at the end.
class SpriteListTest : public BuildingUpdateLogicTest
{
protected:
    void SetUp() override
    {
        BuildingUpdateLogicTest::SetUp();
        Texture* texture = Texture::create(Texture::fmt8888, 8, 16, 0xffffffffu, nullptr);
        ASSERT_NE(texture, nullptr);
        mMaterial = Material::create(texture, "building_logic_test", nullptr);
        // The test gives up its own reference here, so TearDown has only the material to release.
        texture->release();
        ASSERT_NE(mMaterial, nullptr);
    }
    // Sprites go before the material they were created from, and the parent's TearDown comes last.
    // The null test on the material covers a SetUp that stopped early.
    void TearDown() override
    {
        // Null entries are sprites a test has already destroyed through destroy.
        for (Sprite* sprite : mSprites)
            if (sprite)
                sprite->destroy();
        mSprites.clear();
        if (mMaterial)
            mMaterial->release();
        BuildingUpdateLogicTest::TearDown();
    }
    // Each sprite created is noted here, also one the list refuses, so that TearDown can destroy
    // it.
    Sprite* sprite()
    {
        mSprites.push_back(Sprite::create(mMaterial, 0));
        return mSprites.back();
    }
    // Destroys a sprite the list holds, as a script or a game sprite may.
    void destroy(Sprite* sprite)
    {
        // Clears the fixture's entry before the sprite goes, so that TearDown does not destroy it
        // a second time.
        std::replace(mSprites.begin(), mSprites.end(), sprite, static_cast<Sprite*>(nullptr));
        sprite->destroy();
    }

    Material* mMaterial = nullptr;
    std::vector<Sprite*> mSprites;
};

TEST_F(SpriteListTest, TheSpriteListRefusesNullFullAndUnknownSprites)
{
    auto logic = BuildingUpdateLogic::create(&mFootprint);
    EXPECT_FALSE(logic->addSpriteToUpdateList(nullptr, Vec2(), 0, false, false));
    EXPECT_EQ(logic->getNumSprites(), 0u);
    Sprite* first = sprite();
    // Fills the list to its limit. The first sprite is kept by name so that it can be removed
    // later.
    for (uint32_t i = 0; i < BuildingUpdateLogic::kMaxSprites; ++i)
        EXPECT_TRUE(logic->addSpriteToUpdateList(i == 0 ? first : sprite(), Vec2(), 0, false, false));
    mAsserts.clear();
    EXPECT_FALSE(logic->addSpriteToUpdateList(sprite(), Vec2(), 0, false, false));
    EXPECT_EQ(mAsserts.count(), 1u);
    // Removing a listed sprite is silent and frees one place.
    logic->removeSpriteFromUpdateList(first);
    EXPECT_EQ(logic->getNumSprites(), BuildingUpdateLogic::kMaxSprites - 1);
    // The sprite is no longer listed, so this removal is reported. With the refusal of the full
    // list that makes two asserts.
    logic->removeSpriteFromUpdateList(first);
    EXPECT_EQ(mAsserts.count(), 2u);
    EXPECT_NE(lastAssert().find("index >= 0"), std::string::npos);
    logic->removeAllSpritesFromUpdateList();
    EXPECT_EQ(logic->getNumSprites(), 0u);
}

TEST_F(SpriteListTest, AListedSpriteDestroyedElsewhereIsSkippedAndTheOthersStillMove)
{
    auto logic = BuildingUpdateLogic::create(&mFootprint);
    Sprite* gone = sprite();
    Sprite* kept = sprite();
    // Listed before the living one, so update has to pass the dead entry to reach it.
    ASSERT_TRUE(logic->addSpriteToUpdateList(gone, Vec2(), 0, false, false));
    ASSERT_TRUE(logic->addSpriteToUpdateList(kept, Vec2(1, 2), 3, false, false));
    destroy(gone);
    mAsserts.clear();
    logic->update(0.1f);
    // The offset is added to the footprint's centre and half the sprite's size is taken off, as
    // update does it.
    EXPECT_EQ(kept->getPosition(), mFootprint.getCenterPositionInPoints() + Vec2(1, 2) - kept->getSize() * 0.5f);
    // keepLayer is false for this sprite, so its layer follows the footprint's, plus the layer
    // offset of 3.
    EXPECT_EQ(kept->getLayer(), mFootprint.getZ() + 3);
    // The destroyed one is no longer listed; the living one is.
    logic->removeSpriteFromUpdateList(kept);
    EXPECT_EQ(mAsserts.count(), 0u);
    // Two entries less the one just removed: update skips a destroyed sprite but leaves its entry
    // in the list.
    EXPECT_EQ(logic->getNumSprites(), 1u);
}

TEST_F(BuildingUpdateLogicTest, ABuildingDeletedOrABaseReleasedUnderItsLogicIsNoneToTheLogic)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(toBattle(base->getAttackInfo()));
    auto logic = BuildingUpdateLogic::create(&mFootprint);
    logic->setBuildingUID(kEnemyTower);
    ASSERT_NE(logic->getBuilding(), nullptr);
    const int32_t group = logic->getBuildingGroup();
    // 7 is the answer without a building, so the later check for 7 shows something only if the
    // real group differs.
    ASSERT_NE(group, 7);
    // Another building leaves: the logic's is looked up again, and is found.
    gameAPI::Building* tower = base->getBuildingByUID(kEnemyTower);
    // This raises the base's removal count, so the next getBuilding cannot take its short path and
    // must ask the base again.
    base->getBuildingByUID(kEnemyStorage)->removeAndDelete();
    EXPECT_EQ(logic->getBuilding(), tower);
    tower->removeAndDelete();
    // Cleared so that the count below shows that asking after a lost building is not reported.
    mAsserts.clear();
    EXPECT_EQ(logic->getBuilding(), nullptr);
    EXPECT_FALSE(logic->makeDamage(10));
    EXPECT_FALSE(logic->isStateDestroyed());
    EXPECT_EQ(logic->getBuildingGroup(), 7);
    // Losing the building does not unbind the logic: the uid stays.
    EXPECT_EQ(logic->getBuildingUID(), int32_t(kEnemyTower));
    EXPECT_EQ(mAsserts.count(), 0u);

    // Bound again to a living building, then the base is released: the next
    // base's building of the same uid is not the logic's.
    gameAPI::StarBase* next = loadAttack();
    ASSERT_NE(next, nullptr);
    // Binding again stores the new base's generation, so the logic leaves its lost state.
    logic->setBuildingUID(kEnemyStorage);
    ASSERT_NE(logic->getBuilding(), nullptr);
    // Loads yet another base while the logic stays bound to the previous one.
    ASSERT_NE(loadAttack(), nullptr);
    // Makes sure the uid exists in the new base, so the null below comes from the base's
    // generation and not from a missing building.
    ASSERT_NE(gameAPI::profile::getStarBase()->getBuildingByUID(kEnemyStorage), nullptr);
    EXPECT_EQ(logic->getBuilding(), nullptr);
    EXPECT_FALSE(logic->makeDamage(10));
}
}  // namespace

namespace
{
// Adds a hero pad to the enemy's buildings, for the question whether the pathfinder lets a
// walkable cell be attacked.
class HeroPadCellTest : public BuildingUpdateLogicTest
{
protected:
    void SetUp() override
    {
        BuildingUpdateLogicTest::SetUp();
        // Done in SetUp, so the pad is in place before the test loads the base.
        addBuilding(kPad, gameAPI::buildings::btHeroPad, 1, 50, 50);
    }
    static constexpr uint32_t kPad = 30;
};

TEST_F(HeroPadCellTest, AWalkableCellIsAttackableOnlyUnderALivingHeroPad)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    struct Case
    {
        uint32_t uid;
        double health;
        bool attackable;
    };
    // A living pad, a dead pad and a living building of another type, so that both the type and
    // the health are shown to matter.
    const Case cases[] = {
        {kPad, 50.0, true},
        {kPad, 0.001, false},  // at the threshold the pad counts as dead
        {kEnemyTower, 50.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.uid);
        GameLuaObject object;
        // The object takes over the logic, which uses the object's own footprint; both go at the
        // end of each round.
        object.setLogic(BuildingUpdateLogic::create(object.getGamePosition()));
        auto* logic = static_cast<BuildingUpdateLogic*>(object.getLogic());
        logic->setBuildingUID(c.uid);
        ASSERT_NE(logic->getBuilding(), nullptr);
        // Set directly, so that the health is exactly the case's value and no damage rule comes
        // between.
        logic->getBuilding()->setHealthUnclamped(c.health);
        GridNode* node = PathFinder::getGrid()->node(60, 60);
        node->object = &object;
        // The cell is marked walkable, so that the answer rests on the object standing on it.
        node->walkable = 1;
        EXPECT_EQ(PathFinder::isCellAttackable(60, 60), c.attackable);
        // The grid outlives the object, which is destroyed at the end of this round, so the node
        // must not keep the pointer.
        node->object = nullptr;
    }
}
}  // namespace
