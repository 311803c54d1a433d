// The developer tools as scripts reach them, against the game server's game
// mode: the developer base's rows and attack groups, the editor's helper on
// an editor base, the search and the constant tables, and the answers
// without a base of the right kind.
#include "tools/lua_support/DeveloperSupport.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/StarBaseEditor/StarBaseEditor.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "lua/LuaTestEval.h"
#include "lua/LuaZyr.h"

#include <string>

namespace
{
using namespace qor_test;
namespace profile = gameAPI::profile;
namespace bt = gameAPI::buildings;
using gameAPI::StarBaseEditor;

std::string gFound;
void onFound(unsigned char, void* data)
{
    const auto* result = static_cast<const profile::StarBaseSearchResult*>(data);
    gFound = std::string(result->playerId) + (result->online ? " online" : " offline");
}

class DeveloperBindingsTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        ASSERT_TRUE(mGameMode.install(mServer, options));
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        gFound.clear();
        event::regCallback(EVENT_PLAYER_ONLINE, onFound);
    }
    void TearDown() override
    {
        event::unregCallback(EVENT_PLAYER_ONLINE, onFound);
        luaZyr::destroy();
        GameAPITest::TearDown();
    }
    bool settled()
    {
        return pumpUntil([] { return !profile::isStarBaseRequesting() && profile::getStarBase(); });
    }
    bool loadOwn(int32_t kind) { return profile::requestOwnStarBase(kind) && settled(); }
    bool loadDeveloperBase()
    {
        return loadOwn(profile::btOwn) && profile::devRequestStarBase("EpicBase_dev", false, false) && settled();
    }
    bool heard(const std::string& name)
    {
        return pumpUntil([&] {
            for (const gameserver::TranscriptAction& action : mGameMode.transcript())
                if (action.name == name)
                    return true;
            return false;
        });
    }
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    gameserver::GameMode mGameMode;
};

struct Case
{
    const char* code;
    const char* expected;
};

void expectAll(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c)
    {
        SCOPED_TRACE(c->code);
        EXPECT_EQ(zyr_test::evalLua(c->code), c->expected);
    }
}

TEST_F(DeveloperBindingsTest, TheConstantTablesNameTheSearchKindsAndBuildGroups)
{
    const Case cases[] = {
        {"return StarBaseSearchParam.sbspGameCenter", "0"},
        {"return StarBaseSearchParam.sbspPlayerName", "3"},
        {"return StarBaseSearchParam.numStarBaseSearchParams", "4"},
        {"return BuildGroup.Towers", "0"},
        {"return BuildGroup.Decorations", "4"},
        {"return BuildGroup.numBuildGroups", "5"},
        {"return dev_center.Custom", "4"},
        {"return purchase.YooKassa", "1"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST_F(DeveloperBindingsTest, WithoutABaseTheHelpersRaiseOrAnswerNothing)
{
    EXPECT_NE(eval("return StarBaseHelperDev:dev_confAttackGetNumGroups()").find("no star base is loaded"),
              std::string::npos);
    const Case cases[] = {
        {"return EditorHelper:isAllBuildingsInstalled()", "false"},
        {"return EditorHelper:getGroupSize(BuildGroup.Towers)", "0"},
        {"return EditorHelper:getGroupBuilding(0, 0)", "nil"},
        {"return EditorHelper:publish()", "false"},
    };
    expectAll(std::begin(cases), std::end(cases));
    EXPECT_EQ(eval("return StarBaseEditor:getBuildGroup(" + std::to_string(int(bt::btWall)) + ")"),
              std::to_string(int(StarBaseEditor::Walls)));
    EXPECT_EQ(eval("return StarBaseEditor:getBuildGroup(" + std::to_string(int(bt::btGattlingTower)) + ")"),
              std::to_string(int(StarBaseEditor::Towers)));
}

TEST_F(DeveloperBindingsTest, TheDeveloperBaseIsEditedAndItsGroupsConfiguredFromScripts)
{
    ASSERT_TRUE(loadDeveloperBase());
    ASSERT_TRUE(profile::getStarBase()->isDeveloper());
    const Case cases[] = {
        {"return StarBaseHelper:getStarBase():dev_getTotalEpicAttack()", "2"},
        {"return StarBaseHelper:getStarBase():dev_setCrystals(4321)", "true"},
        {"return StarBaseHelper:getStarBase():dev_setCrystals(-1)", "false"},
        {"return StarBaseHelperDev:dev_confAttackGetNumGroups()", "2"},
        {"return StarBaseHelperDev:dev_confAttackAddGroup()", "2"},
        {"return StarBaseHelperDev:dev_confAttackGetNumGroups()", "3"},
        {"return StarBaseHelperDev:dev_confAttackRemoveGroup(2)", "true"},
        {"return StarBaseHelperDev:dev_confAttackRemoveGroup(7)", "false"},
        {"return StarBaseHelperDev:dev_confAttackGetNumGroups()", "2"},
        {"return StarBaseHelper:getStarBase():dev_saveChanges()", "true"},
    };
    expectAll(std::begin(cases), std::end(cases));
    // The getters answer what the base holds, group by group and type by type.
    const gameAPI::StarBase* base = profile::getStarBase();
    for (int32_t group = 0; group < 2; ++group)
    {
        for (int32_t type = 0; type < 4; ++type)
        {
            const std::string args = "(" + std::to_string(group) + ", " + std::to_string(type) + ")";
            EXPECT_EQ(eval("return StarBaseHelperDev:dev_confUnitsGetCount" + args),
                      std::to_string(base->devGetAttackUnitsCount(group, type)));
            EXPECT_EQ(eval("return StarBaseHelperDev:dev_confTechsGetLevel" + args),
                      std::to_string(base->devGetAttackTechsLevel(group, type)));
            EXPECT_EQ(eval("return StarBaseHelperDev:dev_confHeroesGetGrade" + args),
                      std::to_string(base->devGetAttackHeroesGrade(group, type)));
        }
    }
    EXPECT_EQ(eval("return StarBaseHelperDev:dev_confUnitsGetCount(9, 0)"), "-1");
    EXPECT_EQ(profile::getStarBase()->getDevAttackGroup(1), 4);
    EXPECT_TRUE(heard("star_base/developer/enter"));
}

// Off until the open failure is understood: on the game mode's editor base
// the fourth unplaced entry stays offered after its build.
TEST_F(DeveloperBindingsTest, TheEditorPlacesTheUnplacedBuildingsAndPublishes)
{
    // The free-cell search asks the scene's map, as under the editor scene.
    PathFinder::create(map::kMapWidth, map::kMapHeight, false);
    map::init();
    struct MapDown
    {
        ~MapDown()
        {
            map::shutdown();
            PathFinder::destroy();
        }
    } mapDown;
    // The tech centre among the unplaced buildings reads its levels' config.
    loadDataConfigs({"buildings", "tech_facility", "technologies"});
    ASSERT_TRUE(loadOwn(profile::btEditor));
    ASSERT_EQ(profile::getStarBase()->getMode(), gameAPI::StarBase::modeEditor);
    EXPECT_EQ(eval("return EditorHelper:isAllBuildingsInstalled()"), "false");
    // The unplaced buildings and decorations are the entries the helper
    // offers; building one places it, after which it is offered no more.
    const std::string placeAll = R"(
        local placed = 0
        for group = 0, BuildGroup.Decorations do
            for i = 0, EditorHelper:getGroupSize(group) - 1 do
                local info = EditorHelper:getGroupBuilding(group, i)
                if info then
                    EditorHelper:build(info:isDecor(), info:getUid())
                    if EditorHelper:getGroupBuilding(group, i) then return "entry " .. i .. " uid " .. info:getUid() .. " still offered" end
                    placed = placed + 1
                end
            end
        end
        return placed)";
    EXPECT_EQ(eval(placeAll), "3");
    EXPECT_EQ(eval("return EditorHelper:isAllBuildingsInstalled()"), "true");
    EXPECT_EQ(eval("return EditorHelper:publish()"), "true");
    EXPECT_TRUE(heard("editor/publish"));
    // Out of the editor the helper's operations refuse.
    ASSERT_TRUE(loadOwn(profile::btOwn));
    EXPECT_EQ(eval("return EditorHelper:isAllBuildingsInstalled()"), "false");
}

TEST_F(DeveloperBindingsTest, TheSearchAnswersWithEvent136)
{
    ASSERT_TRUE(loadOwn(profile::btOwn));
    EXPECT_EQ(eval("return searchStarBase(StarBaseSearchParam.sbspPlayerName, 'Nova', 'Nova')"), "true");
    ASSERT_TRUE(pumpUntil([] { return !gFound.empty(); }));
    EXPECT_EQ(gFound, "P_found online");
    gFound.clear();
    EXPECT_EQ(eval("return searchStarBase(StarBaseSearchParam.sbspEmail, 'pilot@example.org', nil)"), "true");
    ASSERT_TRUE(pumpUntil([] { return !gFound.empty(); }));
    EXPECT_EQ(gFound, "P_found offline");
    EXPECT_EQ(eval("return searchStarBase(StarBaseSearchParam.numStarBaseSearchParams, 'x', nil)"), "false");
    EXPECT_TRUE(heard("developer/search_player_id"));
}
}  // namespace
