#pragma once

// The map and its scene objects on a running engine with the game's script
// bindings: a grid, the scene queue and a scene script whose objects write
// down every call made to them.

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"
#include "lua/LuaTestEval.h"
#include "testing/TestPaths.h"

#include <lua.hpp>

#include <string>

namespace qor_test
{
// Objects are tables; `answers[name][method]` sets what a method answers;
// `calls` lists "name:method arg" for every call.
inline const char* const kSceneScript = R"(
calls = {}
answers = {}
created = {}
returnAs = "table"
function note(t) calls[#calls + 1] = t end
Obj = {}
Obj.__index = function(self, key)
    if Obj[key] then return Obj[key] end
    return function(s, a)
        local text = s.name .. ":" .. key
        if type(a) == "table" and a.x then text = text .. " " .. a.x .. "," .. a.y
        elseif a ~= nil then text = text .. " " .. tostring(a) end
        note(text)
        local per = answers[s.name]
        if per and per[key] ~= nil then return per[key] end
        return false
    end
end
function LuaCreateGameObject(name, object)
    note("LuaCreateGameObject " .. name)
    local o = setmetatable({name = name, object = object}, Obj)
    created[#created + 1] = o
    if returnAs == "number" then return numberRef end
    if returnAs == "nothing" then return nil end
    return o
end
)";

class MapTest : public GameAPITest
{
protected:
    // The sample data folder: its map description and scripts.
    void adjustParams(app::InitParams& params) override
    {
        app::setParamText(params.dataPath, app::kPathSize, qor_test::dataPath().c_str());
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // The test's own bridge lies outside the storages: the test, not a script, runs it.
        const std::string bridge = zyr_test::sourcePath("sources/gameplay/game/testdata/bridge.lua");
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), bridge.c_str()), 0) << lua_tostring(luaZyr::getState(), -1);
        ASSERT_EQ(eval(std::string(kSceneScript) + " return true"), "true");
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        map::init();
        mAsserts.clear();
    }
    void TearDown() override
    {
        map::destroySprites();
        map::shutdown();
        PathFinder::destroy();
        luaZyr::destroy();
        GameAPITest::TearDown();
    }

    // The first result as text; "<error: ...>" when the chunk raises.
    static std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    // The script's calls so far, joined by "|"; the list is emptied.
    static std::string takeCalls()
    {
        std::string text = eval("local t = table.concat(calls, '|') calls = {} return t");
        return text;
    }

    GameLuaObject* create(const std::string& name, const std::string& answers = "")
    {
        if (!answers.empty())
            eval("answers['" + name + "'] = " + answers);
        GameLuaObject* object = map::createGameObject(name.c_str());
        takeCalls();
        return object;
    }

    static int32_t queueCount()
    {
        int32_t count = 0;
        map::getGameObjects(count);
        return count;
    }

    zyr_test::AssertCapture mAsserts;
    zyr_test::LogCapture mLogs;
};
}  // namespace qor_test
