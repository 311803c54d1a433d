// The touch input's calls into the border view and the space spawn zones: a
// drag hides the ground border, a put-back shows it, a refused spawn cell
// shows it, and in a battle a tap with spawn type 5000 toggles the zone
// under the finger, which tells the scripts of the count and the limit; a
// teleport zone opens the base to the spawns that fit its places.
#include "gameplay/input/InputManager.h"

#include "affectors/AffectorTestFixture.h"
#include "app/InputEvent.h"
#include "gameAPI/logic/attack/testing/AttackFixture.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/SpaceSpawnZone.h"
#include "gameplay/map/TeleportZones.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizator.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "graphics/2d/MeshSprite.h"
#include "metal/FrameState.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

void touchAt(InputEvent::Type type, const Vec2& screen, const Vec2& previous)
{
    InputEvent record;
    record.type = type;
    record.positions[0] = screen;
    record.previousPositions[0] = previous;
    record.count = 1;
    record.allPositions[0] = screen;
    record.allPreviousPositions[0] = previous;
    record.allCount = 1;
    input_manager::onTouch(record);
}

// The ground border of one building on a view whose device makes its
// meshes; the camera at scale 1.
class InputBorderTest : public AffectorTest
{
protected:
    void SetUp() override
    {
        AffectorTest::SetUp();
        mFrameView = mtl::FrameState::create(64, 48);
        camera::init();
        camera::setScale(1.0f, Vec2(), camera::aForce);
        input_manager::reset();
        GameLuaObject* house = create("house", "{isBuilding = true}");
        house->getGamePosition()->setSize(2);
        house->getGamePosition()->setPosition(Vec2(60, 60));
        starbase_border::init(false);
        starbase_border::recreate();
        mView = static_cast<StarBaseBorderVisualizator*>(starbase_border::get());
        ASSERT_NE(mView->getMeshSprite(1), nullptr);
    }
    void TearDown() override
    {
        starbase_border::shutdown();
        input_manager::reset();
        camera::shutdown();
        vary::clearQueue(game_queues::kGameEffects);
        AffectorTest::TearDown();
        mFrameView.reset();
    }
    bool borderShown() const { return mView->getMeshSprite(1)->isVisible(); }

    std::shared_ptr<mtl::FrameState> mFrameView;
    StarBaseBorderVisualizator* mView = nullptr;
};

TEST_F(InputBorderTest, ADragHidesTheBorderAndAPutBackShowsIt)
{
    GameLuaObject* hq = create("hq", "{getInside = true, canDrag = true, canEstablishHere = false}");
    hq->getGamePosition()->setSize(4);
    hq->getGamePosition()->setPosition(Vec2(30, 30));
    input_manager::selectObject(hq);
    starbase_border::show();
    ASSERT_TRUE(borderShown());
    const Vec2 start = camera::sceneToScreen(map::cellToPos(Vec2(30, 30)) + Vec2(3, 2));
    touchAt(InputEvent::itBegan, start, start);
    touchAt(InputEvent::itMoved, start + Vec2(20, 0), start);
    EXPECT_TRUE(borderShown());  // not a drag yet
    touchAt(InputEvent::itMoved, start + Vec2(80, 0), start);
    EXPECT_FALSE(borderShown());
    touchAt(InputEvent::itEnded, start + Vec2(80, 0), start);
    // The footprint moved and cannot stand: selecting nothing puts it back
    // and shows where the base is.
    hq->getGamePosition()->setPosition(Vec2(34, 30));
    takeCalls();
    input_manager::selectObject(nullptr);
    EXPECT_NE(takeCalls().find("hq:setPosition 30,30"), std::string::npos);
    EXPECT_TRUE(borderShown());
    EXPECT_NE(mView->getEffect(1), nullptr);
}

// The attack base in battle; the globals the touch input calls note
// themselves.
class InputZonesTest : public AttackTest
{
protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        // Ten marines beside the riders of the default port.
        addUnits(attack()->mutable_units(), gameAPI::units::utMarine, 10, 1, 102);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
            function Vec2(x, y) return {x = x, y = y} end
            calls = {}
            local function note(text) calls[#calls + 1] = text end
            for _, name in ipairs({'spawnUnitWrongState', 'spawnUnitEmptyUnitGroups', 'spawnUnitWrongPlace',
                                   'setHQRangeEnabled'}) do
                _G[name] = function() note(name) end
            end
            function spawnUnit(t, c) note('spawnUnit') end
            function spawnSelectedSpaceZone(n, limit) note('zones ' .. n .. '/' .. limit) end
            local previous = LuaCreateGameObject
            function LuaCreateGameObject(name, object)
                if name ~= 'platform' then return previous(name, object) end
                return {isProxy = function() return true end, getType = function() return 'space_platform' end}
            end
        )"),
                  0);
        camera::init();
        camera::setScale(1.0f, Vec2(), camera::aForce);
        input_manager::reset();
    }
    void TearDown() override
    {
        space_spawn_zone::clear();
        starbase_border::shutdown();
        input_manager::reset();
        camera::shutdown();
        AttackTest::TearDown();
    }
    gameAPI::AttackInfo* battle()
    {
        gameAPI::StarBase* base = loadAttack();
        if (!base || !toBattle(base->getAttackInfo()))
            return nullptr;
        return &base->getAttackInfo();
    }
    static std::string takeNotes()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "local t = table.concat(calls, '|') calls = {} return t");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    static void addPlatform(const Vec2& at)
    {
        GameLuaObject* platform = map::createGameObject("platform");
        ASSERT_NE(platform, nullptr);
        platform->setLogic(BuildingUpdateLogic::create(platform->getGamePosition()));
        platform->getGamePosition()->setSize(10);
        platform->getGamePosition()->setPosition(at);
        map::fillCellsWithSpacePlatform(at, 10, platform);
    }
    static std::string zoneRects()
    {
        std::string text;
        for (int32_t k = 0; k < space_spawn_zone::getNumZones(); ++k)
        {
            const space_spawn_zone::Zone* z = space_spawn_zone::getZone(k);
            text += (text.empty() ? "" : " ") + std::to_string(z->x) + "," + std::to_string(z->y) + "," +
                    std::to_string(z->w) + "x" + std::to_string(z->h);
        }
        return text;
    }
    static void tapCell(const Vec2& cell)
    {
        const Vec2 screen = camera::sceneToScreen(map::cellToPos(cell));
        touchAt(InputEvent::itBegan, screen, screen);
        touchAt(InputEvent::itEnded, screen, screen);
    }

    zyr_test::AssertCapture mAsserts;
};

TEST_F(InputZonesTest, ARefusedSpawnCellShowsTheBorderView)
{
    ASSERT_NE(battle(), nullptr);
    input_manager::setSpawnType(gameAPI::units::utMarine);
    // A view without meshes reports each show it is asked for.
    starbase_border::init(false);
    mAsserts.clear();
    tapCell(Vec2(20, 20));
    EXPECT_EQ(mAsserts.countExpression("mMeshSprites[0] != NULL && mMeshSprites[1] != NULL"), 0);
    takeNotes();
    for (int32_t dx = -3; dx <= 3; ++dx)
        for (int32_t dy = -3; dy <= 3; ++dy)
            map::fillCellsWithWeight(Vec2(float(20 + dx), float(20 + dy)), 1, 10.0f, nullptr);
    tapCell(Vec2(20, 20));
    EXPECT_EQ(takeNotes(), "spawnUnitWrongPlace");
    EXPECT_EQ(mAsserts.countExpression("mMeshSprites[0] != NULL && mMeshSprites[1] != NULL"), 1);
}

TEST_F(InputZonesTest, InTheBattleATapOnASpawnZoneTogglesItsSelectionUpToTheConfiguredLimit)
{
    addConfig("space_star_base", [](plist::Elem root) { plist::addInt(root, "space_attack_platform_build_count", 1); });
    ASSERT_NE(battle(), nullptr);
    GameLuaObject* platform = map::createGameObject("platform");
    ASSERT_NE(platform, nullptr);
    platform->setLogic(BuildingUpdateLogic::create(platform->getGamePosition()));
    platform->getGamePosition()->setSize(10);
    platform->getGamePosition()->setPosition(Vec2(36, 36));
    map::fillCellsWithSpacePlatform(Vec2(36, 36), 10, platform);
    space_spawn_zone::build();
    ASSERT_EQ(space_spawn_zone::getNumZones(), 4);
    // Other spawn types leave the zones alone.
    input_manager::setSpawnType(gameAPI::units::utMarine);
    tapCell(Vec2(40, 34));
    EXPECT_FALSE(space_spawn_zone::isSelected(0));
    takeNotes();
    input_manager::setSpawnType(input_manager::kSpawnZones);
    tapCell(Vec2(40, 34));
    EXPECT_TRUE(space_spawn_zone::isSelected(0));
    // One zone is the limit: the others go at once.
    EXPECT_EQ(takeNotes(), "zones 1/1");
    EXPECT_EQ(space_spawn_zone::getNumZones(), 1);
    tapCell(Vec2(40, 34));  // spawned: nothing there to choose any more
    EXPECT_TRUE(space_spawn_zone::isSelected(0));
    EXPECT_EQ(takeNotes(), "");
}

// Three platforms in an L, as a space attack's base has them. A zone tap
// before the battle has started (in the preview, and while going to battle
// until the loading has ended) chooses nothing; in the battle one tap on the
// strip above the first platform and one on the strip above the second
// choose both, and at the default limit of two every other zone goes.
TEST_F(InputZonesTest, ZoneTapsChooseOnlyOnceTheBattleHasStartedAndTwoChooseTwoZonesAtTheDefaultLimit)
{
    gameAPI::StarBase* base = loadAttack();
    ASSERT_NE(base, nullptr);
    gameAPI::AttackInfo& info = base->getAttackInfo();
    for (const Vec2& at : {Vec2(26, 26), Vec2(36, 26), Vec2(26, 36)})
        addPlatform(at);
    space_spawn_zone::build();
    ASSERT_EQ(zoneRects(), "26,22,10x4 22,26,4x10 36,22,10x4 36,36,10x4 46,26,4x10 26,46,10x4 22,36,4x10 36,36,4x10");
    input_manager::setSpawnType(input_manager::kSpawnZones);
    takeNotes();

    ASSERT_TRUE(info.startPreview());
    tapCell(Vec2(30, 24));
    ASSERT_TRUE(info.goToBattle());
    ASSERT_EQ(info.getStatus(), gameAPI::AttackInfo::sGoingToBattle);
    tapCell(Vec2(30, 24));
    EXPECT_EQ(takeNotes(), "");
    EXPECT_FALSE(space_spawn_zone::isSelected(0));
    EXPECT_EQ(space_spawn_zone::getNumZones(), 8);

    event::fireEvent(EVENT_LOADING_ENDED, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() != gameAPI::AttackInfo::sGoingToBattle; }));
    ASSERT_TRUE(info.inBattle());
    tapCell(Vec2(30, 24));
    EXPECT_EQ(takeNotes(), "zones 1/2");
    EXPECT_EQ(space_spawn_zone::getNumZones(), 8);
    tapCell(Vec2(40, 23));
    EXPECT_EQ(takeNotes(), "zones 2/2");
    EXPECT_EQ(space_spawn_zone::getSelectedCount(), 2);
    EXPECT_EQ(zoneRects(), "26,22,10x4 36,22,10x4");
    EXPECT_TRUE(space_spawn_zone::isSelected(0));
    EXPECT_TRUE(space_spawn_zone::isSelected(1));
}

// A teleport zone opens the base's cells to a spawn that fits its places and
// gives it those places; a spawn too big for what is left is refused with
// the teleport's message, and a hero (no places) is refused in the zone. A
// zone met outside the base keeps its places: the border let that spawn in.
TEST_F(InputZonesTest, ATeleportZoneOpensTheBaseOnlyToSpawnsThatFitItsPlacesAndGivesThemItsPlaces)
{
    // Marines take two places; a teleport holds three.
    addUnitsConfig(2);
    dropConfig("technologies");
    addConfig("technologies", [](plist::Elem root) {
        for (int32_t type = 0; type < gameAPI::techs::numTechTypes; ++type)
        {
            plist::Elem levels = plist::addArray(root, gameAPI::techs::getTechName(type));
            for (int32_t level = 0; level < 4; ++level)
            {
                plist::Elem e = plist::addDict(levels, nullptr);
                plist::addInt(e, "damage", level);
                plist::addInt(e, "capacity", 3);
            }
        }
    });
    ASSERT_NE(battle(), nullptr);
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
        TechnologyHelper = {spawnUnitFromTeleportError = function() calls[#calls + 1] = 'teleport error' end}
        function spawnHeroTeleport() calls[#calls + 1] = 'spawnHeroTeleport' end
        function spawnHero() calls[#calls + 1] = 'spawnHero' end
        local previous = LuaCreateGameObject
        function LuaCreateGameObject(name, object)
            if name ~= 'walled' then return previous(name, object) end
            return {isBuilding = function() return true end, isHidden = function() return false end}
        end
        function teleportObject(name)
            local function note(...) calls[#calls + 1] = table.concat({name, ...}, ' ') end
            return {setCapacity = function(self, left, total) note('capacity', left, total) end,
                    setActive = function(self, on) note('active', tostring(on)) end,
                    forceEnd = function() note('ends') end}
        end
    )"),
              0);
    GameLuaObject* walled = map::createGameObject("walled");
    ASSERT_NE(walled, nullptr);
    walled->getGamePosition()->setSize(2);
    walled->getGamePosition()->setPosition(Vec2(40, 40));
    starbase_border::init(false);
    starbase_border::recreate();
    const Vec2 inside(43, 41), outside(10, 10);
    ASSERT_TRUE(starbase_border::isInside(inside));
    ASSERT_FALSE(starbase_border::isInside(outside));

    std::deque<GamePosition> places;
    auto teleport = [&](const Vec2& center, const char* name) {
        places.emplace_back();
        places.back().setSize(1);
        places.back().setPosFromCenter(center);
        std::unique_ptr<techs_logic::TeleportUpdateLogic> made =
            TechUpdateLogic::create<techs_logic::TeleportUpdateLogic>(&places.back());
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, (std::string("return teleportObject('") + name + "')").c_str());
        made->setLuaObj(luaZyr::makeRegistryRef(L, -1));
        lua_pop(L, 1);
        made->setLevel(0);
        made->setRange(3.0f);
        made->start();
        return made;
    };
    auto near = teleport(inside, "near");
    auto far = teleport(outside, "far");
    far->takePlaces(2);
    takeNotes();

    input_manager::setSpawnType(gameAPI::units::utMarine);
    tapCell(inside);
    EXPECT_EQ(takeNotes(), "spawnUnitWrongState|near capacity 1 3|spawnUnit");
    tapCell(inside);
    EXPECT_EQ(takeNotes(), "teleport error");
    EXPECT_EQ(near->getCapacityLeft(), 1);
    tapCell(outside);
    EXPECT_EQ(takeNotes(), "spawnUnitWrongState|spawnUnit");
    EXPECT_EQ(far->getCapacityLeft(), 1);

    input_manager::setSpawnType(input_manager::kFirstHeroSpawn + 0);
    tapCell(inside);
    EXPECT_EQ(takeNotes(), "spawnHeroTeleport");
}
}  // namespace
